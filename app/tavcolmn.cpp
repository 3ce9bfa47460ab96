// Colour menu controls.
#include "app/tavcolmn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "app/drawserv.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/mm.h"
#include "app/tavapp.h"

namespace {

// Builds a RECT from int arithmetic in the order left, top, right, bottom. The fields are 16 bits
// wide, so coordinates have to fit in that range or the casts change them.
RECT R(int l, int t, int r, int b) {
  return {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

// Texts of the string table.
constexpr UINT kStrNone = 8901, kStrMixed = 8902, kStrUnknown = 8903, kStrPaletteColor = 8904, kStrText = 8905,
               kStrBackground = 8906, kStrForeground = 8907, kStrLibraryColor = 8908;

// Layout records 1-10 (0 is empty) in the three variants chosen by the height of
// the system font's dialog base unit: below 14, 14 to 16, above 16.
constexpr ColourMenuLayout kLayouts[3][11] = {
    {{},
     {14, 6, 17, 8, 16, 16, 0, 0, 0},
     {14, 6, 17, 8, 16, 16, 18, 0, 0},
     {33, 12, 36, 14, 6, 3, 0, 0, 0},
     {33, 12, 36, 14, 6, 3, 0, 0, 166},
     {60, 8, 64, 10, 6, 1, 1, 12, 0},
     {60, 10, 64, 12, 8, 1, 0, 12, 0},
     {15, 11, 20, 17, 11, 1, 1, 12, 0},
     {38, 20, 42, 22, 8, 4, 0, 0, 0},
     {15, 11, 20, 17, 17, 1, 1, 12, 0},
     {38, 20, 42, 22, 4, 4, 0, 0, 0}},
    {{},
     {14, 9, 17, 11, 16, 16, 0, 0, 0},
     {14, 9, 17, 11, 16, 16, 18, 0, 0},
     {33, 18, 36, 20, 6, 3, 0, 0, 0},
     {33, 18, 36, 20, 6, 3, 0, 0, 210},
     {60, 8, 64, 10, 6, 1, 1, 12, 0},
     {60, 10, 64, 12, 8, 1, 0, 12, 0},
     {15, 14, 20, 16, 11, 1, 1, 12, 0},
     {38, 20, 42, 22, 8, 4, 0, 0, 0},
     {15, 14, 20, 16, 17, 1, 1, 12, 0},
     {38, 20, 42, 22, 4, 4, 0, 0, 0}},
    {{},
     {20, 13, 23, 15, 16, 16, 0, 0, 0},
     {20, 13, 23, 15, 16, 16, 18, 0, 0},
     {47, 24, 50, 26, 6, 3, 0, 0, 0},
     {47, 24, 50, 26, 6, 3, 0, 0, 270},
     {60, 8, 64, 10, 6, 1, 1, 12, 0},
     {60, 10, 64, 12, 8, 1, 0, 12, 0},
     {15, 14, 20, 16, 11, 1, 1, 12, 0},
     {38, 20, 42, 22, 8, 4, 0, 0, 0},
     {15, 14, 20, 16, 17, 1, 1, 12, 0},
     {38, 20, 42, 22, 4, 4, 0, 0, 0}},
};

// The layouts of each kind, the first one drawn first.
constexpr int16_t kKindLayouts[CM_KINDS][2] = {{4, 2}, {4, 2}, {8, 0}, {5, 0}, {6, 0},
                                               {1, 0}, {3, 0}, {7, 0}, {9, 0}, {10, 0}};
// Fill styles and the grid's items: A by value 0-16, B by item 0-15.
constexpr int8_t kFillA[17] = {0, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12};
// The two tables map fill values to grid items and back: value 1 gives kFillA[1] = 13, and
// kFillB[13] is 1 again. Values 0 and 12 share item 0, which converts back to 12, so a fill of 0
// that goes through an item returns as 12. An edit to one table needs the matching edit in the
// other.
constexpr int8_t kFillB[16] = {12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 16, 1, 2, 3};

// Window data: grids hold the record and the control that opened them; controls
// hold the record they are attached to and their value.
constexpr int kRecord = 0;
// kOpener and kValue are the same offset but belong to different window classes: a grid keeps its
// opener there, a control its value. CMRegister reserves the bytes through kGridExtra and
// kControlExtra, so a new field has to enlarge those sums too.
constexpr int kOpener = static_cast<int>(sizeof(LONG_PTR));
constexpr int kValue = static_cast<int>(sizeof(LONG_PTR));
constexpr int kGridExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
constexpr int kControlExtra = static_cast<int>(sizeof(LONG_PTR)) + 2;
constexpr UINT kRepeatTimer = 1;

// State shared by all grids: the layout variant and bitmap sizes, which hold these defaults until
// CMInitMetrics replaces them, and the key repeat state. The repeat fields are not kept per
// window, so the destruction of any grid that has a record resets them as well.
struct CMModule {
  int variant = 1;
  int checkW = 8, checkH = 8;
  int comboW = 16, comboH = 16;
  int repeatCount = 0;
  bool repeating = false;
};
CMModule g_cm;

// The kind is stored in the low bits of the window style, where CMPopup puts it. The mask may let
// through numbers of CM_KINDS or more, so callers check the range before indexing kKindLayouts.
int Kind(HWND grid) { return static_cast<int>(GetWindowLong(grid, GWL_STYLE) & CMS_KIND_MASK); }
DWORD Style(HWND w) { return static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)); }

// Highest item number of a kind, used as the inclusive bound of the item loops and of the palette
// index. Kinds 0 and 1 join 18 palette entries and 256 library entries, so their last item is 18 +
// 256 - 1 = 273. An unknown kind gives -1, which makes the loops run zero times.
int LastItem(int kind) {
  switch (kind) {
    case 0: case 1: return 273;
    case 2: return 31;
    case 3: return 6;
    case 4: return 7;
    case 5: return 255;
    case 6: return 17;
    case 7: return 11;
    case 8: return 17;
    case 9: return 15;
    default: return -1;
  }
}

// Kinds shown as a list. They are marked with a tick to the left of the item instead of a frame
// around it, and CreateRecord makes the tick bitmap for them.
bool ListKind(int kind) { return kind == 3 || kind == 4 || kind == 7 || kind == 8; }

// Leaves an empty string when the resource can't be loaded, so the callers can draw the result
// without checking it.
void StringText(UINT id, char* out, int size) {
  out[0] = 0;
  if (LoadString(App().resources, id, out, size) <= 0) out[0] = 0;
}

// Fills a y-up rectangle (left, bottom, right, top) under the grid's mapping.
void FillUp(HDC dc, int l, int b, int r, int t, HBRUSH brush) {
  RECT rc = R(l, b, r, t);
  FillRect(dc, &rc, brush);
}
// Like FillUp, takes the bottom before the top, so the smaller y lands in the RECT's top field.
// Item rectangles hold the upper edge in top, so their callers have to pass s.bottom and s.top in
// this swapped order.
void FrameUp(HDC dc, int l, int b, int r, int t, HBRUSH brush) {
  RECT rc = R(l, b, r, t);
  FrameRect(dc, &rc, brush);
}

// Puts the origin at the lower left corner of the client area with y growing upwards, one unit per
// pixel. In the fallback below, a client height of 100 puts logical y 30 at device row 100 - 30 =
// 70. The mapping stays on the DC, so callers that need device units afterwards save and restore
// it.
void SetYUp(HWND w, HDC dc) {
  if (AppDraw().sysSetWindowMapping != nullptr) {
    AppDraw().sysSetWindowMapping(w, dc);
    return;
  }
  RECT rc{};
  GetClientRect(w, &rc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, rc.right, rc.bottom);
  SetViewportExt(dc, rc.right, -rc.bottom);
  SetViewportOrg(dc, 0, rc.bottom);
}

// Text with its top-left at a y-up point, drawn upright in device units.
void TextUp(HWND w, HDC dc, int x, int yTop, const char* text, int height = 0) {
  RECT rc{};
  GetClientRect(w, &rc);
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrg(dc, 0, 0);
  HFONT font = 0;
  if (height > 0) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<int16_t>(height);
    lf.lfWeight = FW_NORMAL;
    lstrcpy(lf.lfFaceName, "Helv");
    font = CreateFontIndirect(&lf);
    SelectObject(dc, font);
  } else {
    font = AppCreateHelvFont();
    SelectObject(dc, font);
  }
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, rc.bottom - yTop, text, lstrlen(text));
  // RestoreDC takes the font out of the DC along with the mapping. It has to come before
  // DeleteObject, because GDI can't properly delete an object that is still selected.
  RestoreDC(dc, saved);
  DeleteObject(font);
}

