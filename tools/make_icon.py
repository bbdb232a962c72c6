#!/usr/bin/env python3
"""Writes res/tarnwick.ico: a page with coloured lines of code, 32x32 and 16x16, 16 colours.

Usage: tools/make_icon.py [OUTPUT]   (default: res/tarnwick.ico beside this script's parent)
"""
import os
import struct
import sys

# The 16 colours of the standard Windows palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
T = None  # transparent
K, GREY, WHITE, BLUE, RED, GREEN, TEAL, MAROON = 0, 8, 15, 12, 9, 2, 6, 1


def picture(size):
    """Rows of palette indices (None for transparent), top row first."""
    px = [[T] * size for _ in range(size)]
    s = size / 32.0
    left, right, top, bottom = round(5 * s), round(26 * s), round(2 * s), round(29 * s)
    fold = round(6 * s)
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - left + (y - top) > (right - left) + fold - 1 and y - top < fold:
                continue  # the folded corner
            edge = x in (left, right) or y in (top, bottom)
            px[y][x] = K if edge else WHITE
    for i in range(fold):
        px[top + i][right - fold + 1 + i] = K
        px[top + fold - 1][right - fold + 1 + i] = K
    # Lines of "code": a keyword, a string, a comment, a number.
    lines = [(BLUE, 3, 12), (RED, 5, 16), (GREEN, 3, 10), (MAROON, 5, 9), (BLUE, 3, 14), (TEAL, 5, 12)]
    step = 3 if size >= 32 else 2
    y = top + fold + (1 if size < 32 else 2)
    for colour, indent, length in lines:
        if y >= bottom - 1:
            break
        x0 = left + max(1, round(indent * s))
        for x in range(x0, min(right - 1, x0 + max(2, round(length * s)))):
            px[y][x] = colour
            if size >= 32:
                px[y + 1][x] = colour
        y += step + (1 if size >= 32 else 0)
    return px


def image(size):
    px = picture(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(px):  # bottom-up
        nibbles = [0 if p is None else p for p in row]
        xor = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(xor + b'\0' * (-len(xor) % 4))
        bits = 0
        mask = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        and_rows.append(bytes(mask) + b'\0' * (-len(mask) % 4))
    return header + palette + b''.join(xor_rows) + b''.join(and_rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'res', 'tarnwick.ico')
    images = [(32, image(32)), (16, image(16))]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        data += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(blob), offset)
        offset += len(blob)
    data += b''.join(blob for _, blob in images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
