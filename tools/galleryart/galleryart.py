#!/usr/bin/env python3
"""Draws the style pictures of the graph gallery (six for each chart type, the
16 standard colours) and writes them as picture files for the resource compiler.

Usage: galleryart.py OUTDIR     (the files are committed; run again after a change)
"""
import math
import os
import sys

W, H = 58, 58
K, DR, DG, DY, DB, DM, DC, LG, DK, R, G, Y, B, M, C, WH = range(16)
SERIES = [R, B, G, Y]
DARK = {R: DR, B: DB, G: DG, Y: DY}


class Pic:
    def __init__(self):
        self.p = [[WH] * W for _ in range(H)]

    def px(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                self.px(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x0, y1, x1, y1, c)
        self.line(x0, y0, x0, y1, c)
        self.line(x1, y0, x1, y1, c)

    def line(self, x0, y0, x1, y1, c, dotted=False):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            if dotted and i % 2:
                continue
            self.px(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def poly(self, pts, c):  # filled polygon, even-odd scan
        ys = [y for _, y in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(round(a), round(b) + 1):
                    self.px(x, y, c)

    def wedge(self, cx, cy, rx, ry, a0, a1, c):
        pts = [(cx, cy)]
        steps = max(int(abs(a1 - a0) / 6), 2)
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
        self.poly(pts, c)

    def marker(self, x, y, kind, c):
        if kind == 0:
            self.fill(x - 1, y - 1, x + 1, y + 1, c)
        elif kind == 1:
            self.line(x - 1, y - 1, x + 1, y + 1, c)
            self.line(x - 1, y + 1, x + 1, y - 1, c)
        elif kind == 2:
            self.rect(x - 1, y - 1, x + 1, y + 1, c)
        else:
            self.line(x - 1, y, x + 1, y, c)
            self.line(x, y - 1, x, y + 1, c)

    def write(self, path, title):
        with open(path, "w") as f:
            f.write(f"# {title}\nsize {W} {H}\n")
            for row in self.p:
                f.write("".join("0123456789ABCDEF"[c] for c in row) + "\n")


# The plot box and its surroundings for a style: legend at the right (1) or the
# bottom (3) or none, grid lines, value marks.
class Frame:
    def __init__(self, pic, legend, grid, values=False, series=3, horizontal=False, axes=True):
        self.pic, self.legend, self.grid, self.values = pic, legend, grid, values
        self.x0, self.y0, self.x1, self.y1 = 6, 6, W - 4, H - 6
        if legend == 1:
            self.x1 = W - 13
        elif legend == 3:
            self.y1 = H - 14
        self.series = series
        self.horizontal = horizontal
        self.axes = axes

    def draw_back(self):
        p = self.pic
        if self.grid and self.axes:
            if self.horizontal:
                for x in range(self.x0 + 8, self.x1, 8):
                    p.line(x, self.y0, x, self.y1, DK, dotted=True)
            else:
                for y in range(self.y1 - 8, self.y0, -8):
                    p.line(self.x0, y, self.x1, y, DK, dotted=True)

    def draw_front(self):
        p = self.pic
        if self.axes:
            p.line(self.x0, self.y0, self.x0, self.y1, K)
            p.line(self.x0, self.y1, self.x1, self.y1, K)
        if self.legend == 1:
            for i in range(self.series):
                y = self.y0 + 4 + 7 * i
                p.fill(W - 10, y, W - 8, y + 2, SERIES[i])
                p.line(W - 6, y + 1, W - 3, y + 1, DK)
        elif self.legend == 3:
            for i in range(self.series):
                x = self.x0 + 2 + 14 * i
                p.fill(x, H - 8, x + 2, H - 6, SERIES[i])
                p.line(x + 4, H - 7, x + 8, H - 7, DK)


VALUES = [[3, 5, 8, 4], [5, 6, 5, 6], [7, 7, 6, 7]]


def bars(p, f, stacked=False, horizontal=False, wide=False, depth=0):
    f.draw_back()
    n = 4
    span = (f.y1 - f.y0) if horizontal else (f.x1 - f.x0)
    length = (f.x1 - f.x0) if horizontal else (f.y1 - f.y0)
    group = span // n
    top = max(sum(v[i] for v in VALUES) for i in range(n)) if stacked else 8
    for i in range(n):
        base = 0
        for s in range(3):
            v = VALUES[s][i]
            L = round(v * (length - 4 - depth) / top)
            if stacked:
                t = group - (2 if wide else 5)
                a = (f.y0 if horizontal else f.x0) + i * group + (1 if wide else 3)
            else:
                t = (group - (1 if wide else 3)) // 3
                a = (f.y0 if horizontal else f.x0) + i * group + (1 if wide else 2) + s * t
            c = SERIES[s]
            if horizontal:
                x0, x1 = f.x0 + 1 + base, f.x0 + base + L
                y0, y1 = a, a + t - 1
                if depth:
                    p.poly([(x0, y0), (x0 + depth, y0 - depth), (x1 + depth, y0 - depth), (x1, y0)], DARK[c])
                    p.poly([(x1, y0), (x1 + depth, y0 - depth), (x1 + depth, y1 - depth), (x1, y1)], DARK[c])
                p.fill(x0, y0, x1, y1, c)
                if f.values and not stacked:
                    p.px(x1 + 2, (y0 + y1) // 2, K)
            else:
                y1, y0 = f.y1 - 1 - base, f.y1 - base - L
                x0, x1 = a, a + t - 1
                if depth:
                    p.poly([(x1, y0), (x1 + depth, y0 - depth), (x1 + depth, y1 - depth), (x1, y1)], DARK[c])
                    p.poly([(x0, y0), (x0 + depth, y0 - depth), (x1 + depth, y0 - depth), (x1, y0)], DARK[c])
                p.fill(x0, y0, x1, y1, c)
                if f.values and not stacked:
                    p.px((x0 + x1) // 2, y0 - 2, K)
            if stacked:
                base += L
    f.draw_front()


def lines(p, f, markers, area=False, line_style=True):
    f.draw_back()
    n = 4
    step = (f.x1 - f.x0 - 4) / (n - 1)
    if area:
        tops = [0] * n
        for s in range(3):
            pts = []
            for i in range(n):
                tops[i] += VALUES[s][i]
                pts.append((f.x0 + 1 + i * step, f.y1 - 1 - tops[i] * (f.y1 - f.y0 - 4) / 20))
            below = [(f.x0 + 1 + i * step, f.y1 - 1 - (tops[i] - VALUES[s][i]) * (f.y1 - f.y0 - 4) / 20)
                     for i in range(n)]
            p.poly(pts + below[::-1], SERIES[s])
        f.draw_front()
        return
    for s in range(3):
        pts = [(round(f.x0 + 2 + i * step), round(f.y1 - 2 - VALUES[s][i] * (f.y1 - f.y0 - 6) / 8)) for i in range(n)]
        if line_style:
            for a, b in zip(pts, pts[1:]):
                p.line(a[0], a[1], b[0], b[1], SERIES[s])
        if markers:
            for x, y in pts:
                p.marker(x, y, s, SERIES[s] if line_style else DARK[SERIES[s]])
        if f.values:
            for x, y in pts:
                p.px(x, y - 3, K)
    f.draw_front()


def scatter(p, f, connect, grid_style):
    f.draw_back()
    pts_all = [[(2, 3), (4, 5), (6, 4), (8, 7)], [(1, 6), (3, 4), (5, 7), (7, 6)], [(2, 1), (5, 2), (7, 3), (9, 5)]]
    for s, pts in enumerate(pts_all):
        dev = [(round(f.x0 + 2 + x * (f.x1 - f.x0 - 4) / 10), round(f.y1 - 2 - y * (f.y1 - f.y0 - 4) / 8))
               for x, y in pts]
        if connect:
            for a, b in zip(dev, dev[1:]):
                p.line(a[0], a[1], b[0], b[1], SERIES[s])
        for x, y in dev:
            p.marker(x, y, s, SERIES[s])
    f.draw_front()


def hlco(p, f, series):
    f.draw_back()
    n = 5
    step = (f.x1 - f.x0 - 6) / (n - 1)
    data = [(7, 3, 5, 4), (8, 5, 7, 6), (6, 2, 3, 5), (7, 4, 6, 4), (9, 6, 8, 7)]
    scale = (f.y1 - f.y0 - 4) / 10
    for i, (hi, lo, cl, op) in enumerate(data):
        x = round(f.x0 + 3 + i * step)
        y = lambda v: round(f.y1 - 2 - v * scale)
        p.line(x, y(hi), x, y(lo), B)
        p.line(x, y(cl), x + 2, y(cl), B)
        if series >= 4:
            p.line(x - 2, y(op), x, y(op), B)
        if series >= 5:
            p.fill(x - 1, f.y1 - 1, x + 1, f.y1 - 1 - (i % 3 + 1) * 2, DK)
    f.draw_front()


def pie(p, cx, cy, r, ry, explode, labels, legend_mode, depth=0):
    vals = [30, 20, 25, 25]
    a = 90
    for i, v in enumerate(vals):
        sweep = 360 * v / 100
        mid = math.radians(a - sweep / 2)
        ex = explode == 3 and i % 2 == 0 or explode == 2 and i == 0
        dx, dy = (round(3 * math.cos(mid)), -round(3 * math.sin(mid))) if ex else (0, 0)
        c = SERIES[i]
        if depth:
            for d in range(depth, 0, -1):
                p.wedge(cx + dx, cy + dy + d, r, ry, a - sweep, a, DARK[c])
        p.wedge(cx + dx, cy + dy, r, ry, a - sweep, a, c)
        if labels:
            lx = round(cx + dx + (r + 4) * math.cos(mid))
            ly = round(cy + dy - (ry + 4) * math.sin(mid))
            p.line(lx - 1, ly, lx + 1, ly, K)
        a -= sweep


def table(p, style):
    x0, y0, x1, y1 = 4, 8, W - 4, H - 8
    rows, cols = 5, 4
    rh = (y1 - y0) / rows
    cw = (x1 - x0) / cols
    heads = style != 6
    if heads:
        p.fill(x0, y0, x1, round(y0 + rh), LG)
        p.fill(x0, y0, round(x0 + cw), y1, LG)
    for r in range(rows):
        for c in range(1, cols):
            y = round(y0 + r * rh + rh / 2)
            x = round(x0 + c * cw + 2)
            p.line(x, y, x + round(cw) - 5, y, SERIES[(r + c) % 3] if r else K)
    outer = style in (2, 3, 5)
    inner = style in (2, 4, 5)
    p.rect(x0, y0, x1, y1, K)
    for r in range(1, rows):
        y = round(y0 + r * rh)
        p.line(x0, y, x1, y, K, dotted=not inner and r != 1)
    for c in range(1, cols):
        x = round(x0 + c * cw)
        p.line(x, y0, x, y1, K, dotted=not inner and c != 1)
    if outer:
        p.rect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, K)


def xyz(p, style):
    # Rows of bars standing in depth on a floor, walls shown or not.
    walls = style <= 4
    floor = [(8, H - 10), (W - 14, H - 10), (W - 4, H - 24), (18, H - 24)]
    if walls:
        p.poly([(8, H - 10), (18, H - 24), (18, 6), (8, 20)], LG)
        p.poly([(18, H - 24), (W - 4, H - 24), (W - 4, 6), (18, 6)], LG)
        if style in (1, 2, 3, 4):
            for y in range(12, H - 24, 8):
                p.line(18, y, W - 4, y, DK, dotted=True)
    p.poly(floor, LG if not walls else WH)
    p.line(8, H - 10, W - 14, H - 10, K)
    p.line(W - 14, H - 10, W - 4, H - 24, K)
    heights = [[14, 20, 10], [22, 16, 26], [18, 28, 20]]
    for row in (2, 1, 0):
        for col in range(3):
            bx = 11 + col * 10 + row * 4
            by = H - 12 - row * 5
            h = heights[row][col]
            c = SERIES[row]
            p.poly([(bx + 5, by - h), (bx + 8, by - h - 3), (bx + 8, by - 3), (bx + 5, by)], DARK[c])
            p.poly([(bx, by - h), (bx + 3, by - h - 3), (bx + 8, by - h - 3), (bx + 5, by - h)], DARK[c])
            p.fill(bx, by - h, bx + 5, by, c)
    if style in (2, 4, 6):
        p.line(6, 4, 6, 10, K)


def draw(kind, style):
    p = Pic()
    s = style
    if kind in ("bar", "stacked"):
        legend = {1: 1, 2: 1, 3: 3, 4: 3}.get(s, 0)
        f = Frame(p, legend, s in (2, 4, 6), values=s in (3, 4))
        bars(p, f, stacked=kind == "stacked", wide=s >= 5)
    elif kind in ("hbar", "hstacked"):
        legend = {1: 1, 2: 3, 3: 1, 4: 3, 5: 1, 6: 3}[s]
        f = Frame(p, legend, s >= 5, values=s in (3, 4), horizontal=True)
        bars(p, f, stacked=kind == "hstacked", horizontal=True)
    elif kind == "line":
        legend = {1: 1, 2: 1, 3: 3, 4: 3}.get(s, 0)
        f = Frame(p, legend, s in (4, 6), values=s == 3)
        lines(p, f, markers=s in (2, 4, 6))
    elif kind == "area":
        legend = {1: 1, 2: 1, 3: 3, 4: 3}.get(s, 0)
        f = Frame(p, legend, s in (2, 4, 6))
        lines(p, f, markers=False, area=True)
    elif kind == "xy":
        legend = 3 if s >= 5 else 1
        f = Frame(p, legend, s in (3, 4, 5, 6))
        scatter(p, f, connect=s in (2, 4, 5, 6), grid_style=s)
    elif kind == "hlco":
        f = Frame(p, 1, s in (2, 4, 6), series=3)
        hlco(p, f, series={1: 4, 2: 4, 3: 5, 4: 5, 5: 6, 6: 6}[s])
    elif kind == "barline":
        legend = {1: 1, 2: 1, 3: 3, 4: 3, 5: 1}.get(s, 0)
        f = Frame(p, legend, s in (2, 4, 6))
        if s == 5:
            bars(p, f, depth=3)
        else:
            f.draw_back()
            n = 4
            group = (f.x1 - f.x0) // n
            for i in range(n):
                for k in range(2):
                    L = round(VALUES[k][i] * (f.y1 - f.y0 - 4) / 8)
                    x = f.x0 + i * group + 2 + k * 4
                    p.fill(x, f.y1 - L, x + 3, f.y1 - 1, SERIES[k])
            pts = [(round(f.x0 + group / 2 + i * group), round(f.y1 - 2 - VALUES[2][i] * (f.y1 - f.y0 - 6) / 8))
                   for i in range(n)]
            for a, b in zip(pts, pts[1:]):
                p.line(a[0], a[1], b[0], b[1], G)
            f.draw_front()
    elif kind == "pie":
        legend = 3 if s == 2 else 0
        labels = s != 2
        cy = 26 if legend else 32
        pie(p, W // 2, cy, 15, 15, explode={1: 1, 2: 1, 3: 1, 4: 1, 5: 2, 6: 2}[s] if s < 5 else 2,
            labels=labels, legend_mode=legend)
        if s in (3, 5):
            p.px(W // 2 + 5, cy + 4, K)
        if s in (4, 6):
            p.line(W // 2 + 4, cy + 5, W // 2 + 7, cy + 5, K)
        if legend:
            Frame(p, 3, False, series=4, axes=False).draw_front()
    elif kind == "pies":
        legend = 0 if s == 2 else 3
        for i in range(4):
            cx = 14 + (i % 2) * 24
            cy = 14 + (i // 2) * 22
            pie(p, cx, cy, 8, 8, explode=1 if s < 5 else 2, labels=False, legend_mode=legend)
        if legend:
            Frame(p, 3, False, series=4, axes=False).draw_front()
    elif kind == "pie3d":
        legend = 3 if s in (2, 4, 6) else 0
        cy = 24 if legend else 30
        pie(p, W // 2, cy, 18, 10, explode=1, labels=s in (3, 4, 5, 6), legend_mode=legend, depth=4)
        if legend:
            Frame(p, 3, False, series=4, axes=False).draw_front()
    elif kind == "table":
        table(p, s)
    elif kind in ("bar3d", "stacked3d"):
        horizontal = s >= 5
        legend = {1: 1, 2: 1, 3: 3, 4: 0, 5: 1, 6: 3}[s]
        f = Frame(p, legend, s in (2, 4), values=s in (3, 6), horizontal=horizontal)
        bars(p, f, stacked=kind == "stacked3d", horizontal=horizontal, wide=s == 4, depth=3)
    elif kind == "xyz":
        xyz(p, s)
    return p


KINDS = [("bar", "Bar"), ("hbar", "Horizontal Bar"), ("stacked", "Stacked Bar"),
         ("hstacked", "Horizontal Stacked Bar"), ("line", "Line"), ("pie", "Single Pie"),
         ("pies", "Multiple Pies"), ("xy", "XY (Scatter)"), ("hlco", "High-Low-Close-Open"), ("area", "Area"),
         ("barline", "Bar-Line"), ("table", "Table"), ("bar3d", "3D Bar"), ("stacked3d", "3D Stacked Bar"),
         ("xyz", "3D Bar (XYZ)"), ("pie3d", "3D Pie")]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for kind, name in KINDS:
        for s in range(1, 7):
            draw(kind, s).write(os.path.join(out, f"{kind}{s}.pix"), f"Gallery picture: {name}, style {s}")


if __name__ == "__main__":
    main()
