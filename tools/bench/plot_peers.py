#!/usr/bin/python3
"""Bar chart of peers_benchmark's CSV: nanoseconds per sample and channel, ours highlighted.

    plot_peers.py PEERS.csv OUT.png
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

OURS = "Ferrovox"


def main(csv_path, png_path):
    with open(csv_path, newline="") as f:
        rows = [(r["plugin"], float(r["ns_per_sample_channel"]), float(r["realtime_factor"])) for r in csv.DictReader(f)]
    if not rows:
        sys.exit("no measured plug-ins in " + csv_path)
    rows.sort(key=lambda r: r[1])

    names = [r[0] for r in rows]
    costs = [r[1] for r in rows]
    colours = ["#b5482a" if n == OURS else "#7d8a96" for n in names]

    fig, ax = plt.subplots(figsize=(9, 0.45 * len(rows) + 1.4), dpi=120)
    bars = ax.barh(names, costs, color=colours)
    ax.set_xscale("log")
    ax.set_xlabel("ns per sample per channel (log scale; less is cheaper)")
    ax.set_title("CPU cost at 48 kHz, stereo, 512-sample blocks")
    for bar, (_, cost, factor) in zip(bars, rows):
        ax.text(bar.get_width() * 1.05, bar.get_y() + bar.get_height() / 2,
                f"{cost:.0f} ns, {factor:.0f}x real time", va="center", fontsize=8)
    ax.set_xlim(min(costs) / 1.5, max(costs) * 6)
    ticks = [t for t in (5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000) if min(costs) / 1.5 <= t <= max(costs) * 6]
    ax.set_xticks(ticks)
    ax.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    ax.invert_yaxis()
    fig.tight_layout()
    fig.savefig(png_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
