"""Small WAV reader and writer for the demo scripts (PCM 16/24/32-bit and 32-bit float)."""

import struct

import numpy as np

_FLOAT = 3
_PCM = 1
_EXTENSIBLE = 0xFFFE


def read_wav(path):
    """Returns (samples as float64 array of shape (frames, channels), sample rate)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")

    fmt = None
    payload = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise ValueError(f"{path}: no fmt or data chunk")

    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == _EXTENSIBLE:
        tag = struct.unpack("<H", fmt[24:26])[0]

    if tag == _FLOAT and bits == 32:
        samples = np.frombuffer(payload, "<f4").astype(np.float64)
    elif tag == _PCM and bits == 16:
        samples = np.frombuffer(payload, "<i2") / 32768.0
    elif tag == _PCM and bits == 24:
        raw = np.frombuffer(payload, np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        values[values >= 1 << 23] -= 1 << 24
        samples = values / float(1 << 23)
    elif tag == _PCM and bits == 32:
        samples = np.frombuffer(payload, "<i4") / float(1 << 31)
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")

    frames = len(samples) // channels
    return samples[:frames * channels].reshape(frames, channels), rate


def write_wav_24(path, samples, rate):
    """Writes (frames, channels) floats in -1..1 as 24-bit PCM."""
    samples = np.atleast_2d(np.asarray(samples, dtype=np.float64))
    frames, channels = samples.shape
    ints = np.round(np.clip(samples, -1.0, 1.0 - 1.0 / (1 << 23)) * (1 << 23)).astype(np.int32).reshape(-1)
    packed = np.empty((ints.size, 3), np.uint8)
    packed[:, 0] = ints & 0xFF
    packed[:, 1] = (ints >> 8) & 0xFF
    packed[:, 2] = (ints >> 16) & 0xFF
    payload = packed.tobytes()

    pad = b"\0" if len(payload) & 1 else b""
    block_align = 3 * channels
    fmt = struct.pack("<HHIIHH", _PCM, channels, rate, rate * block_align, block_align, 24)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload) + len(pad)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload + pad)
