// DOS chart files: the header record, the kind maps, and the text kind's
// records drawn as a title block and a body block of outline text.
#include "files/dchart.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/dbg.h"
#include "app/err.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chold.h"
#include "edit/attrtab.h"
#include "files/filtgeom.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "graphics/sysutils.h"
#include "pres/gpage.h"
#include "pres/pres.h"

namespace {

// Title and body strings share one array: slots 0-2 hold the title and slots 3-50 the body, so
// body line i sits at kTitleSlots + i. The line codes are indexed by i alone.
inline constexpr int kTitleSlots = 3, kBodySlots = 48, kRecords = 9;

// Chart kinds 1-27 to mapped kinds, and mapped kinds to chart types (0 invalid,
// -1 drawn here).
constexpr int8_t kMapped[28] = {0, 5, 6, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 9, 16, 7, 18, 8, 7, 6, 0, 6, 6, 0, 8, 27};
// The index is the mapped kind, not the kind in the file. File kind 1 maps to 5 and so to type 1,
// and kind 15 maps to 9 and so to type 7. Index 11 is the one entry that gives -1.
constexpr int8_t kType[28] = {0, 0, 0, 3, 4, 1, 2, 6, 5, 7, 10, -1, 8, 0, 0, 0, 11, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 12};

// The older chart formats' colours, line styles and patterns, as the chart code maps them.
uint32_t OldColour(PresInst* pres, uint32_t n) {
  if (pres == nullptr || pres->palColors == nullptr) return 0;
  return static_cast<uint32_t>(ChMapOldColor(pres->palColors, 290, n));
}
int OldLineStyle(int n) { return ChMapOldLineStyle(n); }
int OldPattern(int n) { return ChMapOldPattern(n); }

// One set of text attributes as the file states them, in the file's own units; ApplyRecord
// converts them. The title has its own record, while the body levels pick theirs from a table by
// line code.
struct AttrRecord {
  uint8_t first = 0;
  uint8_t colour = 0;
  double height = 0;
  uint8_t justification = 0;
  int16_t wordWrap = 0;
  double paraSpacing = 0, lineSpacing = 0;
  uint8_t bullet = 0;
  uint8_t unused = 0;
  uint8_t leftIndent = 0, rightMargin = 0;
};

struct Frame {
  uint8_t edgeColour = 0, edgeStyle = 0, edgeWidth = 0, areaColour = 0, areaPattern = 0, unused = 0;
};

// A bounded reader over the file's bytes.
class In {
 public:
  // Borrows the bytes, which must outlive the reader. A read that does not fit returns false and
  // leaves both the position and the output untouched, so the position stays within 0 to n.
  In(const uint8_t* b, size_t n) : m_b(b), m_n(n) {}
  bool U8(uint8_t* v) {
    if (m_at + 1 > m_n) return false;
    *v = m_b[m_at++];
    return true;
  }
  // The low byte comes first: the bytes 00 01 give 256, the type of the header record.
  bool U16(uint16_t* v) {
    if (m_at + 2 > m_n) return false;
    *v = static_cast<uint16_t>(m_b[m_at] | m_b[m_at + 1] << 8);
    m_at += 2;
    return true;
  }
  // Copied bytewise because the value may lie at an unaligned offset. NaN and infinity become 0,
  // so the later size and spacing arithmetic starts from finite numbers.
  bool F64(double* v) {
    if (m_at + 8 > m_n) return false;
    std::memcpy(v, m_b + m_at, 8);
    m_at += 8;
    if (!std::isfinite(*v)) *v = 0;
    return true;
  }
  bool Skip(size_t n) {
    if (m_at + n > m_n) return false;
    m_at += n;
    return true;
  }
  size_t At() const { return m_at; }
  // A position past the end stops at the end, where the next read fails.
  void Seek(size_t at) { m_at = at < m_n ? at : m_n; }
  const uint8_t* Here() const { return m_b + m_at; }

