#!/usr/bin/env python3
"""Writes the worksheet files of the link tests (sales.wk1, sales.wk3): the same
sheet of texts, numbers, dates and a named range in both record families. The
files are checked against another program's reader (wks2csv) when they are made."""
import struct

ROWS = [
    ["Region", "Units", "Price", "Shipped"],
    ["North", 120, 12.5, ("date", 33302)],      # 5 March 1991
    ["South", -7, None, ("date", 36892)],       # 1 January 2001
    ["Ost", 3, 0.25, None],
    ["West", 1500, 1234.567, ("time", 0.75)],
]

def rec(t, body):
    return struct.pack("<HH", t, len(body)) + body

def wk1():
    out = rec(0x00, struct.pack("<H", 0x0406))
    out += rec(0x06, struct.pack("<HHHH", 0, 0, 3, len(ROWS) - 1))
    for r, row in enumerate(ROWS):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, str):
                out += rec(0x0F, struct.pack("<BHH", 0xFF, c, r) + b"'" + v.encode("cp437") + b"\0")
            elif isinstance(v, tuple):
                fmt = 0x72 if v[0] == "date" else 0x7B  # DD-MMM-YY, HH:MM:SS
                out += rec(0x0E, struct.pack("<BHHd", fmt, c, r, v[1]))
            elif isinstance(v, int):
                out += rec(0x0D, struct.pack("<BHHh", 0xFF, c, r, v))
            else:
                out += rec(0x0E, struct.pack("<BHHd", 0x02, c, r, v))  # two decimals
    out += rec(0x0B, b"PRICES".ljust(16, b"\0") + struct.pack("<HHHH", 2, 1, 2, 4))
    out += rec(0x01, b"")
    return out

def ext80(v):
    """A double as a 10-byte extended real."""
    if v == 0:
        return bytes(10)
    import math
    sign = 0x8000 if v < 0 else 0
    m, e = math.frexp(abs(v))           # v = m * 2**e, 0.5 <= m < 1
    mant = int(m * (1 << 64))
    return struct.pack("<QH", mant, sign | (e - 1 + 16383))

def wk3():
    bof = struct.pack("<HHHBBHBB", 0x1000, 4, 0, 0, 0, len(ROWS) - 1, 0, 3) + bytes(14)
    out = rec(0x00, bof)
    # Per-row formats: column 3 of rows 1-2 a date, of row 4 a time; column 2 two decimals.
    for r in range(1, len(ROWS)):
        f3 = 0x7B if r == 4 else 0x72
        entries = bytes([0x7F, 0, 0, 0x80, 1]) + bytes([0x02, 0, 0, 0]) + bytes([f3, 0, 0, 0])
        out += rec(0x13, struct.pack("<BBH", 0, 0, r) + entries)
    for r, row in enumerate(ROWS):
        for c, v in enumerate(row):
            if v is None:
                continue
            addr = struct.pack("<HBB", r, 0, c)
            if isinstance(v, str):
                out += rec(0x16, addr + b"'" + v.encode("cp437") + b"\0")
            elif isinstance(v, tuple):
                out += rec(0x17, addr + ext80(v[1]))
            elif isinstance(v, int) and -8192 <= v < 8192:
                out += rec(0x18, addr + struct.pack("<h", v << 1))
            else:
                out += rec(0x17, addr + ext80(float(v)))
    out += rec(0x09, b"\0\0" + b"PRICES".ljust(16, b"\0") + struct.pack("<HBBHBB", 1, 0, 2, 4, 0, 2))
    out += rec(0x01, b"")
    return out

if __name__ == "__main__":
    open("sales.wk1", "wb").write(wk1())
    open("sales.wk3", "wb").write(wk3())
