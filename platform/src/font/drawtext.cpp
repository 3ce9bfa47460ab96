// DrawText: formatted text in a rectangle, built on ExtTextOut so that a metafile
// DC records text records. Lines break at CR, LF and CR LF (unless DT_SINGLELINE)
// and, with DT_WORDBREAK, between words; a word wider than the rectangle keeps a
// line of its own. "&" underlines the next character ("&&" is one "&") unless
// DT_NOPREFIX.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "font/text_internal.h"
#include "win/font.h"
#include "win/gdi.h"

using namespace plat;
using namespace plat::font;

namespace {

struct Line {
  std::string text;            // characters as drawn
  std::vector<int> underline;  // indexes of the prefixed characters
};

struct Ctx {
  HDC hdc;
  bool expandTabs;
  int tabWidth;  // logical
};

// Width of s[from, to) starting at a line's left edge; tabs expand from that edge.
int Width(const Ctx& c, const std::string& s, size_t from, size_t to) {
  int pos = 0;
  size_t start = from;
  for (size_t i = from; i <= to; ++i) {
    if (i < to && !(c.expandTabs && s[i] == '\t'))
      continue;
    if (i > start) {
      SIZE sz{};
      MeasureText(c.hdc, s.data() + start, static_cast<int>(i - start), &sz);
      pos += sz.cx;
    }
    if (i < to)
      pos = (pos / c.tabWidth + 1) * c.tabWidth;
    start = i + 1;
  }
  return pos;
}

// Removes prefixes from one paragraph, remembering the underlined characters.
Line StripPrefix(const char* p, size_t n, bool noPrefix) {
  Line l;
  for (size_t i = 0; i < n; ++i) {
    if (!noPrefix && p[i] == '&') {
      if (i + 1 < n && p[i + 1] == '&') {
        l.text += '&';
        ++i;
        continue;
      }
      if (i + 1 < n)
        l.underline.push_back(static_cast<int>(l.text.size()));
      continue;
    }
    l.text += p[i];
  }
  return l;
}

void Wrap(const Ctx& c, const Line& para, int maxWidth, std::vector<Line>& out) {
  const std::string& s = para.text;
  size_t start = 0;
  if (s.empty()) {
    out.push_back(para);
    return;
  }
  while (start < s.size()) {
    size_t end = start;  // accepted end of the line
    size_t scan = start;
    while (scan < s.size()) {
      size_t e = scan;
      while (e < s.size() && s[e] == ' ')
        ++e;
      while (e < s.size() && s[e] != ' ')
        ++e;
      if (end != start && Width(c, s, start, e) > maxWidth)
        break;
      end = e;
      scan = e;
      if (Width(c, s, start, end) > maxWidth)
        break;  // a single word too wide: it keeps the line alone
    }
    Line l;
    l.text = s.substr(start, end - start);
    while (!l.text.empty() && l.text.back() == ' ')
      l.text.pop_back();
    for (int u : para.underline)
      if (u >= static_cast<int>(start) && u < static_cast<int>(start + l.text.size()))
        l.underline.push_back(u - static_cast<int>(start));
    out.push_back(l);
    start = end;
    while (start < s.size() && s[start] == ' ')
      ++start;
  }
}

}  // namespace

