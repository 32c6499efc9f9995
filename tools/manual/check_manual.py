#!/usr/bin/python3
"""Checks the built manual: a PDF of the expected length whose text holds every chapter, the
controls, the programs and the menu, and whose pictures made it in."""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import panel_layout  # noqa: E402

CHAPTERS = ("Introduction", "Installation", "The front panel", "Controls in detail", "Comp and Lim",
            "The VU meter", "Factory programs", "The settings menu", "Technical data", "Troubleshooting")
# Every control on the panel, by its name, and the rest the manual must speak of.
TERMS = tuple(row["control"] for row in panel_layout.Layout().controls) + (
    "Slight Punch", "Tough Limit", "Bass Drum", "Knob Sensitivity",
    "GUI Size", "settings.json", "Plugin/DAW Info", "Save Preset", "VST3", "LV2", "Standalone",
    "Quillmore/Manuals", "32 samples")


def main():
    if len(sys.argv) != 2:
        print("usage: check_manual.py Ferrovox.pdf", file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    failures = []
    if not data.startswith(b"%PDF-") or b"%%EOF" not in data[-1024:]:
        failures.append("not a complete PDF file")

    for tool in ("pdftotext", "pdfinfo", "pdfimages"):
        if shutil.which(tool) is None:
            print(f"check_manual.py: {tool} is missing (Debian package poppler-utils)", file=sys.stderr)
            return 1

    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    if not 14 <= pages <= 40:
        failures.append(f"{pages} pages")
    if not re.search(r"^Title:\s+Ferrovox User Manual$", info, re.M):
        failures.append("title metadata missing")

    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
    flat = re.sub(r"\s+", " ", text)
    for word in CHAPTERS + TERMS:
        if word not in flat:
            failures.append(f"text lacks '{word}'")

    images = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True, check=True).stdout
    rasters = [line for line in images.splitlines()[2:] if line.strip()]
    if len(rasters) < 3:  # cover panel, numbered panel, menu; the plots are vector graphics
        failures.append(f"only {len(rasters)} raster images")

    for failure in failures:
        print(f"check_manual.py: {path}: {failure}", file=sys.stderr)
    print(f"{path}: {pages} pages, {len(rasters)} raster images" + ("" if failures else ", all checks passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