HBRUSH SolidBrush(COLORREF c) { return CreateSolidBrush(c); }

// Draws a black tick, two strokes thick, on white at the size of the menu check mark. Mark copies
// it with SRCAND, so the white leaves the screen as it is and the black shows. The record owns the
// bitmap and FreeRecord deletes it.
void MakeCheckBitmap(ColourMenu* cm) {
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, g_cm.checkW, g_cm.checkH);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all = R(0, 0, g_cm.checkW, g_cm.checkH);
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
  int w = g_cm.checkW, h = g_cm.checkH;
  for (int d = 0; d < 2; ++d) {
    MoveTo(mem, 1, h / 2 + d);
    LineTo(mem, w / 3, h - 2 + d);
    LineTo(mem, w - 1, 1 + d);
  }
  SelectObject(mem, oldPen);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(0, screen);
  cm->bitmap = bm;
}

// Number of palette entries a kind uses: 274 for kinds 0 and 1, 256 for kind 5 and 18 for kind 6.
// The other kinds get 0, and BuildContext then passes no palette on.
int ColourCount(int kind) { return kind == 2 || kind == 3 || kind == 4 || kind >= 7 ? 0 : LastItem(kind) + 1; }

// Creates the drawing context on the first call and hands it the new palette on later ones, so it
// can be called again after each palette change. The marker port of kinds 7 and 8 is made from
// that context and is therefore rebuilt after it. Services that are not installed are skipped, and
// DrawValue then leaves out what depends on them.
void BuildContext(ColourMenu* cm) {
  const AppDrawServices& d = AppDraw();
  int count = ColourCount(cm->kind);
  if (cm->pbc == nullptr && d.pbcCreate != nullptr) {
    HDC dc = GetDC(cm->grid);
    cm->pbc = d.pbcCreate(GlobalHeap(), dc, count > 0 ? cm->palette : nullptr,
                          static_cast<uint16_t>(count > 0 && cm->palette ? count : 0));
    // The context was created with a temporary DC, so it is detached before that DC is released.
    // DrawValue attaches the painting DC around its own drawing and detaches it again.
    if (cm->pbc != nullptr && d.pbcSetDC != nullptr) d.pbcSetDC(cm->pbc, 0, 0);
    ReleaseDC(cm->grid, dc);
  } else if (cm->pbc != nullptr && d.pbcSetPalette != nullptr && count > 0 && cm->palette != nullptr) {
    d.pbcSetPalette(cm->pbc, cm->palette, static_cast<uint16_t>(count));
  }
  if ((cm->kind == 7 || cm->kind == 8) && d.markerPortCreate != nullptr) {
    if (cm->markers != nullptr && d.markerPortDestroy != nullptr) d.markerPortDestroy(cm->markers);
    HDC dc = GetDC(cm->grid);
    cm->markers = d.markerPortCreate(GlobalHeap(), dc, cm->pbc);
    ReleaseDC(cm->grid, dc);
    // Markers and bullets fill their swatch.
    const ColourMenuLayout& l = CMLayout(cm->layouts[0]);
    if (cm->markers != nullptr && d.markerPortSet != nullptr)
      d.markerPortSet(cm->markers, 1, static_cast<intptr_t>(MAKELONG(l.swatchW, l.swatchH)));
    if (cm->markers != nullptr && d.markerPortSetDC != nullptr) d.markerPortSetDC(cm->markers, 0, 0);
  }
}

// Releases what the record owns. The marker port was created from the drawing context and so goes
// before it. The palette and the names are pointers to the callers' memory and are left alone.
void FreeRecord(ColourMenu* cm) {
  const AppDrawServices& d = AppDraw();
  if (cm->bitmap != 0) DeleteObject(cm->bitmap);
  if (cm->markers != nullptr && d.markerPortDestroy != nullptr) d.markerPortDestroy(cm->markers);
  if (cm->pbc != nullptr && d.pbcDestroy != nullptr) d.pbcDestroy(cm->pbc);
  MMBlkFree(cm);
}

// Colour of an item without its top byte, which makes it comparable with a system colour. A
// missing palette or an item outside the kind's range, such as -1, gives white.
COLORREF ItemColour(const ColourMenu* cm, int item) {
  if (cm->palette == nullptr || item < 0 || item > LastItem(cm->kind)) return RGB(255, 255, 255);
  return cm->palette[item] & 0x00FFFFFFu;
}

