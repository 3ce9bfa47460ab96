// Spreadsheet graphs into charts: the record source (a worksheet file through the
// data-file layer's buffered reader, or the clipboard's record part), the listing
// of a file's graphs, the settings of both record families applied as chart
// attributes, and one chart data link per data range. Every field of a record is
// read through bounds-checked accessors of its body: a record shorter than its
// fields reads them as zero, and no length in a record or the clipboard's block
// takes a read past what is there.
#include "links/server/wkgraph.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "app/err.h"
#include "app/tavclip.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chgraph.h"
#include "chart/model/chlink.h"
#include "chart/model/chslot.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chpres.h"
#include "files/iofile.h"
#include "links/datafile.h"
#include "links/tlmlink.h"
#include "links/wkread.h"
#include "pres/pclip.h"
#include "pres/pres.h"
#include "text/fm.h"

namespace {

// Record types.
constexpr uint16_t kEnd = 0x01;
constexpr uint16_t kCurrent1 = 0x2D, kNamed1 = 0x2E, kNamed1b = 0x40;  // first family
constexpr uint16_t kGraph2 = 0x11, kText2 = 0x12, kRange2 = 0x0A;     // second family
constexpr uint16_t kClipRange = 0xB7;                                 // the clipboard's
constexpr int kNameBytes = 16;
constexpr int kRangeTextSize = 33;  // at most 32 characters
constexpr int kLinkTextSize = 257;  // at most 256 characters
constexpr uint16_t kMostNames = 0xFFF0 / sizeof(char*);

// ---- Record bodies

struct Body {
  std::vector<uint8_t> bytes;
  uint8_t U8(size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  // An 8-byte double; values no chart can hold (infinities, NaNs) read as 0.
  double Double(size_t at) const {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | U8(at + static_cast<size_t>(i));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return std::isfinite(d) ? d : 0.0;
  }
  // A 10-byte real; bytes 8 and 9 both 0xFF (the file's error values) read as 0.
  double Real10(size_t at) const {
    uint8_t b[10];
    for (size_t i = 0; i < 10; ++i) b[i] = U8(at + i);
    if (b[8] == 0xFF && b[9] == 0xFF) return 0.0;
    return WkExtendedValue(b);
  }
  // A NUL-terminated (or NUL-padded) text of at most `most` bytes from `at`.
  std::string Text(size_t at, size_t most) const {
    std::string out;
    for (size_t i = 0; i < most && at + i < bytes.size() && bytes[at + i] != 0; ++i)
      out.push_back(static_cast<char>(bytes[at + i]));
    return out;
  }
  std::string Name(size_t at) const { return Text(at, kNameBytes); }
};

// ---- Sources: a worksheet file, or the records of the clipboard's block

class Source {
 public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    if (m_buffer != nullptr) MMBlkFree(m_buffer);
  }
  // The file through a 2048-byte buffer; false when it cannot be had.
  bool OpenFile(IOFile* file) {
    m_buffer = static_cast<uint8_t*>(MMBlkAlloc(DATAFILE_BUFFER_SIZE, 1));
    if (m_buffer == nullptr) return false;
    m_file = file;
    return Rewind();
  }
  void OpenRecords(const uint8_t* records, size_t size) {
    m_records = records;
    m_size = records != nullptr ? size : 0;
    m_at = 0;
  }
  bool Rewind() {
    if (m_file == nullptr) {
      m_at = 0;
      return true;
    }
    if (IOSeek(m_file, 0, 0, nullptr) != 0) return false;
    DataFileReaderInit(m_file, m_buffer, DATAFILE_BUFFER_SIZE, &m_reader);
    return true;
  }
  // The next record's type (1 at the end); its body read into `body` when the
  // type is one of `wanted`, else passed over.
  uint16_t Next(Body* body, std::initializer_list<uint16_t> wanted) {
    uint16_t type = kEnd, length = 0;
    if (m_file != nullptr) {
      type = DataFileReadRecordHeader(&m_reader, &length);
    } else {
      if (m_at + 2 > m_size) return kEnd;
      type = static_cast<uint16_t>(m_records[m_at] | m_records[m_at + 1] << 8);
      if (type > 198) return kEnd;  // as the worksheet framing counts it
      if (m_at + 4 <= m_size) length = static_cast<uint16_t>(m_records[m_at + 2] | m_records[m_at + 3] << 8);
      m_at = m_at + 4 <= m_size ? m_at + 4 : m_size;
    }
    if (type == kEnd) return kEnd;
    bool want = false;
    for (uint16_t w : wanted) want = want || w == type;
    if (m_file != nullptr) {
      if (!want) {
        DataFileSkip(&m_reader, length);
        return type;
      }
      body->bytes.resize(length);
      const uint16_t got = length > 0 ? DataFileRead(&m_reader, body->bytes.data(), length) : 0;
      if (got == DATAFILE_READ_FAILED) return kEnd;
      body->bytes.resize(got);
      return type;
    }
    const size_t n = length <= m_size - m_at ? length : m_size - m_at;
    if (want) body->bytes.assign(m_records + m_at, m_records + m_at + n);
    m_at += n;
    return type;
  }