 private:
  const uint8_t* m_b;
  size_t m_n;
  size_t m_at = 0;
};

// What the record loop collects before drawing starts. The defaults matter, since a damaged file
// can leave parts unset: an absent string stays not present, and a line code that was not read
// stays 0.
struct Drawing {
  std::string slots[kTitleSlots + kBodySlots];
  bool present[kTitleSlots + kBodySlots] = {};
  AttrRecord records[kRecords + 1];  // 1-9
  AttrRecord title;
  int bodyLines = 0;
  int frame[4] = {};  // left, bottom, width, height (ten-thousandths)
  int titleGap = 0;
  Frame titleFrame, bodyFrame;
  int levelCodes[3] = {};
  uint8_t lineCodes[kBodySlots] = {};
};

// A string into the slot, or dropped past the slots; 0 or 9341.
uint16_t ReadString(In& in, Drawing& d, int slot) {
  // A length byte, that many characters, then one more byte that is passed over. Length 5 takes 7
  // bytes in total. Lengths from 82 up are an error, and length 0 takes 2 bytes and leaves the
  // slot as it was.
  uint8_t n = 0;
  if (!in.U8(&n) || n >= 82) return ERR_DCH_READ;
  const uint8_t* text = in.Here();
  if (!in.Skip(size_t{n} + 1)) return ERR_DCH_READ;
  if (slot >= 0 && slot < kTitleSlots + kBodySlots && n > 0) {
    d.slots[slot].assign(reinterpret_cast<const char*>(text), n);
    d.present[slot] = true;
  }
  return 0;
}

// Reads one series: its id, type and value count, then values whose meaning depends on the id. A
// short header returns 1 rather than 9341, and DosChartImport reports both as a read error. Values
// stored before a failure remain in the drawing.
uint16_t SubRecord(In& in, Drawing& d) {
  uint16_t id = 0, type = 0, count = 0;
  if (!in.U16(&id) || !in.U16(&type) || !in.U16(&count)) return 1;
  // Value i goes to record i, counted from 1, so record 0 is not filled. Values past the ninth are
  // read and dropped. The counter cannot wrap at 65535, because a record has fewer bytes than that
  // left after the series header and the read fails first.
  auto bytes = [&](auto set) -> uint16_t {
    for (uint16_t i = 1; i <= count; ++i) {
      uint8_t v = 0;
      if (!in.U8(&v)) return ERR_DCH_READ;
      if (i <= kRecords) set(d.records[i], v);
    }
    return 0;
  };
  auto doubles = [&](auto set) -> uint16_t {
    for (uint16_t i = 1; i <= count; ++i) {
      double v = 0;
      if (!in.F64(&v)) return ERR_DCH_READ;
      if (i <= kRecords) set(d.records[i], v);
    }
    return 0;
  };
  auto frame = [&](Frame& f) -> uint16_t {
    uint8_t b[6];
    for (uint8_t& v : b)
      if (!in.U8(&v)) return ERR_DCH_READ;
    f = Frame{b[0], b[1], b[2], b[3], b[4], b[5]};
    return 0;
  };
  switch (id) {
    case 11:
    case 342:
      // Titles take slots 1-3 and body lines 4-51; strings past them are read and dropped.
      for (uint16_t i = 0; i < count; ++i) {
        // For series 342, string 0 goes to slot 3 and string 47 to slot 50; string 48 gets -1,
        // which ReadString consumes without storing.
        const int slot = id == 11 ? (i < kTitleSlots ? i : -1) : (i < kBodySlots ? kTitleSlots + i : -1);
        if (uint16_t e = ReadString(in, d, slot)) return e;
      }
      return 0;
    case 12:
      // A count of 0 keeps the title's current value, and values after the first are ignored. The
      // other title series follow the same rule.
      return count && !in.U8(&d.title.first) ? ERR_DCH_READ : 0;
    case 13:
      return count && !in.F64(&d.title.height) ? ERR_DCH_READ : 0;
    case 14:
      return count && !in.U8(&d.title.colour) ? ERR_DCH_READ : 0;
    case 15:
      // The series carries justification alone, so the remaining title attributes are set to
      // neutral values here: no indent on either side, single spacing, and bullet 5, which
      // ApplyRecord leaves unset.
      d.title.wordWrap = 0;
      d.title.bullet = 5;
      d.title.leftIndent = 0;
      d.title.rightMargin = 100;
      d.title.paraSpacing = d.title.lineSpacing = 1.0;
      return count && !in.U8(&d.title.justification) ? ERR_DCH_READ : 0;
    case 16: {
      // The title's frame is stored as six words after 14 bytes that are not used. The low byte of
      // each word is kept, so 0x0103 becomes 3.
      if (!in.Skip(14)) return ERR_DCH_READ;
      uint8_t b[6];
      for (uint8_t& v : b) {
        uint16_t w = 0;
        if (!in.U16(&w)) return ERR_DCH_READ;
        v = static_cast<uint8_t>(w & 0xFF);
      }
      d.titleFrame = Frame{b[0], b[1], b[2], b[3], b[4], b[5]};
      return 0;
    }
    case 43: {
      uint16_t w = 0;
      // Nine words are read into the same variable and the last one is the line count. If they are
      // cut short the count becomes 0, so no body is drawn unless a later series sets it again.
      for (int i = 0; i < 9; ++i)
        if (!in.U16(&w)) {
          d.bodyLines = 0;
          return ERR_DCH_READ;
        }
      d.bodyLines = w;
      return 0;
    }
    case 64: {
      // The four frame values are signed, so a frame may start left of or below the page.
      for (int& v : d.frame) {
        uint16_t w = 0;
        if (!in.U16(&w)) return ERR_DCH_READ;
        v = static_cast<int16_t>(w);
      }
      // The tail is optional: if it ends early the title gap keeps its former value and no error
      // is returned. The gap is the sixth word.
      for (int i = 0; i < 6; ++i) {
        uint16_t w = 0;
        if (!in.U16(&w)) break;
        if (i == 5) d.titleGap = static_cast<int16_t>(w);
      }
      return 0;
    }
    case 131: return bytes([](AttrRecord& r, uint8_t v) { r.colour = v; });
    case 136: return bytes([](AttrRecord& r, uint8_t v) { r.justification = v, r.wordWrap = 1; });
    case 143: return bytes([](AttrRecord& r, uint8_t v) { r.first = v; });
    case 149: return doubles([](AttrRecord& r, double v) { r.height = v; });
    case 155: return bytes([](AttrRecord& r, uint8_t v) { r.bullet = v; });
    case 161: return bytes([](AttrRecord& r, uint8_t v) { r.unused = v; });
    case 212: return doubles([](AttrRecord& r, double v) { r.paraSpacing = v; });
    case 213: return doubles([](AttrRecord& r, double v) { r.lineSpacing = v; });
    case 231: return bytes([](AttrRecord& r, uint8_t v) { r.leftIndent = v; });
    case 232: return bytes([](AttrRecord& r, uint8_t v) { r.rightMargin = v; });
    case 251:
      for (uint16_t i = 0; i < count && i < kBodySlots; ++i)
        if (!in.U8(&d.lineCodes[i])) return ERR_DCH_READ;
      return 0;
    case 346: return frame(d.bodyFrame);
    default:
      // The values are left unread. That cannot misplace the next record, because the caller seeks
      // to the record's end by its length.
      DbgPrint("IGNORED series %d, length %d, type %d\r\n", id, count, type);
      return 0;
  }
}

// Turns a record into text attributes for one outline level. The frame width is in ten-thousandths
// of the page width, and pres must not be null.
void ApplyRecord(PresInst* pres, OogsObject* o, const AttrRecord& r, int level, int frameWidth) {
  const int W = pres->pageRect.right - pres->pageRect.left;
  OogsSetAttr(o, TXA_SCOPE, level);
  OogsSetAttr(o, TXA_QUAD, r.justification == 1 ? 0 : r.justification == 2 ? 1 : 2);
  OogsSetAttr(o, TXA_VERTALIGN, 0);
  OogsSetAttr(o, TXA_HORZALIGN, 1);
  OogsSetAttr(o, TXA_FIXEDWIDTH, r.wordWrap);
  // Spacing becomes a percentage, and paragraph spacing counts just the excess over a single line:
  // 1.5 gives 150 as line lead but 50 as paragraph lead.
  OogsSetAttr(o, TXA_LINELEAD, filt::Trunc32(r.lineSpacing * 100));
  OogsSetAttr(o, TXA_PARALEAD, filt::Trunc32(r.paraSpacing * 100) - 100);
  if (r.bullet != 0 && r.bullet != 5) OogsSetAttr(o, TXA_BULLET, r.bullet - 1);
  OogsSetAttr(o, TXA_COLOR, OldColour(pres, r.colour));
  // With a page scale of 72, a height of 8 gives 8 * 2.8346 * 1.3, about 29.48. The result is held
  // to 0-32767 before it becomes an integer.
  const double size = r.height * 2.8346 * (pres->pageScale / 72.0) * 1.3;
  OogsSetAttr(o, TXA_SIZE, filt::Trunc32(std::fmin(std::fmax(size, 0), 32767)));
  // One percent of the frame's width in page units. On a page 10000 wide with a frame of 5000 it
  // is 50, so a left indent of 10 gives 500. The right margin is measured from the left edge, so
  // 90 also gives 500 and 100 gives none.
  const double u = W * frameWidth * 0.01 * 0.0001;
  OogsSetAttr(o, TXA_PARAINDENT, filt::Trunc32(u * r.leftIndent));
  OogsSetAttr(o, TXA_PARARINDENT, filt::Trunc32(u * (100 - r.rightMargin)));
}

void ApplyFrame(PresInst* pres, OogsObject* o, const Frame& f) {
  OogsSetAttr(o, ATTR_FILLSTYLE, OldPattern(f.areaPattern));
  OogsSetAttr(o, ATTR_FILLFG, OldColour(pres, f.areaColour));
  OogsSetAttr(o, ATTR_FILLBG, 0x00FFFFFF);
  OogsSetAttr(o, ATTR_PENSTYLE, OldLineStyle(f.edgeStyle));
  OogsSetAttr(o, ATTR_LINECOLOR, OldColour(pres, f.edgeColour));
  OogsSetAttr(o, ATTR_LINEWIDTH, f.edgeWidth - 1);
}

// Returns null when the text object cannot be made, which callers must check. The defaults go on
// here, before ApplyRecord and ApplyFrame set the file's own values.
OogsObject* MakeBlock(PresInst* pres, OogsContext* context, const RECT& rect) {
  RectStyle style{};
  style.base = ATTR_BASE_DEFAULT;
  style.line = LineAttr{0, LINE_WIDTH_THIN, 7, 0};
  style.fill = FillAttr{0, 0, 16};
  OogsObject* o = TextObjCreateStyled(context, &rect, &style);
  if (o) AttrApplyDefaults(pres, pres->currentPage, o);
  return o;
}

void Append(OogsObject* o, const std::string& text, int level) {
  TextObjAppendLevelText(o, text.data(), static_cast<uint32_t>(text.size()), level);
}

}  // namespace

