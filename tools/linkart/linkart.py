#!/usr/bin/env python3
"""Draws the pictures of the Import Data Destination dialog: a small sheet of
cells that shows how a block of linked data becomes the chart's series, by
direction (series in rows or in columns) and by whether the first row and the
first column hold X-axis labels or legend labels. Writes them as picture files
for the resource compiler.

Usage: linkart.py OUTDIR     (the files are committed; run again after a change)
"""
import os
import sys

K, DR, DG, DY, DB, DM, DC, LG, DK, R, G, Y, B, M, C, WH = range(16)
COLS, ROWS = 5, 4           # cells of the little sheet
CW, CH = 11, 8              # cell size in pixels, grid line included
W, H = COLS * CW + 1, ROWS * CH + 1
SERIES = [R, B, G, M, DC]


class Pic:
    def __init__(self):
        self.p = [[LG] * W for _ in range(H)]

    def px(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.p[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px(x, y, c)

    def write(self, path, title):
        with open(path, "w") as f:
            f.write(f"# {title}\nsize {W} {H}\n")
            for row in self.p:
                f.write("".join("0123456789ABCDEF"[c] for c in row) + "\n")


def cell(p, col, row, back, mark=None, text=False):
    """One cell: its background, and either a short text stroke or a value bar."""
    x0, y0 = col * CW + 1, row * CH + 1
    p.fill(x0, y0, x0 + CW - 2, y0 + CH - 2, back)
    if text:
        p.fill(x0 + 2, y0 + 3, x0 + CW - 4, y0 + 3, K)
    elif mark is not None:
        p.fill(x0 + 2, y0 + 2, x0 + CW - 4, y0 + CH - 4, mark)


def draw(rowwise, xlabels, legend):
    p = Pic()
    for y in range(H):
        for x in range(W):
            if x % CW == 0 or y % CH == 0:
                p.px(x, y, DK)
    # Rowwise, the first row holds the X labels and the first column the legend
    # labels; columnwise the other way round.
    label_row = xlabels if rowwise else legend
    label_col = legend if rowwise else xlabels
    for row in range(ROWS):
        for col in range(COLS):
            if row == 0 and label_row and col == 0 and label_col:
                cell(p, col, row, WH)
            elif row == 0 and label_row:
                cell(p, col, row, Y if rowwise else C, text=True)
            elif col == 0 and label_col:
                cell(p, col, row, C if rowwise else Y, text=True)
            else:
                k = (row - (1 if label_row else 0)) if rowwise else (col - (1 if label_col else 0))
                cell(p, col, row, WH, SERIES[k % len(SERIES)])
    return p


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    n = 675
    for rowwise in (False, True):
        for xlabels, legend in ((0, 0), (1, 0), (0, 1), (1, 1)):
            name = ("rows" if rowwise else "columns") + ("_x" if xlabels else "") + ("_legend" if legend else "")
            title = (f"Import destination picture {n}: series in {'rows' if rowwise else 'columns'}, "
                     f"X labels {'on' if xlabels else 'off'}, legend labels {'on' if legend else 'off'}")
            draw(rowwise, xlabels, legend).write(os.path.join(out, name + ".pix"), title)
            n += 1


if __name__ == "__main__":
    main()
