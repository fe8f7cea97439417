#!/usr/bin/env python3
"""Generates graphics/font_tables.cpp, the five built-in glyph tables.

Source glyphs: the misc-fixed bitmap fonts of Debian's xfonts-base package
(/usr/share/fonts/X11/misc), which their authors placed in the public domain
("Public domain font.  Share and enjoy.").
  8x8    5x8 (ISO 10646) for ASCII; katakana from 8x16rk with row pairs merged
  8x16   8x16rk (JIS X 0201: ASCII and half-width katakana)
  16x16  8x16rk, every column doubled
  16x32  12x24rk (JIS X 0201) centred in the cell
  32x32  12x24rk centred in a 16x32 cell, every column doubled

Each table holds 160 glyphs: codes 0x20-0x7F (index code - 0x20) then
0xA0-0xDF (index code - 0x40). A glyph is its rows top to bottom, width / 8
bytes a row, most significant bit leftmost.

Usage: scripts/gen_font_tables.py [OUTPUT]   (default graphics/font_tables.cpp)
"""
import gzip
import os
import struct
import sys

FONT_DIR = "/usr/share/fonts/X11/misc"

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100


class Pcf:
    """Just enough of the X portable compiled font format to read glyphs."""

    def __init__(self, name):
        with gzip.open(os.path.join(FONT_DIR, name)) as f:
            self.data = f.read()
        if self.data[:4] != b"\x01fcp":
            raise ValueError(name + ": not a PCF font")
        (count,) = struct.unpack_from("<i", self.data, 4)
        self.tables = {}
        for i in range(count):
            t, fmt, size, off = struct.unpack_from("<iiii", self.data, 8 + 16 * i)
            self.tables[t] = (fmt, off)
        self._read_accel()
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()

    def _fmt(self, t):
        fmt, off = self.tables[t]
        (fmt,) = struct.unpack_from("<i", self.data, off)
        order = ">" if fmt & 4 else "<"
        return fmt, off + 4, order

    def _read_accel(self):
        t = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, p, o = self._fmt(t)
        self.ascent, self.descent = struct.unpack_from(o + "ii", self.data, p + 8)

    def _read_metrics(self):
        fmt, p, o = self._fmt(PCF_METRICS)
        self.metrics = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(o + "h", self.data, p)
            p += 2
            for i in range(n):
                lsb, rsb, w, asc, desc = (b - 0x80 for b in self.data[p + 5 * i:p + 5 * i + 5])
                self.metrics.append((lsb, rsb, w, asc, desc))
        else:
            (n,) = struct.unpack_from(o + "i", self.data, p)
            p += 4
            for i in range(n):
                self.metrics.append(struct.unpack_from(o + "hhhhh", self.data, p + 12 * i))

    def _read_bitmaps(self):
        fmt, p, o = self._fmt(PCF_BITMAPS)
        if not fmt & 8:
            raise ValueError("LSB-first bit order not handled")
        self.pad = 1 << (fmt & 3)
        (n,) = struct.unpack_from(o + "i", self.data, p)
        self.offsets = struct.unpack_from(o + "%di" % n, self.data, p + 4)
        self.bits = p + 4 + 4 * n + 16

    def _read_encodings(self):
        fmt, p, o = self._fmt(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _ = struct.unpack_from(o + "hhhhh", self.data, p)
        n = (max2 - min2 + 1) * (max1 - min1 + 1)
        idx = struct.unpack_from(o + "%dH" % n, self.data, p + 10)
        self.enc = {}
        cols = max2 - min2 + 1
        for i, g in enumerate(idx):
            if g != 0xFFFF:
                self.enc[((min1 + i // cols) << 8) | (min2 + i % cols)] = g

    def has(self, code):
        return code in self.enc

    def cell(self, code, width, height, dx=0, dy=0):
        """The glyph as rows of 0/1 in a width x height cell whose baseline
        lies at the font's ascent (dx, dy move the glyph inside the cell)."""
        rows = [[0] * width for _ in range(height)]
        g = self.enc.get(code)
        if g is None:
            return rows
        lsb, rsb, w, asc, desc = self.metrics[g]
        gw, gh = rsb - lsb, asc + desc
        stride = ((gw + 7) // 8 + self.pad - 1) // self.pad * self.pad
        base = self.bits + self.offsets[g]
        for r in range(gh):
            y = self.ascent - asc + r + dy
            for c in range(gw):
                byte = self.data[base + r * stride + c // 8]
                x = lsb + c + dx
                if byte & (0x80 >> (c % 8)) and 0 <= x < width and 0 <= y < height:
                    rows[y][x] = 1
        return rows


def codes():
    return list(range(0x20, 0x80)) + list(range(0xA0, 0xE0))


def katakana_ucs(code):
    # JIS X 0201 0xA1-0xDF is U+FF61-U+FF9F.
    return 0xFF61 + code - 0xA1


def widen(rows):
    return [[b for b in row for _ in (0, 1)] for row in rows]


def merge_row_pairs(rows):
    return [[a | b for a, b in zip(rows[2 * i], rows[2 * i + 1])] for i in range(len(rows) // 2)]


def pack(rows):
    out = []
    for row in rows:
        for i in range(0, len(row), 8):
            v = 0
            for b in row[i:i + 8]:
                v = (v << 1) | b
            out.append(v)
    return out


def build():
    f5x8 = Pcf("5x8.pcf.gz")
    rk16 = Pcf("8x16rk.pcf.gz")
    rk24 = Pcf("12x24rk.pcf.gz")
    tables = {}

    t = []
    for c in codes():
        if c == 0xA0:
            rows = [[0] * 8 for _ in range(8)]
        elif c < 0x80:
            rows = f5x8.cell(c, 8, 8, dx=1)
        else:
            rows = merge_row_pairs(rk16.cell(c, 8, 16))
        t.append(rows)
    tables["font_8x8"] = (8, 8, t)

    # 0x7F and 0xA0 have no glyph in the JIS X 0201 fonts: they stay blank.
    base16 = [rk16.cell(c, 8, 16) for c in codes()]
    tables["font_8x16"] = (8, 16, base16)
    tables["font_16x16"] = (16, 16, [widen(r) for r in base16])
    base32 = [rk24.cell(c, 16, 32, dx=2, dy=4) for c in codes()]
    tables["font_16x32"] = (16, 32, base32)
    tables["font_32x32"] = (32, 32, [widen(r) for r in base32])
    return tables


def emit(path):
    tables = build()
    out = []
    out.append("// GENERATED by scripts/gen_font_tables.py; do not edit.\n")
    out.append("// Glyphs from the misc-fixed fonts of Debian's xfonts-base package\n")
    out.append("// (5x8, 8x16rk, 12x24rk), which are in the public domain (\"Public\n")
    out.append("// domain font.  Share and enjoy.\").\n")
    out.append("// 160 glyphs a table: codes 0x20-0x7F, then 0xA0-0xDF; rows top to\n")
    out.append("// bottom, most significant bit leftmost.\n")
    out.append('#include "graphics/font.h"\n\n')
    out.append("// The five tables lie one after the other, as the program image keeps them.\n")
    out.append("alignas(4) const uchar font_tables[FONT_TABLES_BYTES] = {\n")
    for name in ("font_8x8", "font_8x16", "font_16x16", "font_16x32", "font_32x32"):
        w, h, glyphs = tables[name]
        out.append("    // %s\n" % name)
        for c, rows in zip(codes(), glyphs):
            data = pack(rows)
            assert len(data) == w // 8 * h
            # (a backslash would end the comment line with a continuation)
            label = "0x%02X" % c + (" '%c'" % c if 0x20 < c < 0x7F and c != 0x5C else "")
            out.append("    // %s\n" % label)
            for i in range(0, len(data), 16):
                out.append("    " + " ".join("0x%02X," % b for b in data[i:i + 16]) + "\n")
    total = sum(len(pack(r)) for _, _, g in tables.values() for r in g)
    assert total == 39680, total
    out.append("};\n")
    with open(path, "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    emit(sys.argv[1] if len(sys.argv) > 1 else "graphics/font_tables.cpp")