// Checks the 18-byte header and maps its kind. The outputs are written once signature and version
// have passed, so they are also set when the result is ERR_DCH_FORMAT. Either pointer may be null.
uint16_t DosChartKind(const uint8_t* bytes, size_t size, int* chartType, int* reportedKind) {
  In in(bytes, size);
  uint16_t type = 0, length = 0;
  if (!in.U16(&type) || type != 256) return ERR_DCH_INVALID;
  uint8_t h[14];
  if (!in.U16(&length)) return ERR_DCH_READ;
  for (uint8_t& b : h)
    if (!in.U8(&b)) return ERR_DCH_READ;
  // Nine bytes are compared, so the zero after the eight letters must be there too.
  if (std::memcmp(h + 2, "ZR5CHART", 9) != 0) return ERR_DCH_INVALID;
  if (h[0] != 2) return ERR_DCH_VERSION;
  const int kind = static_cast<int8_t>(h[13]);
  // The kind is reported just when the second header byte is below 2. The callers refuse to draw a
  // reported 11, so kind 11 is drawn when that byte is 2 or more.
  if (reportedKind) *reportedKind = h[1] < 2 ? kind : 0;
  const int mapped = kind >= 1 && kind <= 27 ? kMapped[kind] : 0;
  const int t = mapped >= 1 && mapped <= 27 ? kType[mapped] : 0;
  if (chartType) *chartType = t;
  return mapped == 0 || t == 0 ? ERR_DCH_FORMAT : 0;
}

