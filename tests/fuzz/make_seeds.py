#!/usr/bin/env python3
"""Writes the seed inputs of the per-decoder fuzz harnesses into
tests/fuzz/corpus/<name>/, each file named by the SHA-1 of its bytes.

The files follow the layouts of the tests' own builders:
  wrdev       wrdev_file (tests/wrdev/wrdev_fixture.h)
  flowing     flowing_file (tests/wrdev/flowing_test.cpp)
  splash      user_file and picture_data (tests/emmc/splash_test.cpp)
  firmfile    the header FwTest writes (tests/fwupdate/fw_fixture.h)
  passwd      password_file (tests/support/password_file.h) and the screen
              password seed of the settings corpus
  recipe_setting, plcfile_setting, logsetting
              the seeds of the settings corpus, less its selector byte
  toolcom     request (tests/support/pctool_client.h) and the file_ref
              and data_file layouts of tests/toolport
  sdcopy      the card folder of tests/sdcopy/sd_copy_switch_test.cpp
              (config_file, data_file and card_driver of tests/sdcopy)
  plcfile_csv the PLC-file setting of the settings corpus (behind its
              2-byte length) and CSV files of tests/plcfile/plcfile_csv_test.cpp
  graphcsv    HEADER and row of tests/loggraph/csv_plot_test.cpp
  menu        the leading records of a system-menu file made by mkmenu
              (--menu BUILD/board/tools/menu/QV320/horizontal.menu)
  toolgp      "?" requests as memtest::frame (tests/memcom/memcom_fixture.h)
              builds them, from the cases of tests/memcom/memcom_test.cpp
  recipe_file recipe data files as recipetest::recipe_file
              (tests/recipe/recipe_file.h) builds them
  zbfile      zbfile::ZbProgram and the plain parts of zbfile::ZbProject
              (tests/support/zb_program_file.h); the harness enciphers
  autodl      the card layouts of tests/autodl/autodl_test.cpp, with the
              bytes of zbfile::ZbProgram{}.bytes() and ZbProject{}.bytes()
              (tests/support/zb_program_file.h) written to two files by a
              small program (--zb PROGRAM.zb PROJECT.ZB0H)
  memwrite    steps of tests/fuzz/fuzz_memwrite.cpp (memwrite_seeds)
Each harness's first byte (where it has one) is put in front here.

QV320 layout (eight-byte device references, 64-colour pictures): the fuzz
build is QV320.
"""
import hashlib
import hashlib as _h
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def put(name, data):
    d = os.path.join(CORPUS, name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def data_file(code, body, number=0):
    """The 14-byte head of a stored data file in front of the body."""
    total = 14 + len(body)
    return be32(total - 4) + be32(total - 8) + bytes([2, code]) + be32(number) + body


def dev(type_, addr, slot=0, index=0, station=0):
    return bytes([slot, index, station, type_]) + be32(addr)


WORD = 0x21  # a word device type of the scan fixture


def wrdev_row(name, code, operands, basespec=0, screen=0, cond1=None, cond2=None):
    r = bytes([0, len(name)]) + name.encode() + bytes([0, basespec])
    if basespec:
        r += be16(screen) + b"\0"
    for c in (cond1, cond2):
        r += b"\1" + c if c else b"\0"
    return r + bytes([code]) + operands


def wrdev_file(rows):
    body = bytes(6) + bytes(2) + b"\0" + be16(len(rows)) + b"".join(rows)
    return data_file(0x0C, body)


def condition_bit(d):
    return b"\x00" + d  # kind 0 on a bit device: no bit number


def flowing_file(msgs, select_viewdevice=0, device=None, status_run=0):
    device = device or dev(WORD, 300)
    info = bitmaps = details = b""
    fill = 1
    for no, languages, sizes, kind in msgs:
        info += be16(no) + bytes([len(sizes)])
        if not sizes:
            info += bytes(10)
        else:
            info += be16(languages) + be16(0)
            for b in sizes:
                info += be32(b) + be16(8) + be16(2)
                bitmaps += bytes([fill]) * b
                fill += 1
        details += be16(no) + be32(0) + b"\x02" + b"ab"
        details += b"\x41" + be32(14 if kind & 1 else 10) + bytes(5) + bytes([kind]) + bytes(5 if kind & 1 else 1)
        details += bytes([10, 20, 30])
    block = be32(0) + b"\0" + bytes(6) + be16(1) + b"\x01T\0" + bytes([select_viewdevice])
    if select_viewdevice == 0:
        block += device + bytes([status_run])
    body = be16(len(msgs)) + be32(len(bitmaps)) + info + bitmaps + block + details
    return data_file(0x01, body)


def splash_file(hcode, vcode, width, height, data):
    f = bytearray(28)
    f[0:4] = be32(24 + len(data))
    f[4:8] = be32(20 + len(data))
    f[9] = 0x05
    f[20] = 0x01
    f[22] = hcode
    f[23] = vcode
    f[24:26] = be16(width)
    f[26:28] = be16(height)
    return bytes(f) + data


def picture64(width, height):
    """Rows of 6-bit codes packed four to three bytes, from the left edge."""
    out = b""
    for y in range(height):
        for word in range((width + 3) // 4):
            v = 0
            for j in range(4):
                x = 4 * word + j
                c = (x * 7 + y * 3) & 0x3F if x < width else 0x2A
                v |= c << (6 * j)
            out += bytes([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF])
    return out


def firm_file(images, hw=73, version=0x0200):
    """A firmware file: the 186-byte header (file head, versions, four image
    entries: offset, size, version, MD5 text) and the images behind it."""
    head_len = 186
    entries = b""
    blobs = b""
    at = head_len
    for img in images:
        if img is None:
            entries += be32(0) + be32(0) + be16(0) + b"0" * 32
            continue
        entries += be32(at) + be32(len(img)) + be16(version) + _h.md5(img).hexdigest().encode()
        blobs += img
        at += len(img)
    total = head_len + len(blobs)
    head = be32(total - 4) + be32(total - 8) + bytes([0, 0x50]) + be32(0) + be16(version) + be16(hw)
    return head + entries + blobs


def legacy_kernel(data):
    """U-Boot's legacy image header (64 bytes, big-endian) and the data."""
    h = be32(0x27051956) + be32(0) + be32(0) + be32(len(data)) + be32(0x8000) + be32(0x8000) + be32(0)
    h += bytes([5, 2, 2, 0]) + b"Linux".ljust(32, b"\0")
    return h + data


def password_file(title, users, mask):
    f = bytearray(58)
    for i in range(14, 57):
        f[i] = (0x30 + i) & 0xFF
    f[8] = 2
    f[12] = 0xEE
    f[13] = 0x23
    f[57] = len(title)
    f += title.encode() + bytes([len(users)])
    for num, comment, level, pw in users:
        f += bytes([num, len(comment)]) + comment.encode() + bytes([level])
        f += bytes((ord(pw[i]) if i < len(pw) else 0) ^ mask[i] for i in range(8))
    n = len(f)
    f[0:4] = be32(n - 4)
    f[4:8] = be32(n - 8)
    f[41:45] = be32(n - 45)
    return bytes(f)


def settings_seed(code):
    """The seed of the settings corpus whose file has this file code."""
    d = os.path.join(CORPUS, "settings")
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), "rb") as f:
            b = f.read()
        # A selector byte, and for the recipe a block byte, before the file.
        for skip in (1, 2):
            if len(b) > skip + 9 and b[skip + 8] == 2 and b[skip + 9] == code:
                return b[skip:]
    raise SystemExit("no settings seed of code %#x" % code)


