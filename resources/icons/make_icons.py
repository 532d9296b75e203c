#!/usr/bin/env python3
"""Draws the application icon (PNG 48/128/256 beside velkano.svg, same shapes) and the fallback
symbol images of src/ui/symbols. Run from this folder; the outputs are committed."""
import math, os, struct, zlib

def png(path, size, shade):
    rows = []
    n = 4  # samples per axis
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    r, g, b, a = shade(u, v)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            a = acc[3] / (n * n)
            if acc[3] > 0:
                row += bytes(int(round(c / acc[3])) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(round(a * 255)))
        rows.append(bytes(row))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

def in_round_rect(u, v, x0, y0, x1, y1, r):
    cx = min(max(u, x0 + r), x1 - r); cy = min(max(v, y0 + r), y1 - r)
    return x0 <= u <= x1 and y0 <= v <= y1 and (u - cx) ** 2 + (v - cy) ** 2 <= r * r

def in_rect(u, v, x0, y0, x1, y1):
    return x0 <= u <= x1 and y0 <= v <= y1

# Application icon, in units of 1/256 (velkano.svg holds the same shapes).
def app(u, v):
    U, V = u * 256, v * 256
    if not in_round_rect(U, V, 16, 16, 240, 240, 48):
        return (0, 0, 0, 0)
    if in_rect(U, V, 64, 44, 192, 212):
        for y0 in (76, 108, 172):
            if in_rect(U, V, 84, y0, 172, y0 + 12):
                return (0x9a, 0xa5, 0xb1, 1)
        if in_rect(U, V, 84, 136, 172, 156):
            return (0x11, 0x11, 0x11, 1)
        return (0xff, 0xff, 0xff, 1)
    return (0x1f, 0x3a, 0x5f, 1)

GRAY = (0x6e, 0x6e, 0x73, 1)

def magnifier(u, v):
    if in_rect(u, v, 0.18, 0.08, 0.62, 0.78) and not in_rect(u, v, 0.24, 0.14, 0.56, 0.72):
        return GRAY
    for y in (0.26, 0.38, 0.50):
        if in_rect(u, v, 0.30, y, 0.50, y + 0.04):
            return GRAY
    d = math.hypot(u - 0.62, v - 0.62)
    if 0.13 <= d <= 0.19:
        return GRAY
    t = (u - 0.74 + v - 0.74) / math.sqrt(2)
    s = abs(u - v) / math.sqrt(2)
    if 0 <= t <= 0.2 and s <= 0.045:
        return GRAY
    return (0, 0, 0, 0)

def photo(u, v):
    if in_rect(u, v, 0.10, 0.22, 0.90, 0.82) and not in_rect(u, v, 0.16, 0.28, 0.84, 0.76):
        return GRAY
    if math.hypot(u - 0.34, v - 0.42) <= 0.07:
        return GRAY
    if v <= 0.76 and v >= 0.5 and abs(u - 0.6) <= (v - 0.5) * 1.0:
        return GRAY
    return (0, 0, 0, 0)

def xmark(u, v):
    for a, b in ((u, v), (u, 1 - v)):
        if abs(a - b) / math.sqrt(2) <= 0.06 and 0.2 <= u <= 0.8:
            return GRAY
    return (0, 0, 0, 0)

for size in (48, 128, 256):
    png(f"hicolor/{size}x{size}/apps/velkano.png", size, app)
symbols = "../../src/ui/symbols"
png(f"{symbols}/doc.text.magnifyingglass.png", 64, magnifier)
png(f"{symbols}/photo.on.rectangle.angled.png", 64, photo)
png(f"{symbols}/xmark.png", 64, xmark)
