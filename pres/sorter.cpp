// The page sorter window: layout of the thumbnails, painting, selection, dragging
// with its insertion mark, scrolling and keys, and the undoable commands that
// move pages, scroll and step from page to page.
#include "pres/sorter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/statline.h"
#include "graphics/sysutils.h"
#include "pres/gpage.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"
#include "pres/presint.h"

namespace {

// Shows the pages of a presentation as a scrolling grid of thumbnails and turns mouse, key and
// scroll bar input into selection changes and commands. The window procedure works on one
// SorterState, reached through the PresInst, which holds the layout, one selection flag per page
// and the index of the first thumbnail shown. Page numbers count from 1, while that index counts
// from 0. Moving pages and scrolling from input go through the command layer, whose Do functions
// store what their Undo functions need. ComputeLayout has to run before the rectangle functions
// give useful results, and Paint later draws from the same state that the input handlers change
// and invalidate.
constexpr COLORREF kGrey = RGB(192, 192, 192);
// A press becomes a drag once the mouse is this many pixels away on either axis; a band smaller
// than this in both directions selects nothing.
constexpr int kDragSlop = 4;

bool InSorter(const PresInst* pres) { return pres != nullptr && pres->viewMode == PRES_VIEW_SORTER; }
int Count(PresInst* pres) { return pres && pres->shownList ? GPageListCount(pres->shownList) : 0; }
// Counts from 1; 0 stands for no list, and SetSelected ignores it.
int CurrentNumber(PresInst* pres) { return pres->shownList ? GPageListIndexOf(pres->shownList, pres->currentPage) : 0; }

// Brings the flags to the current page count before they are indexed. New entries start unselected
// and surplus ones drop off the end; flags stay with their number, not with the page, so a move
// has to set them again.
void Fit(SorterState* s) {
  const size_t n = static_cast<size_t>(std::max(0, Count(s->pres)));
  if (s->selected.size() != n) s->selected.resize(n, 0);
}

// One row is the thumbnail, the gap above it and the label with its own small gap. With thumbH 80
// and a label height of 15 that is 80 + 10 + 3 + 15 = 108.
int RowHeight(const SorterState* s) {
  const int L = SorterLabelHeight();
  return s->thumbH + s->thumbH / 8 + L / 5 + L;
}

void ShowStatus(PresInst* pres) {
  PresShowPageStatus(pres);
  StatusShowSelection(pres);
}

void Invalidate(SorterState* s) {
  if (s->window) InvalidateRect(s->window, nullptr, TRUE);
}

// The layout for the window's size and the page count; the first thumbnail is
// kept a multiple of the thumbnails per row.
void ComputeLayout(SorterState* s) {
  PresInst* pres = s->pres;
  if (s->window) GetClientRect(s->window, &s->client);
  s->pageW = pres->pageRect.right - pres->pageRect.left;
  // The page rectangle has y growing upwards, so its top is the larger value.
  s->pageH = pres->pageRect.top - pres->pageRect.bottom;
  // The lower limits keep the divisions below away from zero and leave a gap of at least one
  // pixel, as 8 / 8 = 1.
  s->thumbW = std::max<int>(pres->thumbWidth, 8);
  s->thumbH = std::max<int>(pres->thumbHeight, 6);
  const int W = s->thumbW, H = s->thumbH;
  const int width = s->client.right - s->client.left, height = s->client.bottom - s->client.top;
  const int oldPerRow = s->perRow;
  // Each thumbnail takes its own width plus the gap to its left: a width of 640 with W = 100 gives
  // 640 / 112 = 5 per row.
  s->perRow = std::max(1, width / (W + W / 8));
  const int pages = Count(pres);
  // Rounds up, so 11 pages at 4 per row need (11 + 3) / 4 = 3 rows.
  s->rowsAll = std::max(1, (pages + s->perRow - 1) / s->perRow);
  // Counts whole rows only; Paint adds one for a row cut off at the bottom.
  s->rowsShown = std::clamp(height / std::max(1, RowHeight(s)), 1, s->rowsAll);
  // A negative first means no position has been chosen yet: start at the row of the current page.
  // Page 7 at 4 per row gives (6 / 4) * 4 = 4.
  if (s->first < 0) {
    s->first = ((std::max(1, CurrentNumber(pres)) - 1) / s->perRow) * s->perRow;
  } else if (s->first % s->perRow != 0) {
    if (s->perRow < oldPerRow) {
      // A narrower window keeps the same row number on top: first 10 at 5 per row is row 2, which
      // at 4 per row starts at 8.
      s->first = (s->first / oldPerRow) * s->perRow;
      if (s->first > pages - 1) s->first -= s->perRow;
    } else {
      // Otherwise round down to a row start, except that an index one short of the next row goes
      // up to it: at 5 per row 8 becomes 5, but 9 becomes 10.
      s->first = ((s->first + 1) / s->perRow) * s->perRow;
    }
  }
  if (s->perRow * s->rowsShown >= pages) s->first = 0;
  // Index of the first thumbnail in the last row: 11 pages at 4 per row give 10 - 2 = 8. The outer
  // max covers an empty list, where pages - 1 is negative.
  const int last = std::max(0, (pages - 1) - ((pages - 1) % s->perRow));
  s->first = std::clamp(s->first, 0, last);
  s->first -= s->first % s->perRow;
}

// Limits an index to the range from 0 to the start of the last row. It does not round to a row
// start, so callers that scroll pass multiples of perRow.
int Clamp(const SorterState* s, int first) {
  const int pages = Count(s->pres);
  const int last = std::max(0, (pages - 1) - ((pages - 1) % s->perRow));
  return std::clamp(first, 0, last);
}

// Returns the page number under the point, or 0. The right edge is included and the bottom is not,
// because SorterThumbRect gives the last column as right but one past the last line as bottom. A
// point on the label is no hit.
int HitThumb(const SorterState* s, POINT at) {
  const int n = Count(s->pres);
  for (int i = 1; i <= n; ++i) {
    const RECT r = SorterThumbRect(s, i);
    if (at.x >= r.left && at.x <= r.right && at.y >= r.top && at.y < r.bottom) return i;
  }
  return 0;
}

// Numbers outside 1 to the page count are ignored, so callers may pass the 0 of a missing current
// page or a number kept from a longer list.
void SetSelected(SorterState* s, int n, bool on) {
  Fit(s);
  if (n >= 1 && n <= static_cast<int>(s->selected.size())) s->selected[static_cast<size_t>(n - 1)] = on ? 1 : 0;
}

int LowestSelected(SorterState* s) {
  for (size_t i = 0; i < s->selected.size(); ++i)
    if (s->selected[i]) return static_cast<int>(i) + 1;
  return 0;
}

// When the list has no page n, the current page stays as it is.
void MakeCurrent(PresInst* pres, int n) {
  if (GPage* page = GPageListNth(pres->shownList, n)) PageSetCurrent(pres, page);
}

// A click on thumbnail n (0: none), with or without extending the selection.
void Click(SorterState* s, int n, bool extend) {
  PresInst* pres = s->pres;
  Fit(s);
  // An empty spot clears the selection on a plain click, but the current page remains current.
  if (n == 0) {
    if (!extend) std::fill(s->selected.begin(), s->selected.end(), 0);
  } else if (!SorterIsPageSelected(pres, n)) {
    if (!extend) std::fill(s->selected.begin(), s->selected.end(), 0);
    // The first page of a selection becomes the current one; pages added to it later leave the
    // current page alone.
    if (SorterCountSelected(pres) == 0) MakeCurrent(pres, n);
    SetSelected(s, n, true);
  } else if (extend) {
    // An extending click on a selected page takes it out. If it was the current page and others
    // are still selected, the lowest of them becomes current; if it was the last one, it stays
    // current though unselected.
    SetSelected(s, n, false);
    if (n == CurrentNumber(pres) && SorterCountSelected(pres) > 0) MakeCurrent(pres, LowestSelected(s));
  }
  // A plain click on a page already selected reaches this point with nothing changed, so a
  // selection of several pages survives the press that starts dragging it.
  Invalidate(s);
  ShowStatus(pres);
}

// The insertion mark: a bar in the gap before (or after) thumbnail n.
RECT MarkRect(const SorterState* s, int position) {
  // Position count + 1 has no thumbnail of its own, so the mark goes to the right of the last one.
  const int n = Count(s->pres);
  const bool after = position > n;
  const int at = after ? n : position;
  const RECT t = SorterThumbRect(s, std::max(1, at));
  const RECT l = SorterLabelRect(s, std::max(1, at));
  // With thumbW 80 the gap is 10 and the bar 4 wide; before a thumbnail whose left is 10 the
  // centre is 5 and the bar covers x from 3 up to 7.
  const int gap = s->thumbW / 8, w = std::max(2, s->thumbW / 16 - 1);
  const int centre = after ? t.right + 1 + gap / 2 : t.left - gap / 2;
  return RECT{centre - w / 2, t.top, centre - w / 2 + w, l.bottom};
}

void MoveMark(SorterState* s, int position) {
  // Nothing is drawn here: the old and the new rectangle are invalidated, and Paint draws whatever
  // s->mark holds.
  if (position == s->insertPos && s->markDrawn) return;
  const int n = Count(s->pres);
  // Right before or after a selected page the mark stays where it was.
  const bool nextToSelected = (position <= n && SorterIsPageSelected(s->pres, position)) ||
                              (position > 1 && SorterIsPageSelected(s->pres, position - 1));
  // Stored even when the mark itself stays put, because Drop goes by this position and not by
  // where the bar is seen.
  s->insertPos = position;
  if (nextToSelected && s->markDrawn) return;
  if (s->markDrawn) InvalidateRect(s->window, &s->mark, TRUE);
  s->mark = MarkRect(s, position);
  s->markDrawn = true;
  InvalidateRect(s->window, &s->mark, FALSE);
}

// The invalidation only queues a repaint; with the flag cleared by then, Paint fills the place
// without drawing the bar again.
void EraseMark(SorterState* s) {
  if (s->markDrawn && s->window) InvalidateRect(s->window, &s->mark, TRUE);
  s->markDrawn = false;
}

// The numbers come out in ascending order, so pages moved together keep their order among
// themselves.
std::vector<uint16_t> SelectedNumbers(SorterState* s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s->selected.size(); ++i)
    if (s->selected[i]) out.push_back(static_cast<uint16_t>(i + 1));
  return out;
}

