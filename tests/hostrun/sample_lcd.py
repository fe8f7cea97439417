#!/usr/bin/env python3
# What a picture of the LCD (fbdump's PNG) shows of the sample's screen 1:
# "lamp=<colour> switch=<colour> box=<lit pixels in the error box's
# corner>", the sample's places in LCD pixels (the lamp x 20-59, y 20-59,
# the switch x 100-159, y 20-49; the box the top-right 96 x 32 pixels). A
# colour is grey, green, blue or black, "mixed" for a place of several
# colours, else "other (R, G, B)". With --corner-colours: the number of
# colours in the top-right 192 x 64 pixels, where an error box (six 8x16
# characters) shows, which is 1 on a screen without one there.
#   sample_lcd.py [--corner-colours] PICTURE.png
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    at, w, h, channels, packed = 8, 0, 0, 3, b''
    while at < len(data):
        n, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b'IHDR':
            w, h, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            packed += body
        at += 12 + n
    raw = zlib.decompress(packed)
    stride = 1 + channels * w
    rows, prev = [], bytearray(stride - 1)
    for y in range(h):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


w, h, pixel = read_png(sys.argv[-1])
if sys.argv[1] == '--corner-colours':
    print(len({pixel(x, y) for y in range(min(h, 64)) for x in range(w - 192, w)}))
    sys.exit(0)
NAMES = {(170, 170, 170): 'grey', (0, 255, 0): 'green', (0, 0, 255): 'blue', (0, 0, 0): 'black'}


def colour(x0, y0, x1, y1):
    seen = {pixel(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)}
    if len(seen) != 1:
        return 'mixed'
    # QV350's RGB565 grey is a few steps off the 64-colour models' grey.
    got = seen.pop()
    for rgb, name in NAMES.items():
        if all(abs(a - b) <= 8 for a, b in zip(rgb, got)):
            return name
    return 'other %s' % (got,)


lit = sum(1 for x in range(w - 96, w) for y in range(32) if pixel(x, y) != (0, 0, 0))
print('lamp=%s switch=%s box=%d' % (colour(20, 20, 59, 59), colour(100, 20, 159, 49), lit))
