#!/usr/bin/python3
"""Measures Ferrovox with its own offline renderer and plots the manual's two figures:

  transfer.svg  static transfer curve (steady output level against input level) in Comp and
                Lim modes at three Thresh settings;
  burst.svg     gain reduction against time for a 1 kHz tone burst, for both modes and for the
                shortest and longest Attack and Release.

Every number comes from rendering test tones through ferrovox-render; nothing is drawn by hand.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
from wavio import read_wav, write_float_wav  # noqa: E402

import matplotlib  # noqa: E402
import matplotlib.ticker  # noqa: E402,F401

matplotlib.use("Agg")
from matplotlib import font_manager  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402

RATE = 48000
TONE = 1000.0
STEP_SECONDS = 0.6          # each level of the staircase; long enough for the slowest attack
MEASURE_SECONDS = 0.2       # the steady part measured at the end of each step
STAIR_LEVELS = np.arange(-60.0, 0.5, 1.0)
THRESHOLDS = (-12, -24, -36)
BURST = ((-40.0, 0.5), (-10.0, 1.0), (-40.0, 3.0))   # (dBFS RMS, seconds)
BURST_THRESHOLD = -36       # deep enough for both modes to act
TIMING_THRESHOLD = -24      # a moderate overshoot, where Attack shows most
WINDOW = 96                 # 2 ms at 48 kHz: two whole cycles of the tone

INK = "#22262b"
GRID = "#d9dcdf"
COLOURS = ("#b5472a", "#2f6f8f", "#6d8f3a", "#8a5a9e")


def sine(levels_db, seconds):
    """A 1 kHz sine whose RMS level follows the given dBFS values, one per segment."""
    parts = []
    start = 0
    for level, duration in zip(levels_db, seconds):
        n = int(round(duration * RATE))
        t = (start + np.arange(n)) / RATE
        parts.append(10 ** (level / 20) * np.sqrt(2) * np.sin(2 * np.pi * TONE * t))
        start += n
    return np.concatenate(parts)


def render(renderer, source, settings, work, name):
    out = os.path.join(work, name + ".wav")
    command = [renderer, "--quiet"]
    for setting in settings:
        command += ["--set", setting]
    subprocess.run(command + [source, out], check=True)
    samples, rate = read_wav(out)
    if rate != RATE:
        raise RuntimeError(f"{out}: rendered at {rate} Hz")
    return samples[:, 0]


def rms_db(x):
    return 20 * np.log10(np.sqrt(np.mean(np.square(x), axis=-1)) + 1e-15)


def windowed_db(x):
    n = len(x) // WINDOW
    return rms_db(x[: n * WINDOW].reshape(n, WINDOW))


def style_axes(ax):
    ax.grid(True, color=GRID, linewidth=0.6)
    ax.set_axisbelow(True)
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)
    for side in ("left", "bottom"):
        ax.spines[side].set_color(INK)
    ax.tick_params(colors=INK, labelsize=8.5)


def transfer_figure(renderer, work, path):
    step = int(STEP_SECONDS * RATE)
    measured = int(MEASURE_SECONDS * RATE)
    source_signal = sine(STAIR_LEVELS, [STEP_SECONDS] * len(STAIR_LEVELS))
    source = os.path.join(work, "staircase.wav")
    write_float_wav(source, np.stack([source_signal, source_signal], axis=1), RATE)
    tail = lambda x: x.reshape(len(STAIR_LEVELS), step)[:, -measured:]  # noqa: E731
    input_db = rms_db(tail(source_signal))

    fig, axes = plt.subplots(1, 2, figsize=(7.0, 3.6), sharey=True)
    for ax, mode in zip(axes, ("Comp", "Lim")):
        ax.plot([-60, 0], [-60, 0], color="#8c9196", linestyle=(0, (4, 3)), linewidth=0.9, label="1:1 (no compression)")
        for colour, threshold in zip(COLOURS, THRESHOLDS):
            out = render(renderer, source, [f"Mode={mode}", f"Thresh={threshold}"], work, f"transfer-{mode}{threshold}")
            ax.plot(input_db, rms_db(tail(out)), color=colour, linewidth=1.8, label=f"Thresh {threshold} dB")
        ax.set_title(f"Mode: {mode}", color=INK, fontsize=10.5, loc="left")
        ax.set_xlim(-60, 0)
        ax.set_ylim(-60, 3)
        ax.set_xticks(range(-60, 1, 10))
        ax.set_xlabel("Input level (dBFS RMS, 1 kHz sine)", color=INK, fontsize=9)
        style_axes(ax)
    axes[0].set_ylabel("Output level (dBFS RMS)", color=INK, fontsize=9)
    axes[1].legend(loc="lower right", fontsize=8, frameon=False)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def burst_figure(renderer, work, path):
    levels, seconds = zip(*BURST)
    source_signal = sine(levels, seconds)
    source = os.path.join(work, "burst.wav")
    write_float_wav(source, np.stack([source_signal, source_signal], axis=1), RATE)
    input_db = windowed_db(source_signal)
    time = (np.arange(len(input_db)) + 0.5) * WINDOW / RATE
    quiet = int(0.4 * RATE / WINDOW)   # the gain before the burst is the 0 dB reference
    burst_start, burst_end = BURST[0][1], BURST[0][1] + BURST[1][1]
    cache = {}

    def reduction(threshold, settings):
        name = f"burst-T{-threshold}-" + "-".join(s.replace("=", "") for s in settings)
        if name not in cache:
            out = render(renderer, source, [f"Thresh={threshold}"] + settings, work, name)
            gain = windowed_db(out) - input_db
            cache[name] = gain - gain[quiet]
        return cache[name]

    fast = ("Attack 10 ms, Release 0.25 s", ["Mode=Comp", "Attack=10ms", "Release=0.25"])
    slow = ("Attack 100 ms, Release 2.5 s", ["Mode=Comp", "Attack=100ms", "Release=2.5"])
    panels = (
        (f"Comp and Lim, Thresh {BURST_THRESHOLD} dB, Attack and Release at their defaults", BURST_THRESHOLD,
         [("Comp", ["Mode=Comp"]), ("Lim", ["Mode=Lim"])], (0, sum(seconds)), (-22, 2), "lower right"),
        (f"Comp, Thresh {TIMING_THRESHOLD} dB: the shortest and the longest Attack and Release", TIMING_THRESHOLD,
         [fast, slow], (0, sum(seconds)), (-12, 1.5), "lower right"),
        ("The same, the first 100 ms of the burst", TIMING_THRESHOLD,
         [fast, slow], (burst_start - 0.01, burst_start + 0.1), (-12, 1.5), "upper right"),
    )
    fig, axes = plt.subplots(3, 1, figsize=(7.0, 7.4), gridspec_kw={"hspace": 0.55})
    for ax, (title, threshold, curves, xlim, ylim, legend) in zip(axes, panels):
        ax.axvspan(burst_start, burst_end, color="#f1e7dc", linewidth=0)
        for colour, (label, settings) in zip(COLOURS, curves):
            ax.plot(time, reduction(threshold, settings), color=colour, linewidth=1.6, label=label)
        ax.set_title(title, color=INK, fontsize=9.5, loc="left")
        ax.set_ylabel("Gain change (dB)", color=INK, fontsize=9)
        ax.set_xlim(*xlim)
        ax.set_ylim(*ylim)
        ax.legend(loc=legend, fontsize=8, frameon=False)
        style_axes(ax)
    axes[2].set_xticks(np.arange(0.5, 0.6001, 0.02))
    axes[2].xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:.2f}"))
    axes[2].set_xlabel("Time (s)", color=INK, fontsize=9)
    fig.savefig(path, bbox_inches="tight")
    plt.close(fig)


def use_fonts(folders):
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.lower().endswith((".otf", ".ttf")):
                font_manager.fontManager.addfont(os.path.join(folder, name))
    names = {f.name for f in font_manager.fontManager.ttflist}
    family = "Source Sans Pro" if "Source Sans Pro" in names else "DejaVu Sans"
    plt.rcParams.update({
        "font.family": family,
        "svg.fonttype": "path",
        "svg.hashsalt": "ferrovox-manual",
        "path.simplify": True,
        "axes.unicode_minus": True,
    })


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--renderer", required=True, help="path of the built ferrovox-render")
    parser.add_argument("--out", required=True, help="folder for transfer.svg and burst.svg")
    parser.add_argument("--fonts", action="append", default=[], help="folder with the manual's typefaces")
    args = parser.parse_args()

    use_fonts(args.fonts)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="ferrovox-manual-") as work:
        transfer_figure(args.renderer, work, os.path.join(args.out, "transfer.svg"))
        burst_figure(args.renderer, work, os.path.join(args.out, "burst.svg"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