def menu_records(path, limit):
    """The leading records of a menu file that fit in `limit` bytes, and
    each screen record (code 0) alone."""
    with open(path, "rb") as f:
        m = f.read()
    pos = 0
    lead = b""
    screens = []
    while pos + 14 <= len(m):
        step = struct.unpack(">I", m[pos + 4:pos + 8])[0] + 8
        rec = m[pos:pos + step]
        if len(lead) + len(rec) <= limit:
            lead += rec
        if m[pos + 9] == 0 and len(rec) <= limit and len(screens) < 6:
            screens.append(rec)
        pos += step
    return [lead] + screens


def request(cmd, block, data=b"", unit=1):
    """A PC-tool request: '~', unit, length, command, block, data, XOR."""
    n = 3 + len(data)
    f = bytes([0x7E, unit, n >> 8, n & 0xFF, cmd, block >> 8, block & 0xFF]) + data
    x = 0
    for b in f:
        x ^= b
    return f + bytes([x])


def file_ref(code, number, location=0):
    return bytes([location, code]) + be32(number)


def gp_frame(unit, cmd, data):
    """A "?" request: '?', unit, command, data, block check in two
    upper-case hexadecimal digits, CR."""
    body = ("?" + unit + cmd + data).encode()
    x = 0
    for b in body:
        x ^= b
    return body + b"%02X\r" % x