void Drop(SorterState* s) {
  PresInst* pres = s->pres;
  const int position = s->insertPos;
  std::vector<uint16_t> numbers = SelectedNumbers(s);
  if (numbers.empty() || position < 1) return;
  // Dropping in front of a page that is itself selected counts as no move, and no command is
  // issued.
  if (position <= Count(pres) && SorterIsPageSelected(pres, position)) return;
  // A single page dropped before itself or before its follower would stay where it is: for page 3
  // those are positions 3 and 4.
  if (numbers.size() == 1 && (position == numbers[0] || position == numbers[0] + 1)) return;
  // Points into the local vector, which lives until the command call below has returned.
  MovePagesArgs a{static_cast<uint16_t>(numbers.size()), numbers.data()};
  CmdArgs args;
  args.object = &a;
  // The position travels as two 16-bit halves that SorterMoveDo joins again: 70000 goes as 1 and
  // 4464.
  args.w3 = static_cast<uint16_t>(position >> 16);
  args.w4 = static_cast<uint16_t>(position);
  CmdExecuteWith(pres, CMD_SORTER_MOVE, args);
}

// Pixels of the whole sorter scrolled past the window's top.
int ScrolledPixels(const SorterState* s) { return std::max(0, s->first) / std::max(1, s->perRow) * RowHeight(s); }