int DrawText(HDC hdc, LPCSTR text, int count, RECT* rc, UINT format) {
  gdi::DC* dc = gdi::LookupDC(hdc);
  if (!dc || !rc || !text)
    return 0;
  if (count < 0)
    count = static_cast<int>(std::strlen(text));
  Realised* r = RealiseFor(*dc);
  if (!r)
    return 0;
  int tabChars = 8;
  if (format & DT_TABSTOP) {
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    format &= 0xFF;  // the high byte is the tab size, not flags
    if (tabChars == 0)
      tabChars = 8;
  }
  const int ascent = LogY(*dc, r->ascent);
  const int descent = LogY(*dc, r->descent);
  int lineH = ascent + descent;
  if (format & DT_EXTERNALLEADING)
    lineH += LogY(*dc, r->extLead);
  Ctx c{hdc, (format & DT_EXPANDTABS) != 0, std::max(1, tabChars * LogX(*dc, r->aveWidth))};

  // Lines go down the device: on a y-up mapping logical y falls from line to line.
  const int dirY = (static_cast<int64_t>(dc->st.vey) * dc->st.wey) < 0 ? -1 : 1;
  const int rectW = rc->right - rc->left;

  std::vector<Line> lines;
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool noPrefix = (format & DT_NOPREFIX) != 0;
  size_t start = 0;
  const size_t n = static_cast<size_t>(count);
  for (size_t i = 0; i <= n; ++i) {
    const bool brk = i == n || (!single && (text[i] == '\r' || text[i] == '\n'));
    if (!brk)
      continue;
    Line para = StripPrefix(text + start, i - start, noPrefix);
    if (format & DT_WORDBREAK)
      Wrap(c, para, rectW, lines);
    else
      lines.push_back(para);
    if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (count == 0)
    lines.clear();

  const int totalH = lineH * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines)
      widest = std::max(widest, Width(c, l.text, 0, l.text.size()));
    rc->right = static_cast<int16_t>(rc->left + widest);
    rc->bottom = static_cast<int16_t>(rc->top + dirY * totalH);
    return totalH;
  }

  int y = rc->top;
  if (single) {
    const int rectH = (rc->bottom - rc->top) * dirY;
    if (format & DT_VCENTER)
      y = rc->top + dirY * ((rectH - lineH) / 2);
    else if (format & DT_BOTTOM)
      y = rc->top + dirY * (rectH - lineH);
  }

  const UINT oldAlign = GetTextAlign(hdc);
  if (oldAlign != (TA_LEFT | TA_TOP))
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const UINT opts = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (const Line& l : lines) {
    const int w = Width(c, l.text, 0, l.text.size());
    int x = rc->left;
    if (format & DT_CENTER)
      x = rc->left + (rectW - w) / 2;
    else if (format & DT_RIGHT)
      x = rc->right - w;
    // Draw the runs between tabs at their expanded positions.
    size_t s0 = 0;
    for (size_t i = 0; i <= l.text.size(); ++i) {
      if (i < l.text.size() && !(c.expandTabs && l.text[i] == '\t'))
        continue;
      if (i > s0)
        ExtTextOut(hdc, x + Width(c, l.text, 0, s0), y, opts, rc, l.text.data() + s0, static_cast<UINT>(i - s0), nullptr);
      s0 = i + 1;
    }
    for (int under : l.underline) {
      // The prefix underline: a bar in the text colour under the character, drawn as
      // an opaque empty text record so that it records like the text around it.
      const int ux = x + Width(c, l.text, 0, static_cast<size_t>(under));
      const int uw = Width(c, l.text, 0, static_cast<size_t>(under) + 1) - (ux - x);
      const int uy = y + dirY * (ascent + LogY(*dc, r->ulOffset));  // where the font's own underline goes
      const int th = std::max(1, LogY(*dc, r->ulThick));
      RECT u{static_cast<int16_t>(ux), static_cast<int16_t>(uy), static_cast<int16_t>(ux + uw),
             static_cast<int16_t>(uy + dirY * th)};
      if (!(format & DT_NOCLIP)) {
        const int lo = std::min(rc->left, rc->right), hi = std::max(rc->left, rc->right);
        const int tlo = std::min(rc->top, rc->bottom), thi = std::max(rc->top, rc->bottom);
        u.left = static_cast<int16_t>(std::clamp<int>(u.left, lo, hi));
        u.right = static_cast<int16_t>(std::clamp<int>(u.right, lo, hi));
        u.top = static_cast<int16_t>(std::clamp<int>(u.top, tlo, thi));
        u.bottom = static_cast<int16_t>(std::clamp<int>(u.bottom, tlo, thi));
      }
      if (uw > 0 && u.left != u.right && u.top != u.bottom) {
        const COLORREF bk = SetBkColor(hdc, GetTextColor(hdc));
        ExtTextOut(hdc, u.left, u.top, ETO_OPAQUE, &u, "", 0, nullptr);
        SetBkColor(hdc, bk);
      }
    }
    y += dirY * lineH;
  }
  if (oldAlign != (TA_LEFT | TA_TOP))
    SetTextAlign(hdc, oldAlign);
  return totalH;
}
