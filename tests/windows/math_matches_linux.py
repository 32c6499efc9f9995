#!/usr/bin/env python3
"""math_bits built for Windows, under Wine, against math_bits built for Linux: the same arguments
must give the same result bits, function by function.

usage: math_matches_linux.py LINUX_MATH_BITS WINDOWS_MATH_BITS WINE_RUN
"""
import os
import struct
import subprocess
import sys
import tempfile

# Record layout of tests/engine/MathBits.cpp: seven functions of one argument, three ranges of
# 50,000 arguments each, records of (x, f(x)); then pow, 50,000 rounds of three (x, y, x^y).
ARGUMENTS_PER_RANGE = 50000
UNARY = ["exp", "log", "sin", "cos", "acos", "cosh", "acosh"]
RANGES = 3


def records(data):
    offset = 0
    for name in UNARY:
        for _ in range(RANGES * ARGUMENTS_PER_RANGE):
            yield name, data[offset:offset + 8], data[offset + 8:offset + 16]
            offset += 16
    for _ in range(ARGUMENTS_PER_RANGE * 3):
        yield "pow", data[offset:offset + 16], data[offset + 16:offset + 24]
        offset += 24
    if offset != len(data):
        raise SystemExit(f"math_bits wrote {len(data)} bytes, the layout has {offset}")


def main():
    linux, windows, wine_run = (os.path.realpath(a) for a in sys.argv[1:4])
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([linux, os.path.join(scratch, "linux.bin")], check=True)
        # A name relative to the folder: Wine sees the folder as a Windows path of its own.
        subprocess.run([wine_run, windows, "windows.bin"], check=True, cwd=scratch)
        with open(os.path.join(scratch, "linux.bin"), "rb") as f:
            expected = f.read()
        with open(os.path.join(scratch, "windows.bin"), "rb") as f:
            actual = f.read()

    counts, different = {}, {}
    for (name, arguments, want), (other, arguments2, got) in zip(records(expected), records(actual)):
        assert name == other
        counts[name] = counts.get(name, 0) + 1
        if arguments != arguments2:
            raise SystemExit(f"{name}: the two programs drew different arguments")
        if want != got:
            different.setdefault(name, []).append((arguments, want, got))

    def hexes(raw):
        return ", ".join(float.hex(v) for v in struct.unpack(f"<{len(raw) // 8}d", raw))

    for name, count in counts.items():
        print(f"{name:6} {count} arguments, {len(different.get(name, []))} results differ")
        for arguments, want, got in different.get(name, [])[:5]:
            print(f"       ({hexes(arguments)}): Linux {hexes(want)}, Windows {hexes(got)}")
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