// The band's moving corner (or both corners) at a point of the window.
void BandCorner(SorterState* s, POINT at, bool both) {
  // The y is kept relative to the top of the whole sorter, so the fixed corner stays with its
  // thumbnails while the window scrolls. SorterBandRect takes the scrolled pixels off again.
  s->bandToX = at.x;
  s->bandToY = at.y + ScrolledPixels(s);
  if (both) s->bandFromX = s->bandToX, s->bandFromY = s->bandToY;
}

// Each thumbnail wholly inside the rectangle joins the selection, as by an extending click.
void SelectBanded(SorterState* s) {
  // Works only while banding is still set, since SorterBandRect returns an empty rectangle
  // otherwise.
  const RECT band = SorterBandRect(s);
  if (band.right - band.left < kDragSlop && band.bottom - band.top < kDragSlop) return;
  const int n = Count(s->pres);
  for (int i = 1; i <= n; ++i) {
    const RECT t = SorterThumbRect(s, i);
    const bool inside = t.left >= band.left && t.right < band.right && t.top >= band.top && t.bottom <= band.bottom;
    // The test is needed because an extending click on a selected page would take it out of the
    // selection.
    if (inside && !SorterIsPageSelected(s->pres, i)) Click(s, i, true);
  }
}

// Has to be called both before and after the band changes, so that the old outline is painted over
// and the new one drawn.
void InvalidateBand(SorterState* s) {
  RECT r = SorterBandRect(s);
  InflateRect(&r, 1, 1);
  if (s->window) InvalidateRect(s->window, &r, TRUE);
}

void ScrollTo(SorterState* s, int first) {
  first = Clamp(s, first);
  // A scroll that leads nowhere issues no command, so it leaves no undo step behind.
  if (first == s->first) return;
  CmdExecute(s->pres, CMD_SORTER_SCROLL, 0, 0, static_cast<uint16_t>(first >> 16), static_cast<uint16_t>(first));
}

