#!/usr/bin/python3
"""Typesets the Ferrovox manual: Markdown (with the generated program table) through pandoc to
HTML, and WeasyPrint from HTML to PDF. The PDF appears only once it is complete."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

FONT_FACES = (
    # file, weight, style
    ("SourceSansPro-Light.otf", 300, "normal"),
    ("SourceSansPro-It.otf", 400, "italic"),
    ("SourceSansPro-Semibold.otf", 600, "normal"),
    ("SourceSansPro-Bold.otf", 700, "normal"),
)


def font_faces(font_folder, regular):
    rules = [f'@font-face {{ font-family: "Source Sans Pro"; font-weight: 400; font-style: normal; '
             f'src: url("{Path(regular).resolve().as_uri()}"); }}']
    for name, weight, style in FONT_FACES:
        path = Path(font_folder) / name
        if not path.is_file():
            raise SystemExit(f"build_manual.py: missing typeface {path} (tools/fonts/restore_fonts.sh restores it)")
        rules.append(f'@font-face {{ font-family: "Source Sans Pro"; font-weight: {weight}; font-style: {style}; '
                     f'src: url("{path.resolve().as_uri()}"); }}')
    return "\n".join(rules)


def combined_markdown(source, figures, version, build):
    text = (Path(source) / "Ferrovox.md").read_text(encoding="utf-8")
    programs = (Path(figures) / "programs.md").read_text(encoding="utf-8")
    marker = "<!-- programs -->"
    if marker not in text:
        raise SystemExit("build_manual.py: Ferrovox.md lost its programs marker")
    text = text.replace(marker, "::: programs\n" + programs.strip() + "\n:::\n")
    return text.replace("{{version}}", version).replace("{{build}}", build)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="docs/manual")
    parser.add_argument("--figures", required=True, help="folder of the generated figures")
    parser.add_argument("--regular-font", required=True, help="Source Sans Pro Regular")
    parser.add_argument("--version", required=True)
    parser.add_argument("--build-number", required=True)
    parser.add_argument("--pandoc", default="pandoc")
    parser.add_argument("--weasyprint", default="weasyprint")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    output = Path(args.output).resolve()
    output.parent.mkdir(parents=True, exist_ok=True)
    source = Path(args.source)

    with tempfile.TemporaryDirectory(prefix="ferrovox-manual-", dir=output.parent) as work:
        work = Path(work)
        os.symlink(Path(args.figures).resolve(), work / "figures")
        shutil.copy(source / "manual.css", work / "manual.css")
        (work / "manual.md").write_text(
            combined_markdown(source, args.figures, args.version, args.build_number), encoding="utf-8")

        subprocess.run([args.pandoc, "manual.md", "--from", "markdown", "--to", "html5",
                        "--template", str((source / "template.html").resolve()),
                        "--toc", "--toc-depth=2", "--section-divs",
                        "--variable", f"version={args.version}",
                        "--variable", f"build={args.build_number}",
                        "--variable", "fonts=" + font_faces(source / "fonts", args.regular_font),
                        "--output", "manual.html"], cwd=work, check=True)

        pdf = work / "manual.pdf"
        subprocess.run([args.weasyprint, "--quiet", "--base-url", str(work) + "/", "manual.html", str(pdf)],
                       cwd=work, check=True)
        os.replace(pdf, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