// Works in two passes: the record loop fills a Drawing, then the title block and the body block
// are built from it. The body comes second because its top depends on the finished title's box.
uint16_t DosChartDrawBytes(PresInst* pres, const uint8_t* bytes, size_t size, OogsContext* context) {
  int type = 0, reported = 0;
  if (uint16_t e = DosChartKind(bytes, size, &type, &reported)) return e;
  if (type != -1 || reported == 11) return ERR_DCH_FORMAT;
  if (pres == nullptr || context == nullptr) return ERR_DCH_MEMORY;
  auto d = std::make_unique<Drawing>();
  d->title.height = 8.0;
  d->title.colour = 1;
  d->title.justification = 2;
  d->title.bullet = 5;
  d->title.rightMargin = 100;
  d->title.paraSpacing = d->title.lineSpacing = 1.0;
  In in(bytes, size);
  in.Seek(18);
  uint16_t result = 0;
  for (;;) {
    uint16_t rtype = 0, length = 0;
    if (!in.U16(&rtype) || !in.U16(&length)) {
      result = ERR_DCH_READ;
      break;
    }
    const size_t end = in.At() + length;
    if (rtype == 257) break;
    if (rtype >= 263 && rtype <= 266) {
      // The sub-reader stops at the record's end, so a wrong count cannot run into the next
      // record. For a record cut off by the file's end it stops there, and what is present is
      // still taken before the error is set below.
      In sub(bytes, std::min(end, size));
      sub.Seek(in.At());
      if ((result = SubRecord(sub, *d)) != 0) break;
    }
    if (end > size) {
      result = ERR_DCH_READ;
      break;
    }
    in.Seek(end);
  }
  // Whatever was read is drawn, also after an error.
  const RECT& pr = pres->pageRect;
  // The vertical axis points up, so H is top minus bottom. Frame values are ten-thousandths: a
  // left of 2500 on a page 8000 wide lies 2000 from the page's left edge.
  const double W = pr.right - pr.left, H = pr.top - pr.bottom;
  const int left = d->frame[0], bottom = d->frame[1], right = left + d->frame[2], top = bottom + d->frame[3];
  // Frames of damaged files can lie far off the page; coordinates stop at the 16-bit range.
  const POINT titlePoint{filt::Clamp16(left * W * 0.0001 + pr.left), filt::Clamp16(top * H * 0.0001 + pr.bottom)};
  RECT body{titlePoint.x, titlePoint.y, filt::Clamp16(right * W * 0.0001 + pr.left),
            filt::Clamp16(bottom * H * 0.0001 + pr.bottom)};
  OogsObject* titleBlock = nullptr;
  if (d->present[0] || d->present[1] || d->present[2]) {
    titleBlock = MakeBlock(pres, context, RECT{titlePoint.x, titlePoint.y, titlePoint.x, titlePoint.y});
    if (titleBlock) {
      ApplyRecord(pres, titleBlock, d->title, 1, d->frame[2]);
      ApplyFrame(pres, titleBlock, d->titleFrame);
      for (int i = 0; i < kTitleSlots; ++i) {
        if (!d->present[i]) continue;
        Append(titleBlock, d->slots[i], 1);
        if (i < 2) TextObjAppendBreak(titleBlock, 1);
      }
      OogsSelect(titleBlock);
    }
  }
  const int lines = std::min(d->bodyLines, kBodySlots);
  bool anyBody = false;
  for (int i = 0; i < lines; ++i) anyBody |= d->present[kTitleSlots + i];
  if (anyBody) {
    int found = 0;
    // The first three distinct codes, in order of appearance, become outline levels 1 to 3. Code 1
    // marks a continuation and is passed over: codes 4, 4, 1, 7, 2 give 4, 7, 2.
    for (int i = 0; i < lines && found < 3; ++i) {
      if (!d->present[kTitleSlots + i] || d->lineCodes[i] == 1) continue;
      const int code = d->lineCodes[i];
      if (found == 0 || (found == 1 && code != d->levelCodes[0]) ||
          (found == 2 && code != d->levelCodes[0] && code != d->levelCodes[1]))
        d->levelCodes[found++] = code;
    }
    if (titleBlock) {
      RECT box{};
      OogsGetBox(titleBlock, &box);
      // The body starts below the title's actual lower edge instead of at the frame's top. The gap
      // is in percent of the page height: 5 on a page 6000 high moves it down 300.
      body.top = filt::Clamp16(std::min(box.top, box.bottom) - d->titleGap * H * 0.01);
    }
    OogsObject* o = MakeBlock(pres, context, body);
    if (o) {
      for (int n = 0; n < 3; ++n) {
        const int k = d->levelCodes[n];
        // Codes outside 2-9, including the 0 of a level that was not found, leave that level with
        // the block's defaults.
        if (k >= 2 && k <= kRecords) ApplyRecord(pres, o, d->records[k], n + 1, d->frame[2]);
      }
      ApplyFrame(pres, o, d->bodyFrame);
      // The deepest level reached so far, which does not go back down. With level codes 4, 7, 2,
      // the line codes 4, 7, 4, 2, 9 get levels 1, 2, 1, 3, 3; a fourth distinct code shares level
      // 3.
      int w = 1;
      bool firstLine = true;
      for (int i = 0; i < lines; ++i) {
        if (!d->present[kTitleSlots + i]) continue;
        const int code = d->lineCodes[i];
        if (!firstLine) {
          // A continuation is joined to the preceding text by a space, where other lines start
          // after a break.
          if (code == 1) Append(o, " ", w);
          else TextObjAppendBreak(o, 1);
        }
        int level = w;
        if (code != 1) {
          if (w == 1) {
            if (firstLine || code == d->levelCodes[0]) {
              level = 1;
            } else {
              w = 2;
              level = 2;
            }
          } else if (code == d->levelCodes[0]) {
            level = 1;
          } else if (code == d->levelCodes[1]) {
            level = 2;
          } else {
            level = 3;
            if (w == 2) w = 3;
          }
        }
        Append(o, d->slots[kTitleSlots + i], level);
        firstLine = false;
      }
      OogsSelect(o);
    }
  }
  if (result == 0) OogsInvalidateObject(context, nullptr);
  return result;
}