 private:
  IOFile* m_file = nullptr;
  uint8_t* m_buffer = nullptr;
  DataFileReader m_reader{};
  const uint8_t* m_records = nullptr;
  size_t m_size = 0;
  size_t m_at = 0;
};

// The worksheet's version by the drivers' probes, in their order; 0 for none.
int Version(IOFile* file) {
  int v = 0;
  if (WkProbe0404(file) == 0)
    v = 0x0404;
  else if (WkProbe0406(file) == 0)
    v = 0x0406;
  else if (WkProbe0405(file) == 0)
    v = 0x0405;
  else if (WkProbeFamily2(file) == 0)
    v = 0x1000;
  ErrClear();  // a failed probe read means only "not this kind"
  return v;
}

// ---- One import

struct Import {
  ChartRecord* chart;
  std::string topic;  // the worksheet the links read
  uint16_t codePage;  // of the graph's texts
  bool pie = false;
  bool xy = false;
  bool colourFlag = false;
};

// A graph text in the chart's code page (as it stands when there is no translation).
std::string Translated(const Import& im, const std::string& text) {
  std::vector<char> out(text.size() * 3 + 8);
  if (DataFileTranslate(im.codePage, text.c_str(), out.data(), out.size())) return out.data();
  return text;
}

bool SetText(const Import& im, const std::string& text, int cls, int subclass, int item) {
  return ChSetText(Translated(im, text).c_str(), im.chart, cls, subclass, item) != 0;
}

// One data link of the chart: the range code's slot fed by the item of the topic.
// -1 without memory for its context; 0 otherwise (a range no slot takes, or a
// link text that cannot be made, links nothing).
int MakeLink(const Import& im, int rangeCode, const std::string& topic, const std::string& item) {
  const int code = WkGraphRangeSlot(rangeCode, im.pie, im.xy, im.colourFlag);
  if (code < 0) return 0;
  ChTextSlot slot{};
  int level = 0;
  if (!ChTextSlotByCode(im.chart, code, &slot, &level)) return 0;
  char text[kLinkTextSize];
  if (TlmFormatLinkString(WKGRAPH_APPLICATION, topic.c_str(), item.c_str(), text, sizeof text) != 0) return 0;
  ChLinkContext* c = ChLinkNewContext(im.chart, &slot, static_cast<int16_t>(level));
  if (c == nullptr) return -1;
  c->link = TlmCreateLink(c->owner, TLM_FORMAT_CELLS, text, ChLinkCallback, c);
  if (c->link == nullptr) ChLinkFreeContext(c);
  return 0;
}

int RangeLink(const Import& im, int rangeCode, const DataFileRange& range) {
  char item[kRangeTextSize];
  if (DataFileRangeText(nullptr, 4, &range, item, sizeof item) != 0) return 0;
  return MakeLink(im, rangeCode, im.topic, item);
}

// A file a range names without its folder lies beside the worksheet that names it.
std::string BesideWorksheet(const Import& im, const std::string& file) {
  if (file.empty() || file[0] == '\\' || file[0] == '/' || file.find(':') != std::string::npos) return file;
  const size_t slash = im.topic.find_last_of("\\/");
  return slash == std::string::npos ? file : im.topic.substr(0, slash + 1) + file;
}

// ---- Conversions shared by both families

// A number format byte of an axis: its class (bits 4-6) and code (bits 0-3) as the
// decimals and number style of the axis labels. `style` carries the last axis's
// style to the next.
void NumberFormat(ChartRecord* chart, int axis, uint8_t format, int* style) {
  static constexpr int8_t kStyles[5] = {0, 1, 2, 5, 3};
  const int b = format >> 4 & 7, k = format & 0x0F;
  if (b <= 4) {
    ChSetTextAttr(chart, CH_CLASS_AXIS_LABEL, axis, CH_TA_DECIMALS, k + 1);
    *style = kStyles[b];
  } else if (b == 7 && k == 1) {
    *style = 4;
  }
  ChSetTextAttr(chart, CH_CLASS_AXIS_LABEL, axis, CH_TA_FORMAT, *style);
}

void Grid(ChartRecord* chart, const uint8_t flags[3]) {
  for (int s = 1; s <= 3; ++s) ChSetFlag(chart, CH_CLASS_GRID, s, 2, flags[s - 1]);
}

void Line(ChartRecord* chart, int series, int marker, int style) {
  ChSetLineStyle(chart, CH_CLASS_SERIES, series, -1, style);
  ChSetMarker(chart, CH_CLASS_SERIES, series, -1, marker);
}

void Scaling(ChartRecord* chart, int axis, uint8_t mode, double low, double high) {
  if (mode == 0) {
    ChSetOption(chart, CH_CLASS_SCALE, axis, 4, 1);
    ChSetOption(chart, CH_CLASS_SCALE, axis, 5, 1);
  } else if (mode == 0xFF) {
    ChSetOption(chart, CH_CLASS_SCALE, axis, 4, 0);
    ChSetOption(chart, CH_CLASS_SCALE, axis, 5, 0);
    ChSetValue(chart, CH_CLASS_SCALE, axis, 0, low);
    ChSetValue(chart, CH_CLASS_SCALE, axis, 1, high);
  }
}

// ---- The first family

constexpr int8_t kType1[8] = {7, 1, 13, 5, 5, 3, 13, 8};
constexpr uint8_t kGrid1[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
constexpr uint8_t kLine1[4][2] = {{0, 8}, {0, 7}, {1, 8}, {1, 7}};  // marker, line style
constexpr int kRangeCodes1[7] = {63, 57, 58, 59, 60, 61, 62};     // X, A-F

// The settings from `b` on (after the name of a named graph): 0, or 1 for a text
// the chart refused.
int ApplyFirst(Import& im, const Body& s, size_t b) {
  ChartRecord* c = im.chart;
  const uint8_t type = s.U8(b + 104);
  if (type < 8) ChSetType(c, kType1[type]);
  im.pie = type == 2 || type == 6;
  im.xy = type == 0;
  im.colourFlag = s.U8(b + 106) == 0;
  if (const uint8_t g = s.U8(b + 105); g < 4) Grid(c, kGrid1[g]);
  for (int series = 1; series <= 6; ++series)
    if (const uint8_t e = s.U8(b + 107 + static_cast<size_t>(series - 1)); e <= 3)
      Line(c, series, kLine1[e][0], kLine1[e][1]);
  for (int axis = 1; axis <= 2; ++axis) {
    const size_t at = b + 119 + 17 * static_cast<size_t>(axis - 1);
    Scaling(c, axis, s.U8(at), s.Double(at + 1), s.Double(at + 9));
  }
  if (!SetText(im, s.Text(b + 153, 40), CH_CLASS_HEADING, 1, -1) ||
      !SetText(im, s.Text(b + 193, 40), CH_CLASS_HEADING, 2, -1) ||
      !SetText(im, s.Text(b + 233, 40), CH_CLASS_AXIS_TITLE, 1, 1) ||
      !SetText(im, s.Text(b + 273, 40), CH_CLASS_AXIS_TITLE, 2, 1))
    return 1;
  for (int k = 1; k <= 6; ++k)
    if (!SetText(im, s.Text(b + 313 + 20 * static_cast<size_t>(k - 1), 20), CH_CLASS_LEGEND, k, 1)) return 1;
  int style = 0;
  for (int axis = 1; axis <= 2; ++axis) NumberFormat(c, axis, s.U8(b + 433 + static_cast<size_t>(axis - 1)), &style);
  ChSetOption(c, CH_CLASS_AXIS_LABEL, 1, 0, s.U16(b + 435));
  return 0;
}

int ImportFirst(Source& src, Import& im, const std::string& name) {
  Body body;
  for (;;) {
    const uint16_t t = src.Next(&body, {kCurrent1, kNamed1, kNamed1b});
    if (t == kEnd) return 1;
    const bool named = t == kNamed1 || t == kNamed1b;
    if (!(named && body.Name(0) == name) && !(name.empty() && t == kCurrent1)) continue;
    const size_t b = named ? kNameBytes : 0;
    if (int e = ApplyFirst(im, body, b)) return e;
    for (int r = 0; r < 7; ++r) {
      const size_t at = b + 8 * static_cast<size_t>(r);
      const uint16_t firstColumn = body.U16(at), firstRow = body.U16(at + 2);
      const uint16_t lastColumn = body.U16(at + 4), lastRow = body.U16(at + 6);
      if (firstColumn == 0xFFFF && lastColumn == 0xFFFF) continue;  // an empty range
      const DataFileRange range{firstColumn, lastColumn, firstRow, lastRow, 0, 0};
      if (RangeLink(im, kRangeCodes1[r], range) < 0) return -1;
    }
    return 0;
  }
}

// ---- The second family

constexpr int8_t kType2[10][2] = {{5, 5}, {1, 2}, {7, 7}, {3, 4}, {13, 13}, {8, 8}, {5, 5}, {10, 10}, {5, 5}, {5, 5}};
constexpr uint8_t kLine2[5][2] = {{1, 7}, {0, 7}, {1, 8}, {0, 8}, {0, 8}};  // marker, line style
constexpr int8_t kSizes[10] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4};

struct Element {
  int8_t cls;
  int8_t subclass;
};
// The three text groups: the first heading; the second heading, axis titles and
// legend; the axis labels, value labels and notes.
const std::vector<Element> kTextGroups[3] = {
    {{2, 1}},
    {{2, 2}, {5, 1}, {5, 2}, {5, 3}, {4, 0}},
    {{6, 1}, {6, 2}, {6, 3}, {7, 0}, {3, 1}, {3, 2}},
};

// The grid flags of the mode and sub-mode; false for values the table has not.
bool Grid2(uint8_t mode, uint8_t sub, uint8_t out[3]) {
  static constexpr uint8_t kMode1[3][3] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
  static constexpr uint8_t kMode3[3][3] = {{1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
  if (mode > 3 || ((mode == 1 || mode == 3) && sub > 2)) return false;
  const uint8_t none[3] = {0, 0, 0}, two[3] = {1, 0, 0};
  const uint8_t* f = mode == 0 ? none : mode == 2 ? two : mode == 1 ? kMode1[sub] : kMode3[sub];
  std::memcpy(out, f, 3);
  return true;
}

void Typeface(ChartRecord* chart, uint8_t code, const std::vector<Element>& group) {
  if (code == 0 || code > 8) code = 1;
  const uint8_t pitchAndFamily = code <= 4 ? 0x10 : 0x20;  // roman, swiss
  static constexpr int8_t kStyles[4] = {0, 32, 1, 33};
  const int style = kStyles[(code - 1) % 4];
  char face[64] = "";
  if (chart->context != nullptr && chart->context->fonts != nullptr)
    FMGetGenericFace(chart->context->fonts, pitchAndFamily, face, sizeof face);
  const uint16_t atom = face[0] ? AtomAdd(face) : 0;
  for (const Element& e : group) {
    if (atom != 0) ChSetTextAttr(chart, e.cls, e.subclass, CH_TA_FACE, atom);
    ChSetTextAttr(chart, e.cls, e.subclass, CH_TA_STYLE, style);
  }
}

void ApplySecond(Import& im, const Body& s) {
  ChartRecord* c = im.chart;
  for (int g = 0; g < 3; ++g) Typeface(c, s.U8(17 + static_cast<size_t>(g)), kTextGroups[g]);
  for (int series = 1; series <= 6; ++series) {
    const size_t k = static_cast<size_t>(series - 1);
    if (const uint8_t colour = s.U8(20 + k); colour >= 1 && colour <= 8)
      ChSetColor(c, CH_CLASS_SERIES, series, -1, CH_VAR_FACE, ChLinkSheetColour(c, colour));
    if (const uint8_t pattern = s.U8(27 + k); pattern >= 1 && pattern <= 8)
      ChSetPattern(c, CH_CLASS_SERIES, series, -1, CH_VAR_FACE, ChLinkSheetPattern(pattern));
  }
  for (int g = 0; g < 3; ++g)
    if (const uint8_t size = s.U8(39 + static_cast<size_t>(g)); size >= 1 && size <= 9)
      for (const Element& e : kTextGroups[g]) ChSetTextAttr(c, e.cls, e.subclass, CH_TA_SIZE, kSizes[size]);
  if (uint8_t flags[3]; Grid2(s.U8(42), s.U8(78), flags)) Grid(c, flags);

  im.colourFlag = s.U8(43) == 1;
  const uint8_t graphType = s.U8(44);
  im.pie = graphType == 4;
  im.xy = graphType == 2;
  if (graphType < 10) {
    int type = kType2[graphType][s.U8(79) != 0 ? 1 : 0];
    if ((graphType == 1 || graphType == 3) && (s.U8(83) & 0x02)) type = CH_TYPE_3D_BAR;
    if (type == CH_TYPE_LINE)
      for (size_t k = 0; k < 6; ++k)
        if (s.U8(66 + k) == 4) type = CH_TYPE_AREA;
    ChSetType(c, type);
    if (type == CH_TYPE_BAR_LINE)
      for (int series = 1; series <= 6; ++series) ChSetOption(c, CH_CLASS_SERIES, series, 0, series <= 3 ? 1 : 2);
  }
  for (int axis = 1; axis <= 3; ++axis) {
    const size_t k = static_cast<size_t>(axis - 1);
    Scaling(c, axis, s.U8(45 + k), s.Real10(118 + 10 * k), s.Real10(148 + 10 * k));
    if (const uint8_t second = s.U8(48 + k); second == 0) {
      ChSetOption(c, CH_CLASS_SCALE, axis, 2, 1);
    } else if (second == 0xFF) {
      ChSetOption(c, CH_CLASS_SCALE, axis, 2, 0);
      ChSetOption(c, CH_CLASS_SCALE, axis, 8, s.U16(100 + 2 * k));
    }
    if (const uint8_t third = s.U8(54 + k); third == 0 || third == 1)
      ChSetOption(c, CH_CLASS_SCALE, axis, 0, third == 0 ? 1 : 2);
  }
  bool differ = false;
  for (int series = 1; series <= 6; ++series) {
    const size_t k = static_cast<size_t>(series - 1);
    ChSetOption(c, CH_CLASS_SERIES, series, 2, s.U8(60 + k) == 2 ? 1 : 0);
    if (series > 1 && s.U8(60 + k) != s.U8(59 + k)) differ = true;
  }
  if (differ) ChSetOption(c, CH_CLASS_SCALE, 2, 11, 1);
  for (int series = 1; series <= 6; ++series)
    if (const uint8_t u = s.U8(66 + static_cast<size_t>(series - 1)); u <= 4) Line(c, series, kLine2[u][0], kLine2[u][1]);
  ChSetFlag(c, CH_CLASS_SERIES, 0, 31, s.U8(83) & 0x01 ? 1 : 0);
  ChSetFlag(c, CH_CLASS_SERIES, 0, 17, s.U8(83) & 0x04 ? 1 : 0);
  for (int g = 0; g < 3; ++g)
    if (const uint8_t colour = s.U8(85 + static_cast<size_t>(g)); colour >= 1 && colour <= 8)
      for (const Element& e : kTextGroups[g])
        ChSetColor(c, e.cls, e.subclass, -1, CH_VAR_TEXT, ChLinkSheetColour(c, colour));
  ChSetOption(c, CH_CLASS_AXIS_LABEL, 1, 0, s.U16(88));
  int style = 0;
  for (int axis = 1; axis <= 3; ++axis) NumberFormat(c, axis, s.U8(106 + 4 * static_cast<size_t>(axis - 1)), &style);
}

// A graph text by its code: 0, or 1 for a code above 15 or a refused text.
int ApplyText2(const Import& im, const Body& t) {
  static constexpr int8_t kTexts[16][3] = {{4, 1, 1},  {4, 2, 1},  {4, 3, 1},  {4, 4, 1}, {4, 5, 1},  {4, 6, 1},
                                           {5, 1, 2},  {5, 2, 2},  {5, 3, 2},  {5, 1, 1}, {5, 2, 1},  {5, 3, 1},
                                           {2, 1, -1}, {2, 2, -1}, {3, 1, -1}, {3, 2, -1}};
  const uint8_t code = t.U8(1);
  if (code > 15) return 1;
  return SetText(im, t.Text(2, 255), kTexts[code][0], kTexts[code][1], kTexts[code][2]) ? 0 : 1;
}

// The graph (from a file: the one of that name; from the clipboard: the first),
// its texts, then a link per range of it.
int ImportSecond(Source& src, Import& im, const std::string& name, bool first) {
  Body body;
  int id = -1;
  for (;;) {
    const uint16_t t = src.Next(&body, {kGraph2, kText2});
    if (t == kEnd) break;
    if (t == kGraph2 && id < 0 && (first || body.Name(1) == name)) {
      id = body.U8(0);
      ApplySecond(im, body);
    } else if (t == kText2 && id >= 0 && body.U8(0) == id) {
      if (int e = ApplyText2(im, body)) return e;
    }
  }
  if (id < 0 || !src.Rewind()) return 1;
  for (;;) {
    const uint16_t t = src.Next(&body, {kRange2});
    if (t == kEnd) break;
    // The 16-byte block after the kind: 25, the graph id, 71, the range code.
    if (t != kRange2 || body.U8(2) != 25 || body.U8(4) != 71 || body.U8(3) != id) continue;
    const int code = body.U8(5);
    const uint16_t kind = body.U16(0);
    if (kind == 0) {
      const DataFileRange range{body.U8(21), body.U8(25), body.U16(18), body.U16(22), body.U8(20), body.U8(24)};
      if (RangeLink(im, code, range) < 0) return -1;
    } else if (kind == 1) {
      // "<<" file ">>" range: a range of another worksheet.
      const std::string text = body.Text(18, body.bytes.size());
      const size_t close = text.find(">>", 2);
      if (text.compare(0, 2, "<<") != 0 || close == std::string::npos) continue;
      if (MakeLink(im, code, BesideWorksheet(im, text.substr(2, close - 2)), text.substr(close + 2)) < 0) return -1;
    }
  }
  return 0;
}

// ---- The clipboard's block

struct ClipBlock {
  uint16_t firstRow, lastRow;
  uint8_t firstSheet, firstColumn, lastSheet, lastColumn;
  std::string fileName;
  const uint8_t* records;
  size_t recordsSize;
};

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// The header part and where the records are; false when the block cannot hold them.
bool ParseBlock(const uint8_t* p, size_t n, ClipBlock* out) {
  if (p == nullptr || n < 4) return false;
  const uint64_t h = Get32(p);
  if (h < 8 || 4 + h + 4 > n) return false;
  out->firstRow = static_cast<uint16_t>(p[4] | p[5] << 8);
  out->firstSheet = p[6];
  out->firstColumn = p[7];
  out->lastRow = static_cast<uint16_t>(p[8] | p[9] << 8);
  out->lastSheet = p[10];
  out->lastColumn = p[11];
  out->fileName.clear();
  for (size_t i = 12; i < 4 + h && p[i] != 0 && out->fileName.size() < 255; ++i)
    out->fileName.push_back(static_cast<char>(p[i]));
  const size_t at = static_cast<size_t>(8 + h);
  const uint64_t r = Get32(p + 4 + h);
  out->records = p + at;
  out->recordsSize = r <= n - at ? static_cast<size_t>(r) : n - at;  // past the end reads as the end
  return true;
}

int64_t Cells(int64_t firstRow, int64_t lastRow, int64_t firstColumn, int64_t lastColumn, int64_t firstSheet,
              int64_t lastSheet) {
  return (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1) * (lastSheet - firstSheet + 1);
}

// The clipboard's data of the graph format, locked, with its size; null when
// there is none. The clipboard is open.
const uint8_t* LockBlock(HANDLE* handle, size_t* size) {
  const UINT format = ClipRegisteredFormat(WKGRAPH_CLIP_FORMAT);
  *handle = 0;
  if (format == 0 || !ClipIsAvailable(format)) return nullptr;
  *handle = ClipGetData(format);
  if (*handle == 0) return nullptr;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(*handle));
  *size = p != nullptr ? GlobalSize(*handle) : 0;
  return p;
}

// ---- The entries other code reaches through its hooks

int PageCanPaste(PresInst*) { return ChClipHasGraph(); }

OogsObject* PagePaste(PresInst* pres, GPage* page) {
  if (pres == nullptr || page == nullptr) return nullptr;
  ChObjUpdateContextFrame(pres);
  ChartRecord* chart = ChPasteGraph(static_cast<ChartContext*>(pres->chartContext));
  return chart != nullptr ? ChObjAttach(pres, page, chart, 1) : nullptr;
}

}  // namespace

int WkGraphRangeSlot(int rangeCode, int pie, int xy, int colourFlag) {
  if (pie && rangeCode == 58) return colourFlag ? 124 : 123;
  if (xy && rangeCode == 63) return 38;
  if (rangeCode >= 35 && rangeCode <= 40) return 71 + rangeCode - 35;
  if (rangeCode >= 42 && rangeCode <= 47) return 97 + rangeCode - 42;
  if (rangeCode >= 57 && rangeCode <= 62) return 12 + rangeCode - 57;
  if (rangeCode == 63) return 8;
  if (rangeCode >= 76 && rangeCode <= 78) return 68 + rangeCode - 76;
  if (rangeCode >= 79 && rangeCode <= 81) return 4 + rangeCode - 79;
  if (rangeCode >= 82 && rangeCode <= 85) return 64 + rangeCode - 82;
  return -1;
}

int WkGraphList(IOFile* file, MMHeapHandle heap, uint16_t* count, char*** names) {
  if (count != nullptr) *count = 0;
  if (names != nullptr) *names = nullptr;
  if (file == nullptr || count == nullptr || names == nullptr) return 1;
  const int version = Version(file);
  if (version == 0) return 1;
  Source src;
  if (!src.OpenFile(file)) return 1;
  std::vector<std::string> found;
  Body body;
  for (uint16_t t; found.size() < kMostNames && (t = src.Next(&body, {kCurrent1, kNamed1, kNamed1b, kGraph2})) != kEnd;) {
    if (version == 0x1000) {
      if (t == kGraph2) found.push_back(body.Name(1));
    } else if (t == kNamed1 || t == kNamed1b) {
      found.push_back(body.Name(0));
    } else if (t == kCurrent1 && (version == 0x0404 || version == 0x0406)) {
      found.push_back("");
    }
  }
  ErrClear();
  if (found.empty()) return 0;
  auto** array = static_cast<char**>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(found.size() * sizeof(char*)), 1));
  if (array == nullptr) return 1;
  std::memset(array, 0, found.size() * sizeof(char*));
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string& n = found[i].empty() ? std::string(WKGRAPH_CURRENT) : found[i];
    array[i] = static_cast<char*>(MMHeapSBlkAlloc(heap, static_cast<uint16_t>(n.size() + 1), 1));
    if (array[i] == nullptr) {
      WkGraphFreeList(static_cast<uint16_t>(i), array);
      return 1;
    }
    std::memcpy(array[i], n.c_str(), n.size() + 1);
  }
  *count = static_cast<uint16_t>(found.size());
  *names = array;
  return 0;
}