void Paint(SorterState* s, HDC dc, const RECT& area) {
  PresInst* pres = s->pres;
  // The master pages lie on the master-editing pattern, presentation pages on plain grey.
  HBITMAP pattern = pres->shownList != nullptr && pres->shownList == pres->masters ? PresMasterBitmap() : 0;
  HBRUSH back = pattern ? CreatePatternBrush(pattern) : CreateSolidBrush(kGrey);
  // If the pattern brush cannot be made, plain grey takes its place.
  if (back == 0) back = CreateSolidBrush(kGrey);
  FillRect(dc, &area, back);
  // Only the brush is released here; the pattern bitmap still belongs to whoever PresMasterBitmap
  // got it from.
  DeleteObject(back);
  // A negative height asks GDI for a character height of 11 pixels, not a cell height.
  HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  HFONT oldFont = font ? static_cast<HFONT>(SelectObject(dc, font)) : 0;
  const int n = Count(pres);
  // One row more than fits whole, so that a row cut off at the bottom is painted too. With first
  // 4, 4 per row and 2 rows shown, thumbnails 5 to 16 are considered.
  const int lastShown = std::min(n, s->first + s->perRow * (s->rowsShown + 1));
  for (int i = s->first + 1; i <= lastShown; ++i) {
    GPage* page = GPageListNth(pres->shownList, i);
    if (page == nullptr) break;
    const RECT t = SorterThumbRect(s, i);
    const RECT l = SorterLabelRect(s, i);
    // Covers the thumbnail with its selection frames and the label, so that a repaint of any of
    // these parts does not skip the page.
    RECT both{t.left - 4, t.top - 4, t.right + 5, l.bottom + 1};
    RECT hit{};
    if (!IntersectRect(&hit, &both, &area)) continue;
    // A page whose bitmap cannot be drawn shows as a blank white sheet.
    if (!PageBmpDraw(page, dc, static_cast<int16_t>(t.left), static_cast<int16_t>(t.top))) {
      RECT blank{t.left, t.top, t.right + 1, t.bottom};
      FillRect(dc, &blank, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The right side gets one more than the bottom because t.right is the last column inside,
    // while t.bottom already lies one past the thumbnail.
    RECT frame{t.left - 1, t.top - 1, t.right + 2, t.bottom + 1};
    FrameRect(dc, &frame, black);
    if (SorterIsPageSelected(pres, i)) {
      // Two more frames around the thin one make the border of a selected page three pixels wide.
      for (int k = 2; k <= 3; ++k) {
        RECT sel{t.left - k, t.top - k, t.right + 1 + k, t.bottom + k};
        FrameRect(dc, &sel, black);
      }
    }
    // The name: centred when it fits, else from the left and cut at the label's edge.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, kGrey);
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly.
    const int len = static_cast<int>(strnlen(page->name, sizeof page->name));
    const int textW = LOWORD(GetTextExtent(dc, page->name, len));
    const int labelW = l.right - l.left + 1;
    const int x = textW <= labelW ? l.left + (labelW - textW) / 2 : l.left;
    RECT clip{l.left, l.top, l.right + 1, l.bottom};
    ExtTextOut(dc, x, l.top, ETO_CLIPPED | ETO_OPAQUE, &clip, page->name, static_cast<UINT>(len), nullptr);
  }
  // The mark and the band come after the thumbnails so that they lie on top of them.
  if (s->markDrawn) PatBlt(dc, s->mark.left, s->mark.top, s->mark.right - s->mark.left, s->mark.bottom - s->mark.top,
                           BLACKNESS);
  if (s->banding) {
    const RECT band = SorterBandRect(s);
    DrawFocusRect(dc, &band);
  }
  // The font must be out of the device context before it is deleted.
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
}

// Resets the selection to the current page alone; SorterRelayout adds the earlier one back
// afterwards.
void Build(SorterState* s) {
  Fit(s);
  const int current = CurrentNumber(s->pres);
  std::fill(s->selected.begin(), s->selected.end(), 0);
  SetSelected(s, current, true);
  Invalidate(s);
}

// Lives in one undo block: this header, then selectedCount numbers, then count numbers. Both
// pointers lead into the same block and are set again before an undo uses them.
struct MoveUndo {
  uint16_t count;
  uint16_t selectedCount;
  uint16_t* selected;
  uint16_t* newNumbers;  // for each page in its old order, its new number
};

struct GoUndo {
  uint16_t current;
  uint16_t first;
};

// Takes all pages out before putting any back, so that each insertion position is simply the place
// in order. The vector has to hold every page of the list.
void Relink(PresInst* pres, const std::vector<GPage*>& order) {
  GPageList* list = pres->shownList;
  for (GPage* p : order) GPageListUnlink(p);
  for (size_t i = 0; i < order.size(); ++i) GPageListInsert(list, static_cast<int>(i) + 1, order[i]);
}

// Takes the numbers the pages have after the move. The layout comes before the scroll bar, which
// reads rowsAll and first.
void AfterMove(SorterState* s, const std::vector<uint16_t>& select) {
  Fit(s);
  std::fill(s->selected.begin(), s->selected.end(), 0);
  for (uint16_t n : select) SetSelected(s, n, true);
  ComputeLayout(s);
  SorterUpdateScrollBar(s->pres);
  Invalidate(s);
  ShowStatus(s->pres);
}

// The page that a step from the current one lands on, with the row scroll it needs.
void Go(SorterState* s, int n, int first) {
  PresInst* pres = s->pres;
  // The inner max keeps the clamp range valid when there are no pages.
  n = std::clamp(n, 1, std::max(1, Count(pres)));
  MakeCurrent(pres, n);
  Fit(s);
  std::fill(s->selected.begin(), s->selected.end(), 0);
  SetSelected(s, n, true);
  s->first = Clamp(s, first);
  SorterUpdateScrollBar(pres);
  Invalidate(s);
  ShowStatus(pres);
}

// Must run before Go, as it stores the current page and the scroll position still in force.
// Returns 0 only when the undo block cannot be allocated; having nothing to record counts as
// success.
int GoRecord(PresInst* pres, SorterState* s, int mode, void** undoData) {
  if (!(mode & 1) || undoData == nullptr) return 1;
  auto* u = static_cast<GoUndo*>(UndoBufAlloc(pres, sizeof(GoUndo)));
  if (u == nullptr) return 0;
  u->current = static_cast<uint16_t>(CurrentNumber(pres));
  u->first = static_cast<uint16_t>(std::max(0, s->first));
  *undoData = u;
  return 1;
}

void OnKey(SorterState* s, WPARAM key) {
  PresInst* pres = s->pres;
  // Paging scrolls by the whole rows shown and leaves selection and current page alone, so it
  // works with any number of pages selected.
  if (key == VK_PRIOR || key == VK_NEXT) {
    ScrollTo(s, s->first + (key == VK_PRIOR ? -1 : 1) * s->perRow * s->rowsShown);
    return;
  }
  // The other keys act on the current page, so they are ignored unless exactly one page is
  // selected.
  if (SorterCountSelected(pres) != 1) return;
  switch (key) {
    case VK_RETURN: CmdExecute(pres, 1295, 0, PRES_VIEW_PAGE, 0, static_cast<uint16_t>(CurrentNumber(pres))); return;
    case VK_HOME:
    case VK_END: CmdExecute(pres, CMD_SORTER_HOMEEND, 0, static_cast<uint16_t>(key), 0, 0); return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: CmdExecute(pres, CMD_SORTER_ARROW, 0, static_cast<uint16_t>(key), 0, 0); return;
    default: return;
  }
}

void OnScroll(SorterState* s, int code, int position) {
  int first = s->first;
  switch (code) {
    case SB_LINEUP: first -= s->perRow; break;
    case SB_LINEDOWN: first += s->perRow; break;
    case SB_PAGEUP: first -= s->perRow * s->rowsShown; break;
    case SB_PAGEDOWN: first += s->perRow * s->rowsShown; break;
    // The bar counts rows from 1, as SorterUpdateScrollBar sets it: position 3 at 4 per row gives
    // index 8.
    case SB_THUMBPOSITION: first = s->perRow * (position - 1); break;
    // Other codes are ignored, among them the tracking ones, so dragging the scroll box takes
    // effect when it is let go.
    default: return;
  }
  ScrollTo(s, first);
}

// ---- the page commands' view of the sorter

int HookCount(PresInst* pres) { return SorterCountSelected(pres); }
int HookIsSelected(PresInst* pres, int n) { return SorterIsPageSelected(pres, n); }
void HookSelect(PresInst* pres, int n, int keep) { SorterSelectPage(pres, n, keep); }
int HookGetTop(PresInst* pres) {
  int top = 0;
  SorterGetTop(pres, &top);
  return top;
}

}  // namespace

int SorterLabelHeight() {
  POINT p{50, 50};
  SysTenthMMToDevice(1, &p);
  // The sign of the converted y is dropped, and the label never gets lower than 8 pixels.
  return std::max<int>(8, static_cast<int>(std::abs(p.y)));
}

// Takes scrolling into account, so rows above the first one shown get a negative top. With W 80, H
// 60, 4 per row and first 4, page 6 is column 1 of the top row: left 100, top 7, right 179, bottom
// 67. Right is the last column inside; bottom is one past the end.
RECT SorterThumbRect(const SorterState* s, int n) {
  const int W = s->thumbW, H = s->thumbH, i = n - 1;
  const int per = std::max(1, s->perRow);
  const int left = W / 8 + (W + W / 8) * (i % per);
  const int row = i / per - std::max(0, s->first) / per;
  const int top = H / 8 + row * RowHeight(s);
  return RECT{left, top, left + W - 1, top + H};
}

RECT SorterLabelRect(const SorterState* s, int n) {
  const RECT t = SorterThumbRect(s, n);
  const int L = SorterLabelHeight();
  const int top = t.bottom + L / 5;
  return RECT{t.left, top, t.right, top + L};
}

// Min and max put the corners in order whichever way the band was dragged. The scroll offset turns
// the stored y back into window coordinates, and the limits keep the result within 16 bits when a
// band spans many rows.
RECT SorterBandRect(const SorterState* s) {
  if (!s->banding) return RECT{};
  const int off = ScrolledPixels(s);
  auto px = [](int v) { return static_cast<int16_t>(std::clamp(v, -32000, 32000)); };
  return RECT{px(std::min(s->bandFromX, s->bandToX)), px(std::min(s->bandFromY, s->bandToY) - off),
              px(std::max(s->bandFromX, s->bandToX)), px(std::max(s->bandFromY, s->bandToY) - off)};
}

// Returns the number of the page to insert before, or count + 1 for the end. The zones overlap,
// and the lowest page number that matches wins.
int SorterDropPosition(const SorterState* s, POINT at) {
  const int W = s->thumbW, H = s->thumbH, dx = W / 8, dy = H / 16;
  const int n = Count(s->pres);
  for (int i = 1; i <= n; ++i) {
    const RECT t = SorterThumbRect(s, i), l = SorterLabelRect(s, i);
    // The zone of a page runs from the right half of its left neighbour to its own middle. With W
    // 80 and left 100 that is x from 50 up to 139.
    if (at.x >= t.left - W / 2 - dx && at.x < t.right - W / 2 && at.y >= t.top - H && at.y < l.bottom + 2 * dy)
      return i;
    // Right of the middle of a row's last thumbnail no neighbour follows, so the area beside it
    // stands for the place after that page.
    const bool endOfRow = i % std::max(1, s->perRow) == 0 || i == n;
    if (endOfRow && at.x >= t.left + W / 2 && at.x < t.right + 2 * W && at.y >= t.top - dy && at.y < l.bottom + dy)
      return i + 1;
  }
  return n + 1;
}

SorterState* SorterOf(PresInst* pres) { return pres ? static_cast<SorterState*>(pres->sorter) : nullptr; }

// Succeeds without touching anything when a state is already there. The new state belongs to the
// PresInst until SorterFree deletes it.
int SorterStateCreate(PresInst* pres, HWND window) {
  if (pres == nullptr) return 0;
  if (pres->sorter != nullptr) return 1;
  auto* s = new (std::nothrow) SorterState;
  if (s == nullptr) return 0;
  s->pres = pres;
  s->window = window;
  pres->sorter = s;
  return 1;
}

void SorterFree(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr) return;
  pres->sorter = nullptr;
  delete s;
}