namespace {
// Starts from the beginning on each call, so the probes and the import can share one open file. A
// read error after some data still returns true with that data. Past 16 MiB it returns false, with
// the bytes read so far left in the vector.
bool ReadFile(IOFile* file, std::vector<uint8_t>* out) {
  out->clear();
  if (file == nullptr || IOSeek(file, 0, 0, nullptr) != 0) return false;
  uint8_t buffer[4096];
  for (;;) {
    uint16_t got = 0;
    if (IORead(file, buffer, sizeof buffer, &got) != 0) return !out->empty();
    if (got == 0) return true;
    out->insert(out->end(), buffer, buffer + got);
    if (out->size() > (16u << 20)) return false;
  }
}
}  // namespace

uint16_t ImportIsDosChartDrawn(IOFile* file) {
  std::vector<uint8_t> head;
  if (!ReadFile(file, &head)) return 0;
  int type = 0, reported = 0;
  return DosChartKind(head.data(), head.size(), &type, &reported) == 0 && type == -1 && reported != 11 ? 1 : 0;
}

uint16_t ImportIsDosChart(IOFile* file) {
  std::vector<uint8_t> head;
  if (!ReadFile(file, &head)) return 0;
  int type = 0;
  const uint16_t e = DosChartKind(head.data(), head.size(), &type, nullptr);
  // An invalid format counts as a chart here, so DosChartImport hands such files to the chart
  // code. The drawn kind has type -1 and gives 0.
  return (e == 0 && type >= 1 && type <= 12) || e == ERR_DCH_FORMAT ? 1 : 0;
}