RECIPE_WIDTH = {1: 2, 2: 2, 17: 2, 32: 2, 16: 4, 18: 4, 129: 4, 145: 4}


def recipe_file(number, items, blocks, title=b"recipe"):
    """A recipe data file: head, 8 head bytes, title, items (name, type,
    spare, byte count, device for the value types), blocks (number, name,
    one big-endian value per item with a value type)."""
    body = bytes(8) + bytes([len(title)]) + title + b"\0" + bytes([len(items)])
    for name, type_, nbytes, device in items:
        body += bytes([len(name)]) + name + bytes([type_, 0, nbytes])
        if type_ in RECIPE_WIDTH:
            body += device
    body += bytes([len(blocks)])
    for number_, name, values in blocks:
        body += bytes([number_, len(name)]) + name
        v = iter(values)
        for _, type_, _, _ in items:
            w = RECIPE_WIDTH.get(type_, 0)
            if w:
                body += (next(v, 0) & (0xFFFFFFFF if w == 4 else 0xFFFF)).to_bytes(w, "big")
    return data_file(0x20, body, number=number)


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def crc16_mcrf4xx(data, crc=0xFFFF):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def zb_pattern(n, seed):
    return bytes((seed + i * 7 + (i >> 8)) & 0xFF for i in range(n))