void DrawNone(HWND w, HDC dc, const RECT& s) {
  char none[16];
  StringText(kStrNone, none, sizeof none);
  FillUp(dc, s.left, s.bottom, s.right, s.top, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  TextUp(w, dc, s.left + 2, s.top, none, s.top - s.bottom);
}

// Draws one item into the swatch box s (y-up), on a grid or on a control's face.
void DrawValue(HWND w, HDC dc, ColourMenu* cm, int item, int value, RECT s, RECT cell, bool face) {
  const AppDrawServices& d = AppDraw();
  HBRUSH window = SolidBrush(GetSysColor(COLOR_WINDOW));
  HBRUSH frame = SolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  int kind = cm->kind;
  if (value == CM_MIXED) {
    FillUp(dc, cell.left, cell.bottom, cell.right, cell.top, window);
    // Fills the lower right half of the cell: the corners are lower right, upper right and lower
    // left, over a background already cleared to the window colour.
    POINT tri[3] = {{static_cast<int16_t>(cell.right), static_cast<int16_t>(cell.bottom)},
                    {static_cast<int16_t>(cell.right), static_cast<int16_t>(cell.top)},
                    {static_cast<int16_t>(cell.left), static_cast<int16_t>(cell.bottom)}};
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ op = SelectObject(dc, pen);
    HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, tri, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(pen);
  } else if (kind == 0 || kind == 1 || kind == 5 || kind == 6) {
    COLORREF c = ItemColour(cm, item);
    if (!face && c == (GetSysColor(COLOR_WINDOW) & 0x00FFFFFFu)) {
      FrameUp(dc, s.left, s.bottom, s.right, s.top, frame);  // white on white stays visible
    } else {
      HBRUSH b = SolidBrush(c);
      FillUp(dc, s.left, s.bottom, s.right, s.top, b);
      DeleteObject(b);
    }
  } else if (kind == 2 || kind == 9) {
    if (value > 16 && cm->bitmap != 0) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, cm->bitmap);
      RECT client{};
      GetClientRect(w, &client);
      int top = client.bottom - cell.top;  // the picture lies under the grid as drawn
      // The copy runs in device units because the y-up mapping would turn the picture upside down.
      // The saved state brings the mapping back for the items drawn next.
      int saved = SaveDC(dc);
      SetMapMode(dc, MM_TEXT);
      SetViewportOrg(dc, 0, 0);
      BitBlt(dc, cell.left, top, cell.right - cell.left, cell.top - cell.bottom, mem, cell.left, top, SRCCOPY);
      RestoreDC(dc, saved);
      SelectObject(mem, old);
      DeleteDC(mem);
    } else if (value == 15 || value < 0) {
      DrawNone(w, dc, s);
    } else if (cm->pbc != nullptr && d.pbcSetDC != nullptr && d.pbcSetBrush != nullptr) {
      // The context is borrowed for a single item: attached to this DC, given the pattern and pen,
      // then detached, so it doesn't hold the DC after painting ends.
      d.pbcSetDC(cm->pbc, dc, 1);
      d.pbcSetBrush(cm->pbc, static_cast<uint8_t>(value), 0x04000000u, 0x04FFFFFFu);
      d.pbcSetPen(cm->pbc, 8, 0, 0xFFFFFFFFu);
      Rectangle(dc, s.left, s.bottom, s.right + 1, s.top + 1);
      d.pbcSetDC(cm->pbc, 0, 0);
    }
  } else if (kind == 3) {
    if (value == 8 || value < 0) {
      DrawNone(w, dc, s);
    } else {
      int gdiStyle = d.pbcGdiPenStyle != nullptr ? d.pbcGdiPenStyle(static_cast<uint8_t>(value), 1) : PS_SOLID;
      HPEN pen = CreatePen(gdiStyle, 1, GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ op = SelectObject(dc, pen);
      int y = (cell.bottom + cell.top) / 2;
      MoveTo(dc, cell.left + 2, y);
      LineTo(dc, cell.right - 2, y);
      SelectObject(dc, op);
      DeleteObject(pen);
    }
  } else if (kind == 4) {
    if (value > 0) {
      int y = (cell.bottom + cell.top) / 2;
      HBRUSH b = SolidBrush(GetSysColor(COLOR_WINDOWTEXT));
      // Centres a bar exactly value units high. For value 5 and y 20 it runs from 20 - 2 = 18 to
      // 18 + 5 = 23, so the integer division moves an odd width by half a unit but does not
      // shorten it.
      FillUp(dc, cell.left + 2, y - value / 2, cell.right - 2, y - value / 2 + value, b);
      DeleteObject(b);
    }
  } else if (kind == 7 || kind == 8) {
    // Which values mean no marker depends on the kind: for kind 7 it is anything outside 0 to 10,
    // for kind 8 zero and below.
    bool none = kind == 7 ? (value > 10 || value < 0) : value <= 0;
    if (none) {
      DrawNone(w, dc, s);
    } else if (cm->markers != nullptr && d.markerPortSetDC != nullptr) {
      POINT centre{static_cast<int16_t>((cell.left + cell.right) / 2),
                   static_cast<int16_t>((cell.bottom + cell.top) / 2)};
      d.markerPortSetDC(cm->markers, dc, 1);
      if (cm->pbc != nullptr && d.pbcSetDC != nullptr) d.pbcSetDC(cm->pbc, dc, 1);
      uint32_t black = 0x04000000u;
      if (kind == 7 && d.markerDraw != nullptr) d.markerDraw(cm->markers, static_cast<uint8_t>(value), centre, black);
      if (kind == 8 && d.markerDrawBullet != nullptr)
        d.markerDrawBullet(cm->markers, static_cast<uint8_t>(value), centre, black);
      if (cm->pbc != nullptr && d.pbcSetDC != nullptr) d.pbcSetDC(cm->pbc, 0, 0);
      d.markerPortSetDC(cm->markers, 0, 0);
    }
  }
  DeleteObject(window);
  DeleteObject(frame);
}

// Finds the layout whose number range holds the item and computes its boxes; either output may be
// null. Rows count from the bottom, since y grows upwards. In a layout with first 18 and 16
// columns, item 35 is 17 places in: row 1, column 1. The result is false for items without a cell,
// such as -1, or item 0 of a list whose first item is 1, and callers skip those.
bool ItemCell(const ColourMenu* cm, int item, RECT* swatch, RECT* cell) {
  for (int16_t n : cm->layouts) {
    if (n == 0) continue;
    const ColourMenuLayout& l = CMLayout(n);
    int count = l.rows * l.columns;
    if (item < l.first || item >= l.first + count) continue;
    int row = (item - l.first) / l.columns, column = (item - l.first) % l.columns;
    int left = l.cellW * column + l.xOffset + 8, bottom = l.cellH * row + l.yOffset + 8;
    if (swatch) *swatch = R(left, bottom + l.swatchH, left + l.swatchW, bottom);
    // A list with a single column gets a cell wider than its swatch, so lines and markers have
    // room; in other layouts the cell equals the swatch.
    if (cell) *cell = R(left, bottom + l.swatchH, left + (l.columns == 1 ? l.cellW + 40 : l.swatchW), bottom);
    return true;
  }
  return false;
}

// Rectangles in y-up client coordinates keep the upper edge in top.
RECT MarkBox(const RECT& s) { return R(s.left - 2, s.top + 1, s.right + 2, s.bottom - 1); }

// Writes the name of the marked item into the box that PaintGrid placed beside the heading. Kinds
// other than 0, 5 and 6 have no name line. Kind 0 has two boxes, one for items below 18 and one
// for the library colours from 18 up.
void WriteName(HWND w, HDC dc, ColourMenu* cm, int item) {
  int kind = cm->kind;
  if (kind != 0 && kind != 5 && kind != 6) return;
  bool library = kind == 5 || (kind == 0 && item >= 18);
  RECT box = library ? cm->libraryNameBox : cm->paletteNameBox;
  HBRUSH window = SolidBrush(GetSysColor(COLOR_WINDOW));
  FillUp(dc, box.left, box.bottom, box.right, box.top, window);
  DeleteObject(window);
  char name[CM_NAME_SIZE + 4] = {};
  if (item == CMValueToItem(kind, CM_MIXED) && cm->currentItem == CM_MIXED) {
    StringText(kStrMixed, name, sizeof name);
  } else if (cm->names == nullptr) {
    StringText(kStrUnknown, name, sizeof name);
  } else {
    // The names are one table of records of CM_NAME_SIZE bytes, palette entries first. Kind 5
    // shows just the library part, so its item 3 is entry 21. Mark has already checked that the
    // item has a cell, so the index is not negative here.
    int entry = kind == 5 ? item + 18 : item;
    std::snprintf(name, sizeof name, "%.*s", CM_NAME_SIZE - 1, cm->names + entry * CM_NAME_SIZE);
  }
  char text[CM_NAME_SIZE + 8];
  std::snprintf(text, sizeof text, ": %s", name);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  TextUp(w, dc, box.left, box.top, text);
}

