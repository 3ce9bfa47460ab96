// The data sheet's layouts (which heads and columns a chart type gets), the
// geometry of its panes, the painting of the fixed parts (grid lines, column and
// row heads, the corner, the titles page's labels, the type button) and scrolling.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/datawin.h"
#include "chart/model/datawin_swatch.h"
#include "graphics/pbc.h"

namespace {

// One row of the table that DataWinApplyLayout searches by layout number. The captions are string
// ids for LoadCaption, and flags is copied whole into layoutFlags as DWL_ bits.
struct LayoutRow {
  int16_t layout;
  uint16_t rowCaption;  // 0: none
  uint16_t columnCaption;
  uint8_t flags;
};
// Rows are found by their layout value, not by position, so their order is free. Layouts 8 and 9
// are reached from 2 and 4 through chart options in DataWinApplyLayout.
constexpr LayoutRow kLayouts[] = {
    {0, 8293, 8422, 0x00}, {6, 8293, 8422, 0x00}, {1, 0, 8418, 0x12},    {2, 0, 8418, 0x12},
    {3, 8419, 8420, 0x20}, {4, 8293, 8421, 0x40}, {5, 8293, 8422, 0x08}, {8, 8417, 8423, 0x2D},
    {9, 8293, 8421, 0x29},
};

// An unknown id gives an empty string, not null, so the result can go straight to a %s.
const char* CaptionFallback(uint16_t id) {
  switch (id) {
    case 8293: return "Legend";
    case 8417: return "Pie Titles";
    case 8418: return "Slice Labels";
    case 8419: return "Columns";
    case 8420: return "Rows";
    case 8421: return "X-Values";
    case 8422: return "Axis Labels";
    case 8423: return "Labels";
    default: return "";
  }
}

// out must hold DATAWIN_TEXT bytes and ends up empty for id 0. GetModuleHandle only finds a
// TAVRES.DLL that is already loaded. With no module or no such string, the built-in English
// caption is used.
void LoadCaption(uint16_t id, char* out) {
  out[0] = 0;
  if (id == 0) return;
  HINSTANCE r = App().resources ? App().resources : GetModuleHandle("TAVRES.DLL");
  char text[33] = "";
  if (r) LoadString(r, id, text, sizeof text);
  std::snprintf(out, DATAWIN_TEXT, "%s", text[0] ? text : CaptionFallback(id));
}

// Bitmaps of the chart types 1-13 on the type button.
constexpr uint16_t kTypeBitmaps[CH_TYPE_COUNT + 1] = {0,   692, 702, 691, 701, 698, 695,
                                                      697, 703, 699, 694, 696, 693, 695};

constexpr uint16_t kStrHeadings = 8319, kStrNotes = 8320, kStrAxisTitles = 8321, kStrLabelled = 8322,
                   kStrScaled = 8323, kStrSecondScaled = 8324;

// True when each series takes two sheet columns. Layout 3 keeps one column per series whatever its
// flags say.
bool Paired(const DataSheetState* s) { return (s->layoutFlags & DWL_PAIRED) && s->layout != 3; }

// LineTo leaves out the end point, so callers pass an end one pixel beyond the last one they want
// drawn.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// A head cell drawn raised: light grey, lit from the top left.
void Raised(DataSheetState* s, HDC dc, RECT r) {
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  HGDIOBJ old = SelectObject(dc, s->greyPen);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  // Ending at r.bottom rather than r.bottom - 1 includes the bottom right corner pixel, which the
  // line before left out.
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, r.left, r.top, r.right - 1, r.top);
  Line(dc, r.left, r.top, r.left, r.bottom - 1);
  // The caller's pen goes back, so the sheet's grey pen does not stay selected in this DC.
  SelectObject(dc, old);
}