int WkGraphFreeList(uint16_t count, char** names) {
  if (count == 0 || names == nullptr) return 0;
  for (uint16_t i = 0; i < count; ++i)
    if (names[i] != nullptr) MMHeapSBlkFree(names[i]);
  MMHeapSBlkFree(names);
  return 0;
}

int WkGraphImport(ChartRecord* chart, IOFile* file, const char* fileName, const char* graphName) {
  if (chart == nullptr || file == nullptr) return 1;
  std::string name = graphName != nullptr ? graphName : "";
  if (name == WKGRAPH_CURRENT) name.clear();
  const int version = Version(file);
  if (version == 0) return 1;
  Source src;
  if (!src.OpenFile(file)) return 1;
  Import im{chart, fileName != nullptr ? fileName : "", version == 0x0404 ? uint16_t{437} : CP_QICS};
  return version == 0x1000 ? ImportSecond(src, im, name, false) : ImportFirst(src, im, name);
}

int WkGraphCanPasteBlock(const uint8_t* block, size_t size, int withPicture) {
  ClipBlock b{};
  if (!ParseBlock(block, size, &b)) return 0;
  if (!withPicture) return 1;
  Source src;
  src.OpenRecords(b.records, b.recordsSize);
  Body body;
  int graphs = 0;
  bool range = false;
  int64_t cells = 0;
  for (uint16_t t; (t = src.Next(&body, {kClipRange})) != kEnd;) {
    if (t == kGraph2) ++graphs;
    if (t == kClipRange && !range) {
      range = true;
      // The name, then first row, first column, first sheet, last row, last column, last sheet.
      cells = Cells(body.U16(16), body.U16(20), body.U8(18), body.U8(22), body.U8(19), body.U8(23));
    }
  }
  return graphs == 1 && range &&
                 cells == Cells(b.firstRow, b.lastRow, b.firstColumn, b.lastColumn, b.firstSheet, b.lastSheet)
             ? 1
             : 0;
}