// Draws or removes the mark of one item, and writes its name when drawing. The DC has to be in the
// y-up mapping. Items without a cell are ignored, which lets callers pass -1 for no selection.
void Mark(HWND w, HDC dc, ColourMenu* cm, int item, bool on) {
  if (Style(w) & CMS_DISPLAY_ONLY) return;
  RECT s;
  if (!ItemCell(cm, item, &s, nullptr)) return;
  RECT m = MarkBox(s);
  HBRUSH brush = SolidBrush(GetSysColor(on ? COLOR_WINDOWTEXT : COLOR_WINDOW));
  if (ListKind(cm->kind)) {
    int x = m.left - g_cm.checkW;
    int y = (m.bottom + m.top) / 2 - g_cm.checkH / 2;
    if (on && cm->bitmap != 0) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, cm->bitmap);
      RECT client{};
      GetClientRect(w, &client);
      int saved = SaveDC(dc);
      SetMapMode(dc, MM_TEXT);
      SetViewportOrg(dc, 0, 0);
      BitBlt(dc, x, client.bottom - (y + g_cm.checkH), g_cm.checkW, g_cm.checkH, mem, 0, 0, SRCAND);
      RestoreDC(dc, saved);
      SelectObject(mem, old);
      DeleteDC(mem);
    } else if (!on) {
      FillUp(dc, x, y, x + g_cm.checkW, y + g_cm.checkH, brush);
    }
  } else {
    // The frame lies outside the swatch, so drawing it again in the window colour removes it
    // without repainting the swatch.
    FrameUp(dc, m.left, m.bottom, m.right, m.top, brush);
  }
  DeleteObject(brush);
  if (on) WriteName(w, dc, cm, item);
}

// Draws the background and border in device units, then switches to the y-up mapping for the
// items, headings and mark. The mark comes last because it writes the item's name into the boxes
// that are set along with the headings.
void PaintGrid(HWND w, HDC dc, ColourMenu* cm) {
  RECT client{};
  GetClientRect(w, &client);
  HBRUSH window = SolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &client, window);
  DeleteObject(window);
  DWORD style = Style(w);
  if (!(style & CMS_NO_BORDER)) {
    HBRUSH frame = SolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    // The frame stops one pixel short of the client area to leave room for a shadow. In a client
    // area of 100 by 80 it covers columns 0 to 98 and rows 0 to 78, and the shadow strips fill
    // column 99 and row 79 from pixel 1 on.
    RECT f = R(0, 0, client.right - 1, client.bottom - 1);
    FrameRect(dc, &f, frame);
    RECT shadowB = R(1, client.bottom - 1, client.right, client.bottom);
    RECT shadowR = R(client.right - 1, 1, client.right, client.bottom);
    FillRect(dc, &shadowB, frame);
    FillRect(dc, &shadowR, frame);
    DeleteObject(frame);
  }
  SetYUp(w, dc);
  int kind = cm->kind;
  for (int item = 0; item <= LastItem(kind); ++item) {
    RECT s, c;
    if (!ItemCell(cm, item, &s, &c)) continue;
    DrawValue(w, dc, cm, item, CMItemToValue(kind, item), s, c, false);
  }
  bool display = (style & CMS_DISPLAY_ONLY) != 0;
  char text[40];
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  if ((kind == 0 || kind == 1 || kind == 6) && cm->layouts[0] != 0) {
    const ColourMenuLayout& l = CMLayout(cm->layouts[0]);
    int left = l.xOffset + 8, top = l.yOffset + 8 + l.rows * l.cellH;
    if (!display) {
      StringText(kStrPaletteColor, text, sizeof text);
      TextUp(w, dc, left, top + 14, text);
      cm->paletteNameBox = R(left + 80, top + 14, left + 220, top + 2);
    }
    int right = left + l.columns * l.cellW + 4;
    StringText(kStrText, text, sizeof text);
    TextUp(w, dc, right, top, text);
    StringText(kStrBackground, text, sizeof text);
    TextUp(w, dc, right, top - l.cellH, text);
    StringText(kStrForeground, text, sizeof text);
    TextUp(w, dc, right + 8, top - 3 * l.cellH, text);
    MoveTo(dc, right, top - 2 * l.cellH);
    LineTo(dc, right + 4, top - 2 * l.cellH);
    LineTo(dc, right + 4, l.yOffset + 8);
    LineTo(dc, right, l.yOffset + 8);
  }
  if ((kind == 0 || kind == 1 || kind == 5)) {
    int n = kind == 5 ? cm->layouts[0] : cm->layouts[1];
    if (n != 0) {
      const ColourMenuLayout& l = CMLayout(n);
      int left = l.xOffset + 8, top = l.yOffset + 8 + l.rows * l.cellH;
      StringText(kStrLibraryColor, text, sizeof text);
      TextUp(w, dc, left, top + 12, text, 10);
      cm->libraryNameBox = R(left + 70, top + 12, left + 220, top + 1);
    }
  }
  if (!display) Mark(w, dc, cm, cm->currentItem, true);
  cm->painted = 1;
}

// Moves the selection with the least drawing: the old mark is erased, the record updated, then the
// new mark drawn. The update comes before the second Mark because WriteName reads currentItem. An
// item of -1 leaves the grid without a mark. Nobody is told of the change until End.
void MoveMark(HWND w, ColourMenu* cm, int item) {
  if (item == cm->currentItem) return;
  HDC dc = GetDC(w);
  SetYUp(w, dc);
  Mark(w, dc, cm, cm->currentItem, false);
  cm->currentItem = static_cast<int16_t>(item);
  Mark(w, dc, cm, item, true);
  ReleaseDC(w, dc);
}

// Upper left item of the first layout. Rows count from the bottom, so this is the start of the
// last row: with first 0, 6 rows and 3 columns it is item 15.
int HomeItem(const ColourMenu* cm) {
  const ColourMenuLayout& l = CMLayout(cm->layouts[0]);
  return l.first + (l.rows - 1) * l.columns;
}
// Lower right item of the last layout in use: the end of row 0, so with first 18 and 16 columns it
// is item 33. The limit covers a layout that has more places than the kind has items.
int EndItem(const ColourMenu* cm) {
  int n = cm->layouts[1] != 0 ? cm->layouts[1] : cm->layouts[0];
  const ColourMenuLayout& l = CMLayout(n);
  return std::min(l.first + l.columns - 1, LastItem(cm->kind));
}