void SorterActivate(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr) return;
  // Has to be set first: SorterUpdateScrollBar below does nothing for an inactive sorter.
  s->active = true;
  s->dragStart = 0;
  s->markDrawn = false;
  ComputeLayout(s);
  Build(s);
  SorterUpdateScrollBar(pres);
  if (HWND h = PresChild(pres, PRES_ID_HSCROLL)) EnableWindow(h, 0);
}

// Drops a drag or band in progress but keeps the state with its scroll position, which the next
// activation starts from.
void SorterDeactivate(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr) return;
  s->active = false;
  s->dragStart = 0;
  s->markDrawn = false;
  s->banding = false;
  if (GetCapture() == s->window) ReleaseCapture();
}

// Gives 0 while the sorter is inactive, even if flags are still set. The count relies on flags
// being exactly 0 or 1.
int SorterCountSelected(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !s->active) return 0;
  Fit(s);
  return static_cast<int>(std::count(s->selected.begin(), s->selected.end(), 1));
}

int SorterIsPageSelected(PresInst* pres, int n) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !s->active || n < 1) return 0;
  Fit(s);
  return n <= static_cast<int>(s->selected.size()) && s->selected[static_cast<size_t>(n - 1)] ? 1 : 0;
}

// Sets flags only and leaves the current page alone. A nonzero keep adds to the selection, and
// zero replaces it.
void SorterSelectPage(PresInst* pres, int n, int keep) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !InSorter(pres)) return;
  Fit(s);
  if (!keep) std::fill(s->selected.begin(), s->selected.end(), 0);
  SetSelected(s, n, true);
  Invalidate(s);
  ShowStatus(pres);
}

