#!/usr/bin/env python3
# Makes the binary files of the test issue 2 (pictures, icon, speech, songs)
# from nothing but this script, so they can be remade and checked:
#   python3 tests/data/issue2/make-media.py
import math
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def png(path, width, height, pixels, palette):
    """An 8-bit palette-indexed PNG; pixels is a function (x, y) -> index."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(pixels(x, y) for x in range(width)) for y in range(height))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# One palette for every picture: index 0 black, 1-63 a grey ramp (the
# windows' colours 1, 2, 15, 63 among them), 64-127 blues, 128-191 reds,
# 192-255 greens.
palette = [(0, 0, 0)] + [(4 * i, 4 * i, 4 * i) for i in range(1, 64)]
palette += [(0, 0, 4 * i) for i in range(64)] + [(4 * i, 0, 0) for i in range(64)]
palette += [(0, 4 * i, 0) for i in range(64)]


def intro1(x, y):  # a blue sky over a red hill
    if (x - 160) ** 2 + (y - 260) ** 2 < 140 ** 2:
        return 128 + 40
    return 64 + y * 63 // 199


def intro2(x, y):  # green and grey stripes with a white box
    if 100 <= x < 220 and 60 <= y < 120:
        return 63
    return 192 + 30 if (x // 40 + y // 25) % 2 else 20


def background(x, y):  # dark blue with a grey frame
    if x < 4 or y < 4 or x >= 316 or y >= 196:
        return 40
    return 64 + 10 + (x // 80)


def closing(x, y):  # a red diagonal on black
    return 128 + 50 if abs(x - y * 8 // 5) < 12 else 0


# The intro pictures' colour 15 is white: speaker mode's captions are 15 on 0.
intro_palette = palette[:15] + [(252, 252, 252)] + palette[16:]
for name, fn in [("intro1", intro1), ("intro2", intro2)]:
    png(os.path.join(here, "pictures", name + ".png"), 320, 200, fn, intro_palette)
png(os.path.join(here, "pictures", "background.png"), 320, 200, background, palette)
# The closing picture has a palette of its own: yellows for the reds.
png(os.path.join(here, "pictures", "closing.png"), 320, 200, closing,
    palette[:128] + [(4 * i, 4 * i, 0) for i in range(64)] + palette[192:])

# The demonstration panel's button as a PNG icon: a bevelled plate.
png(os.path.join(here, "icons", "button.png"), 28, 14,
    lambda x, y: 15 if y == 0 or x == 0 else 5 if y == 13 or x == 27 else 36, palette)


def wav(path, rate, bits, channels, seconds, hz):
    frames = int(rate * seconds)
    out = bytearray()
    for i in range(frames):
        envelope = min(1.0, i / (0.02 * rate), (frames - i) / (0.02 * rate))
        v = 0.6 * envelope * math.sin(2 * math.pi * hz * i / rate)
        for c in range(channels):
            if bits == 8:
                out += bytes([int(round(128 + 127 * v))])
            else:
                out += struct.pack("<h", int(round(32767 * v)))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(out)) + out
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


wav(os.path.join(here, "voice", "kvx-mag1.wav"), 11025, 16, 1, 0.3, 440)
wav(os.path.join(here, "voice", "kvx-mag2.wav"), 22050, 8, 2, 0.2, 660)


def mod(path, title, periods):
    """A four-channel 31-sample module: one looped square-wave sample, one
    pattern in which channel 0 plays `periods` in turn, a note every 4 rows."""
    sample = bytes([100] * 16 + [156] * 16)  # signed 8-bit square wave
    head = title.encode().ljust(20, b"\0")
    head += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", len(sample) // 2, 0, 64, 0, len(sample) // 2)
    for _ in range(30):
        head += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    head += bytes([1, 127]) + bytes(128) + b"M.K."
    pattern = bytearray()
    for row in range(64):
        for channel in range(4):
            if channel == 0 and row % 4 == 0:
                p = periods[(row // 4) % len(periods)]
                pattern += bytes([(1 & 0xF0) | (p >> 8), p & 0xFF, (1 & 0x0F) << 4, 0])
            else:
                pattern += bytes(4)
    with open(path, "wb") as f:
        f.write(head + pattern + sample)


mod(os.path.join(here, "songs", "tune-one.mod"), "issue two, song one", [428, 339, 285, 339])
mod(os.path.join(here, "songs", "tune-two.mod"), "issue two, song two", [214, 170, 143, 113])