// Finds the neighbour by geometry rather than by item number, so the arrows also cross from one
// layout to the other. A point starts just inside the marked box and moves by half the smallest
// cell until it enters another item's box. With no box found in ten steps, the selection stays
// where it is.
int StepItem(const ColourMenu* cm, int vk) {
  RECT s;
  if (!ItemCell(cm, cm->currentItem, &s, nullptr)) return HomeItem(cm);
  RECT m = MarkBox(s);
  int minW = 1000, minH = 1000;
  for (int16_t n : cm->layouts)
    if (n != 0) {
      minW = std::min<int>(minW, CMLayout(n).cellW);
      minH = std::min<int>(minH, CMLayout(n).cellH);
    }
  int dx = 0, dy = 0;
  if (vk == VK_LEFT) dx = -minW / 2;
  if (vk == VK_RIGHT) dx = minW / 2;
  if (vk == VK_UP) dy = minH / 2;
  if (vk == VK_DOWN) dy = -minH / 2;
  // Example for the right arrow with cells 17 wide and swatches 14 wide: an item at 100 has its
  // mark box at 98, so x starts at 99 and moves by 8 to 107 and 115. The next item's box begins at
  // 117 - 2 = 115, so the second step finds it.
  int x = m.left + 1, y = m.top - 1;
  for (int step = 0; step < 10; ++step) {
    x += dx;
    y += dy;
    for (int item = 0; item <= LastItem(cm->kind); ++item) {
      RECT o;
      if (item == cm->currentItem || !ItemCell(cm, item, &o, nullptr)) continue;
      RECT b = MarkBox(o);
      if (x >= b.left && x < b.right && y >= b.bottom && y < b.top) return item;
    }
  }
  return cm->currentItem;
}

void End(ColourMenu* cm, bool cancel);

// Handles a key without the repeat limit of WM_KEYDOWN; keys forwarded by a control come straight
// here as CM_KEY. The closing key and the shift state are stored before End, because the control
// reads them while End is still sending it the result.
void GridKey(HWND w, ColourMenu* cm, UINT vk) {
  switch (vk) {
    case VK_ESCAPE: End(cm, true); return;
    case VK_RETURN: case VK_SPACE: case VK_TAB:
      cm->closeKey = static_cast<int16_t>(vk);
      cm->closeShift = (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
      End(cm, false);
      return;
    case VK_HOME: MoveMark(w, cm, HomeItem(cm)); return;
    case VK_END: MoveMark(w, cm, EndItem(cm)); return;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      MoveMark(w, cm, cm->currentItem < 0 ? HomeItem(cm) : StepItem(cm, static_cast<int>(vk)));
      return;
    default: return;
  }
}

// Turns a mouse position into the y-up coordinates CMHitTest expects. The casts keep the sign,
// since a captured mouse can be left of or above the client area.
POINT YUpPoint(HWND w, LPARAM lParam) {
  RECT client{};
  GetClientRect(w, &client);
  return {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(client.bottom - static_cast<int16_t>(HIWORD(lParam)))};
}

// Closes a selection and reports it, to the notify window for a dialog grid or else to the control
// that opened it. A cancel goes back to startItem first and still sends the command, because the
// control hides the grid in reply to it.
void End(ColourMenu* cm, bool cancel) {
  HWND w = cm->grid;
  // Opening is barred while the result is delivered. The control takes the focus back during that
  // message, and its WM_SETFOCUS handler would otherwise open the grid again at once.
  cm->openAllowed = 0;
  if (cancel) MoveMark(w, cm, cm->startItem);
  else cm->startItem = cm->currentItem;
  if (GetCapture() == w) ReleaseCapture();
  // Clearing this flag is what ends ModalLoop, which tests it before waiting for the next message.
  cm->open = 0;
  WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(w));
  LPARAM value = CMItemToValue(cm->kind, cm->currentItem);
  if (Style(w) & CMS_IN_DIALOG) {
    if (cm->notify != 0) SendMessage(cm->notify, WM_COMMAND, id, value);
  } else if (HWND control = cm->opener) {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    SendMessage(control, WM_COMMAND, id, value);
  }
  cm->opener = 0;
  SetWindowLong(w, kOpener, 0);
  cm->openAllowed = 1;
}

// Allocates the record of a new grid and ties it to the window, where CMRecord finds it. The
// palette is kept as a pointer, so the caller's array has to outlive its use by the grid. The
// selection starts at -1, meaning no item.
ColourMenu* CreateRecord(HWND w, const COLORREF* palette, bool withContext) {
  auto* cm = static_cast<ColourMenu*>(MMBlkAlloc(sizeof(ColourMenu), 1));
  if (cm == nullptr) return nullptr;
  cm->grid = w;
  cm->kind = static_cast<int16_t>(Kind(w));
  cm->palette = palette;
  cm->openAllowed = 1;
  cm->startItem = cm->currentItem = -1;
  if (cm->kind < CM_KINDS) {
    cm->layouts[0] = kKindLayouts[cm->kind][0];
    cm->layouts[1] = kKindLayouts[cm->kind][1];
  }
  if (ListKind(cm->kind)) MakeCheckBitmap(cm);
  if (withContext) BuildContext(cm);
  SetWindowLong(w, kRecord, reinterpret_cast<LONG_PTR>(cm));
  return cm;
}

// Computes the window size from the kind's layouts, taking the larger extent where there are two.
// Three columns of 36 with an offset of 0 need 3 * 36 + 0 + 16 = 124. Kinds with a name line get
// 15 more in height, and lists have a minimum width.
void GridSize(int kind, int* width, int* height) {
  int w = 0, h = 0;
  if (kind < CM_KINDS)
    for (int16_t n : kKindLayouts[kind]) {
      if (n == 0) continue;
      const ColourMenuLayout& l = CMLayout(n);
      w = std::max(w, l.columns * l.cellW + l.xOffset + 16);
      h = std::max(h, l.rows * l.cellH + l.yOffset + 16);
    }
  if (kind == 0 || kind == 5 || kind == 6) h += 15;
  if (ListKind(kind)) w = std::max(w, CMLayout(kKindLayouts[kind][0]).xOffset + 116);
  *width = w;
  *height = h;
}