int WkGraphPasteBlock(ChartRecord* chart, const uint8_t* block, size_t size) {
  ClipBlock b{};
  if (chart == nullptr || !ParseBlock(block, size, &b)) return 1;
  Source src;
  src.OpenRecords(b.records, b.recordsSize);
  Import im{chart, b.fileName, CP_QICS};
  return ImportSecond(src, im, "", true);
}

int WkGraphCanPaste(MMHeapHandle) {
  if (ClipOpen() != 0) {
    ErrClear();
    return 0;
  }
  HANDLE h = 0;
  size_t size = 0;
  const uint8_t* p = LockBlock(&h, &size);
  const int r = p != nullptr ? WkGraphCanPasteBlock(p, size, ClipIsAvailable(CF_METAFILEPICT)) : 0;
  if (p != nullptr) GlobalUnlock(h);
  ClipClose();
  return r;
}

int WkGraphPaste(MMHeapHandle, ChartRecord* chart) {
  if (chart == nullptr) return 1;
  if (ClipOpen() != 0) return 1;
  HANDLE h = 0;
  size_t size = 0;
  const uint8_t* p = LockBlock(&h, &size);
  const int r = p != nullptr ? WkGraphPasteBlock(chart, p, size) : 1;
  if (p != nullptr) GlobalUnlock(h);
  ClipClose();
  return r;
}

void WkGraphJoin() {
  ChGraphHooks graphs;
  graphs.canPaste = WkGraphCanPaste;
  graphs.paste = WkGraphPaste;
  graphs.importFile = WkGraphImport;
  ChSetGraphHooks(graphs);
  const ClipGraphHooks paste{PageCanPaste, PagePaste};
  ClipSetGraphHooks(&paste);
}