void SorterDeselectAll(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !InSorter(pres)) return;
  std::fill(s->selected.begin(), s->selected.end(), 0);
  Invalidate(s);
}

void SorterRelayout(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || s->window == 0 || !s->active) return;
  // Saved because Build clears the selection. Afterwards the current page is selected as well as
  // these, and numbers past the end of the list are ignored.
  const std::vector<uint16_t> kept = SelectedNumbers(s);
  ComputeLayout(s);
  Build(s);
  for (uint16_t n : kept) SetSelected(s, n, true);
  ShowStatus(pres);
  SorterUpdateScrollBar(pres);
}

void SorterScrollToCurrent(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !s->active) return;
  // Counted from 0 to compare with first. Moving by whole rows keeps first at a row start: page 11
  // with 4 per row and 2 rows shown takes first from 0 to 4, which shows indexes 4 to 11.
  const int i = std::max(1, CurrentNumber(pres)) - 1;
  while (i < s->first) s->first -= s->perRow;
  while (i >= s->first + s->perRow * s->rowsShown) s->first += s->perRow;
  s->first = Clamp(s, s->first);
  SorterUpdateScrollBar(pres);
  Invalidate(s);
}

void SorterGetTop(PresInst* pres, int* out) {
  SorterState* s = SorterOf(pres);
  if (out) *out = s ? std::max(0, s->first) : 0;
}

void SorterSetTop(PresInst* pres, int index) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr) return;
  s->first = index;
  // While inactive the index is stored as given; ComputeLayout brings it into range on activation.
  if (s->active) s->first = Clamp(s, index);
  Invalidate(s);
}

void SorterUpdateScrollBar(PresInst* pres) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !s->active) return;
  HWND bar = PresChild(pres, PRES_ID_VSCROLL);
  if (bar == 0) return;
  // The bar works in rows counted from 1, not in pages or pixels.
  SetScrollRange(bar, SB_CTL, 1, std::max(1, s->rowsAll), FALSE);
  SetScrollPos(bar, SB_CTL, s->first / std::max(1, s->perRow) + 1, TRUE);
}

// ---- commands

int SorterMoveDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  SorterState* s = SorterOf(pres);
  const auto* a = static_cast<const MovePagesArgs*>(args.object);
  if (s == nullptr || a == nullptr || a->count == 0 || pres->shownList == nullptr) return 0;
  const int n = Count(pres);
  const int position = static_cast<int>((uint32_t{args.w3} << 16) | args.w4);
  // The order before the move, taken while the list is untouched; it resolves the page numbers and
  // later fills the undo table.
  std::vector<GPage*> old(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) old[static_cast<size_t>(i - 1)] = GPageListNth(pres->shownList, i);
  std::vector<GPage*> moving;
  for (uint16_t k = 0; k < a->count; ++k) {
    // One bad number refuses the whole command before anything has changed.
    if (a->numbers[k] < 1 || a->numbers[k] > n) return 0;
    moving.push_back(old[a->numbers[k] - 1u]);
  }
  MoveUndo* u = nullptr;
  if ((mode & 1) && undoData != nullptr) {
    const uint32_t size = sizeof(MoveUndo) + sizeof(uint16_t) * (static_cast<uint32_t>(n) + a->count);
    // The undo allocator takes a 16-bit size. This check and the allocation come before the list
    // is touched, so a failure leaves the pages in place.
    if (size > 0xFFFF) return 0;
    u = static_cast<MoveUndo*>(UndoBufAlloc(pres, static_cast<uint16_t>(size)));
    if (u == nullptr) return 0;
  }
  // A position outside the list leaves this null, which puts the pages at the end.
  GPage* before = position >= 1 && position <= n ? old[static_cast<size_t>(position - 1)] : nullptr;
  // A page to put the others before that is itself moving: the next one that stays.
  while (before != nullptr && std::find(moving.begin(), moving.end(), before) != moving.end()) {
    const int at = GPageListIndexOf(pres->shownList, before);
    before = at < n ? GPageListNth(pres->shownList, at + 1) : nullptr;
  }
  for (auto it = moving.rbegin(); it != moving.rend(); ++it) GPageListUnlink(*it);
  // Looked up only after the unlinking, since that shifts the numbers. Moving pages 2 and 3 of A B
  // C D E before page 5 leaves A D E, where E is now 3, and the result is A D B C E.
  int at = before ? GPageListIndexOf(pres->shownList, before) : GPageListCount(pres->shownList) + 1;
  for (GPage* p : moving) GPageListInsert(pres->shownList, at++, p);
  std::vector<uint16_t> select;
  for (GPage* p : moving) select.push_back(static_cast<uint16_t>(GPageListIndexOf(pres->shownList, p)));
  if (u != nullptr) {
    u->count = static_cast<uint16_t>(n);
    u->selectedCount = a->count;
    u->selected = reinterpret_cast<uint16_t*>(u + 1);
    u->newNumbers = u->selected + a->count;
    // These are the numbers from before the move, which the undo selects again.
    std::memcpy(u->selected, a->numbers, sizeof(uint16_t) * a->count);
    for (int i = 0; i < n; ++i)
      u->newNumbers[i] = static_cast<uint16_t>(GPageListIndexOf(pres->shownList, old[static_cast<size_t>(i)]));
    *undoData = u;
  }
  AfterMove(s, select);
  return 1;
}