def zb_data_area(data):
    """A 40-byte data head (length in words, odd bytes rounded up) and the data."""
    return le32((len(data) + 1) // 2) + bytes(36) + data


def zb_program(code=0x47, extension=0, sysreg=bytes(992), programs=(), machine=b"", config=b"", zor=None):
    """A ZB program file: 83-byte header, the table of 7-byte entries (type,
    version 0x10, offset), the areas in table order."""
    types = [1] + ([2] if programs else []) + ([3] if machine else []) + ([4] if config else []) \
        + ([501] if zor is not None else [])
    head = bytearray(83)
    head[0:2] = b"ZB"
    head[4:6] = le16(0xFFFE)
    head[6:8] = le16(0x0100)
    head[8] = code
    head[9:11] = le16(extension)
    head[11:15] = le32(83)
    head[15:17] = le16(len(types))
    head[17:69] = b" " * 52
    f = bytearray(head) + bytearray(7 * len(types))
    for k, t in enumerate(types):
        at = len(f)
        f[83 + 7 * k:83 + 7 * k + 7] = le16(t) + b"\x10" + le32(at)
        if t == 1:
            f += zb_data_area(sysreg)
        elif t == 2:
            seek = at + 2 + 4 * len(programs)
            ph = le16(len(programs))
            for p in programs:
                ph += le32(seek)
                seek += 40 + len(p)
            f += ph + b"".join(zb_data_area(p) for p in programs)
        elif t == 3:
            f += zb_data_area(machine)
        elif t == 4:
            f += zb_data_area(config)
        else:
            mng = le32(3)
            part = at + 28
            for i in range(3):
                mng += le16(i + 1) + le16(0x10) + le32(part)
                part += 4 + len(zor[i])
            f += mng
            for z in zor:
                swapped = b"".join(z[i + 1:i + 2] + z[i:i + 1] for i in range(0, len(z) - 1, 2))
                f += le32((len(z) + 1) // 2) + swapped + (z[-1:] if len(z) % 2 else b"")
    return bytes(f)


def zb_project_plain(parts=(), cpu_code=0x20, password=None, limit=False, no_upload=False):
    """"AUTOEXEC.ZB0H" with its header and security part plain: header
    (entry count, 10-byte entries code/words/version/CRC, dummy, check code,
    CRC of the header), security part, CPU configuration, the parts."""
    sec = bytearray(160)
    sec[0:6] = le16(1) + le16(1) + le16(48)
    sec[64:66] = le16(1 if password else 0)
    sec[68:72] = le16(1 if limit else 0) + le16(1 if no_upload else 0)
    if password:
        sec[80:112] = password
    cpu = bytearray(128)
    cpu[2:6] = le16(0xAA55) + le16(0x55AA)
    h = bytearray(128)
    h[0:2] = le16(2 + len(parts))
    entries = [(10, 80, 0, bytes(sec)), (cpu_code, 64, 0, bytes(cpu))] + [(c, len(b) // 2, v, b) for c, v, b in parts]
    for k, (code, words, version, body) in enumerate(entries):
        h[2 + 10 * k:12 + 10 * k] = le16(code) + le32(words) + le16(version) + le16(crc16_mcrf4xx(body))
    h[122:126] = le16(0x1234) + le16(0xA55A)
    h[126:128] = le16(crc16_mcrf4xx(bytes(h[:126])))
    return bytes(h) + bytes(sec) + bytes(cpu) + b"".join(b for _, _, b in parts)


def memwrite_seeds():
    """Steps of fuzz_memwrite.cpp: 0 a history write (target, word offset,
    count - 1, little-endian words), 3/4 register or relay words (base,
    offset, count - 1, words), 5 a byte, digit or bit write, 6 passes,
    7 the system-menu word. Targets: start and end of alarm blocks 0-1,
    line blocks 0-1, logging blocks 0-1 (indexes 0-11), the logging area
    headers (12, 13), the history area's first and last words (14, 15)."""
    def hist(target, word, values):
        return bytes([0, target, word, len(values) - 1]) + b"".join(le16(v) for v in values)
    passes = bytes([6, 3])
    # The two next-record positions of a PC tool that went outside the block.
    put("memwrite", hist(8, 4, [0x0000, 0x4000]) + passes + hist(8, 4, [0xEA60, 0x0000]) + passes)
    # Slot and record counts and the newest slot of the history headers.
    put("memwrite", hist(0, 5, [0x7FFF]) + passes + hist(2, 6, [0xFFFF]) + hist(4, 7, [0x8000]) + passes
        + hist(6, 5, [0, 0, 0]) + passes)
    # The other ring fields and the difference record's position.
    put("memwrite", hist(10, 10, [0xFFFF, 0xFFFF, 0x0001, 0x0000]) + passes + hist(12, 14, [0x0000, 0x4000])
        + passes + hist(13, 14, [0x0001, 0x0000]) + passes)
    # Watched registers, relay words, byte and bit forms, the menu word.
    put("memwrite", bytes([3, 0, 0, 1]) + le16(0xFFFF) + le16(0x00FF) + passes + bytes([3, 2, 0, 2]) + le16(1)
        + le16(2) + le16(3) + bytes([4, 10, 0]) + le16(0x1234) + bytes([5, 0x08, 3, 0x81]) + bytes([5, 0x05, 7, 0x22])
        + bytes([7]) + le16(0x0001) + passes)


def main():
    # PC-tool requests in each mode (byte 0: 0 regular, 1 transfer in, 2 out,
    # +4 password lock, +8 transfer ban).
    stored = data_file(0x00, bytes(range(40)), number=10)
    put("toolcom", b"\x00" + request(18, 1) + request(33, 1) + request(144, 1) + request(112, 1, b"\x00\x02"))
    put("toolcom", b"\x00" + request(132, 1, file_ref(0, 1)) + request(133, 0x0305, file_ref(0, 1))
        + request(134, 1, file_ref(0, 10)) + request(16, 1, b"\x00") + request(16, 2, b"\x01") + request(32, 1))
    put("toolcom", b"\x04" + request(128, 5, file_ref(0, 1)) + request(39, 1) + request(34, 1, file_ref(0, 0)))
    put("toolcom", b"\x08" + request(130, 1, file_ref(0, 0xEE00)) + request(132, 1, file_ref(64, 3)) + request(9, 1))
    put("toolcom", b"\x01" + request(128, 2, stored[:30]) + request(128, 1, stored[30:]) + request(32, 1))
    put("toolcom", b"\x01" + request(128, 1, stored) + request(134, 1, file_ref(0, 10)) + request(6, 1))
    put("toolcom", b"\x02" + request(130, 1, file_ref(0, 10)) + request(131, 1, file_ref(0, 10))
        + request(85, 1) + request(87, 1) + request(135, 1))
    put("toolcom", b"\x00" + request(35, 1, b"\x00*.*\x00") + request(36, 1) + request(136, 1, b"\x00a.csv\x00")
        + request(38, 1, b"\x00a.csv\x00"))
    # Write-device rows: global and per screen, with and without conditions.
    word = dev(WORD, 100)
    put("wrdev", b"\x00" + wrdev_file([wrdev_row("set", 0x04, word + b"\x00" + be16(1234))]))
    put("wrdev", b"\x01" + wrdev_file([
        wrdev_row("g", 0x04, word + b"\x00" + be16(7)),
        wrdev_row("s1", 0x04, dev(WORD, 200) + b"\x00" + be16(8), basespec=1, screen=1,
                  cond1=condition_bit(dev(0x01, 5))),
        wrdev_row("s2", 0x04, dev(WORD, 201) + b"\x00" + be16(9), basespec=1, screen=2,
                  cond1=condition_bit(dev(0x01, 6)), cond2=condition_bit(dev(0x01, 7))),
    ]))
    # Flowing messages: one per language, two languages, none, a device-less block.
    put("flowing", b"\x01" + flowing_file([(0, 1, [4], 0), (1, 1, [4], 1)]))
    put("flowing", b"\x03" + flowing_file([(2, 3, [4, 6], 0)]))
    put("flowing", b"\x00" + flowing_file([(0, 1, [], 0)], select_viewdevice=1))
    # Splash pictures: small, the whole frame width, a size that disagrees.
    put("splash", splash_file(0, 0, 8, 4, picture64(8, 4)))
    put("splash", splash_file(1, 1, 16, 6, picture64(16, 6)))
    put("splash", splash_file(2, 2, 12, 5, picture64(12, 5)[:-3]))
    # Firmware: received (0), stored (1) and shipment (2) forms.
    kernel = legacy_kernel(bytes(range(64)))
    apl = b"application tree" * 4
    full = firm_file([None, kernel, None, apl])
    put("firmfile", bytes([0, 2]) + full)
    put("firmfile", bytes([0, 0]) + full)
    put("firmfile", bytes([1, 0]) + full)
    put("firmfile", bytes([2, 0]) + full[4:])
    put("firmfile", bytes([1, 0]) + firm_file([bytes(32), None, None, None]))
    # Passwords: the screen password file, and operator files.
    mask = bytes([0x5A, 0xC3, 0x96, 0x3C, 0xA5, 0x69, 0xF0, 0x0F])
    put("passwd", b"\x00" + settings_seed(0x00))
    put("passwd", b"\x01" + password_file("Ops", [(1, "day shift", 3, "42"), (2, "", 7, "77")], mask))
    put("passwd", b"\x01" + password_file("", [], mask))
    # The settings files, one harness each.
    put("recipe_setting", settings_seed(0x20))
    put("plcfile_setting", settings_seed(0x21))
    put("logsetting", settings_seed(0x30))
    # Logged CSV files (byte 0 type, byte 1 decimal point, byte 2 column).
    header = (b"Date,Time,V\r\nUnit,,\r\nDevice,,D100\r\nName,,AR\r\nFormat,,US16\r\nComment,,\r\n")

    def row(y, mo, d, h, mi, sec, v, end=b"\r\n"):
        return b"20%02d/%2d/%2d,%02d:%02d:%02d," % (y % 100, mo, d, h, mi, sec) + v + end
    put("graphcsv", b"\x00\x00\x00" + header + row(23, 2, 1, 0, 0, 0, b"5") + row(23, 2, 1, 1, 0, 0, b"-")
        + row(23, 2, 2, 0, 0, 0, b"65535"))
    put("graphcsv", b"\x02\x01\x00" + row(23, 2, 1, 0, 0, 0, b"-12.5", b"\n") + row(23, 2, 1, 0, 0, 1, b"", b"\n")
        + b"2023/02/01,00:00\n")
    put("graphcsv", b"\x05\x02\x01" + header.replace(b",V", b",V,W") + row(23, 2, 1, 0, 0, 0, b"1.25,-2147483648")
        + row(23, 2, 1, 0, 0, 1, b"0,-0"))
    # Card folders for the copy: name, 0x01, bytes; records end with 0x00.
    cfg = bytearray(data_file(0x04, bytes(106)))
    cfg[22] = 7
    cfg[23:30] = b"NEWPROJ"
    cfg[31] = 73
    cfg = bytes(cfg)
    screen = data_file(0x00, bytes([0x44]) * 200, number=1)
    splash = data_file(0x05, bytes([0x45]) * 80)
    library = bytes((i * 7) & 0xFF for i in range(300))
    driver = be32(len(library) - 4) + be32(len(library) - 8) + bytes([1, 0x51]) + be32(0) + library

    def entry(name, body):
        return name + b"\x01" + body + b"\0"
    put("sdcopy", entry(b"02-04-00000000", cfg) + entry(b"02-00-00000001", screen)
        + entry(b"02-05-00000000", splash) + entry(b"01-51-00000000", driver))
    put("sdcopy", entry(b"02-04-00000000", cfg) + entry(b"02-00-00000002", screen) + entry(b"notes.txt", b"hello"))
    put("sdcopy", entry(b"02-04-00000000", cfg) + entry(b"02-00-00000001", screen[:-1]))
    put("sdcopy", entry(b"02-04-00000000", cfg[:28] + b"\x31" + cfg[29:]) + entry(b"02-77-00000000", screen))
    # PLC-file CSV files behind a setting.
    plc = settings_seed(0x21)
    for text in (b";FILE_INFO=0020\nComment,Value\nspeed,1\nt,2\nc,3\n",
                 b";FILE_INFO=0020\r\n;Lot=   77\r\n;Note\r\nDevice,Comment,Value\r\nD600,speed,  321\r\n"
                 b"D601,\"temp, max\",  -3.5\r\nD602,count,4000000000\r\n",
                 b";FILE_INFO=0021\nBlock,D600,D601\n1,10,20\n2,11,21\n",
                 b";FILE_INFO=0020\n1\n2\n3\n4\n5\n6\n7\n8\n"):
        put("plcfile_csv", be16(len(plc)) + plc + text)
    # "?" requests on the tool port (byte 0: bits 0-1 run mode, bit 2 link on).
    put("toolgp", b"\x00" + gp_frame("01", "WDW", "010000021234ABCD") + gp_frame("01", "WDR", "00990003")
        + gp_frame("03", "WRW", "025500010F0F") + gp_frame("01", "WRR", "02550001"))
    put("toolgp", b"\x00" + gp_frame("01", "BDW", "005001AB") + gp_frame("01", "DDW", "00500F")
        + gp_frame("01", "SDW", "0050F0") + gp_frame("01", "BRW", "000700C3") + gp_frame("01", "DRW", "000735")
        + gp_frame("01", "SRW", "002F1") + gp_frame("01", "SRR", "002F") + gp_frame("01", "PRR", "03002F002E0020"))
    put("toolgp", b"\x01" + gp_frame("EE", "WDR", "90800007") + gp_frame("FF", "WDW", "010000010777")
        + b"?01WDW010000010042**\r" + gp_frame("01", "WMR", "468480001") + gp_frame("01", "WMW", "000000001234"))
    put("toolgp", b"\x02" + gp_frame("01", "WDW", "90800006005600340012001500030024")
        + gp_frame("01", "WDW", "990100010002") + gp_frame("01", "XYZ", "") + b"?01WD\r")
    put("toolgp", b"\x04" + gp_frame("01", "TCP", "00") + gp_frame("01", "WDR", "0G000001")
        + gp_frame("01", "WDR", "00000126"))
    memwrite_seeds()
    # Recipe data files (byte 0: the block number the jobs name).
    reg10 = dev(0xA6, 10)
    reg20 = dev(0xA6, 20)
    two = [(b"speed", 1, 2, reg10), (b"count", 145, 4, reg20)]
    put("recipe_file", b"\x02" + recipe_file(3, two, [(1, b"b1", [100, 0x10001]), (2, b"b2", [200, 0x10002])]))
    put("recipe_file", b"\x05" + recipe_file(3, two, [(1, b"b1", [100, 0x10001]), (3, b"b3", [300, 0x10003]),
                                                       (7, b"b7", [700, 0x10007])], b"second"))
    put("recipe_file", b"\x00" + recipe_file(3, [(b"a", 32, 2, reg10), (b"t", 0, 0, b""), (b"h", 18, 4, reg20),
                                                  (b"s", 17, 2, reg10)], [(0, b"", [0x1234, 0xDEADBEEF, 0xFFFF])]))
    put("recipe_file", b"\x09" + recipe_file(3, [], [(n, b"x" * 20, []) for n in range(10)], b"t" * 30))
    # ZB program and project files (byte 0: bit 7 project, bit 3 the CRC as
    # given, bit 0 a type-'P' PLC's general memory).
    put("zbfile", b"\x00" + zb_program())
    put("zbfile", b"\x00" + zb_program(programs=[zb_pattern(300, 1)], machine=zb_pattern(64, 2), config=zb_pattern(32, 3)))
    put("zbfile", b"\x02" + zb_program(code=0x60, extension=1, programs=[zb_pattern(100, 4), zb_pattern(60, 5)]))
    put("zbfile", b"\x01" + zb_program(code=0x40, sysreg=zb_pattern(992, 6), programs=[zb_pattern(500, 7)],
                                         zor=[zb_pattern(20, 8), zb_pattern(7, 9), b""]))
    put("zbfile", b"\x03" + zb_program(code=0x43, sysreg=bytes(3840), programs=[zb_pattern(40, 10)]))
    put("zbfile", b"\x80" + zb_project_plain())
    put("zbfile", b"\x85" + zb_project_plain(parts=[(0x30, 1, zb_pattern(200, 11)), (0x82, 2, zb_pattern(64, 12))],
                                             password=bytes(range(32)), limit=True))
    put("zbfile", b"\x88" + zb_project_plain(parts=[(0x31, 0, zb_pattern(10, 13))], no_upload=True))
    args = sys.argv[1:]
    if "--menu" in args:
        for rec in menu_records(args[args.index("--menu") + 1], 3500):
            put("menu", rec)
    if "--zb" in args:
        i = args.index("--zb")
        with open(args[i + 1], "rb") as f:
            prog = f.read()
        with open(args[i + 2], "rb") as f:
            proj = f.read()
        # config_file of the test: the name length, the name, the model code.
        config = bytearray(120)
        config[22] = 4
        config[23:27] = b"LINE"
        config[28] = 73
        config = bytes(config)
        other = config[:28] + b"\x31" + config[29:]
        put("autodl", b";AUTO_DL=1\n;PRO_RUN=0\n;QV_SCR=1\n\0\x00PROG.zb\x01" + prog + b"\0\x03LINE\x01" + config)
        put("autodl", b";AUTO_DL=1\r\n;QV_SCR=0\r\n\0\x01PROJ\0\x02AUTOEXEC.ZB0H\x01" + proj)
        put("autodl", b" ; QV_SCR = 1 \n;X=2\n\0\x03A\x01" + config + b"\0\x03B\x01" + other
            + b"\0\x03BAK__C01\x01" + config)
        put("autodl", b";AUTO_DL=1\n;AUTO_DL=1\n\0\x00ONE.zb\x01" + prog + b"\0\x00TWO.zb\x01" + prog[:100])


if __name__ == "__main__":
    main()
