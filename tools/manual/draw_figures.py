#!/usr/bin/python3
"""Draws the manual's explanatory figures:

  panel-numbered.png  the panel picture (from ferrovox-manual-assets) with numbered callouts;
  signal-flow.svg     the signal flow through the unit, as a block diagram.
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
from matplotlib import font_manager  # noqa: E402
from matplotlib.patches import Circle, FancyArrowPatch, FancyBboxPatch  # noqa: E402
import matplotlib.image as mpimg  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402

INK = "#22262b"
ACCENT = "#b5472a"
PAPER = "#faf7f2"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
import panel_layout  # noqa: E402

# Callouts in editor pixels (the editor is 1280 x 379; the picture may be drawn larger): the
# number, what it points at, and where its badge sits, beside it and clear of its lettering. The
# badge is placed from the middle of a part of the panel's layout (a control's ID, "needle" or
# "nameplate"), or, for the editor's bottom bar, where the bar puts its parts. The manual's table
# of controls uses these numbers.
CALLOUTS = (
    (1, "Power", (0, -57)),
    (2, "Mode", (0, 65)),
    (3, "Link", (0, 65)),
    (4, "Input", (0, -69)),
    (5, "Thresh", (0, 93)),
    (6, "SC High", (0, -75)),
    (7, "SC Low", (0, 95)),
    (8, "needle", (0, -105)),
    (9, "nameplate", (125, 0)),
    (10, "Attack", (0, -75)),
    (11, "Release", (0, 95)),
    (12, "MakeUp", (0, -69)),
    (13, "Mix", (0, 93)),
    (14, "VU Mode", (-54, 3)),
    (15, "SC Listen", (0, 65)),
    (16, None, (1205, 364)),  # the settings button
    (17, None, (196, 365)),   # the maker's banner
)
EDITOR_WIDTH = 1280


def use_fonts(folders):
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.lower().endswith((".otf", ".ttf")):
                font_manager.fontManager.addfont(os.path.join(folder, name))
    names = {f.name for f in font_manager.fontManager.ttflist}
    plt.rcParams.update({
        "font.family": "Source Sans Pro" if "Source Sans Pro" in names else "DejaVu Sans",
        "svg.fonttype": "path",
        "svg.hashsalt": "ferrovox-manual",
    })


def badge_places(layout):
    """Each callout's number and badge centre in editor pixels."""
    places = []
    for number, anchor, offset in CALLOUTS:
        if anchor is None:
            places.append((number, offset))
            continue
        if anchor == "needle":
            bounds = layout.needle["bounds"]
        elif anchor == "nameplate":
            bounds = layout.nameplate
        else:
            bounds = layout.control(anchor)["bounds"]
        cx, cy = panel_layout.centre(bounds)
        places.append((number, (cx + offset[0], cy + offset[1])))
    return places


def numbered_panel(panel_path, layout, out_path):
    image = mpimg.imread(panel_path)
    height, width = image.shape[:2]
    scale = width / EDITOR_WIDTH
    dpi = 200
    fig = plt.figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.imshow(image, interpolation="none")
    ax.set_xlim(0, width)
    ax.set_ylim(height, 0)
    ax.axis("off")
    radius = 12 * scale
    for number, badge in badge_places(layout):
        bx, by = badge[0] * scale, badge[1] * scale
        ax.add_patch(Circle((bx, by), radius, facecolor=ACCENT, edgecolor="white", linewidth=1.4, zorder=3))
        ax.text(bx, by + 0.6 * scale, str(number), color="white", fontsize=9 * scale / 2, fontweight="bold",
                ha="center", va="center", zorder=4)
    fig.savefig(out_path, dpi=dpi)
    plt.close(fig)


def block(ax, x, y, w, h, text, fill="white", edge=INK, size=8.5, weight="normal"):
    ax.add_patch(FancyBboxPatch((x - w / 2, y - h / 2), w, h, boxstyle="round,pad=0.02,rounding_size=0.08",
                                facecolor=fill, edgecolor=edge, linewidth=1.0))
    ax.text(x, y, text, ha="center", va="center", fontsize=size, color=INK, weight=weight, linespacing=1.15)


def arrow(ax, start, end, style="-|>", colour=INK, dashed=False, connection="arc3"):
    ax.add_patch(FancyArrowPatch(start, end, arrowstyle=style, mutation_scale=9, color=colour, linewidth=1.0,
                                 linestyle=(0, (3, 2)) if dashed else "-", connectionstyle=connection,
                                 shrinkA=0, shrinkB=0))