void HeadText(HDC dc, RECT r, const char* text, UINT align) {
  if (text == nullptr || text[0] == 0) return;
  // r is a copy, so the indent of three pixels does not reach the caller's rectangle.
  if (align == DT_LEFT) r.left = static_cast<int16_t>(r.left + 3);
  DrawText(dc, text, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Draws nothing when the bitmap or the memory DC is missing. The bitmap stays selected in bitmapDC
// afterwards, which matters to code that deletes either of them.
void Blit(DataSheetState* s, HDC dc, int index, int x, int y) {
  HBITMAP b = s->bitmaps[index];
  if (b == 0 || s->bitmapDC == 0) return;
  BITMAP info{};
  GetObject(b, sizeof info, &info);
  SelectObject(s->bitmapDC, b);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, s->bitmapDC, 0, 0, SRCCOPY);
}

RECT ClientOf(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

// Draws the black frame, then grey lines at multiples of the row height and column width. With a
// column width of 60 the lines fall at x = 60 and 120, so the first cell covers pixels 1 to 59;
// the head painters use the same arithmetic. The titles pane gets the frame alone.
void FrameAndGrid(DataSheetState* s, HDC dc, int pane, RECT client) {
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ old = SelectObject(dc, s->greyPen);
  const int h = s->rowHeight, w = s->columnWidth;
  if (pane == DATAWIN_PANE_HEADS || pane == DATAWIN_PANE_CELLS) {
    for (int y = h; y < client.bottom - 1; y += h) Line(dc, 1, y, client.right - 1, y);
    for (int x = w; x < client.right - 1; x += w) Line(dc, x, 1, x, client.bottom - 1);
    // A closing line just inside the frame. PaintColumnHeads clips its cells at client.right - 2
    // so that they do not cover it; PaintRowHeads does the same at the bottom.
    if (pane == DATAWIN_PANE_HEADS) Line(dc, client.right - 2, 1, client.right - 2, client.bottom - 1);
  } else if (pane == DATAWIN_PANE_ROWS || pane == DATAWIN_PANE_CORNER) {
    for (int y = h; y < client.bottom - 1; y += h) Line(dc, 1, y, client.right - 1, y);
    Line(dc, s->numberWidth, 1, s->numberWidth, client.bottom - 1);
    if (pane == DATAWIN_PANE_ROWS) Line(dc, 1, client.bottom - 2, client.right - 1, client.bottom - 2);
  }
  SelectObject(dc, old);
}

// Brings DWM2_3D in mode2 in line with the chart. The depth bit counts only while
// CHF_DEPTH_AVAILABLE is clear; flag 31 of the chart turns the mode on by itself.
void ThreeDFlag(DataSheetState* s) {
  const uint32_t f = s->chart->typeFlags;
  const bool on = ((f & CHF_DEPTH_ON) && !(f & CHF_DEPTH_AVAILABLE)) || ChGetFlag(s->chart, 0, 0, 31);
  s->mode2 = static_cast<uint16_t>(on ? s->mode2 | DWM2_3D : s->mode2 & ~DWM2_3D);
}

// A slice of -1 asks for the series as a whole, as the column heads do; the row heads pass a data
// row as the slice. Without a drawing nothing is painted.
void Swatch(DataSheetState* s, HDC dc, int series, int slice, RECT r) {
  if (s->drawing == nullptr) return;
  ChPaintSeriesSwatch(s->chart, s->drawing, s->markers, series, slice, dc, r.left, r.top, r.right, r.bottom);
  PBCReset(s->drawing);
}

// Every visible column gets a raised cell, but only those within the sheet and series limits get
// text or a picture. Scrolling can show a column past the last one, and that head stays blank.
void PaintColumnHeads(DataSheetState* s, HDC dc, RECT client) {
  ThreeDFlag(s);
  const int w = s->columnWidth, h = s->rowHeight;
  for (int c = 0; c < s->visibleColumns; ++c) {
    RECT r{static_cast<int16_t>(c * w + 1), 1, static_cast<int16_t>(c * w + w), static_cast<int16_t>(h)};
    // The last visible column may be cut off by the pane's edge; one with no width left is
    // skipped.
    if (r.right > client.right - 2) r.right = static_cast<int16_t>(client.right - 2);
    if (r.left >= r.right) continue;
    Raised(s, dc, r);
    const int sheetColumn = DataWinSheetColumn(s, c);
    if (sheetColumn > s->sheetColumns) continue;
    const bool paired = Paired(s);
    const bool firstOfPair = paired && (sheetColumn % 2) == 1;
    // In a paired sheet, columns 3 and 4 both belong to series 2: (3 + 1) / 2 and (4 + 1) / 2 in
    // whole numbers. The odd one shows the column caption, the even one the series letter.
    const int series = paired ? (sheetColumn + 1) / 2 : sheetColumn;
    if (series > s->seriesLimit) continue;
    char text[48];
    if (firstOfPair) {
      HeadText(dc, r, s->columnCaption, DT_CENTER);
      continue;
    }
    // Series count from 1, so series 1 is A and series 3 is C, or "Pie C" in the pie layouts.
    std::snprintf(text, sizeof text, "%s%c", (s->layoutFlags & (DWL_PIES | DWL_PIE_ICON)) ? "Pie " : "",
                  'A' + series - 1);
    HeadText(dc, r, text, DT_LEFT);
    if (s->layoutFlags & (DWL_PIES | DWL_PIE_ICON)) {
      Blit(s, dc, 0, r.left + 36, r.top + 2);
    } else if (ChGetFlag(s->chart, 0, series, 0) && ChItemCount(s->chart, 0, series) > 0) {
      RECT box = r;
      // Leaves 19 pixels at the left for the series letter.
      box.left = static_cast<int16_t>(r.left + 9 + 10);
      box.top = static_cast<int16_t>(r.top + 1);
      box.bottom = static_cast<int16_t>(r.bottom - 1);
      box.right = static_cast<int16_t>(r.right - 1);
      Swatch(s, dc, series, -1, box);
    }
  }
}

// Works like PaintColumnHeads, turned on its side: rows past rowLimit get a raised but empty head.
void PaintRowHeads(DataSheetState* s, HDC dc, RECT client) {
  const int h = s->rowHeight;
  for (int row = 0; row < s->visibleRows; ++row) {
    RECT r{1, static_cast<int16_t>(row * h + 1), static_cast<int16_t>(s->numberWidth),
           static_cast<int16_t>((row + 1) * h)};
    if (r.bottom > client.bottom - 2) r.bottom = static_cast<int16_t>(client.bottom - 2);
    if (r.top >= r.bottom) continue;
    Raised(s, dc, r);
    const int dataRow = DataWinDataRow(s, row);
    if (dataRow > s->rowLimit) continue;
    char text[16];
    // The text is right-aligned, so the trailing space keeps the number off the cell's edge.
    std::snprintf(text, sizeof text, "%d ", dataRow);
    HeadText(dc, r, text, DT_RIGHT);
    if ((s->layoutFlags & DWL_PIES) && !(s->layoutFlags & DWL_PIE_ICON)) {
      RECT box = r;
      // The swatch takes about the left 60 percent, leaving the right for the number. A cell from
      // 1 to 52 is 51 wide, 0.4 of that is cut to 20, and the swatch ends at 32.
      box.right = static_cast<int16_t>(r.right - static_cast<int>(0.4 * (r.right - r.left)));
      Swatch(s, dc, 1, dataRow, box);
    }
  }
}

// The corner is three rows high: a number column at the left and, if the layout has labels, a
// label column beside it. labelWidth must agree with DWL_NO_LABELS, as DataWinApplyLayout sets it.
void PaintCorner(DataSheetState* s, HDC dc) {
  const int h = s->rowHeight, n = s->numberWidth, l = s->labelWidth;
  RECT number1{1, 1, static_cast<int16_t>(n), static_cast<int16_t>(h)};
  Raised(s, dc, number1);
  if (!(s->layoutFlags & DWL_NO_LABELS)) {
    RECT label1{static_cast<int16_t>(n + 1), 1, static_cast<int16_t>(n + l), static_cast<int16_t>(h)};
    Raised(s, dc, label1);
    char text[DATAWIN_TEXT + 2];
    std::snprintf(text, sizeof text, " %s", s->columnCaption);
    HeadText(dc, label1, text, DT_LEFT);
    Blit(s, dc, 2, label1.right - 10, label1.top + 5);
  }
  RECT number2{1, static_cast<int16_t>(h + 1), static_cast<int16_t>(n), static_cast<int16_t>(2 * h)};
  Raised(s, dc, number2);
  HeadText(dc, number2, s->rowCaption, DT_CENTER);
  RECT number3{1, static_cast<int16_t>(2 * h + 1), static_cast<int16_t>(n), static_cast<int16_t>(3 * h)};
  Raised(s, dc, number3);
  // Centres a picture taken to be 7 pixels high: a row height of 17 puts it 5 pixels below the
  // cell's top.
  Blit(s, dc, 1, number3.right - 18, number3.top + (h - 7) / 2);
  if (l > 0) {
    RECT grey{static_cast<int16_t>(n + 1), static_cast<int16_t>(h + 1), static_cast<int16_t>(n + l),
              static_cast<int16_t>(3 * h)};
    FillRect(dc, &grey, s->greyBrush);
  }
}

// Ties a label on the titles page to the entry of titleBoxes it stands beside.
struct TitleLabel {
  uint16_t id;
  const char* fallback;
  int row;  // the field beside it; -1: the blank row above field 6
};
constexpr TitleLabel kTitleLabels[] = {{kStrHeadings, "Headings:", 0},     {kStrNotes, "Notes:", 3},
                                       {kStrAxisTitles, "Axis Titles:", -1}, {kStrLabelled, "Labelled", 6},
                                       {kStrScaled, "Scaled", 7},           {kStrSecondScaled, "2nd Scaled", 8}};

// size counts the terminating zero. The fallback covers both a missing module and a missing
// string.
void TitleLabelText(const TitleLabel& label, char* text, int size) {
  text[0] = 0;
  HINSTANCE res = App().resources ? App().resources : GetModuleHandle("TAVRES.DLL");
  if (res) LoadString(res, label.id, text, size);
  if (text[0] == 0) std::snprintf(text, static_cast<size_t>(size), "%s", label.fallback);
}

// The left edge of the title fields: one column in, or further when the labels
// beside them are wider than that in the sheet's font.
int TitleFieldLeft(DataSheetState* s) {
  int widest = 0;
  for (const TitleLabel& label : kTitleLabels) {
    char text[40];
    TitleLabelText(label, text, sizeof text);
    // The width depends on the font selected in mainDC, so that font must be in place before the
    // layout is computed. GetTextExtent returns the width in the low word.
    widest = std::max(widest, static_cast<int>(LOWORD(GetTextExtent(s->mainDC, text, lstrlen(text)))));
  }
  // PaintTitleLabels ends its text 4 pixels left of the fields, so the 8 leaves 4 more before the
  // widest label. A widest label of 90 puts the fields at 98 and the label at 4 to 94.
  return std::max<int>(s->columnWidth, widest + 8);
}

// Needs the titleBoxes computed by DataWinLayout, since each label takes its height and right edge
// from them.
void PaintTitleLabels(DataSheetState* s, HDC dc) {
  for (const TitleLabel& label : kTitleLabels) {
    char text[40];
    TitleLabelText(label, text, sizeof text);
    RECT r{0, 0, static_cast<int16_t>(std::max(55, s->titleBoxes[0].left - 4)), 0};
    if (label.row >= 0) {
      r.top = s->titleBoxes[label.row].top;
      r.bottom = s->titleBoxes[label.row].bottom;
    } else {
      r.top = static_cast<int16_t>(s->titleBoxes[5].bottom + 1);
      r.bottom = static_cast<int16_t>(s->titleBoxes[6].top - 1);
    }
    DrawText(dc, text, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

}  // namespace

// ---- Layout ---------------------------------------------------------------------------------------

void DataWinApplyLayout(DataSheetState* s) {
  ChartRecord* chart = s->chart;
  s->seriesLimit = static_cast<int16_t>(ChMaxSeries(chart));
  s->rowLimit = static_cast<int16_t>(ChMaxPoints(chart));
  int layout = ChRangeLayout(chart->typeFlags);
  if (layout == 2 && ChGetOption(chart, 0, 0, 4) != 0) layout = 8;
  if (layout == 4 && ChGetOption(chart, 0, 0, 3) == 1) layout = 9;
  s->layout = static_cast<int16_t>(layout);
  // A layout number absent from the table leaves the captions and flags as they were.
  for (const LayoutRow& row : kLayouts) {
    if (row.layout != layout) continue;
    LoadCaption(row.rowCaption, s->rowCaption);
    LoadCaption(row.columnCaption, s->columnCaption);
    s->layoutFlags = row.flags;
  }
  // A negative cursor column means the label column. Where the layout has none, the cursor moves
  // to the first data column.
  if ((s->layoutFlags & DWL_NO_LABELS) && s->cursorColumn < 0 && !(s->mode & DWM_TITLES)) s->cursorColumn = 0;
  // Four and a half row heights, cut to whole pixels: 18 gives 81, 17 gives 76.
  s->labelWidth = (s->layoutFlags & DWL_NO_LABELS) ? 0 : static_cast<uint16_t>(s->rowHeight * 4.5);
  s->numberWidth = static_cast<int16_t>(s->columnWidth - 8);
  s->sheetColumns = static_cast<int16_t>(Paired(s) ? 2 * s->seriesLimit : s->seriesLimit);
  if (!(s->mode & DWM_TITLES)) {
    // A cursor outside the new limits comes back into them.
    if (DataWinDataRow(s, s->cursorRow) > s->rowLimit) {
      s->firstRow = 1;
      s->cursorRow = 0;
    } else if (DataWinSheetColumn(s, s->cursorColumn) > s->sheetColumns) {
      s->firstColumn = 1;
      s->cursorColumn = 0;
    }
  }
  // The inner max keeps the upper bound at 1 or more even when the chart allows no rows;
  // std::clamp needs its bounds in order.
  s->firstRow = static_cast<int16_t>(std::clamp<int>(s->firstRow, 1, std::max<int>(1, s->rowLimit)));
  s->firstColumn = static_cast<int16_t>(std::clamp<int>(s->firstColumn, 1, std::max<int>(1, s->sheetColumns)));
  DataWinLayout(s);
  if (!(s->mode & DWM_TITLES)) {
    s->currentPane = static_cast<int16_t>(DataWinPaneOfCell(s, DataWinCursor(s)));
    DataWinCollapseSelection(s);
  }
  InvalidateRect(s->typeButton, nullptr, TRUE);
}

// Sizes and places the panes, then derives from them how many cells are visible and how the scroll
// bars run. Needs the row, column, label and number sizes and both limits already set. Pane
// positions are in the main window's client coordinates.
void DataWinLayout(DataSheetState* s) {
  RECT client{};
  GetClientRect(s->mainWindow, &client);
  const int W = client.right - client.left, H = client.bottom - client.top;
  const int A = s->labelWidth + s->numberWidth, B = 3 * s->rowHeight;
  const int vbar = GetSystemMetrics(SM_CXVSCROLL), hbar = GetSystemMetrics(SM_CYHSCROLL);
  // What is left for the cells: 75 pixels are kept at the left and 5 at the right. A client width
  // of 640 with a corner of 133 leaves 427.
  int width2 = W - A - 80;
  // When the columns do not fit, the pane keeps all the room and gets a horizontal bar. Otherwise
  // it shrinks to its columns plus the vertical bar: four columns of 60 make 240 + vbar.
  if (width2 < s->sheetColumns * s->columnWidth) {
    s->mode |= DWM_COLUMNS_OVERFLOW;
  } else {
    s->mode &= static_cast<uint16_t>(~DWM_COLUMNS_OVERFLOW);
    width2 = s->sheetColumns * s->columnWidth + vbar;
  }
  const bool overflow = (s->mode & DWM_COLUMNS_OVERFLOW) != 0;
  const int width0 = width2 - vbar + 1;
  const int height2 = std::max(1, H - B - 10);
  // The row heads end where the cells end, above the horizontal bar if there is one. With height2
  // at 400 and a bar of 17 that is 384, and without the bar 401; the extra pixel overlaps the
  // frame.
  const int height1 = height2 - hbar + 1 + (overflow ? 0 : hbar);
  HWND cells = s->panes[DATAWIN_PANE_CELLS];
  ShowScrollBar(cells, SB_HORZ, overflow);
  s->mode = static_cast<uint16_t>(overflow ? s->mode | DWM_HSCROLL_SHOWN : s->mode & ~DWM_HSCROLL_SHOWN);
  MoveWindow(s->panes[DATAWIN_PANE_CORNER], 75, 5, A, B, TRUE);
  MoveWindow(s->panes[DATAWIN_PANE_HEADS], A + 75, 5, std::max(1, width0), B, TRUE);
  MoveWindow(s->panes[DATAWIN_PANE_ROWS], 75, B + 5, std::max(1, A), std::max(1, height1), TRUE);
  MoveWindow(cells, A + 75, B + 5, std::max(1, width2), height2, TRUE);
  MoveWindow(s->panes[DATAWIN_PANE_TITLES], 70, 5, std::max(1, W - 4), std::max(1, H - 4), TRUE);

  // The titles page's nine fields, in three groups with a blank row between.
  int top = 1;
  const int left = TitleFieldLeft(s);
  for (int i = 0; i < DATAWIN_TITLES; ++i) {
    // With a row height of 18 the tops are 1, 20 and 39, then 76 for field 3 and 151 for field 6.
    // The skipped row before field 6 holds the label whose row is -1.
    if (i == 3 || i == 6) top += s->rowHeight;
    s->titleBoxes[i] = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top),
                            static_cast<int16_t>(left + s->titleWidth),
                            static_cast<int16_t>(top + s->rowHeight)};
    top += s->rowHeight + 1;
  }

  if (!(s->mode & (DWM_TITLES | DWM_NO_CURSOR))) s->mode |= DWM_ERASE_ALL;
  if (!(s->mode & DWM_TITLES)) {
    for (int pane : {DATAWIN_PANE_CORNER, DATAWIN_PANE_HEADS, DATAWIN_PANE_ROWS, DATAWIN_PANE_CELLS})
      InvalidateRect(s->panes[pane], nullptr, FALSE);
    InvalidateRect(s->mainWindow, nullptr, FALSE);
  }

  // From here on the sizes leave out the scroll bars, so cellPaneBox and the visible counts cover
  // only the area where cells can show.
  const int width = width2 - vbar, height = height2 - (overflow ? hbar : 0);
  s->cellPaneBox = RECT{static_cast<int16_t>(A + 75), static_cast<int16_t>(B + 5),
                        static_cast<int16_t>(A + 75 + width + 1), static_cast<int16_t>(B + 5 + height + 1)};
  // Counts the cells that show, a partly visible last one included, and at least 1. With a step of
  // 60, 410 gives 408 / 60 = 6, raised to 7 because 360 < 410; 240 gives exactly 4.
  auto fit = [](int length, int step) {
    if (length < step) return 1;
    int n = (length - 2) / step;
    if (n * step < length) ++n;
    return n;
  };
  s->visibleColumns = static_cast<int16_t>(fit(width, s->columnWidth));
  s->visibleRows = static_cast<int16_t>(fit(height, s->rowHeight));
  // The range starts at 1, so a thumb position is itself the number of the first visible row;
  // DataWinScroll relies on this.
  SetScrollRange(cells, SB_VERT, 1, std::max<int>(1, s->rowLimit), FALSE);
  SetScrollPos(cells, SB_VERT, s->firstRow, TRUE);
  if (overflow) {
    SetScrollRange(cells, SB_HORZ, 1, std::max<int>(1, s->sheetColumns), FALSE);
    SetScrollPos(cells, SB_HORZ, s->firstColumn, TRUE);
  }
}

// ---- Scrolling -------------------------------------------------------------------------------------

namespace {

// One axis of scrolling: columns (pane 0 beside the cells) or rows (pane 1).
void ScrollAxis(DataSheetState* s, int n, bool columns) {
  // The cursor keeps its visible position while the data moves beneath it, so an entry has to be
  // committed before the first row or column changes.
  DataWinCommitEntry(s);
  const int requested = n;
  int16_t& first = columns ? s->firstColumn : s->firstRow;
  const int visible = columns ? s->visibleColumns : s->visibleRows;
  const int limit = columns ? s->sheetColumns : s->rowLimit;
  HWND cells = s->panes[DATAWIN_PANE_CELLS];
  const int bar = columns ? SB_HORZ : SB_VERT;
  if (n < 0 && first + n < 1) n = 1 - first;
  // The view may run one cell past the limit, because the last counted cell may be only partly
  // visible. With limit 100, first 90 and visible 10, a step of 9 is cut to 101 - 99 = 2.
  if (n > 0 && first + visible + n - 1 > limit + 1) n = std::max(0, limit + 1 - (first + visible - 1));
  if (n == 0) {
    // The view is already at its end, yet the thumb may still be short of the bar's end. A small
    // step moves it on by one, a page or more sends it to the limit.
    if (first != 1 && requested > 0) {
      int pos = GetScrollPos(cells, bar);
      pos = requested < visible - 1 ? pos + 1 : limit;
      SetScrollPos(cells, bar, std::min(pos, limit), TRUE);
    }
    return;
  }
  const int cursorPane = DataWinPaneOfCell(s, DataWinCursor(s));
  // A cursor in the row pane stays put when columns scroll, and one in the heads pane when rows
  // scroll. Otherwise DataWinSetCursor brackets the move, with 0 before it and 1 after.
  const bool cursorFixed = columns ? cursorPane == DATAWIN_PANE_ROWS : cursorPane == DATAWIN_PANE_HEADS;
  if (!cursorFixed) DataWinSetCursor(s, DataWinCursor(s), 0);
  const bool extending = (s->mode & (DWM_EXTEND | DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS)) != 0;
  // The highlight goes before the cells move and is drawn again from the range.
  DataWinInvertHighlight(s);
  first = static_cast<int16_t>(first + n);
  // A downward step was already cut to fit, so this acts only on an upward step from a view still
  // too far past the end, as after the pane has grown.
  if (first > std::max(1, limit - visible + 1) && first + visible - 1 > limit + 1)
    first = static_cast<int16_t>(std::max(1, limit - visible + 1));
  // A request as large as the limit puts the thumb at the very end, though the first visible cell
  // stops earlier.
  SetScrollPos(cells, bar, requested >= limit ? limit : first, TRUE);
  // While a selection is being extended, its first corner stays and its last follows the cursor to
  // the new data cell. Whole rows keep their last column, whole columns their last row.
  if (extending && !(s->mode2 & DWM2_WHOLE_SHEET)) {
    DataWinCell cursor = DataWinCursor(s);
    DataWinCell firstCell{s->selection.firstColumn, s->selection.firstRow};
    DataWinCell last{s->selection.lastColumn, s->selection.lastRow};
    if (columns && !(s->mode & DWM_WHOLE_ROWS))
      last.column = static_cast<int16_t>(cursor.column < 0 ? -1 : DataWinSheetColumn(s, cursor.column));
    // Selection rows count from 0 but data rows from 1: a cursor on data row 15 gives 14. Columns
    // are stored as sheet columns, with -1 for the labels.
    if (!columns && !(s->mode & DWM_WHOLE_COLUMNS))
      last.row = static_cast<int16_t>(cursor.row < 0 ? cursor.row : DataWinDataRow(s, cursor.row) - 1);
    DataWinSetSelection(s, firstCell, last);
  } else {
    DataWinSetSelection(s, DataWinCell{s->selection.firstColumn, s->selection.firstRow},
                        DataWinCell{s->selection.lastColumn, s->selection.lastRow});
  }
  s->mode |= DWM_ERASE_ALL;
  InvalidateRect(s->panes[columns ? DATAWIN_PANE_HEADS : DATAWIN_PANE_ROWS], nullptr, TRUE);
  InvalidateRect(cells, nullptr, TRUE);
  // A selection that is no range follows the cursor to its new cell.
  if (!extending && !DataWinHighlightIsRange(s)) DataWinCollapseSelection(s);
  if (!cursorFixed) DataWinSetCursor(s, DataWinCursor(s), 1);
}

}  // namespace

void DataWinScrollColumns(DataSheetState* s, int n) { ScrollAxis(s, n, true); }
void DataWinScrollRows(DataSheetState* s, int n) { ScrollAxis(s, n, false); }

// Turns a scroll bar message into a signed step for ScrollAxis, which cuts it to the sheet's
// limits.
void DataWinScroll(DataSheetState* s, UINT message, int code, int position) {
  // Must come before the scroll, since ScrollAxis would treat a selection of whole rows or columns
  // as one being extended.
  if (s->mode & (DWM_WHOLE_ROWS | DWM_WHOLE_COLUMNS) || (s->mode2 & DWM2_WHOLE_SHEET)) DataWinDropSelection(s);
  const bool columns = message == WM_HSCROLL;
  const int visible = columns ? s->visibleColumns : s->visibleRows;
  const int first = columns ? s->firstColumn : s->firstRow;
  int n = 0;
  switch (code) {
    case SB_LINEUP: n = -1; break;
    case SB_LINEDOWN: n = 1; break;
    // A page is one less than the visible count, so one row or column stays in view: 10 visible
    // rows move by 9.
    case SB_PAGEUP: n = 1 - visible; break;
    case SB_PAGEDOWN: n = visible - 1; break;
    case SB_THUMBPOSITION:
    // Position and first share one numbering, so a thumb at 40 with first at 11 gives a step of
    // 29.
    case SB_THUMBTRACK: n = position - first; break;
    default: return;
  }
  // Set only for the length of the call, so that the functions it reaches can tell a scroll bar
  // request from other scrolling.
  s->mode2 |= DWM2_SCROLL_REQUEST;
  if (columns) DataWinScrollColumns(s, n);
  else DataWinScrollRows(s, n);
  s->mode2 &= static_cast<uint16_t>(~DWM2_SCROLL_REQUEST);
}

// ---- Painting --------------------------------------------------------------------------------------

void DataWinPaintPane(DataSheetState* s, HWND window, UINT message) {
  const int pane = DataWinPaneOf(s, window);
  PAINTSTRUCT ps{};
  HDC dc;
  const RECT* update = nullptr;
  if (message == WM_PAINT) {
    dc = BeginPaint(window, &ps);
    update = &ps.rcPaint;
    s->mode |= DWM_IN_PAINT;
  } else {
    dc = s->paneDCs[pane];
  }
  const RECT client = ClientOf(window);
  FrameAndGrid(s, dc, pane, client);
  switch (pane) {
    case DATAWIN_PANE_HEADS:
      PaintColumnHeads(s, dc, client);
      DataWinPaintCells(s, pane, update);
      break;
    case DATAWIN_PANE_ROWS:
      PaintRowHeads(s, dc, client);
      DataWinPaintCells(s, pane, update);
      break;
    case DATAWIN_PANE_CELLS:
      DataWinPaintCells(s, pane, update);
      // The cursor waited for the cells to be painted. DWM_IN_PAINT is lifted while it is set,
      // then restored only for WM_PAINT, because a direct call never set it here.
      if (s->mode & DWM_NO_CURSOR) {
        s->mode &= static_cast<uint16_t>(~DWM_NO_CURSOR);
        s->mode &= static_cast<uint16_t>(~DWM_IN_PAINT);
        DataWinSetCursor(s, DataWinCursor(s), 1);
        if (message == WM_PAINT) s->mode |= DWM_IN_PAINT;
      }
      // Layout and scrolling raise this flag; it is dropped once the cells have been painted.
      s->mode &= static_cast<uint16_t>(~DWM_ERASE_ALL);
      break;
    case DATAWIN_PANE_TITLES: {
      for (const RECT& box : s->titleBoxes) {
        // The frame lies one pixel outside the field. Fields in a group are one pixel apart, so
        // neighbours share a frame line.
        RECT outer{static_cast<int16_t>(box.left - 1), static_cast<int16_t>(box.top - 1),
                   static_cast<int16_t>(box.right + 1), static_cast<int16_t>(box.bottom + 1)};
        FrameRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
      PaintTitleLabels(s, dc);
      DataWinPaintCells(s, pane, update);
      // The request is used up by the first painting of the page.
      if (s->chart->context->titlesPageRequest) {
        s->chart->context->titlesPageRequest = 0;
        s->mode &= static_cast<uint16_t>(~DWM_NO_CURSOR);
      }
      break;
    }
    default:
      PaintCorner(s, dc);
      DataWinPaintCells(s, DATAWIN_PANE_CORNER, update);
      break;
  }
  if (message == WM_PAINT) {
    s->mode &= static_cast<uint16_t>(~DWM_IN_PAINT);
    EndPaint(window, &ps);
  }
}

// Draws the button raised, with a shadow two pixels wide at the right and bottom and a light edge
// of one pixel, then stretches the chart type's bitmap over the inside.
void DataWinDrawTypeButton(DataSheetState* s, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  HGDIOBJ old = SelectObject(dc, s->greyPen);
  Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  Line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
  Line(dc, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
  Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, r.left, r.top, r.right - 1, r.top);
  Line(dc, r.left, r.top, r.left, r.bottom - 1);
  SelectObject(dc, old);
  const int type = s->chart->type;
  // Keeps the index within kTypeBitmaps, whose entry 0 is only a filler. Any other type leaves a
  // plain raised button.
  if (type < 1 || type > CH_TYPE_COUNT) return;
  HINSTANCE res = App().resources ? App().resources : GetModuleHandle("TAVRES.DLL");
  HBITMAP bitmap = res ? LoadBitmap(res, MAKEINTRESOURCE(kTypeBitmaps[type])) : 0;
  if (bitmap == 0) return;
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  StretchBlt(dc, r.left + 2, r.top + 2, r.right - r.left - 4, r.bottom - r.top - 4, memory, 0, 0, info.bmWidth,
             info.bmHeight, SRCCOPY);
  // The bitmap has to leave the memory DC before it can be deleted. It is loaded anew at each
  // drawing, so it must be freed each time too.
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
}
