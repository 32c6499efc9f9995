#!/usr/bin/python3
"""Synthesises the demo clip: about ten seconds of a drum-and-bass loop at 44.1 kHz stereo.

A quiet intro (pad and soft hats, a snare roll rising into the drop), four loud bars of
kick, snare, hats, a detuned bass and the pad, then a quieter breakdown. The level swings by
more than 20 dB, so what a compressor does to it is plain to hear and to see. Deterministic:
the same file on every run.

Usage: make_demo_input.py OUTPUT.wav
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pylib"))
from wavio import write_wav_24  # noqa: E402

RATE = 44100
BPM = 174.0
SIXTEENTH = 60.0 / BPM / 4.0
BAR = 16 * SIXTEENTH
BARS = 7
TAIL = 0.4
LENGTH = int(round((BARS * BAR + TAIL) * RATE))

rng = np.random.default_rng(174)


def seconds(n):
    return np.arange(n) / RATE


def spectral_filter(x, low=None, high=None, order=2):
    """Zero-phase Butterworth-shaped band limit, applied in the frequency domain."""
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    gain = np.ones_like(f)
    if high is not None:
        gain /= np.sqrt(1.0 + (f / high) ** (2 * order))
    if low is not None:
        with np.errstate(divide="ignore"):
            gain /= np.sqrt(1.0 + (low / np.maximum(f, 1e-9)) ** (2 * order))
    return np.fft.irfft(spectrum * gain, len(x))


def place(track, sound, time, gain=1.0):
    start = int(round(time * RATE))
    end = min(start + len(sound), len(track))
    if start < len(track):
        track[start:end] += gain * sound[:end - start]


def kick():
    t = seconds(int(0.45 * RATE))
    frequency = 46.0 + 120.0 * np.exp(-t / 0.028)
    body = np.sin(2 * np.pi * np.cumsum(frequency) / RATE) * np.exp(-t / 0.22)
    click = spectral_filter(rng.standard_normal(len(t)), high=4000.0) * np.exp(-t / 0.003) * 0.4
    return body + click


def snare():
    t = seconds(int(0.35 * RATE))
    tone = np.sin(2 * np.pi * 188.0 * t) * np.exp(-t / 0.07) * 0.55
    noise = spectral_filter(rng.standard_normal(len(t)), low=1200.0, high=9000.0) * np.exp(-t / 0.11)
    return tone + 0.9 * noise


def hat(decay):
    t = seconds(int((decay * 6) * RATE))
    return spectral_filter(rng.standard_normal(len(t)), low=7000.0, order=3) * np.exp(-t / decay)


def saw(frequency, t, phase=0.0):
    return 2.0 * ((frequency * t + phase) % 1.0) - 1.0


def note_hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def gate(n, attack=0.005, release=0.02):
    g = np.ones(n)
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    g[:a] = np.linspace(0.0, 1.0, a)
    g[-r:] *= np.linspace(1.0, 0.0, r)
    return g


def bass_line():
    """Detuned saw pair with a sub sine, in eighths with rests; E minor."""
    track = np.zeros(LENGTH)
    # (sixteenth within the bar, length in sixteenths, midi note) for one bar, two variants
    riffs = [
        [(0, 3, 28), (3, 3, 28), (6, 2, 31), (10, 2, 28), (12, 4, 33)],
        [(0, 3, 28), (3, 3, 28), (6, 2, 26), (10, 2, 28), (12, 2, 35), (14, 2, 33)],
    ]
    for bar in range(2, BARS):
        for step, steps, midi in riffs[bar % 2]:
            n = int(steps * SIXTEENTH * RATE)
            t = seconds(n)
            f = note_hz(midi)
            tone = 0.5 * (saw(f * 0.996, t) + saw(f * 1.004, t, 0.3)) + 0.8 * np.sin(2 * np.pi * f * t)
            place(track, tone * gate(n), bar * BAR + step * SIXTEENTH)
    return spectral_filter(track, high=420.0, order=2)


def pad():
    """Slow saw chords, one per bar, wider in the right channel's detune."""
    chords = [[52, 55, 59, 62, 66], [48, 52, 55, 59, 64], [45, 48, 52, 55, 59], [47, 50, 54, 57, 62]]
    left = np.zeros(LENGTH)
    right = np.zeros(LENGTH)
    for bar in range(BARS):
        n = int((BAR + 0.3) * RATE)
        t = seconds(n)
        envelope = np.minimum(1.0, t / 0.35) * np.minimum(1.0, (n / RATE - t) / 0.3)
        for midi in chords[bar % len(chords)]:
            f = note_hz(midi)
            place(left, (saw(f * 0.997, t) + saw(f * 1.002, t, 0.5)) * envelope, bar * BAR)
            place(right, (saw(f * 1.003, t, 0.25) + saw(f * 0.998, t, 0.75)) * envelope, bar * BAR)
    return spectral_filter(left, high=1400.0), spectral_filter(right, high=1400.0)


def drums():
    kicks = np.zeros(LENGTH)
    snares = np.zeros(LENGTH)
    hats_left = np.zeros(LENGTH)
    hats_right = np.zeros(LENGTH)
    k, s, closed, opened = kick(), snare(), hat(0.018), hat(0.09)

    for bar in range(BARS):
        start = bar * BAR
        drop = 2 <= bar <= 5
        for step in range(16):
            time = start + step * SIXTEENTH
            if drop or bar == 6:
                accent = 1.0 if step % 4 == 2 else 0.55
                sound = opened if step in (6, 14) else closed
                place(hats_left if step % 2 else hats_right, sound, time, 0.35 * accent)
            elif step % 2 == 0:
                place(hats_left if step % 4 else hats_right, closed, time, 0.12)
        if drop:
            for step in (0, 10):
                place(kicks, k, start + step * SIXTEENTH)
            for step in (4, 12):
                place(snares, s, start + step * SIXTEENTH)
            if bar == 5:
                place(snares, s, start + 15 * SIXTEENTH, 0.5)
        if bar == 6:
            place(kicks, k, start, 0.8)
        if bar == 1:
            # A snare roll rising into the drop.
            for step in range(8, 16):
                place(snares, s, start + step * SIXTEENTH, 0.08 + 0.5 * ((step - 8) / 7.0) ** 2)
    return kicks, snares, hats_left, hats_right


def arrangement():
    kicks, snares, hats_left, hats_right = drums()
    bass = bass_line()
    pad_left, pad_right = pad()

    t = seconds(LENGTH)
    bar_position = t / BAR
    pad_level = np.where(bar_position < 2, 0.05, np.where(bar_position < 6, 0.035, 0.05))
    bass_level = np.where(bar_position < 6, 0.55, 0.3)

    centre = 0.9 * kicks + 0.6 * snares + bass_level * bass
    left = centre + pad_level * pad_left + hats_left + 0.3 * hats_right
    right = centre + pad_level * pad_right + hats_right + 0.3 * hats_left

    fade = np.minimum(1.0, (LENGTH - np.arange(LENGTH)) / (0.2 * RATE))
    mix = np.stack([left * fade, right * fade], axis=1)
    return mix * (10 ** (-1.0 / 20.0) / np.max(np.abs(mix)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    write_wav_24(sys.argv[1], arrangement(), RATE)


if __name__ == "__main__":
    main()
