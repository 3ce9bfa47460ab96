#!/usr/bin/env python3
"""Writes the spreadsheet graph files of the graph import tests: graphs.wk1 (first
record family: the current graph and two named graphs over a small sheet),
graphs.wk3 (second family: a named and the current graph with their texts and
ranges, one range naming another file, a range record of another kind of block),
badtext.wk3 (a graph text of an unknown code), graph.clip (the block a
spreadsheet program puts on the clipboard under "CorvaTabuloGraph"); and, as a
starting input of the DOS chart fuzz target, fuzz/corpus/dchart/links.ch (a bar
chart whose field 221 links ranges of the file field 226 names)."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "data"))
from make_worksheets import ext80, rec  # noqa: E402

MONTHS = ["Jan", "Feb", "Mar", "Apr"]
NORTH = [10, 20, 30, 40]
SOUTH = [5, 15, 25, 35]
CODES = [1, 2, 103, 4]  # slice colours of the pie graph (103: colour 3, exploded)


def name16(s):
    return s.encode("cp437").ljust(16, b"\0")


def text(s, n):
    return s.encode("cp437").ljust(n, b"\0")[:n]


def empty_range():
    return struct.pack("<HHHH", 0xFFFF, 0, 0xFFFF, 0)


def col_range(c, r1, r2):
    return struct.pack("<HHHH", c, r1, c, r2)


def settings1(ranges, gtype, grid, colour_flag, lines, scale1, scale2, titles, legends, formats, option):
    """First-family graph settings (437 bytes)."""
    body = b"".join(ranges[k] if k < len(ranges) else empty_range() for k in range(7))
    body += bytes(104 - len(body))
    body += bytes([gtype, grid, colour_flag]) + bytes(lines)
    body += bytes(119 - len(body))
    for mode, low, high in (scale1, scale2):
        body += bytes([mode]) + struct.pack("<dd", low, high)
    for t in titles:
        body += text(t, 40)
    for k in range(6):
        body += text(legends[k] if k < len(legends) else "", 20)
    body += bytes(formats) + struct.pack("<H", option)
    assert len(body) == 437
    return body


def wk1():
    out = rec(0x00, struct.pack("<H", 0x0406))
    out += rec(0x06, struct.pack("<HHHH", 0, 0, 3, 4))
    for r, m in enumerate(MONTHS, start=1):
        out += rec(0x0F, struct.pack("<BHH", 0xFF, 0, r) + b"'" + m.encode() + b"\0")
        out += rec(0x0D, struct.pack("<BHHh", 0xFF, 1, r, NORTH[r - 1]))
        out += rec(0x0E, struct.pack("<BHHd", 0x02, 2, r, SOUTH[r - 1] + 0.25))
        out += rec(0x0D, struct.pack("<BHHh", 0xFF, 3, r, CODES[r - 1]))
    # The current graph: a bar graph of North and South by month.
    current = settings1([col_range(0, 1, 4), col_range(1, 1, 4), col_range(2, 1, 4)], 1, 3, 0,
                        [0, 1, 2, 3, 0, 0], (0, 0.0, 0.0), (0xFF, 0.0, 50.0),
                        ["Sales 1991", "by month", "Month", "Units"], ["North", "South"], [0x02, 0x71], 1)
    out += rec(0x2D, current)
    # "PIES": a pie of North whose B range holds the slice colours; its colour flag is set.
    pies = settings1([col_range(0, 1, 4), col_range(1, 1, 4), col_range(3, 1, 4)], 2, 0, 0,
                     [0] * 6, (0, 0.0, 0.0), (0, 0.0, 0.0), ["Shares", "", "", ""], [], [0x00, 0x00], 0)
    out += rec(0x2E, name16("PIES") + pies)
    # "LINES": a line graph, colour flag clear.
    lines = settings1([col_range(0, 1, 4), col_range(2, 1, 4)], 3, 1, 1, [3] * 6, (0, 0.0, 0.0),
                      (0, 0.0, 0.0), ["Trend", "", "", ""], ["South"], [0x12, 0x31], 0)
    out += rec(0x40, name16("LINES") + lines)
    out += rec(0x01, b"")
    return out


def settings2(gid, name, **kw):
    """Second-family graph settings (178 bytes), fields by offset."""
    b = bytearray(178)
    b[0] = gid
    b[1:17] = name16(name)
    for offset, value in kw.get("bytes", {}).items():
        b[offset] = value
    for offset, value in kw.get("words", {}).items():
        b[offset:offset + 2] = struct.pack("<H", value)
    for offset, value in kw.get("reals", {}).items():
        b[offset:offset + 10] = ext80(value)
    return bytes(b)


def range_block(gid, code, valid=True):
    return bytes([25 if valid else 24, gid, 71, code]) + bytes(12)


def range2(gid, code, r1, r2, c, sheet=0, valid=True):
    return rec(0x0A, struct.pack("<H", 0) + range_block(gid, code, valid) + struct.pack("<HBBHBB", r1, sheet, c, r2, sheet, c))


def range2_text(gid, code, t):
    return rec(0x0A, struct.pack("<H", 1) + range_block(gid, code) + t.encode() + b"\0")


def text2(gid, code, t):
    return rec(0x12, bytes([gid, code]) + t.encode("cp437") + b"\0")


def trend(gid):
    return settings2(gid, "TREND", bytes={
        17: 5, 18: 6, 19: 2,                      # typefaces
        20: 2, 21: 3, 22: 9,                      # colours (9: none)
        27: 4, 28: 8,                             # patterns
        39: 9, 40: 5, 41: 3,                      # sizes
        42: 3, 78: 2,                             # grid: both, sub-mode 2
        43: 1, 44: 1, 79: 1,                      # colour flag, bar, second orientation
        45: 0xFF, 46: 0,                          # axis 1 manual, axis 2 automatic
        48: 0xFF, 49: 0, 54: 1, 55: 0,            # second and third modes
        60: 2, 61: 2, 62: 0, 63: 0, 64: 0, 65: 0,  # per-series codes
        66: 0, 67: 1, 68: 2, 69: 3, 70: 9, 71: 9,  # line formats
        83: 0x05, 85: 2, 86: 3, 87: 4,
        106: 0x02, 110: 0x71, 114: 0x31,
    }, words={88: 3, 100: 4}, reals={118: -10.0, 148: 90.0})


def wk3():
    bof = struct.pack("<HHHBBHBB", 0x1000, 4, 0, 0, 0, 8, 0, 3) + bytes(14)
    out = rec(0x00, bof)
    for r, m in enumerate(MONTHS, start=1):
        out += rec(0x16, struct.pack("<HBB", r, 0, 0) + b"'" + m.encode() + b"\0")
        out += rec(0x18, struct.pack("<HBB", r, 0, 1) + struct.pack("<h", NORTH[r - 1] << 1))
        out += rec(0x17, struct.pack("<HBB", r, 0, 2) + ext80(SOUTH[r - 1]))
    out += rec(0x11, trend(1))
    out += text2(1, 12, "Trend 1991")
    out += text2(1, 0, "North")
    out += text2(1, 9, "Month")
    out += text2(2, 13, "not this graph's")
    # The current graph (no name), a line graph of South.
    out += rec(0x11, settings2(2, "", bytes={44: 0, 43: 0}))
    out += text2(2, 12, "Current")
    out += range2(1, 63, 1, 4, 0)
    out += range2(1, 57, 1, 4, 1)
    out += range2_text(1, 58, "<<OTHER.WK3>>A:B2..A:B9")
    out += range2(1, 59, 1, 4, 2, valid=False)  # another kind of block: passed over
    out += range2(2, 57, 1, 4, 2)
    out += rec(0x01, b"")
    return out


def badtext():
    out = rec(0x00, struct.pack("<HHHBBHBB", 0x1000, 4, 0, 0, 0, 0, 0, 0) + bytes(14))
    out += rec(0x11, settings2(1, "BAD", bytes={44: 1}))
    out += text2(1, 12, "Kept")
    out += text2(1, 16, "no such text")
    out += text2(1, 13, "never read")
    out += rec(0x01, b"")
    return out


def clip(file_name=b"SALES.WK3"):
    """The clipboard block: the header part (the graph's range B2..B5, the file
    name) and the record part."""
    records = rec(0x11, trend(1))
    records += text2(1, 12, "Pasted")
    records += range2(1, 57, 1, 4, 1)
    records += rec(0xB7, name16("TREND") + struct.pack("<HBBHBB", 1, 1, 0, 4, 1, 0))
    records += rec(0x01, b"")
    header = struct.pack("<HBBHBB", 1, 0, 1, 4, 0, 1) + file_name + b"\0"
    return struct.pack("<I", len(header)) + header + struct.pack("<I", len(records)) + records


def doschart(source=b"C:\\DATA\\SALES.WK1"):
    """A DOS chart file (kind 5, a bar chart): its link source and the item of
    entries 7 (X labels) and 8 (series 1); entry 2 has no range."""
    out = struct.pack("<HH", 0x0100, 14) + bytes([2, 2]) + b"ZR5CHART\0" + bytes([0, 0, 5])

    def field(fid, texts):
        data = struct.pack("<HHH", fid, 0, len(texts))
        for t in texts:
            data += bytes([len(t)]) + t + b"\0"
        return struct.pack("<HH", 263, len(data)) + data

    items = [b"", b"", b"C2..C5", b"", b"", b"", b"", b"A2..A5", b"B2..B5"]
    return out + field(226, [source]) + field(221, items) + struct.pack("<HH", 257, 0)


if __name__ == "__main__":
    for name, data in (("graphs.wk1", wk1()), ("graphs.wk3", wk3()), ("badtext.wk3", badtext()),
                       ("graph.clip", clip()),
                       (os.path.join("..", "..", "..", "..", "fuzz", "corpus", "dchart", "links.ch"), doschart())):
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
