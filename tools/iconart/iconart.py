#!/usr/bin/env python3
"""Draws the icon pictures of the icon bitmap library (24 x 24, the 16 standard
colours) and writes them as picture files for the resource compiler.

Usage: iconart.py OUTDIR     (the files are committed; run again after a change)
"""
import math
import os
import sys

W = H = 24
K, DR, DG, DY, DB, DM, DC, LG, DK, R, G, Y, B, M, C, WH = range(16)


class Pic:
    def __init__(self):
        self.p = [[LG] * W for _ in range(H)]

    def px(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # outline, inclusive
        for x in range(x0, x1 + 1):
            self.px(x, y0, c)
            self.px(x, y1, c)
        for y in range(y0, y1 + 1):
            self.px(x0, y, c)
            self.px(x1, y, c)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.px(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def circle(self, cx, cy, r, c, filled=False, a0=0, a1=360):
        steps = int(8 * r) + 8
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            x, y = cx + r * math.cos(a), cy - r * math.sin(a)
            if filled:
                self.line(round(cx), round(y), round(x), round(y), c)
                self.line(round(2 * cx - x), round(y), round(cx), round(y), c)
            else:
                self.px(round(x), round(y), c)

    def page(self, x0, y0, x1, y1, fold=True):
        self.fill(x0, y0, x1, y1, WH)
        self.rect(x0, y0, x1, y1, K)
        if fold:
            for i in range(4):
                self.px(x1 - i, y0, LG if i < 3 else K)
            self.line(x1 - 3, y0, x1 - 3, y0 + 3, K)
            self.line(x1 - 3, y0 + 3, x1, y0 + 3, K)
            self.line(x1 - 3, y0, x1, y0 + 3, K)
            self.fill(x1 - 2, y0, x1, y0 + 2, LG)
            self.px(x1 - 2, y0 + 1, K)
            self.px(x1 - 1, y0 + 2, K)

    def plus(self, cx, cy, c, s=2):
        self.line(cx - s, cy, cx + s, cy, c)
        self.line(cx, cy - s, cx, cy + s, c)

    def arrow(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y1, c)
        a = math.atan2(y1 - y0, x1 - x0)
        for d in (2.5, -2.5):
            self.line(x1, y1, round(x1 - 4 * math.cos(a + d / 2)), round(y1 - 4 * math.sin(a + d / 2)), c)

    def frame(self):  # the raised button edge
        self.line(0, 0, W - 1, 0, WH)
        self.line(0, 0, 0, H - 1, WH)
        self.line(W - 1, 0, W - 1, H - 1, DK)
        self.line(0, H - 1, W - 1, H - 1, DK)
        self.line(W - 2, 1, W - 2, H - 2, DK)
        self.line(1, H - 2, W - 2, H - 2, DK)

    def text(self, comment):
        rows = ["".join("0123456789ABCDEF"[c] for c in row) for row in self.p]
        return "# " + comment + "\nsize %d %d\n" % (W, H) + "\n".join(rows) + "\n"


def magnifier(p, sign):
    p.circle(10, 10, 6, WH, True)
    p.circle(10, 10, 6, K)
    p.line(14, 14, 19, 19, K)
    p.line(15, 14, 20, 19, K)
    p.line(7, 10, 13, 10, K)
    if sign == "+":
        p.line(10, 7, 10, 13, K)


def draw(name):
    p = Pic()
    if name == "new":
        p.page(6, 3, 17, 20)
    elif name == "open":
        p.fill(3, 8, 18, 19, DY)
        p.rect(3, 8, 18, 19, K)
        p.fill(3, 6, 9, 8, DY)
        p.rect(3, 6, 9, 8, K)
        p.fill(6, 11, 21, 19, Y)
        p.line(6, 11, 21, 11, K)
        p.line(21, 11, 18, 19, K)
    elif name == "save":
        p.fill(4, 4, 19, 19, DB)
        p.rect(4, 4, 19, 19, K)
        p.fill(7, 4, 16, 10, WH)
        p.rect(7, 4, 16, 10, K)
        p.fill(8, 14, 15, 19, LG)
        p.fill(12, 15, 13, 18, K)
    elif name == "saveas":
        p.fill(3, 6, 16, 19, DB)
        p.rect(3, 6, 16, 19, K)
        p.fill(6, 6, 13, 11, WH)
        p.fill(7, 15, 12, 19, LG)
        p.line(14, 15, 20, 4, R)
        p.line(15, 15, 21, 4, R)
        p.px(14, 16, K)
    elif name == "print":
        p.page(7, 3, 16, 10, False)
        p.fill(3, 10, 20, 17, DK)
        p.rect(3, 10, 20, 17, K)
        p.fill(6, 15, 17, 20, WH)
        p.rect(6, 15, 17, 20, K)
        p.px(18, 12, G)
    elif name == "close":
        p.page(5, 3, 16, 20)
        p.line(12, 12, 20, 20, R)
        p.line(13, 12, 21, 20, R)
        p.line(20, 12, 12, 20, R)
        p.line(21, 12, 13, 20, R)
    elif name == "undo":
        p.circle(12, 13, 6, K, a0=-60, a1=180)
        p.circle(12, 13, 5, K, a0=-60, a1=180)
        p.line(6, 13, 3, 9, K)
        p.line(6, 13, 9, 9, K)
    elif name == "cut":
        p.circle(7, 17, 3, K)
        p.circle(16, 17, 3, K)
        p.line(9, 15, 16, 3, K)
        p.line(14, 15, 7, 3, K)
    elif name == "copy":
        p.page(3, 3, 13, 16, False)
        p.page(9, 7, 19, 20, False)
        for y in (10, 13, 16):
            p.line(11, y, 17, y, DK)
    elif name == "paste":
        p.fill(4, 5, 17, 20, DY)
        p.rect(4, 5, 17, 20, K)
        p.fill(8, 3, 13, 6, DK)
        p.page(10, 9, 20, 21, False)
    elif name == "clear":
        for d in (0, 1):
            p.line(5 + d, 5, 18 + d, 18, R)
            p.line(18 + d, 5, 5 + d, 18, R)
    elif name == "fullpage":
        p.page(6, 4, 17, 19, False)
        for (x, y, dx, dy) in ((3, 2, 1, 1), (20, 2, -1, 1), (3, 21, 1, -1), (20, 21, -1, -1)):
            p.line(x, y, x + 3 * dx, y, K)
            p.line(x, y, x, y + 3 * dy, K)
    elif name == "zoomin":
        magnifier(p, "+")
    elif name == "zoomout":
        magnifier(p, "-")
    elif name == "redraw":
        p.circle(12, 12, 7, DB, a0=30, a1=300)
        p.circle(12, 12, 6, DB, a0=30, a1=300)
        p.line(18, 8, 18, 3, DB)
        p.line(18, 8, 13, 8, DB)
    elif name == "pageview":
        p.page(4, 3, 19, 20, False)
        p.fill(7, 6, 16, 9, R)
        p.circle(10, 15, 3, B, True)
        p.fill(14, 13, 17, 17, G)
    elif name == "sorter":
        for (x, y) in ((3, 3), (13, 3), (3, 13), (13, 13)):
            p.page(x, y, x + 7, y + 7, False)
            p.fill(x + 2, y + 2, x + 5, y + 3, DB)
    elif name == "outliner":
        for (x, y) in ((3, 4), (7, 8), (7, 12), (3, 16), (7, 20)):
            p.fill(x, y, x + 1, y + 1, K)
            p.line(x + 3, y, 20, y, DK)
            p.line(x + 3, y + 1, 20, y + 1, DK)
    elif name == "show":
        p.fill(3, 3, 20, 15, WH)
        p.rect(3, 3, 20, 15, K)
        p.fill(6, 6, 17, 12, DC)
        p.line(11, 15, 7, 21, K)
        p.line(12, 15, 16, 21, K)
    elif name == "newpage":
        p.page(4, 3, 15, 20)
        p.fill(13, 12, 21, 20, LG)
        p.plus(17, 16, G, 3)
        p.plus(18, 16, G, 3)
    elif name == "duplicate":
        p.page(3, 3, 13, 16)
        p.page(9, 7, 19, 20)
        p.plus(14, 14, G, 2)
    elif name == "group":
        p.rect(2, 2, 21, 21, DK)
        for x in range(2, 22, 2):
            p.px(x, 2, LG)
            p.px(x, 21, LG)
            p.px(2, x, LG)
            p.px(21, x, LG)
        p.fill(5, 5, 12, 12, R)
        p.circle(15, 15, 4, B, True)
    elif name == "ungroup":
        p.fill(3, 3, 10, 10, R)
        p.circle(16, 16, 4, B, True)
        p.line(3, 20, 20, 3, DK)
    elif name == "top":
        p.fill(3, 3, 12, 12, DK)
        p.fill(11, 11, 20, 20, R)
        p.rect(11, 11, 20, 20, K)
    elif name == "bottom":
        p.fill(11, 11, 20, 20, DK)
        p.fill(3, 3, 12, 12, R)
        p.rect(3, 3, 12, 12, K)
        p.fill(11, 11, 12, 12, DK)
    elif name == "graph":
        p.line(3, 3, 3, 20, K)
        p.line(3, 20, 21, 20, K)
        for (x, h, c) in ((5, 8, R), (9, 13, B), (13, 6, G), (17, 15, Y)):
            p.fill(x, 20 - h, x + 2, 19, c)
            p.rect(x, 20 - h, x + 2, 19, K)
    elif name == "import":
        p.page(9, 3, 20, 20)
        p.arrow(2, 12, 12, 12, DB)
        p.arrow(2, 13, 12, 13, DB)
    elif name == "export":
        p.page(3, 3, 14, 20)
        p.arrow(11, 12, 21, 12, DB)
        p.arrow(11, 13, 21, 13, DB)
    elif name == "selectall":
        for x in range(3, 21, 2):
            for y in (3, 20):
                p.px(x, y, K)
        for y in range(3, 21, 2):
            for x in (3, 20):
                p.px(x, y, K)
        p.fill(7, 7, 11, 11, R)
        p.circle(15, 15, 3, B, True)
    elif name == "rotate":
        p.fill(8, 8, 15, 15, R)
        p.circle(12, 12, 8, K, a0=0, a1=270)
        p.line(20, 12, 18, 9, K)
        p.line(20, 12, 22, 9, K)
    elif name == "fliplr":
        p.line(11, 2, 11, 21, DK)
        for i in range(8):
            p.line(9 - i, 12 - i, 9 - i, 12 + i, R)
            p.line(13 + i, 12 - i, 13 + i, 12 + i, DB)
    elif name == "fliptb":
        p.line(2, 11, 21, 11, DK)
        for i in range(8):
            p.line(12 - i, 9 - i, 12 + i, 9 - i, R)
            p.line(12 - i, 13 + i, 12 + i, 13 + i, DB)
    elif name == "align":
        p.line(4, 2, 4, 21, K)
        p.fill(5, 4, 17, 7, R)
        p.fill(5, 10, 12, 13, B)
        p.fill(5, 16, 20, 19, G)
    elif name == "spell":
        # "ABC" over a tick
        for (x0, pts) in ((2, ((0, 6), (2, 0), (4, 6), (1, 4), (3, 4))),):
            pass
        p.line(3, 10, 5, 3, K)
        p.line(5, 3, 7, 10, K)
        p.line(4, 7, 6, 7, K)
        p.line(9, 3, 9, 10, K)
        p.line(9, 3, 11, 3, K)
        p.line(9, 6, 11, 6, K)
        p.line(9, 10, 11, 10, K)
        p.px(12, 4, K)
        p.px(12, 5, K)
        p.px(12, 7, K)
        p.px(12, 8, K)
        p.px(12, 9, K)
        p.line(18, 3, 15, 3, K)
        p.line(14, 4, 14, 9, K)
        p.line(15, 10, 18, 10, K)
        p.line(6, 16, 9, 19, G)
        p.line(6, 15, 9, 18, G)
        p.line(9, 19, 19, 11, G)
        p.line(9, 18, 19, 10, G)
    elif name == "cell":
        pass
    else:
        raise SystemExit("no drawing for " + name)
    if name != "cell":
        p.frame()
    return p


ICONS = ["new", "open", "save", "saveas", "print", "close", "undo", "cut", "copy", "paste", "clear",
         "fullpage", "zoomin", "zoomout", "redraw", "pageview", "sorter", "outliner", "show", "newpage",
         "duplicate", "group", "ungroup", "top", "bottom", "graph", "import", "export", "selectall",
         "rotate", "fliplr", "fliptb", "align", "spell", "cell"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for n in ICONS:
        with open(os.path.join(out, n + ".pix"), "w") as f:
            f.write(draw(n).text("Icon bar: " + n))
