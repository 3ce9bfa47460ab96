// The EDIT control: single- and multi-line text entry with selection, one level
// of undo, a text limit, password masking, case conversion and the clipboard.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "win/clipboard.h"
#include "win/codepage.h"
#include "win/controls.h"
#include "win/cursor.h"
#include "win/frame.h"
#include "win/memory.h"
#include "win/misc.h"
#include "win/strings.h"

namespace plat::controls {

namespace {

// Implements a text entry window, with one Edit record per window living from WM_NCCREATE to
// WM_NCDESTROY. Positions are byte offsets into a single string; the line table, caret pixels and
// scroll bars are derived from it. Edits pass through Replace or Undo to Changed, which lays out,
// scrolls, notifies the parent and repaints, while pure selection changes pass through SetSel.
// After a change of text, font or format rectangle, Relayout must run before lines or pixel
// positions are used. Notifications run the parent's code, which may destroy the window, so
// Replace, Changed and ScrollBarMessage check for that before going on.
constexpr int kDefaultLimit = 30000;
constexpr int kOwnMaximum = 0xFFFE;  // 0xFFFF stays "to the end" in packed selections
constexpr int kMargin = 1;

// Lines cover the text without gaps: start + len + brk is the start of the next line. "ab", CR LF,
// "cd" gives {0, 2, 2} and {4, 2, 0}.
struct Line {
  int start = 0;
  int len = 0;    // characters shown, without the line break
  int brk = 0;    // characters of the break that follows (2 for CR LF, 0 when wrapped)
};

struct Edit {
  std::string text;
  // The anchor stays put while a selection is extended and the caret moves, so either may be the
  // larger; equal values mean no selection. SelMin and SelMax give the ordered ends.
  int anchor = 0;
  int caret = 0;
  int limit = kDefaultLimit;
  bool modified = false;
  // One level of undo: the text and selection before the last change. Undoing
  // swaps them with the current ones, so a second undo redoes.
  bool canUndo = false;
  // Holds the text before the whole typing run, not before its last character, while typing stays
  // true.
  std::string undoText;
  int undoAnchor = 0, undoCaret = 0;
  bool typing = false;  // the last change was typing that later characters extend
  char passwordChar = 0;
  HFONT font = 0;
  RECT fmt{};
  // Set once a program supplies its own rectangle; ResetFormatRect then leaves fmt alone.
  bool userRect = false;
  // An index into lines, so wrapped lines count, not paragraphs.
  int firstLine = 0;
  int xOffset = 0;  // pixels scrolled to the left
  bool focused = false;
  bool tracking = false;
  // Rebuilt by Relayout and holding at least one entry from then on, even for empty text; the code
  // that indexes it depends on that.
  std::vector<Line> lines;
  int lineHeight = 16;
  int aveChar = 8;
  int widths[256] = {};
  bool syncing = false;  // the scroll bars are being set (they may resize the client area)
  DWORD bars = 0;        // WS_VSCROLL/WS_HSCROLL as created: a bar hidden for want of range comes back
};

// The static inside the function is built on first use, so it does not depend on the order in
// which global objects are initialised.
PerWindow<Edit>& Edits() {
  static PerWindow<Edit> p;
  return p;
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

void LoadFontMetrics(HWND h, Edit& e) {
  HDC dc = GetDC(h);
  HFONT old = SelectControlFont(dc, e.font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // Both metrics are kept at 1 or more because other methods divide by them.
  e.lineHeight = std::max<int>(1, tm.tmHeight);
  e.aveChar = std::max<int>(1, tm.tmAveCharWidth);
  GetCharWidth(dc, 0, 255, e.widths);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

char Shown(const Edit& e, char c) { return e.passwordChar ? e.passwordChar : c; }

// The cast to unsigned char keeps characters from 0x80 up from becoming negative indexes.
int CharWidth(const Edit& e, char c) { return e.widths[static_cast<unsigned char>(Shown(e, c))]; }

int TabWidth(const Edit& e) { return 8 * e.aveChar; }

// Width of text[from, to) that starts at pixel x0 of its line (tabs expand in
// multi-line controls).
int Advance(HWND h, const Edit& e, int from, int to, int x0 = 0) {
  // Tab stops are counted from the start of the line, which is why x0 matters: with an average
  // width of 8 they lie 64 pixels apart, and a tab at pixel 70 reaches to 128. In a masked text a
  // tab is as wide as the mask character.
  bool multi = Multi(h);
  int x = x0;
  for (int i = from; i < to; ++i) {
    char c = e.text[static_cast<size_t>(i)];
    if (c == '\t' && multi && !e.passwordChar)
      x = (x / TabWidth(e) + 1) * TabWidth(e);
    else
      x += CharWidth(e, c);
  }
  return x - x0;
}

int FmtWidth(const Edit& e) { return std::max(1, e.fmt.right - e.fmt.left); }
// Counts whole lines only: a height of 50 with 16-pixel lines gives 3. A rectangle lower than one
// line still counts as 1, so paging moves.
int VisibleLines(const Edit& e) { return std::max(1, (e.fmt.bottom - e.fmt.top) / e.lineHeight); }

// Splits the text into lines: at CR LF in multi-line controls, and at word
// boundaries when the control wraps (multi-line without ES_AUTOHSCROLL).
std::vector<Line> LayOut(HWND h, const Edit& e) {
  std::vector<Line> out;
  const int n = static_cast<int>(e.text.size());
  if (!Multi(h)) {
    // A single-line control has exactly one line, even when empty, and CR or LF inside it breaks
    // nothing.
    out.push_back(Line{0, n, 0});
    return out;
  }
  const bool wrap = !(Style(h) & ES_AUTOHSCROLL);
  const int width = FmtWidth(e);
  int start = 0;
  while (true) {
    int end = start;
    // Only the pair CR LF ends a paragraph; a lone CR or LF is an ordinary character.
    while (end < n && !(e.text[static_cast<size_t>(end)] == '\r' && end + 1 < n &&
                        e.text[static_cast<size_t>(end) + 1] == '\n'))
      ++end;
    // [start, end) is one paragraph; wrap it into lines.
    int s = start;
    // Each pass cuts one line off the front until the rest fits. With room for 8 equally wide
    // characters, "hello big world" becomes "hello ", "big " and "world".
    while (wrap && s < end && Advance(h, e, s, end) > width) {
      int fit = s;
      int x = 0;
      while (fit < end) {
        int w = Advance(h, e, fit, fit + 1, x);
        if (x + w > width)
          break;
        x += w;
        ++fit;
      }
      if (fit == s)
        fit = s + 1;  // one character wider than the control still takes a line
      int cut = fit;
      // Break after the last blank that fits; the blanks stay on the upper line.
      int b = fit;
      // If the walk back finds no blank, b reaches s and cut stays at fit, so a word longer than
      // the line is split where the room ends.
      while (b > s && e.text[static_cast<size_t>(b) - 1] != ' ' && e.text[static_cast<size_t>(b) - 1] != '\t')
        --b;
      if (b > s)
        cut = b;
      // Spaces past the right edge also stay on the upper line, so that line may be wider than the
      // control.
      while (cut < end && e.text[static_cast<size_t>(cut)] == ' ')
        ++cut;
      out.push_back(Line{s, cut - s, 0});
      s = cut;
    }
    bool hard = end < n;
    // Also taken for an empty paragraph: a text ending in CR LF gets an empty last line on which
    // the caret can stand.
    out.push_back(Line{s, end - s, hard ? 2 : 0});
    if (!hard)
      break;
    start = end + 2;
  }
  return out;
}

// Takes the last line that starts at or before pos; the result is valid only while lines matches
// the text.
int LineOf(const Edit& e, int pos) {
  int l = 0;
  for (int i = 0; i < static_cast<int>(e.lines.size()); ++i)
    if (e.lines[static_cast<size_t>(i)].start <= pos)
      l = i;
  // A position at a soft wrap belongs to the lower line; at the end of a
  // paragraph, to its own line.
  return l;
}

int LineWidth(HWND h, const Edit& e, int l) {
  const Line& ln = e.lines[static_cast<size_t>(l)];
  return Advance(h, e, ln.start, ln.start + ln.len);
}

int LineX(HWND h, const Edit& e, int l) {
  // The mask picks the alignment bits out of the style. A 40-pixel line centred in 100 pixels
  // starts 30 pixels in, before the scroll offset is taken off.
  DWORD align = Style(h) & 3;
  int x = e.fmt.left - e.xOffset;
  if (align == ES_CENTER)
    x += (FmtWidth(e) - LineWidth(h, e, l)) / 2;
  else if (align == ES_RIGHT)
    x += FmtWidth(e) - LineWidth(h, e, l);
  return x;
}

POINT PosOf(HWND h, const Edit& e, int pos) {
  int l = LineOf(e, pos);
  const Line& ln = e.lines[static_cast<size_t>(l)];
  // A position inside the line break is shown at the end of the visible characters.
  int p = std::min(pos, ln.start + ln.len);
  POINT pt;
  pt.x = static_cast<int16_t>(LineX(h, e, l) + Advance(h, e, ln.start, p));
  // Lines scrolled out above get a y above the rectangle; ScrollCaretIntoView uses the matching x
  // in the same way to see how far the caret is outside.
  pt.y = static_cast<int16_t>(e.fmt.top + (l - e.firstLine) * e.lineHeight);
  return pt;
}

// The caret belongs to the control while it has the focus.
void PlaceCaret(HWND h, const Edit& e) {
  if (!e.focused)
    return;
  POINT p = PosOf(h, e, e.caret);
  SetCaretPos(p.x, p.y);
}

void MakeCaret(HWND h, const Edit& e) {
  // A new caret is created hidden and has a fixed height, so it must be shown explicitly and made
  // again when the font changes.
  CreateCaret(h, 0, 0, e.lineHeight);
  PlaceCaret(h, e);
  ShowCaret(h);
}

int PosFromPoint(HWND h, const Edit& e, int x, int y) {
  int l = e.firstLine + (y - e.fmt.top) / e.lineHeight;
  // Integer division rounds towards zero, so a point 5 pixels above the rectangle would give the
  // first line. Choosing the line above lets a drag upwards scroll.
  if (y < e.fmt.top)
    l = e.firstLine - 1;
  l = std::clamp(l, 0, static_cast<int>(e.lines.size()) - 1);
  const Line& ln = e.lines[static_cast<size_t>(l)];
  int cx = LineX(h, e, l);
  int best = ln.start;
  for (int i = ln.start; i < ln.start + ln.len; ++i) {
    // The width is taken at the character's offset within the line, so that tabs measure as they
    // are drawn.
    int w = Advance(h, e, i, i + 1, cx - LineX(h, e, l));
    // A character is split at its middle: with a width of 8 starting at pixel 10, x up to 13
    // selects the position before it and 14 the one after.
    if (x < cx + (w + 1) / 2)
      break;
    cx += w;
    best = i + 1;
  }
  return best;
}

int SelMin(const Edit& e) { return std::min(e.anchor, e.caret); }
int SelMax(const Edit& e) { return std::max(e.anchor, e.caret); }

void Relayout(HWND h, Edit& e) {
  e.lines = LayOut(h, e);
  // The text may have shrunk, so the first line is pulled back to an existing one; the last line
  // may stand at the top.
  int maxFirst = std::max(0, static_cast<int>(e.lines.size()) - 1);
  e.firstLine = std::clamp(e.firstLine, 0, maxFirst);
}

int Widest(HWND h, const Edit& e) {
  int widest = 0;
  for (int l = 0; l < static_cast<int>(e.lines.size()); ++l)
    widest = std::max(widest, LineWidth(h, e, l));
  return widest;
}

void ResetFormatRect(HWND h, Edit& e) {
  if (e.userRect)
    return;
  RECT rc;
  GetClientRect(h, &rc);
  e.fmt = rc;
  e.fmt.left = static_cast<int16_t>(e.fmt.left + kMargin);
  // Leaves at least one pixel of width even in a tiny window.
  e.fmt.right = static_cast<int16_t>(std::max<int>(e.fmt.left + 1, e.fmt.right - kMargin));
  if (!Multi(h)) {
    // The text sits at most 2 pixels below the top: a 20-pixel client area with a 16-pixel line
    // has 4 to spare and starts at 2, and a taller one also starts at 2.
    int spare = (rc.bottom - rc.top) - e.lineHeight;
    e.fmt.top = static_cast<int16_t>(rc.top + std::max(0, std::min(spare / 2, 2)));
    e.fmt.bottom = static_cast<int16_t>(e.fmt.top + e.lineHeight);
  }
}

int Widest(HWND h, const Edit& e);

// The window's scroll bars of a multi-line control follow the first line and
// the horizontal offset.
void SyncScrollBars(HWND h, Edit& e) {
  DWORD st = Style(h);
  if (e.syncing || !(st & ES_MULTILINE) || !e.bars)
    return;
  st = e.bars;
  // Setting a range can show or hide a bar, which sends WM_SIZE and leads back here through
  // Redraw; the flag ends that recursion.
  e.syncing = true;
  if (st & WS_VSCROLL) {
    // The range runs to the last line, not the last full page, matching the limit Relayout puts on
    // firstLine.
    SetScrollRange(h, SB_VERT, 0, std::max(0, static_cast<int>(e.lines.size()) - 1), FALSE);
    SetScrollPos(h, SB_VERT, e.firstLine, TRUE);
  }
  if (st & WS_HSCROLL) {
    // The horizontal unit is the average character width, rounded up: 20 pixels too many at width
    // 8 gives a range of 3. The minimum of 1 keeps the bar from being hidden for an empty range.
    int over = std::max(0, Widest(h, e) - FmtWidth(e));
    SetScrollRange(h, SB_HORZ, 0, std::max(1, (over + e.aveChar - 1) / e.aveChar), FALSE);
    SetScrollPos(h, SB_HORZ, e.xOffset / e.aveChar, TRUE);
  }
  e.syncing = false;
}

void Redraw(HWND h) {
  // The scroll bars and caret are set at once, while the text is only marked for a later WM_PAINT.
  if (Edit* e = Edits().Get(h)) {
    SyncScrollBars(h, *e);
    PlaceCaret(h, *e);
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Keeps the caret inside the format rectangle: horizontally by a third of the
// width at a time, vertically line by line.
void ScrollCaretIntoView(HWND h, Edit& e) {
  bool multi = Multi(h);
  DWORD st = Style(h);
  if (multi) {
    int l = LineOf(e, e.caret);
    int vis = VisibleLines(e);
    if (l < e.firstLine)
      e.firstLine = l;
    else if (l >= e.firstLine + vis)
      e.firstLine = l - vis + 1;
  }
  // A wrapping control never needs to scroll sideways.
  if (!multi || (st & ES_AUTOHSCROLL)) {
    POINT p = PosOf(h, e, e.caret);
    // The caret's x already includes xOffset. With a right edge of 91, a width of 90 and the caret
    // at 95, the offset grows by 4 + 30, leaving room for further typing.
    int third = std::max(1, FmtWidth(e) / 3);
    if (p.x < e.fmt.left)
      e.xOffset = std::max(0, e.xOffset - (e.fmt.left - p.x) - third);
    else if (p.x >= e.fmt.right)
      e.xOffset += p.x - e.fmt.right + third;
    // No empty space left of a text that fits again.
    int widest = Widest(h, e);
    // The extra pixel leaves room for the caret behind the last character: a 120-pixel text in 100
    // pixels scrolls by at most 21 here.
    if (widest - e.xOffset < FmtWidth(e))
      e.xOffset = std::max(0, std::min(e.xOffset, widest - FmtWidth(e) + 1));
  }
}

void SetSel(HWND h, Edit& e, int anchor, int caret) {
  const int n = static_cast<int>(e.text.size());
  // Clamping comes before fix, which then needs only its own bounds test to index the text.
  anchor = std::clamp(anchor, 0, n);
  caret = std::clamp(caret, 0, n);
  // Never between the CR and LF of a break.
  auto fix = [&](int p) {
    if (p > 0 && p < n && e.text[static_cast<size_t>(p) - 1] == '\r' && e.text[static_cast<size_t>(p)] == '\n')
      return p - 1;
    return p;
  };
  e.anchor = fix(anchor);
  e.caret = fix(caret);
  ScrollCaretIntoView(h, e);
  Redraw(h);
}

void ConvertCase(HWND h, std::string& s) {
  DWORD st = Style(h);
  // Uppercase wins if both case styles are set. The conversions work in place and keep the length,
  // so positions computed from it stay right.
  if (st & ES_UPPERCASE)
    AnsiUpperBuff(s.data(), static_cast<UINT>(s.size()));
  else if (st & ES_LOWERCASE)
    AnsiLowerBuff(s.data(), static_cast<UINT>(s.size()));
  // Only characters the OEM code page has: a name typed here survives the file layer.
  if (st & ES_OEMCONVERT) {
    AnsiToOemBuff(s.data(), s.data(), static_cast<UINT>(s.size()));
    OemToAnsiBuff(s.data(), s.data(), static_cast<UINT>(s.size()));
  }
}

bool FitsShape(HWND h, Edit& e) {
  DWORD st = Style(h);
  if (!(st & ES_MULTILINE))
    return (st & ES_AUTOHSCROLL) || Advance(h, e, 0, static_cast<int>(e.text.size())) <= FmtWidth(e);
  if (st & ES_AUTOVSCROLL)
    return true;
  return static_cast<int>(LayOut(h, e).size()) <= VisibleLines(e);
}

void Changed(HWND h, Edit& e) {
  // The layout comes first, so a parent that asks about lines during EN_UPDATE gets answers for
  // the new text.
  Relayout(h, e);
  ScrollCaretIntoView(h, e);
  Notify(h, EN_UPDATE);
  // The parent may have destroyed the window while handling EN_UPDATE, and e with it.
  if (!IsWindow(h))
    return;
  Redraw(h);
  // Paints at once, so EN_CHANGE arrives when the new text is already on the screen, whereas
  // EN_UPDATE came before it was drawn.
  UpdateWindow(h);
  Notify(h, EN_CHANGE);
}

// Replaces the selection with ins as the user or a program asked. The text
// limit and the control's shape cut what does not fit (EN_MAXTEXT). typed: the
// change is one typed character that may join the previous undo step.
void Replace(HWND h, std::string ins, bool typed) {
  Edit* ep = Edits().Get(h);
  if (!ep)
    return;
  Edit& e = *ep;
  if (!Multi(h)) {
    // A single-line control takes only the first line of what is inserted.
    size_t cut = ins.find_first_of("\r\n");
    if (cut != std::string::npos)
      ins.resize(cut);
  }
  // Must come before the fit test, since upper-case and lower-case letters differ in width.
  ConvertCase(h, ins);
  const int lo = SelMin(e), hi = SelMax(e);
  // The selection is going away and does not count against the limit: limit 10, 8 characters and 3
  // selected leave room for 5. Text already over the limit gives 0 rather than a negative room.
  const int kept = static_cast<int>(e.text.size()) - (hi - lo);
  bool full = false;
  int room = std::max(0, e.limit - kept);
  if (static_cast<int>(ins.size()) > room) {
    ins.resize(static_cast<size_t>(room));
    full = true;
  }
  std::string before = e.text;
  try {
    // Drops characters from the end until the text fits. An empty insertion is accepted without
    // fitting, so a deletion cannot be refused.
    while (true) {
      e.text = before.substr(0, static_cast<size_t>(lo)) + ins + before.substr(static_cast<size_t>(hi));
      if (FitsShape(h, e) || ins.empty())
        break;
      full = true;
      ins.pop_back();
      // When the LF of a break has been dropped its CR goes too, so no half break stays at the
      // end.
      if (!ins.empty() && ins.back() == '\r')
        ins.pop_back();
    }
  } catch (const std::bad_alloc&) {
    // Moving the saved copy back needs no new memory, so the restore works even when memory has
    // run out.
    e.text = std::move(before);
    Notify(h, EN_ERRSPACE);
    return;
  }
  if (full) {
    MessageBeep(0);
    Notify(h, EN_MAXTEXT);
    // The EN_MAXTEXT handler may have destroyed the window; e would then refer to a dropped
    // record.
    if (!(ep = Edits().Get(h)))
      return;
  }
  // Nothing was inserted or deleted, so the undo step, the modified flag and EN_CHANGE are left
  // alone.
  if (ins.empty() && lo == hi) {
    e.text = std::move(before);
    return;
  }
  // Typing "abc" takes one snapshot, before the "a", so a single undo removes all three
  // characters. Moving the caret, a mouse click or losing the focus clears typing and so starts a
  // new step.
  bool extend = typed && e.typing && e.canUndo && lo == hi && lo == e.caret;
  if (!extend) {
    e.undoText = std::move(before);
    // Saved before anchor and caret are moved below, so undo brings back the selection that was
    // replaced.
    e.undoAnchor = e.anchor;
    e.undoCaret = e.caret;
    e.canUndo = true;
  }
  e.typing = typed;
  e.modified = true;
  e.anchor = e.caret = lo + static_cast<int>(ins.size());
  Changed(h, e);
}

// Without a selection, the neighbouring character is first selected by moving the anchor, then
// Replace deletes it like any selection. CR LF counts as one character, and at either end of the
// text nothing happens.
void DeleteAround(HWND h, Edit& e, bool backward) {
  if (SelMin(e) == SelMax(e)) {
    const int n = static_cast<int>(e.text.size());
    int p = e.caret;
    if (backward) {
      if (p == 0)
        return;
      int q = p - 1;
      if (q > 0 && e.text[static_cast<size_t>(q)] == '\n' && e.text[static_cast<size_t>(q) - 1] == '\r')
        --q;
      e.anchor = q;
    } else {
      if (p >= n)
        return;
      int q = p + 1;
      if (e.text[static_cast<size_t>(p)] == '\r' && q < n && e.text[static_cast<size_t>(q)] == '\n')
        ++q;
      e.anchor = q;
    }
  }
  Replace(h, std::string(), false);
}

std::string Selected(const Edit& e) {
  return e.text.substr(static_cast<size_t>(SelMin(e)), static_cast<size_t>(SelMax(e) - SelMin(e)));
}

bool Copy(HWND h, Edit& e) {
  // A masked text never leaves the control.
  if (e.passwordChar || SelMin(e) == SelMax(e))
    return false;
  std::string s = Selected(e);
  if (!OpenClipboard(h))
    return false;
  EmptyClipboard();
  // One byte more than the text, because CF_TEXT ends with a zero.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(s.size() + 1));
  if (mem) {
    if (auto* p = static_cast<char*>(GlobalLock(mem))) {
      std::memcpy(p, s.c_str(), s.size() + 1);
      GlobalUnlock(mem);
      // From here the clipboard owns the block, so it is unlocked beforehand and not freed.
      SetClipboardData(CF_TEXT, mem);
    } else {
      GlobalFree(mem);
    }
  }
  CloseClipboard();
  return mem != 0;
}

void Paste(HWND h) {
  if (!OpenClipboard(h))
    return;
  std::string s;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(mem))) {
      DWORD size = GlobalSize(mem);
      // The length is bounded by the block's size in case the data has no terminator. The block
      // stays the clipboard's, so it is copied and unlocked but not freed.
      s.assign(p, strnlen(p, size));
      GlobalUnlock(mem);
    }
  }
  // Closed before Replace, whose notifications run the parent's code, which may want to open the
  // clipboard itself.
  CloseClipboard();
  if (!s.empty())
    Replace(h, s, false);
}

void Undo(HWND h, Edit& e) {
  if (!e.canUndo)
    return;
  std::swap(e.text, e.undoText);
  std::swap(e.anchor, e.undoAnchor);
  std::swap(e.caret, e.undoCaret);
  // The next typed character must take its own snapshot instead of joining the run that was just
  // undone.
  e.typing = false;
  e.modified = true;
  Changed(h, e);
}

// Only blanks and line breaks separate words, so punctuation belongs to the word it touches.
bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

// Skips blanks first and then the word: in "one two" position 7 goes to 4, and 4 goes to 0.
int WordLeft(const Edit& e, int p) {
  while (p > 0 && !IsWordChar(e.text[static_cast<size_t>(p) - 1]))
    --p;
  while (p > 0 && IsWordChar(e.text[static_cast<size_t>(p) - 1]))
    --p;
  return p;
}

// Skips the word first and then the blanks, landing on the start of the next word: in "one two"
// position 0 goes to 4.
int WordRight(const Edit& e, int p) {
  const int n = static_cast<int>(e.text.size());
  while (p < n && IsWordChar(e.text[static_cast<size_t>(p)]))
    ++p;
  while (p < n && !IsWordChar(e.text[static_cast<size_t>(p)]))
    ++p;
  return p;
}

// Moves one character and stops at the ends of the text. CR LF is crossed whole: in "a", CR LF,
// "b" a step right from 1 gives 3, and a step left from 3 gives 1.
int Step(const Edit& e, int p, int dir) {
  const int n = static_cast<int>(e.text.size());
  if (dir < 0) {
    if (p <= 0)
      return 0;
    --p;
    if (p > 0 && e.text[static_cast<size_t>(p)] == '\n' && e.text[static_cast<size_t>(p) - 1] == '\r')
      --p;
    return p;
  }
  if (p >= n)
    return n;
  if (e.text[static_cast<size_t>(p)] == '\r' && p + 1 < n && e.text[static_cast<size_t>(p) + 1] == '\n')
    return p + 2;
  return p + 1;
}

// The position on line l nearest to pixel x (in line coordinates).
int OnLine(HWND h, const Edit& e, int l, int x) {
  l = std::clamp(l, 0, static_cast<int>(e.lines.size()) - 1);
  const Line& ln = e.lines[static_cast<size_t>(l)];
  // Passing the line's own y through PosFromPoint reuses its rule of splitting characters at the
  // middle.
  POINT org = PosOf(h, e, ln.start);
  return PosFromPoint(h, e, LineX(h, e, l) + x, org.y);
}

// The movement keys only compute p and share the SetSel at the end; the editing keys return early,
// since Replace sets the caret itself.
void KeyDown(HWND h, Edit& e, int vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool multi = Multi(h);
  int p = e.caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an existing selection collapses to its left end instead of moving one
      // character.
      p = ctrl ? WordLeft(e, p) : (!shift && SelMin(e) != SelMax(e) ? SelMin(e) : Step(e, p, -1));
      break;
    case VK_RIGHT:
      p = ctrl ? WordRight(e, p) : (!shift && SelMin(e) != SelMax(e) ? SelMax(e) : Step(e, p, 1));
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) {
        p = Step(e, p, vk == VK_UP || vk == VK_PRIOR ? -1 : 1);
        break;
      }
      int l = LineOf(e, p);
      // The distance from the start of the line, so the caret keeps its horizontal place even when
      // alignment gives the lines different origins.
      int x = PosOf(h, e, p).x - LineX(h, e, l);
      int by = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines(e);
      int target = l + ((vk == VK_UP || vk == VK_PRIOR) ? -by : by);
      if (vk == VK_PRIOR || vk == VK_NEXT)
        e.firstLine = std::clamp(e.firstLine + target - l, 0, std::max(0, static_cast<int>(e.lines.size()) - 1));
      if (target < 0 || target >= static_cast<int>(e.lines.size()))
        target = std::clamp(target, 0, static_cast<int>(e.lines.size()) - 1);
      p = OnLine(h, e, target, x);
      break;
    }
    case VK_HOME:
      p = (ctrl || !multi) ? 0 : e.lines[static_cast<size_t>(LineOf(e, p))].start;
      break;
    case VK_END: {
      if (ctrl || !multi) {
        p = static_cast<int>(e.text.size());
      } else {
        const Line& ln = e.lines[static_cast<size_t>(LineOf(e, p))];
        p = ln.start + ln.len;
      }
      break;
    }
    case VK_DELETE:
      if (shift) {
        // The text is removed only if Copy succeeds, so a masked text cannot be cut.
        if (Copy(h, e))
          Replace(h, std::string(), false);
      } else if (SelMin(e) != SelMax(e) || e.caret < static_cast<int>(e.text.size())) {
        DeleteAround(h, e, false);
      }
      return;
    case VK_INSERT:
      if (ctrl)
        Copy(h, e);
      else if (shift)
        Paste(h);
      return;
    default:
      return;
  }
  e.typing = false;
  // With Shift the anchor stays and the selection grows or shrinks; without it both ends meet at
  // p.
  SetSel(h, e, shift ? e.anchor : p, p);
}

void Char(HWND h, Edit& e, unsigned char c) {
  const bool multi = Multi(h);
  switch (c) {
    case 0x08:
      DeleteAround(h, e, true);
      return;
    case 0x03:  // Ctrl+C
      Copy(h, e);
      return;
    case 0x18:  // Ctrl+X
      if (Copy(h, e))
        Replace(h, std::string(), false);
      return;
    case 0x16:  // Ctrl+V
      Paste(h);
      return;
    case 0x1A:  // Ctrl+Z
      Undo(h, e);
      return;
    case '\r':
    case '\n':
      if (multi)
        Replace(h, "\r\n", false);
      return;
    case '\t':
      if (multi)
        Replace(h, "\t", true);
      return;
    default:
      // The remaining control characters, such as those other Ctrl+letter keys produce, are not
      // inserted.
      if (c < 0x20 || c == 0x7F)
        return;
      Replace(h, std::string(1, static_cast<char>(c)), true);
  }
}

// Draws text[from, to) of line l starting at pixel x with the DC's colours.
void DrawRun(HWND h, HDC dc, const Edit& e, int l, int from, int to, int y) {
  // The run is split at tabs, and each piece is placed by measuring from the start of the line, so
  // drawing matches the tab stops that layout and mouse hits use.
  const Line& ln = e.lines[static_cast<size_t>(l)];
  int x0 = LineX(h, e, l);
  int i = from;
  while (i < to) {
    int j = i;
    while (j < to && !(e.text[static_cast<size_t>(j)] == '\t' && Multi(h) && !e.passwordChar))
      ++j;
    if (j > i) {
      int x = x0 + Advance(h, e, ln.start, i);
      if (e.passwordChar) {
        // Only mask characters are passed to the device context, not the text itself.
        std::string mask(static_cast<size_t>(j - i), e.passwordChar);
        TextOut(dc, x, y, mask.c_str(), j - i);
      } else {
        TextOut(dc, x, y, e.text.c_str() + i, j - i);
      }
    }
    i = j < to ? j + 1 : j;
  }
}

void Paint(HWND h, Edit& e) {
  // The caret inverts what is under it: it goes away while the text is drawn.
  if (e.focused)
    HideCaret(h);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HFONT old = SelectControlFont(dc, e.font);
  HBRUSH bg = CtlColor(h, dc, CTLCOLOR_EDIT);
  RECT rc;
  GetClientRect(h, &rc);
  FillRect(dc, &rc, bg);
  const bool enabled = IsWindowEnabled(h);
  if (!enabled)
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  // Read after CtlColor and the disabled case, so it holds the final colour, which each line
  // restores after a highlighted part.
  COLORREF text = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  int saved = SaveDC(dc);
  // Keeps scrolled or partly visible text out of the margins; RestoreDC lifts this clipping again.
  IntersectClipRect(dc, e.fmt.left, e.fmt.top, e.fmt.right, e.fmt.bottom);
  const bool showSel = SelMin(e) != SelMax(e) && (e.focused || (Style(h) & ES_NOHIDESEL));
  // One line more than fits whole, so a partly visible last line is drawn too.
  const int vis = Multi(h) ? VisibleLines(e) + 1 : 1;
  for (int l = e.firstLine; l < static_cast<int>(e.lines.size()) && l < e.firstLine + vis; ++l) {
    const Line& ln = e.lines[static_cast<size_t>(l)];
    int y = e.fmt.top + (l - e.firstLine) * e.lineHeight;
    int a = ln.start, b = ln.start + ln.len;
    // Cuts the selection down to this line: 3 to 12 on a line from 5 to 10 gives 5 to 10. With no
    // selection to show, both ends are a and the second DrawRun draws the whole line.
    int s0 = showSel ? std::clamp(SelMin(e), a, b) : a;
    int s1 = showSel ? std::clamp(SelMax(e), a, b) : a;
    SetTextColor(dc, text);
    DrawRun(h, dc, e, l, a, s0, y);
    DrawRun(h, dc, e, l, s1, b, y);
    if (s1 > s0) {
      int x0 = LineX(h, e, l);
      RECT sr;
      SetRect(&sr, x0 + Advance(h, e, a, s0), y, x0 + Advance(h, e, a, s1), y + e.lineHeight);
      FillRect(dc, &sr, SysBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawRun(h, dc, e, l, s0, s1, y);
    }
  }
  RestoreDC(dc, saved);
  // RestoreDC goes back to a state with the control's font selected, so the old font is put back
  // only after it.
  SelectObject(dc, old);
  EndPaint(h, &ps);
  if (e.focused)
    ShowCaret(h);
}

// Each end gets 16 bits, the smaller one in the low word, whichever way the selection was made.
LRESULT PackSel(const Edit& e) { return static_cast<LRESULT>(MAKELONG(SelMin(e), SelMax(e))); }

// Moves only the view; caret and selection keep their positions and may leave the visible part.
void Scroll(HWND h, Edit& e, int lines, int chars) {
  if (Multi(h)) {
    int maxFirst = std::max(0, static_cast<int>(e.lines.size()) - 1);
    e.firstLine = std::clamp(e.firstLine + lines, 0, maxFirst);
  }
  e.xOffset = std::max(0, e.xOffset + chars * e.aveChar);
  Redraw(h);
}

LRESULT ScrollBarMessage(HWND h, Edit& e, UINT msg, WPARAM wp, LPARAM lp) {
  // The parent hears of the scroll before it happens and may destroy the window, hence the lookup
  // that follows.
  Notify(h, msg == WM_VSCROLL ? EN_VSCROLL : EN_HSCROLL);
  if (!(Edits().Get(h)))
    return 0;
  int code = LOWORD(wp);
  int page = msg == WM_VSCROLL ? VisibleLines(e) : std::max(1, FmtWidth(e) / e.aveChar);
  int delta = 0;
  switch (code) {
    case SB_LINEUP: delta = -1; break;
    case SB_LINEDOWN: delta = 1; break;
    case SB_PAGEUP: delta = -page; break;
    case SB_PAGEDOWN: delta = page; break;
    // Larger than the distance to scroll; Scroll clamps the result to the first or last line.
    case SB_TOP: delta = -0x7FFF; break;
    case SB_BOTTOM: delta = 0x7FFF; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The thumb reports an absolute position, which is turned into a distance because Scroll
      // takes steps.
      int pos = static_cast<int16_t>(LOWORD(lp));
      if (msg == WM_VSCROLL)
        delta = pos - e.firstLine;
      else
        delta = pos - e.xOffset / e.aveChar;
      break;
    }
    default: return 0;
  }
  if (msg == WM_VSCROLL)
    Scroll(h, e, delta, 0);
  else
    Scroll(h, e, 0, std::max(delta, -e.xOffset / e.aveChar - 1));
  return 0;
}

}  // namespace

