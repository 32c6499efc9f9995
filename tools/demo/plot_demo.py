#!/usr/bin/python3
"""Plots what the compressor did to the demo clip: input and output level over time, and the
level change between them.

Usage: plot_demo.py INPUT.wav OUTPUT.wav PLOT.png [SUBTITLE]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
from wavio import read_wav  # noqa: E402

WINDOW = 0.050   # seconds of audio in each level reading
HOP = 0.005      # seconds between readings
FLOOR_DB = -70.0 # below this the input counts as silence and shows no level change


def short_term_rms_db(samples, rate):
    """RMS over both channels in a sliding window, in dBFS; returns (times, levels)."""
    power = np.mean(samples ** 2, axis=1)
    window = max(1, int(WINDOW * rate))
    hop = max(1, int(HOP * rate))
    cumulative = np.concatenate([[0.0], np.cumsum(power)])
    starts = np.arange(0, max(1, len(power) - window + 1), hop)
    mean_power = (cumulative[starts + window] - cumulative[starts]) / window
    times = (starts + window / 2.0) / rate
    return times, 10.0 * np.log10(np.maximum(mean_power, 1e-12))


def plot(input_path, output_path, png_path, subtitle):
    dry, rate = read_wav(input_path)
    wet, wet_rate = read_wav(output_path)
    if rate != wet_rate or dry.shape != wet.shape:
        raise SystemExit("input and output differ in rate or length: was the latency compensated?")

    times, dry_db = short_term_rms_db(dry, rate)
    _, wet_db = short_term_rms_db(wet, rate)
    change = np.where(dry_db > FLOOR_DB, wet_db - dry_db, np.nan)

    figure, (levels, gain) = plt.subplots(2, 1, figsize=(11, 6.5), sharex=True,
                                          gridspec_kw={"height_ratios": [3, 2]})
    figure.suptitle("Ferrovox: level in and out of the compressor", fontsize=14, fontweight="bold")
    if subtitle:
        levels.set_title(subtitle, fontsize=10)

    levels.plot(times, dry_db, color="#8a8a8a", linewidth=1.2, label="input")
    levels.plot(times, wet_db, color="#c0392b", linewidth=1.2, label="output")
    levels.set_ylabel("short-term RMS (dBFS, 50 ms)")
    levels.set_ylim(max(-60.0, np.floor(min(dry_db.min(), wet_db.min()) / 6) * 6), 0)
    levels.grid(True, alpha=0.3)
    levels.legend(loc="lower center", ncol=2)

    gain.axhline(0.0, color="black", linewidth=0.8)
    gain.plot(times, change, color="#2c6fbb", linewidth=1.2, label="output minus input")
    quiet_reference = np.nanpercentile(change, 95)
    gain.axhline(quiet_reference, color="#2c6fbb", linewidth=0.8, linestyle="--",
                 label=f"uncompressed gain, about {quiet_reference:+.1f} dB")
    gain.fill_between(times, change, quiet_reference, where=change < quiet_reference,
                      color="#2c6fbb", alpha=0.15, label="gain reduction")
    gain.set_ylabel("level change (dB)")
    gain.set_xlabel("time (s)")
    gain.grid(True, alpha=0.3)
    # Room under the curve for a one-row legend that covers nothing.
    gain.set_ylim(np.nanmin(change) - 0.45 * (quiet_reference - np.nanmin(change)) - 1.0, quiet_reference + 2.0)
    gain.legend(loc="lower center", fontsize=9, ncol=3)
    gain.set_xlim(0, len(dry) / rate)

    figure.tight_layout()
    figure.savefig(png_path, dpi=110)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.strip().splitlines()[-1])
    plot(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else "")


if __name__ == "__main__":
    main()