// Shared window procedure of both grid classes. Popup grids get their palette at creation and
// build their drawing context at once; dialog grids get it later through CM_SETVALUE. The record
// is null before WM_CREATE and after WM_DESTROY, so the cases that use it check it first.
LRESULT GridProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam, bool dialogGrid) {
  ColourMenu* cm = CMRecord(w);
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      const COLORREF* palette = dialogGrid ? nullptr : static_cast<const COLORREF*>(cs->lpCreateParams);
      // A result of -1 makes the window creation fail, so a grid without a record does not come
      // into being.
      return CreateRecord(w, palette, !dialogGrid) != nullptr ? 0 : -1;
    }
    case WM_DESTROY:
      if (cm != nullptr) {
        KillTimer(w, kRepeatTimer);
        g_cm.repeating = false;
        g_cm.repeatCount = 0;
        FreeRecord(cm);
        // Clearing the pointer makes CMRecord return null for messages that arrive later in the
        // destruction, and for controls still attached to this grid.
        SetWindowLong(w, kRecord, 0);
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (cm != nullptr && cm->kind < CM_KINDS) PaintGrid(w, dc, cm);
      EndPaint(w, &ps);
      return 0;
    }
    case CM_SETVALUE:
      if (cm == nullptr) return 0;
      if (lParam != 0) {
        cm->palette = reinterpret_cast<const COLORREF*>(lParam);
        BuildContext(cm);
      }
      // The cast restores the sign of values passed through wParam. Setting startItem as well
      // makes this the selection that a cancel returns to.
      cm->startItem = cm->currentItem = static_cast<int16_t>(CMValueToItem(cm->kind, static_cast<int16_t>(wParam)));
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case CM_GETVALUE: return cm ? CMItemToValue(cm->kind, cm->currentItem) : CM_NONE;
    case CM_SETNAMES:
      if (cm != nullptr) {
        cm->notify = static_cast<HWND>(wParam);
        cm->names = reinterpret_cast<const char*>(lParam);
      }
      return 0;
    case CM_RELOAD:
      if (cm != nullptr) BuildContext(cm);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case CM_KEY:
      if (cm != nullptr) GridKey(w, cm, static_cast<UINT>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (cm == nullptr) break;
      // Held keys move one item per 80 ms at first, then one per 40 ms.
      if (g_cm.repeating) return 0;
      // The timer marks the end of the pause: key messages are dropped until WM_TIMER clears the
      // repeating flag. Releasing the key resets the count, so the next press starts with the long
      // pause again.
      SetTimer(w, kRepeatTimer, g_cm.repeatCount == 0 ? 80 : 40, nullptr);
      g_cm.repeating = true;
      ++g_cm.repeatCount;
      if (wParam == VK_ESCAPE || wParam == VK_RETURN || wParam == VK_SPACE || wParam == VK_TAB ||
          wParam == VK_HOME || wParam == VK_END || (wParam >= VK_LEFT && wParam <= VK_DOWN)) {
        GridKey(w, cm, static_cast<UINT>(wParam));
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kRepeatTimer) {
        KillTimer(w, kRepeatTimer);
        g_cm.repeating = false;
      }
      return 0;
    case WM_KEYUP:
      KillTimer(w, kRepeatTimer);
      g_cm.repeating = false;
      g_cm.repeatCount = 0;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (cm == nullptr) return 0;
      cm->pressed = w;
      if (Style(w) & CMS_DISPLAY_ONLY) return 0;
      if (Style(w) & CMS_IN_DIALOG) {
        SetFocus(w);
        // A dialog grid takes the capture here so that it also gets the moves and the release
        // outside its window. A popup grid already has it from OpenFromControl.
        SetCapture(w);
      }
      {
        int item = CMHitTest(cm, YUpPoint(w, lParam));
        // Outside the items the mark falls back to the item selected at the start, so releasing
        // the button there keeps the old choice.
        MoveMark(w, cm, item >= 0 ? item : cm->startItem);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (cm == nullptr || (Style(w) & CMS_DISPLAY_ONLY) || !(wParam & MK_LBUTTON)) return 0;
      {
        int item = CMHitTest(cm, YUpPoint(w, lParam));
        MoveMark(w, cm, item >= 0 ? item : cm->startItem);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (cm == nullptr || (Style(w) & CMS_DISPLAY_ONLY)) return 0;
      POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
      ClientToScreen(w, &p);
      if (cm->opener != 0) {
        RECT rc;
        GetWindowRect(cm->opener, &rc);
        if (PtInRect(&rc, p)) return 0;  // the release of the press that opened the grid
      }
      if ((Style(w) & CMS_IN_DIALOG) && GetCapture() == w) ReleaseCapture();
      End(cm, false);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

// ---- Opening from a control ---------------------------------------------------

void OpenFromControl(HWND control, ColourMenu* cm) {
  if (cm == nullptr || (Style(control) & CMS_SWATCH_ONLY)) return;
  HWND grid = cm->grid;
  int value = static_cast<int16_t>(GetWindowWord(control, kValue));
  cm->startItem = cm->currentItem = static_cast<int16_t>(CMValueToItem(cm->kind, value));
  cm->open = 1;
  // The count lets a control's WM_LBUTTONDOWN handler see whether the focus change has already
  // opened the grid.
  ++cm->openCount;
  cm->closeKey = 0;
  cm->opener = control;
  SetWindowLong(grid, kOpener, static_cast<LONG_PTR>(control));
  RECT c, g;
  GetWindowRect(control, &c);
  GetWindowRect(grid, &g);
  int w = g.right - g.left, h = g.bottom - g.top;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = c.left, y;
  bool beside = false;
  // Below the control if the grid fits, else above, else beside it from the top of the screen; one
  // pixel of overlap joins the borders. With a screen height of 600, a control from 480 to 500 and
  // a grid 120 high, 499 + 120 is too low, so y becomes 481 - 120 = 361.
  if (c.bottom - 1 + h <= sh) y = c.bottom - 1;
  else if (c.top + 1 - h >= 0) y = c.top + 1 - h;
  else {
    beside = true;
    y = 0;
    x = c.right - 1;
  }
  if (x < 0) x = 0;
  // At the right edge a grid beside the control changes to its left side, while one above or below
  // is just shifted. With a width of 640, a grid 200 wide at x 500 moves to 440.
  if (x + w > sw) x = beside ? c.left - w : sw - w;
  SetWindowPos(grid, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(grid, SW_SHOW);
  SetCapture(grid);
  SetFocus(grid);
  InvalidateRect(grid, nullptr, TRUE);
}

// Runs messages until the grid closes, so the code that opened it waits here. The open flag is
// tested last because the record may be read only while the window still owns it.
void ModalLoop(ColourMenu* cm, HWND control) {
  MSG msg;
  // The grid may go while its loop runs (its dialog closing it on OK or Cancel):
  // its record goes with it, and the loop ends.
  const HWND grid = cm->grid;
  while (IsWindow(grid) && CMRecord(grid) == cm && cm->open) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // This loop has consumed WM_QUIT, so it is posted again for the program's outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // A press outside both the grid and its control closes the grid with the current choice. The
    // message is still dispatched afterwards, so the window that was clicked gets its click.
    if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) && msg.hwnd != grid &&
        msg.hwnd != control && IsWindow(grid) && CMRecord(grid) == cm)
      End(cm, false);
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A control keeps its grid's window, not the record: a grid destroyed before its
// controls (it is owned by their dialog) leaves them without a record rather than
// with a freed one.
ColourMenu* ControlRecord(HWND control) {
  HWND grid = static_cast<HWND>(GetWindowLong(control, kRecord));
  return grid != 0 && IsWindow(grid) ? CMRecord(grid) : nullptr;
}

// Draws the value through the same DrawValue as the grid, then the frame and the drop-down button.
// A control without a grid gets its frame and button but no value.
void PaintControl(HWND control, HDC dc) {
  ColourMenu* cm = ControlRecord(control);
  RECT rc{};
  GetClientRect(control, &rc);
  HBRUSH window = SolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &rc, window);
  DeleteObject(window);
  bool swatchOnly = (Style(control) & CMS_SWATCH_ONLY) != 0;
  // The button is three quarters of the height wide: 18 for a control 24 high. A control that is a
  // mere swatch has none, and the value takes the whole width.
  int button = swatchOnly ? 0 : (rc.bottom * 3) / 4;
  RECT area = R(rc.left + 2, rc.top + 2, rc.right - button - 2, rc.bottom - 2);
  if (cm != nullptr) {
    cm->openAllowed = cm->openAllowed || !cm->painted;
    cm->painted = 1;
    int value = static_cast<int16_t>(GetWindowWord(control, kValue));
    int item = CMValueToItem(cm->kind, value);
    int saved = SaveDC(dc);
    SetYUp(control, dc);
    // Converts the area to y-up with the upper edge in top: in a control 24 high, rows 2 to 22
    // give top 22 and bottom 2. The mapping is restored before the frame and button, which are
    // drawn in device units.
    RECT s = R(area.left, rc.bottom - area.top, area.right, rc.bottom - area.bottom);
    DrawValue(control, dc, cm, item, value, s, s, true);
    RestoreDC(dc, saved);
  }
  HBRUSH frame = SolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FrameRect(dc, &rc, frame);
  if (!swatchOnly) {
    RECT b = R(rc.right - button, rc.top, rc.right, rc.bottom);
    RECT divider = R(b.left - 1, rc.top, b.left, rc.bottom);
    FillRect(dc, &divider, frame);
    HBRUSH face = SolidBrush(GetSysColor(COLOR_BTNFACE));
    RECT inner = R(b.left, b.top + 1, b.right - 1, b.bottom - 1);
    FillRect(dc, &inner, face);
    DeleteObject(face);
    // While this control has the grid open, its button looks pressed: the dark edge lines are left
    // out and the arrow moves by one pixel. A second control sharing the grid keeps its normal
    // button.
    bool open = cm != nullptr && cm->open && cm->opener == control;
    if (!open) {
      HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
      MoveTo(dc, inner.left, inner.bottom - 1);
      LineTo(dc, inner.right - 1, inner.bottom - 1);
      LineTo(dc, inner.right - 1, inner.top - 1);
      SelectObject(dc, old);
    }
    if (HBITMAP arrow = LoadBitmap(0, MAKEINTRESOURCE(OBM_COMBO))) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, arrow);
      int shift = open ? 1 : 0;
      int x = inner.left + (inner.right - inner.left - g_cm.comboW) / 2 + shift;
      int y = inner.top + (inner.bottom - inner.top - g_cm.comboH) / 2 + shift;
      BitBlt(dc, x, y, g_cm.comboW, g_cm.comboH, mem, 0, 0, SRCAND);
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(arrow);
    }
  }
  DeleteObject(frame);
}