uint16_t ImportDrawDosChart(PresInst* pres, IOFile* file, OogsContext* context) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(file, &bytes)) return ERR_DCH_READ;
  return DosChartDrawBytes(pres, bytes.data(), bytes.size(), context);
}

uint16_t DosChartImport(PresInst* pres, const char* path) {
  if (pres == nullptr || path == nullptr || pres->currentContext == nullptr) return 0;
  IOFile* file = nullptr;
  if (IOOpen(path, 0x21, &file) != 0) {
    ErrPush1(0, 9340, path);
    return 0;
  }
  uint16_t r = 0;
  uint16_t done = 0;
  if (ImportIsDosChartDrawn(file)) {
    r = ImportDrawDosChart(pres, file, pres->currentContext);
    // Set whatever the drawing returned, since blocks made from a damaged file stay.
    done = 1;
  } else if (ImportIsDosChart(file)) {
    // A chart kind: the chart code reads the file and reports its own errors.
    IOClose(file, 1);
    return ChObjImportChartFile(pres, path, 2, nullptr) != nullptr ? 1 : 0;
  } else {
    std::vector<uint8_t> head;
    ReadFile(file, &head);
    // Neither probe accepted the file, so the header check runs again for its specific error. It
    // can return 0 for a kind 11 file that the drawing refuses, which is then reported as a format
    // error.
    r = DosChartKind(head.data(), head.size(), nullptr, nullptr);
    if (r == 0) r = ERR_DCH_FORMAT;
  }
  IOClose(file, 1);
  // A drawing cut short by a damaged file says so; what was read stays.
  if (r == 1 || r == ERR_DCH_READ) ErrPush1(0, ERR_DCH_READ, path);
  else if (r != 0) ErrPush(0, r);
  return done;
}
