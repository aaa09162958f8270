#!/usr/bin/env python3
"""Writes the seed corpus of pcx_fuzz: small map files of the shapes the reader meets."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
CELLS = 512 * 512


def header():
    h = bytearray(128)
    h[0:4] = bytes([10, 5, 1, 8])  # maker, version, run-length, 8 bits per pixel
    h[8:12] = bytes([0xFF, 0x01, 0xFF, 0x01])  # 511, 511
    h[65] = 1
    h[66:68] = bytes([0x00, 0x02])  # 512 bytes per line
    return bytes(h)


def palette():
    return bytes([12]) + bytes((k * 3 + c * 85) & 255 for k in range(256) for c in range(3))


def runs(value, count):
    out = bytearray()
    while count > 0:
        n = min(count, 63)
        out += bytes([0xC0 | n, value])
        count -= n
    return bytes(out)


files = {
    "tiny": b"\x0a\x05\x01",
    "header_only": header(),
    "short_600": header() + bytes(range(0, 190)) * 2 + bytes(92),
    "run_codes": header() + bytes([192, 7, 193, 8, 191, 0xC5, 9, 0xFF, 200]) + palette(),
    "uniform": header() + runs(90, CELLS) + palette(),
    "rows": header() + b"".join(runs(20 + y // 4, 512) for y in range(512)) + palette(),
    "cross_row_and_overrun": header() + bytes(502) + bytes([0xFF, 77])
    + runs(40, CELLS - 565 - 4) + bytes([0xFF, 41, 1, 2, 3]) + palette(),
    "ends_early": header() + bytes([5]) * 700 + bytes([0xC4]),
}

os.makedirs(HERE, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(HERE, name + ".pcx"), "wb") as f:
        f.write(data)