// Refuses swatch controls, a control whose grid is already open, and openings while End is
// delivering a result. RunOpen depends on it, since gaining the focus alone asks for an opening.
bool MayOpen(HWND control, ColourMenu* cm) {
  return cm != nullptr && !(Style(control) & CMS_SWATCH_ONLY) && !(cm->open && cm->opener == control) &&
         cm->openAllowed;
}

// Returns once the grid has closed again, so a handler that calls it stays on the stack while
// other messages are processed.
void RunOpen(HWND control) {
  ColourMenu* cm = ControlRecord(control);
  if (!MayOpen(control, cm)) return;
  OpenFromControl(control, cm);
  ModalLoop(cm, control);
}

}  // namespace

// Translates a grid position into the value that controls store and report; none and mixed pass
// through unchanged. For kind 2, items 0 to 15 are values 17 to 32, and items 16 to 31 use kFillB,
// so item 16 is 12. Kind 4 runs backwards: item 0, in the bottom row, is value 7.
int CMItemToValue(int kind, int item) {
  if (item == CM_NONE || item == CM_MIXED) return item;
  switch (kind) {
    case 2: return item < 16 ? item + 17 : (item < 32 ? kFillB[item - 16] : item);
    case 3: {
      static constexpr int kStyle[7] = {0, 2, 5, 6, 3, 7, 8};
      return item >= 1 && item <= 6 ? kStyle[item] : item;
    }
    case 4: return 7 - item;
    case 7: return item == 10 ? 0 : item;
    case 8:
      switch (item) {
        case 1: return 3;
        case 2: return 1;
        case 3: return 4;
        case 4: return 2;
        case 17: return 0;
        default: return item;
      }
    case 9: return item >= 0 && item < 16 ? kFillB[item] : item;
    default: return item;
  }
}

int CMValueToItem(int kind, int value) {
  if (value == CM_NONE || value == CM_MIXED) return value;
  switch (kind) {
    case 2: return value > 16 ? value - 17 : (value >= 0 ? kFillA[value] + 16 : value);
    case 3:
      switch (value) {
        case 2: return 1;
        case 3: return 4;
        case 5: return 2;
        case 6: return 3;
        case 8: return 6;
        default: return 5;  // a solid line
      }
    case 4: return 7 - value;
    case 7: return value == 0 ? 11 : value;
    case 8:
      switch (value) {
        case 0: return 17;
        case 1: return 2;
        case 2: return 4;
        case 3: return 1;
        case 4: return 3;
        default: return value;
      }
    case 9: return value > 16 ? value : (value >= 0 ? kFillA[value] : value);
    default: return value;
  }
}

int CMLayoutVariant() { return g_cm.variant; }
// A number outside the table gives the empty record 0. Its columns and cell sizes are zero, so
// callers that divide by them skip layout number 0 first.
const ColourMenuLayout& CMLayout(int number) {
  return kLayouts[g_cm.variant][number >= 0 && number <= 10 ? number : 0];
}

// Checks the class name before reading the window data, because other classes keep something else
// at that offset: a control has its grid's handle there, not a record.
ColourMenu* CMRecord(HWND w) {
  char name[32] = {};
  if (w == 0 || GetClassName(w, name, sizeof name) <= 0) return nullptr;
  if (lstrcmpi(name, CM_CLASS_POPUP) != 0 && lstrcmpi(name, CM_CLASS_DIALOG) != 0) return nullptr;
  return reinterpret_cast<ColourMenu*>(GetWindowLong(w, kRecord));
}

bool CMItemSwatch(const ColourMenu* cm, int item, RECT* out) { return ItemCell(cm, item, out, nullptr); }

// Tests whole cells, so a point in the gap beside a swatch still picks that item. The point is
// y-up, and a single column list ignores the horizontal position altogether.
int CMHitTest(const ColourMenu* cm, POINT p) {
  for (int16_t n : cm->layouts) {
    if (n == 0) continue;
    const ColourMenuLayout& l = CMLayout(n);
    int dy = p.y - l.yOffset - 8, dx = p.x - l.xOffset - 7;
    // Negative distances need their own test, here and for the column, because integer division
    // rounds towards zero: -3 / 17 is 0 and would count as the first row or column.
    if (dy < 0) continue;
    int row = dy / l.cellH;
    int column = l.columns == 1 ? 0 : (dx < 0 ? -1 : dx / l.cellW);
    if (row >= l.rows || column < 0 || column >= l.columns) continue;
    int item = l.columns * row + l.first + column;
    if (item <= LastItem(cm->kind)) return item;
  }
  return -1;
}

// Registers the two grid classes and the control class. It returns 0 at the first failure, and
// classes registered before that stay registered.
int CMRegister(HINSTANCE instance) {
  struct Row {
    const char* name;
    WNDPROC proc;
    UINT style;
    int extra;
  };
  const Row rows[] = {
      {CM_CLASS_POPUP, CMWINPROC, CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS | CS_GLOBALCLASS, kGridExtra},
      {CM_CLASS_DIALOG, CMDLGWINPROC, CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS | CS_GLOBALCLASS, kGridExtra},
      {CM_CLASS_CONTROL, CMCWINPROC, CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, kControlExtra},
  };
  for (const Row& r : rows) {
    WNDCLASS wc{};
    wc.style = r.style;
    wc.lpfnWndProc = r.proc;
    wc.cbWndExtra = r.extra;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = r.name;
    if (RegisterClass(&wc) == 0) return 0;
  }
  return 1;
}