def signal_flow(out_path):
    fig = plt.figure(figsize=(7.0, 3.3))
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_xlim(0, 14)
    ax.set_ylim(0, 6.6)
    ax.axis("off")

    y = 4.3
    w, h = 1.4, 1.05
    # The tube stages and the side-chain run oversampled; the band shows where.
    ax.add_patch(FancyBboxPatch((3.05, 0.25), 7.65, 5.15, boxstyle="round,pad=0,rounding_size=0.15",
                                facecolor="#f6f1ea", edgecolor="none"))
    ax.text(3.2, 5.15, "oversampled 4\u00d7 below 50 kHz, 2\u00d7 below 100 kHz", fontsize=7.5, color="#7a6a58",
            ha="left", va="center")

    stages = (
        (2.1, "Input\nsaturation", "white"),
        (4.0, "Input\ngain", "white"),
        (5.85, "6BC8 pair,\ngain set\nby the CV", "#f3e3dc"),
        (7.75, "Interstage\nhigh-pass", "white"),
        (9.65, "6CG7 pair", "#f3e3dc"),
        (11.45, "Output\nsaturation", "white"),
    )
    ax.text(0.15, y, "In", ha="left", va="center", fontsize=9, color=INK, weight="bold")
    previous = 0.55
    for x, label, fill in stages:
        block(ax, x, y, w, h, label, fill=fill)
        arrow(ax, (previous, y), (x - w / 2, y))
        previous = x + w / 2
    block(ax, 13.15, y, 1.2, h, "MakeUp,\nMix,\nPower", fill="#e8edf1")
    arrow(ax, (previous, y), (13.15 - 0.6, y))
    ax.text(13.15, y - 1.05, "Out", ha="center", va="top", fontsize=9, color=INK, weight="bold")
    arrow(ax, (13.15, y - h / 2), (13.15, y - 1.0))

    # The dry path, delayed like the processed one, meets it at Mix.
    top = 5.85
    ax.plot([0.9, 0.9, 13.15], [y, top, top], color="#5c6670", linewidth=1.0, linestyle=(0, (3, 2)))
    arrow(ax, (13.15, top), (13.15, y + h / 2), dashed=True, colour="#5c6670")
    ax.text(6.9, top + 0.22, "dry signal, delayed 32 samples like the processed one", ha="center", va="bottom",
            fontsize=7.5, color="#5c6670")

    # The feedback side-chain: from the second tube pair back to the first pair's control voltage.
    sy = 1.55
    block(ax, 9.65, sy, 1.55, 0.95, "Link\nDualM / Stereo", fill="#eef3e6")
    block(ax, 7.75, sy, 1.55, 0.95, "SC High\n(high-pass)", fill="#eef3e6")
    block(ax, 5.85, sy, 1.55, 0.95, "SC Low\n(low-pass)", fill="#eef3e6")
    block(ax, 4.0, sy, 1.6, 0.95, "Detector\nThresh, Mode,\nAttack, Release", fill="#eef3e6", size=8)
    arrow(ax, (9.65, y - h / 2), (9.65, sy + 0.475))
    arrow(ax, (9.65 - 0.775, sy), (7.75 + 0.775, sy))
    arrow(ax, (7.75 - 0.775, sy), (5.85 + 0.775, sy))
    arrow(ax, (5.85 - 0.775, sy), (4.0 + 0.8, sy))
    cv = 2.75
    ax.plot([4.0, 4.0, 5.85], [sy + 0.475, cv, cv], color=ACCENT, linewidth=1.0)
    arrow(ax, (5.85, cv), (5.85, y - h / 2), colour=ACCENT)
    ax.text(4.1, cv + 0.12, "control voltage (CV)", fontsize=7.5, color=ACCENT, ha="left", va="bottom")
    ax.text(9.65, 0.72, "feedback side-chain", fontsize=7.5, color="#5c6670", ha="center", va="top")
    ax.text(5.85, 0.72, "SC Listen sends this\nsignal to the output", fontsize=7.5, color="#5c6670", ha="center", va="top")
    fig.savefig(out_path)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--panel", required=True, help="the panel picture from ferrovox-manual-assets")
    parser.add_argument("--out", required=True, help="folder for panel-numbered.png and signal-flow.svg")
    parser.add_argument("--fonts", action="append", default=[], help="folder with the manual's typefaces")
    parser.add_argument("--layout", default=panel_layout.DEFAULT_PATH, help="the panel's layout (resources/panel_layout.json)")
    args = parser.parse_args()

    use_fonts(args.fonts)
    os.makedirs(args.out, exist_ok=True)
    numbered_panel(args.panel, panel_layout.Layout(args.layout), os.path.join(args.out, "panel-numbered.png"))
    signal_flow(os.path.join(args.out, "signal-flow.svg"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
