#!/usr/bin/python3
"""Puts the scale points of the LV2 bundle's parameters into the parameters' own ranges.

    fix_scale_points.py DSP_TTL

The framework's LV2 wrapper (JUCE 7.0.5) writes each parameter's default, minimum and maximum in
the parameter's range but the values of its scale points normalised to 0..1, so a host that
offers "VU Mode" (0 to 2) as a list sets 1 for "Out", which the plug-in reads as "GR". Run after
the wrapper has written the file; a file already in order is left as it is.
"""
import re
import sys

NUMBER = r"-?[0-9.]+(?:[eE][-+]?[0-9]+)?"


def fix_block(block):
    if "lv2:scalePoint" not in block:
        return block
    low = float(re.search(r"lv2:minimum (" + NUMBER + ")", block).group(1))
    high = float(re.search(r"lv2:maximum (" + NUMBER + ")", block).group(1))
    values = [float(v) for v in re.findall(r"rdf:value (" + NUMBER + ")", block)]
    if (low, high) == (0.0, 1.0) or not values or max(values) == high:
        return block
    return re.sub(r"(rdf:value )(" + NUMBER + ")",
                  lambda m: m.group(1) + "%g" % (low + float(m.group(2)) * (high - low)), block)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    fixed = "\n\n".join(fix_block(block) for block in text.split("\n\n"))
    if fixed != text:
        with open(argv[1], "w", encoding="utf-8") as f:
            f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