// Reads the system sizes that layouts and bitmaps depend on. It has to run before grids are
// created: a window is sized from the current variant, while painting and hit tests look the
// layout up again each time. Units below 14 choose variant 0, 14 to 16 variant 1, and larger ones
// variant 2.
void CMInitMetrics() {
  int unitY = HIWORD(GetDialogBaseUnits());
  g_cm.variant = unitY < 14 ? 0 : (unitY <= 16 ? 1 : 2);
  DWORD check = GetMenuCheckMarkDimensions();
  if (LOWORD(check) > 0) g_cm.checkW = LOWORD(check);
  if (HIWORD(check) > 0) g_cm.checkH = HIWORD(check);
  if (HBITMAP combo = LoadBitmap(0, MAKEINTRESOURCE(OBM_COMBO))) {
    BITMAP bm{};
    GetObject(combo, sizeof bm, &bm);
    g_cm.comboW = bm.bmWidth;
    g_cm.comboH = bm.bmHeight;
    DeleteObject(combo);
  }
}

// Creates a hidden popup grid at the corner of the screen; OpenFromControl places and shows it.
// The kind travels in the style bits and the palette as the creation parameter. A kind out of
// range returns 0 without an error being pushed, while a failed creation pushes one.
HWND CMPopup(HWND owner, int kind, const COLORREF* palette, HINSTANCE instance) {
  if (kind < 0 || kind >= CM_KINDS) return 0;
  int w = 0, h = 0;
  GridSize(kind, &w, &h);
  HWND grid = CreateWindow(CM_CLASS_POPUP, "Color Menu", WS_POPUP | static_cast<DWORD>(kind), 0, 0, w, h, owner, 0,
                           instance, const_cast<COLORREF*>(palette));
  if (grid == 0) ErrPush(ERR_ERROR, ERR_CM_NO_MEMORY);
  return grid;
}

// Accepts 0 and windows already gone. The record is freed by the grid's WM_DESTROY handler.
void CMClose(HWND grid) {
  if (grid != 0 && IsWindow(grid)) DestroyWindow(grid);
}

LRESULT CMWINPROC(HWND grid, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(grid, message, wParam, lParam, Dbg().otherWindowLog);
  return GridProc(grid, message, wParam, lParam, false);
}

LRESULT CMDLGWINPROC(HWND grid, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(grid, message, wParam, lParam, Dbg().otherWindowLog);
  return GridProc(grid, message, wParam, lParam, true);
}

// Window procedure of the controls. A control stores its value and its grid's handle; palette,
// names and bitmaps are in the grid's record and are shared with other controls attached to it.
// Focus, a click, CM_OPEN, Space or Return open the grid, and its choice comes back as WM_COMMAND.
LRESULT CMCWINPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  DbgLogMessage(control, message, wParam, lParam, Dbg().otherWindowLog);
  ColourMenu* cm = ControlRecord(control);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(control, &ps);
      PaintControl(control, dc);
      EndPaint(control, &ps);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case CM_SETVALUE: {
      HWND grid = static_cast<HWND>(wParam);
      // A grid of 0 keeps the present attachment, so the value can be changed alone.
      if (grid != 0) SetWindowLong(control, kRecord, static_cast<LONG_PTR>(grid));
      SetWindowWord(control, kValue, static_cast<WORD>(lParam));
      InvalidateRect(control, nullptr, TRUE);
      return 0;
    }
    case CM_GETVALUE: return static_cast<int16_t>(GetWindowWord(control, kValue));
    case CM_SETNAMES:
      if (cm != nullptr) cm->names = reinterpret_cast<const char*>(lParam);
      return 0;
    case CM_OPEN:
      RunOpen(control);
      return 0;
    case CM_LOADFILLS:
      if (cm != nullptr && cm->kind == CM_KIND_FILLS) {
        // The old picture is deleted before it is replaced, as the record owns it. If loading
        // fails, the zeroed BITMAP gives a height of 0, and DrawValue no longer copies a picture.
        if (cm->bitmap != 0) DeleteObject(cm->bitmap);
        cm->bitmap = LoadResBitmap(App().resources, static_cast<uint16_t>(wParam));
        BITMAP bm{};
        if (cm->bitmap != 0) GetObject(cm->bitmap, sizeof bm, &bm);
        cm->bitmapHeight = static_cast<int16_t>(bm.bmHeight);
      }
      return 0;
    case CM_RELOAD:
      if (cm != nullptr) BuildContext(cm);
      InvalidateRect(control, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      RunOpen(control);
      return 0;
    case WM_KILLFOCUS:
      // Focus moving to the grid itself is part of opening it and must not close it. Focus going
      // elsewhere ends the selection with the current item.
      if (cm != nullptr && cm->open && cm->opener == control && static_cast<HWND>(wParam) != cm->grid &&
          GetActiveWindow() != cm->grid)
        End(cm, false);
      return 0;
    case WM_LBUTTONDOWN: {
      int opened = cm != nullptr ? cm->openCount : 0;
      if (GetFocus() != control) SetFocus(control);
      // SetFocus sends WM_SETFOCUS, whose handler opens the grid and runs its loop to the end
      // before SetFocus returns. A changed count shows that this happened; without the test the
      // same click would open the grid a second time.
      if (cm != nullptr && cm->openCount == opened) RunOpen(control);
      return 0;
    }
    case WM_KEYDOWN:
    case CM_KEY:
      if (cm != nullptr && cm->open && cm->opener == control) {
        // Sent as CM_KEY rather than WM_KEYDOWN, so the grid handles it without its repeat limit.
        SendMessage(cm->grid, CM_KEY, wParam, 0);
        return 0;
      }
      if (wParam == VK_SPACE || wParam == VK_RETURN) {
        RunOpen(control);
        return 0;
      }
      return SendMessage(GetParent(control), message == CM_KEY ? WM_KEYDOWN : message, wParam, lParam);
    case WM_COMMAND:
      if (cm != nullptr && LOWORD(wParam) == static_cast<UINT>(GetDlgCtrlID(cm->grid))) {
        int value = static_cast<int>(lParam);
        int old = static_cast<int16_t>(GetWindowWord(control, kValue));
        if (value != old) {
          // The value is stored before the parent is told, so a parent that asks with CM_GETVALUE
          // during the message gets the new one. The parent sees the control's own id, not the
          // grid's, and hears nothing if the value is unchanged.
          SetWindowWord(control, kValue, static_cast<WORD>(value));
          SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)), value);
        }
        InvalidateRect(control, nullptr, TRUE);
        bool gridHadFocus = GetFocus() == cm->grid;
        if (cm->closeKey == VK_TAB) {
          ShowWindow(cm->grid, SW_HIDE);
          HWND dialog = GetParent(control);
          HWND next = GetNextDlgTabItem(dialog, control, cm->closeShift ? TRUE : FALSE);
          // Opening is allowed again before the focus moves on, because the next control may use
          // the same grid and opens it on WM_SETFOCUS. In the other branch it stays barred until
          // End finishes.
          cm->openAllowed = 1;
          if (next != 0) SetFocus(next);
        } else {
          // The keyboard comes back to the control, without opening the grid again.
          if (gridHadFocus) SetFocus(control);
          ShowWindow(cm->grid, SW_HIDE);
        }
      }
      return 0;
    default: break;
  }
  return DefWindowProc(control, message, wParam, lParam);
}
