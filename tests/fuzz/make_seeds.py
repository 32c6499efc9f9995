#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets.

    make_seeds.py FERROVOX_RENDER CORPUS_DIR

FERROVOX_RENDER is a built ferrovox-render: the saved states are the processor's own, one per
factory program. Everything else is made here. The output is committed; run this again only when
the formats change, and commit what changed.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "shared", "tools", "binarydata"))
import generate_binary_data  # noqa: E402

NUM_PROGRAMS = 9
MAGIC = b"VC2!"


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --------------------------------------------------------------------------------------------
# Saved states. The state target's first byte picks how the rest reaches the processor:
# 0 the bytes as they are, 1 XML text in an envelope, 2 the framework's base64 text.

def envelope(text):
    return MAGIC + struct.pack("<I", len(text)) + text + b"\0"


def framework_base64(data):
    """The framework's MemoryBlock::toBase64Encoding: "<size>." then 6-bit groups, least
    significant bit first, from its own alphabet."""
    table = b".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

    def bit(n):
        return (data[n >> 3] >> (n & 7)) & 1 if (n >> 3) < len(data) else 0

    chars = bytes(table[sum(bit(i * 6 + k) << k for k in range(6))] for i in range(len(data) * 8 // 6 + 3))
    return str(len(data)).encode() + b"." + chars


def saved_states(render):
    states = []
    with tempfile.TemporaryDirectory() as tmp:
        for program in range(NUM_PROGRAMS):
            path = os.path.join(tmp, "state.bin")
            subprocess.run([render, "--program", str(program), "--save-state", path], check=True)
            with open(path, "rb") as f:
                states.append(f.read())
    return states


def state_seeds(folder, render):
    states = saved_states(render)
    for program, state in enumerate(states):
        write(folder, "program-%d" % program, b"\0" + state)

    text = states[0][8:-1]
    write(folder, "xml-default", b"\1" + text)
    write(folder, "xml-smack", b"\1" + states[2][8:-1])
    write(folder, "base64-default", b"\2" + framework_base64(states[0]))
    write(folder, "base64-tough-limit", b"\2" + framework_base64(states[3]))

    def element(id_, value):
        return b'<PARAM id="%s" value="%s"/>' % (id_, value)

    edited = {
        "root-lower-case": text.replace(b"<OK>", b"<ok>").replace(b"</OK>", b"</ok>"),
        "root-other-tag": text.replace(b"<OK>", b"<PARAMS>").replace(b"</OK>", b"</PARAMS>"),
        "without-mix": text.replace(element(b"Mix", b"1.0"), b""),
        "unknown-param": text.replace(b"</OK>", element(b"Drive", b"0.25") + b"</OK>"),
        "out-of-range": text.replace(element(b"VU Mode", b"1.0"), element(b"VU Mode", b"7"))
                            .replace(element(b"Thresh", b"1.0"), element(b"Thresh", b"1.5")),
        "not-numbers": text.replace(element(b"Attack", b"0.5"), element(b"Attack", b"fast"))
                           .replace(element(b"Input", b"0.5"), element(b"Input", b"nan"))
                           .replace(element(b"MakeUp", b"0.5"), element(b"MakeUp", b"-inf")),
        "no-values": text.replace(b' value="0.5"', b""),
        # The framework reads the first of repeated attributes and used to save the last.
        "repeated-value": text.replace(element(b"Mode", b"0.0"), b'<PARAM id="Mode" value="1.0" value="0.0"/>'),
        "nested": text.replace(b"</OK>", b"<PARAM id=\"Mix\"><PARAM id=\"Mix\" value=\"0\"/></PARAM></OK>"),
    }
    for name, xml in edited.items():
        write(folder, name, b"\0" + envelope(xml))

    # A UTF-8 sequence cut short by the end of the text: the framework's reader stepped past it.
    write(folder, "utf8-cut-at-end", b"\0" + envelope(text.replace(b"</OK>", b"\xf4")))
    # The framework's reader looped for ever on an instruction inside an element that text follows.
    write(folder, "instruction-inside", b"\0" + envelope(text.replace(b"</OK>", b"<?pi ?>x</OK>")))
    write(folder, "length-past-end", b"\0" + MAGIC + struct.pack("<I", len(text) + 100) + text)
    write(folder, "length-zero", b"\0" + MAGIC + struct.pack("<I", 0) + text + b"\0")
    write(folder, "header-only", b"\0" + MAGIC + struct.pack("<I", 1))
    write(folder, "not-a-state", b"\0" + b"<OK/>")


# --------------------------------------------------------------------------------------------
# Settings files, as the menu writes them and as people or other programs might leave them.

def settings_seeds(folder):
    def written(mode, sensitivity, size):
        return ('{\r\n  "knob_mode": "%s",\r\n  "knob_sensitivity": "%s",\r\n  "gui_size": "%s"\r\n}'
                % (mode, sensitivity, size)).encode()

    seeds = {
        "default": written("linear", "normal", "m"),
        "every-other-choice": written("circular", "low", "xxl"),
        "medium-xs": written("linear", "medium", "xs"),
        "capital-value": written("Circular", "normal", "m"),
        "number-value": b'{"knob_mode": "linear", "knob_sensitivity": "normal", "gui_size": 2}',
        "extra-key": b'{"knob_mode": "circular", "colour": "red", "gui_size": "l"}',
        "array": b'["circular", "low", "xl"]',
        "plain-text": b"knob_mode=circular\n",
        "empty": b"",
        "nested": b'{"knob_mode": {"knob_mode": "circular"}, "gui_size": ["s"], "knob_sensitivity": null}',
        "unterminated": b'{"knob_mode": "circ',
    }
    for name, data in seeds.items():
        write(folder, name, data)


# --------------------------------------------------------------------------------------------
# Resource names: every identifier of both tables, and names that must not be found.

def resource_identifiers():
    names = []
    for folder in (os.path.join(REPO, "resources", "product"), os.path.join(REPO, "shared", "resources")):
        for f in sorted(os.listdir(folder)):
            if f.startswith(".") or f.lower().startswith(("readme", "license")) or f.endswith((".txt", ".md")):
                continue
            names.append(generate_binary_data.make_identifier(f))
    return sorted(set(names))


def resource_seeds(folder):
    for name in resource_identifiers():
        write(folder, name, name.encode())
    write(folder, "file-name-not-identifier", b"KnobALeft.png")
    write(folder, "lower-case", b"about_png")
    write(folder, "empty", b"")
    # Same hash as About_png ("Ab" and "BC" add up alike), a different name.
    collision = b"BCout_png"
    assert generate_binary_data.hash_name(collision) == generate_binary_data.hash_name(b"About_png")
    write(folder, "hash-collision", collision)
    write(folder, "high-bytes", "Backgr\u00f6und_png".encode())
    write(folder, "zero-inside", b"About_png\0tail")


# --------------------------------------------------------------------------------------------
# Renderer command lines, one argument a line.

def argument_seeds(folder):
    lines = {
        "plain": ["in.wav", "out.wav"],
        "every-option": ["--sidechain", "sc.wav", "--state=s.bin", "--save-state", "t.bin", "--program", "3",
                         "--precision", "float", "--channels=2", "--block", "64", "--bits", "24", "--quiet",
                         "--no-latency-compensation", "in.wav", "out.wav"],
        "settings": ["--set", "SC High=2k", "--set-normalised", "Mix=0.25", "--set=Thresh=-20", "--set", "Attack=10ms",
                     "--set", "Mode=Lim", "--set", "Release=1.2 s", "--set", "SC Low=20 kHz", "--set", "Input=+24 dB",
                     "--set", "mix=50", "in.wav", "out.wav"],
        "state-only": ["--program", "2", "--save-state", "s.bin"],
        "list": ["--list-parameters"],
        "help": ["-h"],
        "version": ["--version"],
        "double-dash": ["--", "-in.wav", "--out.wav"],
        "bad-block": ["--block", "0", "a.wav", "b.wav"],
        "bad-bits": ["--bits", "20", "a.wav", "b.wav"],
        "bad-precision": ["--precision", "half", "a.wav", "b.wav"],
        "unknown-option": ["--frobnicate", "a.wav", "b.wav"],
        "setting-without-value": ["--set", "Thresh", "a.wav", "b.wav"],
        "meter-setting": ["--set", "Gain Reduction=1", "a.wav", "b.wav"],
        "out-of-range": ["--set", "Thresh=5", "--set", "SC High=30kHz", "--set-normalised", "Mix=1.5", "a.wav", "b.wav"],
        "unknown-program": ["--program", "9", "--save-state", "s.bin"],
        "huge-program": ["--program", "99999999999", "--save-state", "s.bin"],
        "twice": ["--block", "64", "--block=128", "a.wav", "b.wav"],
        "missing-output": ["in.wav"],
    }
    for name, arguments in lines.items():
        write(folder, name, "\n".join(arguments).encode())


# --------------------------------------------------------------------------------------------
# Small audio files for the renderer's INPUT.

def tone(frames, channels, rate):
    return [[0.5 * math.sin(2 * math.pi * 1000 * (i + 7 * ch) / rate) for ch in range(channels)] for i in range(frames)]


def chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wav(samples, rate, bits, float_format=False, extensible=False, claimed_frames=None):
    channels = len(samples[0]) if samples else 1
    block = channels * bits // 8
    if float_format:
        code = "<f" if bits == 32 else "<d"
        data = b"".join(struct.pack(code, s) for frame in samples for s in frame)
    elif bits == 8:
        data = bytes(int(round(s * 127)) + 128 for frame in samples for s in frame)
    else:
        scale = 2 ** (bits - 1) - 1
        data = b"".join(int(round(s * scale)).to_bytes(bits // 8, "little", signed=True) for frame in samples for s in frame)

    tag = 3 if float_format else 1
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate, rate * block, block, bits)
    if extensible:
        guid = struct.pack("<H", tag) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        fmt += struct.pack("<HHI", 22, bits, (1 << channels) - 1) + guid
    data_chunk = chunk(b"data", data)
    if claimed_frames is not None:
        data_chunk = b"data" + struct.pack("<I", claimed_frames * block) + data
    body = b"WAVE" + chunk(b"fmt ", fmt) + data_chunk
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(value):
    """An AIFF sample rate: 80-bit IEEE extended, big-endian."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", exponent + 16383, mantissa)


def aiff(samples, rate):
    channels = len(samples[0])
    data = b"".join(struct.pack(">h", int(round(s * 32767))) for frame in samples for s in frame)
    comm = struct.pack(">hIh", channels, len(samples), 16) + extended80(rate)
    ssnd = struct.pack(">II", 0, 0) + data

    def big_chunk(name, body):
        return name + struct.pack(">I", len(body)) + body + (b"\0" if len(body) % 2 else b"")

    body = b"AIFF" + big_chunk(b"COMM", comm) + big_chunk(b"SSND", ssnd)
    return b"FORM" + struct.pack(">I", len(body)) + body


def audio_seeds(folder):
    seeds = {
        "pcm16-mono-44100.wav": wav(tone(64, 1, 44100), 44100, 16),
        "pcm24-stereo-48000.wav": wav(tone(48, 2, 48000), 48000, 24),
        "pcm8-mono-22050.wav": wav(tone(40, 1, 22050), 22050, 8),
        "pcm32-stereo-96000.wav": wav(tone(32, 2, 96000), 96000, 32),
        "float32-stereo-48000.wav": wav(tone(48, 2, 48000), 48000, 32, float_format=True),
        "float64-mono-88200.wav": wav(tone(32, 1, 88200), 88200, 64, float_format=True),
        "extensible-pcm16-stereo.wav": wav(tone(40, 2, 44100), 44100, 16, extensible=True),
        "three-channels.wav": wav(tone(16, 3, 48000), 48000, 16),
        "no-samples.wav": wav([], 48000, 16),
        "truncated-data.wav": wav(tone(32, 1, 44100), 44100, 16, claimed_frames=200),
        # Rendered the promised length once: hours of silence.
        "header-promises-gigabytes.wav": wav(tone(32, 1, 48000), 48000, 16, claimed_frames=1000000000),
        "rate-zero.wav": wav(tone(16, 1, 48000), 0, 16),
        # A rate whose byte rate overflows the WAV header the output would need.
        "rate-1140885676.wav": wav(tone(16, 1, 48000), 1140885676, 16),
        "rate-768000.wav": wav(tone(16, 1, 768000), 768000, 16),
        "pcm16-stereo-44100.aiff": aiff(tone(48, 2, 44100), 44100),
        "not-audio.wav": b"This is not a sound file.\n",
    }
    for name, data in seeds.items():
        write(folder, name, data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    render, corpus = argv[1], argv[2]
    state_seeds(os.path.join(corpus, "state"), render)
    settings_seeds(os.path.join(corpus, "settings"))
    resource_seeds(os.path.join(corpus, "resources"))
    argument_seeds(os.path.join(corpus, "render_arguments"))
    audio_seeds(os.path.join(corpus, "render_input"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