int SorterMoveUndo(PresInst* pres, int, void* undoData) {
  SorterState* s = SorterOf(pres);
  auto* u = static_cast<MoveUndo*>(undoData);
  // The table fits only a list with the same number of pages, so the undo refuses any other.
  if (s == nullptr || u == nullptr || u->count != Count(pres)) return 0;
  // The data may have moved with its block: the tables follow the record.
  u->selected = reinterpret_cast<uint16_t*>(u + 1);
  u->newNumbers = u->selected + u->selectedCount;
  std::vector<GPage*> order(u->count);
  for (int i = 0; i < u->count; ++i) {
    // Finds each page where it stands now and files it under its old place. For A D B C E the
    // table 1, 3, 4, 2, 5 gives back A B C D E.
    GPage* p = GPageListNth(pres->shownList, u->newNumbers[i]);
    if (p == nullptr) return 0;
    order[static_cast<size_t>(i)] = p;
  }
  // All pages were found first, so a failed lookup returns without having changed the list.
  Relink(pres, order);
  AfterMove(s, std::vector<uint16_t>(u->selected, u->selected + u->selectedCount));
  return 1;
}

void SorterMoveFree(PresInst* pres, void* undoData) { UndoBufFree(pres, undoData); }

int SorterScrollDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr) return 0;
  if ((mode & 1) && undoData != nullptr) {
    auto* u = static_cast<uint16_t*>(UndoBufAlloc(pres, sizeof(uint16_t)));
    if (u == nullptr) return 0;
    *u = static_cast<uint16_t>(std::max(0, s->first));
    *undoData = u;
  }
  s->first = Clamp(s, static_cast<int>((uint32_t{args.w3} << 16) | args.w4));
  SorterUpdateScrollBar(pres);
  Invalidate(s);
  return 1;
}

int SorterScrollUndo(PresInst* pres, int, void* undoData) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || undoData == nullptr) return 0;
  // Clamped again because the stored index may lie beyond the last row if the page count has
  // changed since.
  s->first = Clamp(s, *static_cast<uint16_t*>(undoData));
  SorterUpdateScrollBar(pres);
  Invalidate(s);
  return 1;
}

int SorterHomeEndDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !GoRecord(pres, s, mode, undoData)) return 0;
  const int n = Count(pres);
  if (args.w2 == VK_HOME) {
    Go(s, 1, 0);
  } else {
    int first = s->first;
    // Scrolls only when the last page is not in view, and then puts the last row at the bottom: 11
    // pages, 4 per row and 2 rows shown give (2 - 2 + 1) * 4 = 4.
    if (n - 1 >= s->first + s->perRow * s->rowsShown)
      first = ((n - 1) / s->perRow - s->rowsShown + 1) * s->perRow;
    Go(s, n, first);
  }
  return 1;
}

int SorterArrowDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  SorterState* s = SorterOf(pres);
  if (s == nullptr || !GoRecord(pres, s, mode, undoData)) return 0;
  const int cur = std::max(1, CurrentNumber(pres));
  int next = cur;
  switch (args.w2) {
    case VK_LEFT: next = cur - 1; break;
    case VK_RIGHT: next = cur + 1; break;
    case VK_UP: next = cur - s->perRow; break;
    case VK_DOWN: next = cur + s->perRow; break;
    default: break;
  }
  // Up from the first row therefore lands on page 1, and down past the end on the last page.
  next = std::clamp(next, 1, std::max(1, Count(pres)));
  int first = s->first;
  // Moves the view by at most one row, which is enough when the current page was in view.
  if (next - 1 >= first + s->perRow * s->rowsShown) first += s->perRow;
  else if (next - 1 < first) first -= s->perRow;
  Go(s, next, first);
  return 1;
}

// Serves both the Home/End and the arrow command. Going back leaves the old current page as the
// only one selected.
int SorterGoUndo(PresInst* pres, int, void* undoData) {
  SorterState* s = SorterOf(pres);
  auto* u = static_cast<GoUndo*>(undoData);
  if (s == nullptr || u == nullptr) return 0;
  Go(s, u->current, u->first);
  return 1;
}