LRESULT EditWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    Edit& e = Edits().Create(h);
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
    if (cs && (cs->style & ES_PASSWORD))
      e.passwordChar = '*';
    // The bars are remembered from creation, because the live style loses a bit while its bar is
    // hidden.
    if (cs)
      e.bars = static_cast<DWORD>(cs->style) & (WS_VSCROLL | WS_HSCROLL);
    // A resource number in place of a string pointer must not be read as text.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
      e.text = cs->lpszName;
    return DefWindowProc(h, msg, wp, lp);
  }
  Edit* ep = Edits().Get(h);
  // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no record and get the
  // default handling.
  if (!ep)
    return DefWindowProc(h, msg, wp, lp);
  Edit& e = *ep;
  switch (msg) {
    case WM_CREATE:
      // The order matters: the rectangle needs the line height, and the layout needs the
      // rectangle's width.
      LoadFontMetrics(h, e);
      ResetFormatRect(h, e);
      Relayout(h, e);
      return 0;
    case WM_NCDESTROY:
      // e is gone after this, so only the handle is used below.
      Edits().Drop(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_SIZE:
      ResetFormatRect(h, e);
      Relayout(h, e);
      ScrollCaretIntoView(h, e);
      Redraw(h);
      return 0;
    case WM_PAINT:
      Paint(h, e);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so erasing first would only flicker.
      return 1;
    case WM_ENABLE:
      Redraw(h);
      return 0;
    case WM_GETDLGCODE:
      // A multi-line control asks for all keys, so that Enter and Tab reach it instead of the
      // dialog.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multi(h) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      e.font = static_cast<HFONT>(wp);
      LoadFontMetrics(h, e);
      ResetFormatRect(h, e);
      Relayout(h, e);
      ScrollCaretIntoView(h, e);
      // The caret is as high as a line and must be made again for the new font.
      if (e.focused)
        MakeCaret(h, e);
      if (LOWORD(lp))
        Redraw(h);
      return 0;
    case WM_GETFONT:
      return e.font;
    // Replaces the text as a program's act: undo and the modified flag are reset, and the text
    // limit is not applied. A single-line control sends EN_UPDATE and EN_CHANGE through Changed, a
    // multi-line one only redraws.
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lp);
      try {
        e.text = s ? s : "";
      } catch (const std::bad_alloc&) {
        Notify(h, EN_ERRSPACE);
        return FALSE;
      }
      e.anchor = e.caret = 0;
      e.firstLine = 0;
      e.xOffset = 0;
      e.canUndo = false;
      e.typing = false;
      e.modified = false;
      Relayout(h, e);
      if (!Multi(h)) {
        Changed(h, e);
      } else {
        Redraw(h);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0)
        return 0;
      // wp counts the terminator: a buffer of 5 receives at most 4 characters, and the return
      // value leaves the zero out.
      size_t n = std::min(e.text.size(), static_cast<size_t>(wp) - 1);
      std::memcpy(buf, e.text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e.text.size());
    case WM_SETFOCUS:
      // Must be set before MakeCaret, because PlaceCaret does nothing without it.
      e.focused = true;
      MakeCaret(h, e);
      Redraw(h);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Cleared first, so that Redraw does not position a caret the control no longer owns.
      e.focused = false;
      e.typing = false;
      DestroyCaret();
      Redraw(h);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      KeyDown(h, e, static_cast<int>(wp));
      return 0;
    case WM_CHAR:
      Char(h, e, static_cast<unsigned char>(wp));
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_BACK && (lp & 0x20000000L)) {  // Alt+Backspace
        Undo(h, e);
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h)
        SetFocus(h);
      // Taking the focus sends notifications, and a handler may have destroyed the window.
      if (!(ep = Edits().Get(h)))
        return 0;
      POINT pt = MAKEPOINT(lp);
      int p = PosFromPoint(h, e, pt.x, pt.y);
      e.tracking = true;
      e.typing = false;
      // With the capture, mouse moves outside the window still arrive and can extend the
      // selection.
      SetCapture(h);
      SetSel(h, e, (wp & MK_SHIFT) ? e.anchor : p, p);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e.tracking) {
        POINT pt = MAKEPOINT(lp);
        // SetSel scrolls the caret into view, so dragging past an edge scrolls the text.
        SetSel(h, e, e.anchor, PosFromPoint(h, e, pt.x, pt.y));
      }
      return 0;
    case WM_LBUTTONUP:
      if (e.tracking) {
        e.tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      POINT pt = MAKEPOINT(lp);
      int p = PosFromPoint(h, e, pt.x, pt.y);
      // Grows both ways from the click: in "one two" position 5 selects 4 to 7. With blanks on
      // both sides the selection is empty.
      int a = p, b = p;
      while (a > 0 && IsWordChar(e.text[static_cast<size_t>(a) - 1]))
        --a;
      while (b < static_cast<int>(e.text.size()) && IsWordChar(e.text[static_cast<size_t>(b)]))
        ++b;
      SetSel(h, e, a, b);
      return 0;
    }
    case WM_CANCELMODE:
      if (e.tracking) {
        e.tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      return ScrollBarMessage(h, e, msg, wp, lp);

    case EM_GETSEL:
      return PackSel(e);
    case EM_SETSEL: {
      int a = static_cast<int16_t>(LOWORD(lp));
      int b = static_cast<int16_t>(HIWORD(lp));
      const int n = static_cast<int>(e.text.size());
      if (a < 0) {  // no selection: the caret stays where it is
        a = b = e.caret;
      } else {
        // Read again as unsigned, since positions fill the whole word. An end of 0xFFFF means the
        // end of the text, so 0 and 0xFFFF select everything.
        a = static_cast<int>(LOWORD(lp));
        b = HIWORD(lp) == 0xFFFF ? n : static_cast<int>(HIWORD(lp));
      }
      e.typing = false;
      SetSel(h, e, a, b);
      return TRUE;
    }
    case EM_REPLACESEL:
      Replace(h, lp ? reinterpret_cast<const char*>(lp) : "", false);
      return 0;
    case EM_LIMITTEXT: {
      int n = static_cast<int>(static_cast<WORD>(wp));
      // 0 asks for the largest limit. Existing text is not shortened; the limit only acts on later
      // insertions.
      e.limit = n == 0 ? kOwnMaximum : std::min(n, kOwnMaximum);
      return 0;
    }
    case EM_GETMODIFY:
      return e.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      e.modified = wp != 0;
      return 0;
    case EM_CANUNDO:
      return e.canUndo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (!e.canUndo)
        return FALSE;
      Undo(h, e);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      e.canUndo = false;
      e.typing = false;
      e.undoText.clear();
      return 0;
    case EM_SETPASSWORDCHAR:
      e.passwordChar = static_cast<char>(wp);
      // The mask character changes the widths, so the caret's pixel position has to be checked
      // again.
      ScrollCaretIntoView(h, e);
      Redraw(h);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(e.passwordChar);
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(e.lines.size());
    case EM_LINEINDEX: {
      int l = static_cast<int16_t>(static_cast<WORD>(wp));
      // An index of -1 asks for the line that holds the caret.
      if (l == -1)
        l = LineOf(e, e.caret);
      if (l < 0 || l >= static_cast<int>(e.lines.size()))
        return -1;
      return e.lines[static_cast<size_t>(l)].start;
    }
    case EM_LINEFROMCHAR: {
      int p = static_cast<int16_t>(static_cast<WORD>(wp));
      if (p < 0)
        p = SelMin(e);
      return LineOf(e, std::min(p, static_cast<int>(e.text.size())));
    }
    case EM_LINELENGTH: {
      int p = static_cast<int16_t>(static_cast<WORD>(wp));
      if (p < 0) {
        // The unselected characters of the lines the selection touches.
        const Line& first = e.lines[static_cast<size_t>(LineOf(e, SelMin(e)))];
        const Line& last = e.lines[static_cast<size_t>(LineOf(e, SelMax(e)))];
        // With 2 to 5 selected in the single line "hello world" this is 2 + 6 = 8.
        return (SelMin(e) - first.start) + std::max(0, last.start + last.len - SelMax(e));
      }
      const Line& ln = e.lines[static_cast<size_t>(LineOf(e, std::min(p, static_cast<int>(e.text.size()))))];
      return ln.len;
    }
    case EM_GETLINE: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf)
        return 0;
      WORD size;
      // The caller puts the buffer size in its first word, which must be read before the text
      // overwrites it; memcpy copes with an unaligned buffer. No terminator is added.
      std::memcpy(&size, buf, sizeof size);
      int l = Multi(h) ? static_cast<int>(static_cast<WORD>(wp)) : 0;
      if (l >= static_cast<int>(e.lines.size()))
        return 0;
      const Line& ln = e.lines[static_cast<size_t>(l)];
      int n = std::min<int>(ln.len, size);
      std::memcpy(buf, e.text.data() + ln.start, static_cast<size_t>(n));
      return n;
    }
    case EM_LINESCROLL:
      Scroll(h, e, static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp)));
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      if (Multi(h))
        return e.firstLine;
      // A single-line control answers with the first visible character instead of a line.
      return PosFromPoint(h, e, e.fmt.left, e.fmt.top);
    case EM_GETRECT:
      if (lp)
        *reinterpret_cast<RECT*>(lp) = e.fmt;
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lp) {
        e.fmt = *reinterpret_cast<const RECT*>(lp);
        // The rectangle is kept at least one pixel wide and one line high, whatever the caller
        // passes.
        if (e.fmt.right <= e.fmt.left)
          e.fmt.right = static_cast<int16_t>(e.fmt.left + 1);
        if (e.fmt.bottom < e.fmt.top + e.lineHeight)
          e.fmt.bottom = static_cast<int16_t>(e.fmt.top + e.lineHeight);
        // From now on WM_SIZE and WM_SETFONT keep this rectangle.
        e.userRect = true;
        Relayout(h, e);
        ScrollCaretIntoView(h, e);
        // EM_SETRECTNP differs only in leaving the repainting to the caller.
        if (msg == EM_SETRECT)
          Redraw(h);
      }
      return 0;
    case WM_COPY:
      Copy(h, e);
      return 0;
    case WM_CUT:
      if (Copy(h, e))
        Replace(h, std::string(), false);
      return 0;
    case WM_CLEAR:
      if (SelMin(e) != SelMax(e))
        Replace(h, std::string(), false);
      return 0;
    case WM_PASTE:
      Paste(h);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

namespace {
// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive, on which selecting a word depends.
const SystemClass kEditClass({"EDIT", EditWndProc, CS_DBLCLKS, 6, 0});
}  // namespace

}  // namespace plat::controls
