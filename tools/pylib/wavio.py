"""WAV reading and writing for the Python tools (numpy and the standard library only).

read_wav reads integer PCM of 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or in the
extensible format; write_wav_24 and write_float_wav write 24-bit PCM and 32-bit float.
"""

import struct

import numpy as np

_PCM = 1
_FLOAT = 3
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
        # The real format is the first two bytes of the sub-format GUID.
        tag = struct.unpack("<H", fmt[24:26])[0]

    if tag == _FLOAT and bits == 32:
        samples = np.frombuffer(payload, "<f4").astype(np.float64)
    elif tag == _FLOAT and bits == 64:
        samples = np.frombuffer(payload, "<f8").astype(np.float64)
    elif tag == _PCM and bits == 16:
        samples = np.frombuffer(payload, "<i2") / 32768.0
    elif tag == _PCM and bits == 24:
        raw = np.frombuffer(payload[:len(payload) // 3 * 3], np.uint8).reshape(-1, 3).astype(np.int32)
        values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        values[values >= 1 << 23] -= 1 << 24
        samples = values / float(1 << 23)
    elif tag == _PCM and bits == 32:
        samples = np.frombuffer(payload, "<i4") / float(1 << 31)
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")

    frames = len(samples) // channels
    return samples[:frames * channels].reshape(frames, channels), rate


def _write(path, tag, bits, channels, rate, payload):
    pad = b"\0" if len(payload) & 1 else b""
    block_align = bits // 8 * channels
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block_align, block_align, bits)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload) + len(pad)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload + pad)


def write_wav_24(path, samples, rate):
    """Writes (frames, channels) floats in -1..1 as 24-bit PCM."""
    samples = np.atleast_2d(np.asarray(samples, dtype=np.float64))
    channels = samples.shape[1]
    ints = np.round(np.clip(samples, -1.0, 1.0 - 1.0 / (1 << 23)) * (1 << 23)).astype(np.int32).reshape(-1)
    packed = np.empty((ints.size, 3), np.uint8)
    packed[:, 0] = ints & 0xFF
    packed[:, 1] = (ints >> 8) & 0xFF
    packed[:, 2] = (ints >> 16) & 0xFF
    _write(path, _PCM, 24, channels, rate, packed.tobytes())


def write_float_wav(path, samples, rate):
    """Writes mono or (frames, channels) float samples as 32-bit IEEE float WAV."""
    data = np.asarray(samples, dtype="<f4")
    if data.ndim == 1:
        data = data[:, None]
    _write(path, _FLOAT, 32, data.shape[1], rate, data.tobytes())