// The PresInst pointer is kept in the window's extra bytes at offset 4. It is stored in WM_CREATE,
// so earlier messages find no state, and the handlers test for that.
LRESULT SORTERWNDPROC(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  auto* pres = reinterpret_cast<PresInst*>(GetWindowLong(w, 4));
  SorterState* s = SorterOf(pres);
  switch (m) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      auto* p = static_cast<PresInst*>(cs ? cs->lpCreateParams : nullptr);
      SetWindowLong(w, 4, reinterpret_cast<LONG_PTR>(p));
      // Returning -1 makes the creation of the window fail.
      if (p != nullptr && !SorterStateCreate(p, w)) return -1;
      return 0;
    }
    case WM_DESTROY:
      if (pres != nullptr) SorterFree(pres);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (s != nullptr && s->active) {
        Paint(s, dc, ps.rcPaint);
      } else {
        HBRUSH grey = CreateSolidBrush(kGrey);
        FillRect(dc, &ps.rcPaint, grey);
        DeleteObject(grey);
      }
      EndPaint(w, &ps);
      return 0;
    }
    // Reports the background as erased, since WM_PAINT fills it itself; this avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (s != nullptr && s->active) SorterRelayout(pres);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (s == nullptr || !s->active) return 0;
      SetFocus(GetParent(w));
      // The signed casts matter because a captured mouse can report points left of or above the
      // window.
      const POINT at{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
      const int hit = HitThumb(s, at);
      // The right button extends the selection just as Shift with the left one does.
      const bool extend = m == WM_RBUTTONDOWN || (wp & MK_SHIFT);
      Click(s, hit, extend);
      // The page must still be selected after the click: a Shift click that has just taken it out
      // opens a band and does not start a drag.
      if (m == WM_LBUTTONDOWN && hit != 0 && SorterIsPageSelected(pres, hit)) {
        s->dragStart = hit;
        s->downAt = at;
        s->moved = false;
        // With the capture, the moves and the button release arrive even when the mouse is outside
        // the window.
        SetCapture(w);
      } else {
        // Anywhere else a rectangle is dragged open to gather thumbnails.
        s->banding = true;
        BandCorner(s, at, true);
        SetCapture(w);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (s != nullptr && s->banding) {
        const POINT at{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
        InvalidateBand(s);
        if (at.y < 0 && s->first > 0) ScrollTo(s, s->first - s->perRow);
        else if (at.y > s->client.bottom && s->first + s->perRow * s->rowsShown < Count(pres))
          ScrollTo(s, s->first + s->perRow);
        // Comes after any scrolling, so that the corner is stored with the new scroll offset.
        BandCorner(s, at, false);
        InvalidateBand(s);
        return 0;
      }
      if (s == nullptr || s->dragStart == 0) return 0;
      const POINT at{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
      // Once the drag has begun, coming back near the starting point does not end it.
      if (!s->moved && std::abs(at.x - s->downAt.x) < kDragSlop && std::abs(at.y - s->downAt.y) < kDragSlop) return 0;
      s->moved = true;
      // Dragging past the top or bottom scrolls a row.
      if (at.y < 0 && s->first > 0) ScrollTo(s, s->first - s->perRow);
      else if (at.y > s->client.bottom && s->first + s->perRow * s->rowsShown < Count(pres))
        ScrollTo(s, s->first + s->perRow);
      // Worked out after the scrolling, because the thumbnails may have shifted by a row.
      MoveMark(s, SorterDropPosition(s, at));
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (s != nullptr && s->banding) {
        BandCorner(s, POINT{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}, false);
        InvalidateBand(s);
        SelectBanded(s);
        // Cleared only now, since SelectBanded still needed the rectangle.
        s->banding = false;
        if (GetCapture() == w) ReleaseCapture();
        Invalidate(s);
        return 0;
      }
      if (s == nullptr || s->dragStart == 0) return 0;
      const bool moved = s->moved;
      s->dragStart = 0;
      if (GetCapture() == w) ReleaseCapture();
      EraseMark(s);
      // Makes sure there is something to drop when the selection has been emptied during the drag.
      if (SorterCountSelected(pres) == 0) SetSelected(s, CurrentNumber(pres), true);
      // A press and release without a drag has only selected and moves no pages.
      if (moved) Drop(s);
      UpdateWindow(w);
      return 0;
    }
    // Ends a drag or band without dropping or selecting anything; the selection made by the press
    // stays.
    case WM_CANCELMODE:
      if (s != nullptr && s->dragStart != 0) {
        s->dragStart = 0;
        EraseMark(s);
      }
      if (s != nullptr && s->banding) {
        InvalidateBand(s);
        s->banding = false;
      }
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      if (s == nullptr || !s->active) return 0;
      const POINT at{static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))};
      if (const int hit = HitThumb(s, at)) CmdExecute(pres, 1295, 0, PRES_VIEW_PAGE, 0, static_cast<uint16_t>(hit));
      return 0;
    }
    case WM_KEYDOWN:
      if (s != nullptr && s->active) OnKey(s, wp);
      return 0;
    case WM_VSCROLL:
      // The scroll code is all of wParam, and the position is the low word of lParam.
      if (s != nullptr && s->active) OnScroll(s, static_cast<int>(wp), static_cast<int16_t>(LOWORD(lp)));
      return 0;
    default: return DefWindowProc(w, m, wp, lp);
  }
}

// Connects the sorter with the rest of the program: the Do and Undo functions by command number,
// and the hooks through which the page commands query and change the selection and the scroll
// position. The scroll and step commands register no free function of their own.
void SorterInstall() {
  CmdSeamRegister(CMD_SORTER_MOVE, SorterMoveDo, SorterMoveUndo, SorterMoveFree);
  CmdSeamRegister(CMD_SORTER_SCROLL, SorterScrollDo, SorterScrollUndo, nullptr);
  CmdSeamRegister(CMD_SORTER_HOMEEND, SorterHomeEndDo, SorterGoUndo, nullptr);
  CmdSeamRegister(CMD_SORTER_ARROW, SorterArrowDo, SorterGoUndo, nullptr);
  PageSorterHooks hooks{};
  hooks.selectedCount = HookCount;
  hooks.isSelected = HookIsSelected;
  hooks.select = HookSelect;
  hooks.deselectAll = SorterDeselectAll;
  hooks.getTop = HookGetTop;
  hooks.setTop = SorterSetTop;
  hooks.relayout = SorterRelayout;
  hooks.scrollToCurrent = SorterScrollToCurrent;
  PageSetSorterHooks(&hooks);
  // Starts from the hooks already installed and replaces one entry, so the others are kept.
  CmdSeamHooks seams = CmdSeams();
  seams.sorterSelectedCount = HookCount;
  CmdSeamInstall(&seams);
}
