#!/usr/bin/python3
"""Mends the LV2 bundle's dsp.ttl where the framework's LV2 wrapper (JUCE 7.0.5) writes it otherwise
than LV2's tools and hosts read it.

    mend_dsp_ttl.py DSP_TTL --version X.Y.Z --license URI [--class URI ...]

- Scale points: the wrapper writes each parameter's default, minimum and maximum in the
  parameter's range but the values of its scale points normalised to 0..1, so a host that offers
  "VU Mode" (0 to 2) as a list would set 1 for "Out", which the plug-in reads as "GR". They are
  put into the range.
- Numbers: a parameter's range is of floats (rdfs:range atom:Float), but the wrapper writes whole
  numbers as integers ("0", "1"); they are written as floats.
- The plug-in's classes: the wrapper names only the base class lv2:Plugin; the classes given are
  added.
- The licence, as doap:license, which the wrapper leaves out.
- The version: LV2 reads a minor version of 0, or an odd one, as an unstable release, and the
  wrapper writes version X.Y.Z as minor Y, micro Z. LV2 keeps the major version in the URI, so the
  release is written as minor 100 X + 2 Y (even, never 0, growing with each release while Y < 50)
  and micro Z: 3.0.0 is 300.0.

Run after the wrapper has written the file; a file already in order is left as it is.
"""
import argparse
import re
import sys

NUMBER = r"-?[0-9.]+(?:[eE][-+]?[0-9]+)?"
PLUGIN_CLASS_LINE = re.compile(r"^(\ta lv2:Plugin)( ;)$", re.MULTILINE)

MAJOR_STEP = 100
MINOR_STEP = 2


def lv2_minor_version(major, minor):
    return MAJOR_STEP * major + MINOR_STEP * minor


def fix_scale_points(block):
    if "lv2:scalePoint" not in block:
        return block
    low = float(re.search(r"lv2:minimum (" + NUMBER + ")", block).group(1))
    high = float(re.search(r"lv2:maximum (" + NUMBER + ")", block).group(1))
    values = [float(v) for v in re.findall(r"rdf:value (" + NUMBER + ")", block)]
    if (low, high) == (0.0, 1.0) or not values or max(values) == high:
        return block
    return re.sub(r"(rdf:value )(" + NUMBER + ")",
                  lambda m: m.group(1) + "%g" % (low + float(m.group(2)) * (high - low)), block)


def as_float(text):
    return text if re.search(r"[.eE]", text) else text + ".0"


def type_as_floats(block):
    if "a lv2:Parameter" not in block or "atom:Float" not in block:
        return block
    return re.sub(r"((?:lv2:default|lv2:minimum|lv2:maximum|rdf:value)\s+)(" + NUMBER + r")(?=[\s;.])",
                  lambda m: m.group(1) + as_float(m.group(2)), block)


def mend_plugin(block, version, licence, classes):
    if not PLUGIN_CLASS_LINE.search(block):
        return block
    major, minor, micro = (int(part) for part in version.split("."))
    extra = "".join(" , " + c for c in classes if c not in block)
    block = PLUGIN_CLASS_LINE.sub(lambda m: m.group(1) + extra + m.group(2), block)
    block = re.sub(r"(\tlv2:minorVersion )[0-9]+( ;)", r"\g<1>%d\g<2>" % lv2_minor_version(major, minor), block)
    block = re.sub(r"(\tlv2:microVersion )[0-9]+( ;)", r"\g<1>%d\g<2>" % micro, block)
    if "doap:license" not in block:
        block = re.sub(r"(\tdoap:name [^\n]*\n)", r"\g<1>\tdoap:license <%s> ;\n" % licence, block, count=1)
    return block


def mend(text, version, licence, classes):
    blocks = text.split("\n\n")
    blocks = [type_as_floats(fix_scale_points(block)) for block in blocks]
    blocks = [mend_plugin(block, version, licence, classes) for block in blocks]
    return "\n\n".join(blocks)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dsp_ttl")
    parser.add_argument("--version", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--class", dest="classes", action="append", default=[])
    args = parser.parse_args(argv[1:])
    with open(args.dsp_ttl, encoding="utf-8") as f:
        text = f.read()
    mended = mend(text, args.version, args.license, args.classes)
    if mended != text:
        with open(args.dsp_ttl, "w", encoding="utf-8") as f:
            f.write(mended)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
