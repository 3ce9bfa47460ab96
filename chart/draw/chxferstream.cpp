// The chart interchange stream: tagged elements {u16 tag, u16 length, data},
// written from a structure into a sink (the memory chunks of the older
// presentation records) and read back from a memory buffer or from a record
// file whose records are the elements (chart files). Every element is checked
// against its length before a field of it is read; a stream cannot make the
// reader allocate more than its fixed limits.
#include "chart/draw/chxfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/iofile.h"

namespace {

constexpr uint16_t kZeroFill = 1;

// ---- Little-endian fields -------------------------------------------------------------

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before it is shifted, because a top byte of 0x80 or more
// shifted by 24 would not fit a signed int. The final cast gives back the sign: FE FF FF FF reads
// as -2.
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// The doubles lie at odd offsets, such as 5 + 8 * k in the value elements, so they are copied
// bytewise and not read through a pointer cast. The eight bytes are taken in the host's order,
// which equals the stream's on a little-endian machine.
double GetDouble(const uint8_t* p) {
  double v = 0;
  std::memcpy(&v, p, 8);
  return v;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Shifts the unsigned image of the value, so negative numbers go out in two's complement: -1
// becomes four FF bytes, which Get32 turns back into -1.
void Put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
void PutDouble(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// A double as an i32, truncated toward zero and kept within the i32 range.
int32_t TruncI32(double v) {
  // NaN is the one value unequal to itself and becomes 0. The two range tests must come before the
  // cast, since converting a double outside the i32 range is undefined. Inside the range the
  // fraction is dropped: -2.9 gives -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The stream's colour rule: 0 reads as -2, 7 as -1.
int16_t ReadColor(int32_t v) {
  // The codes -2 and -1 themselves pass through the cast below unchanged, so a colour already
  // stored as one of them survives a write and a read. A plain 0 or 7 does not: it comes back as
  // the code. Other values keep their low 16 bits.
  if (v == 0) return -2;
  if (v == 7) return -1;
  return static_cast<int16_t>(v);
}

// ---- Sub-record forms ----------------------------------------------------------------------

void WritePen(uint8_t* p, const ChXferPen& pen) {
  // A pen takes 10 bytes: colour at 0, width at 4, the low half of the style at 8 and a visible
  // mark at 9. The elements below place their fields by this size, so it cannot grow without
  // moving them.
  Put32(p, pen.color);
  Put32(p + 4, pen.width == 1 ? -1 : pen.width);
  p[8] = static_cast<uint8_t>(pen.style & 0x0F);
  // Style 8 stands for no line, so the mark is 0 for it and 1 for the other styles. ReadPen turns
  // a 0 mark back into style 8.
  p[9] = (pen.style & 0x0F) != 8 ? 1 : 0;
}
void ReadPen(const uint8_t* p, ChXferPen* pen) {
  pen->color = ReadColor(Get32(p));
  pen->width = p[4];
  // The stream carries just the low four bits of the style. The high four stay as the structure
  // had them, so the pen must hold a defined value before it is read: 0x30 with a stream style of
  // 2 becomes 0x32, and with a 0 mark 0x38.
  pen->style = static_cast<uint8_t>((pen->style & 0xF0) | (p[8] & 0x0F));
  if (p[9] == 0) pen->style = static_cast<uint8_t>((pen->style & 0xF0) | 8);
}
// A fill takes 10 bytes like a pen: two colours, the pattern and a mark. The mark is written as 1,
// so ReadFill takes the pattern byte as it stands.
void WriteFill(uint8_t* p, const ChXferFill& fill) {
  Put32(p, fill.color);
  Put32(p + 4, fill.color2);
  p[8] = fill.pattern;
  p[9] = 1;
}
void ReadFill(const uint8_t* p, ChXferFill* fill) {
  fill->color = ReadColor(Get32(p));
  fill->color2 = ReadColor(Get32(p + 4));
  // A 0 mark overrides whatever pattern byte the stream holds and gives pattern 15.
  fill->pattern = p[9] == 0 ? 15 : p[8];
}
// A box is a pen, a fill and, on request, one extra byte: 10 + 10 + 1 = 21 bytes. Without the
// extra byte the caller's buffer is left untouched at offset 20.
void WriteBox(uint8_t* p, const ChXferBox& b, bool withExtra) {
  WritePen(p, b.pen);
  WriteFill(p + 10, b.fill);
  if (withExtra) p[20] = b.extra;
}
void ReadBox(const uint8_t* p, ChXferBox* b, bool withExtra) {
  ReadPen(p, &b->pen);
  ReadFill(p + 10, &b->fill);
  if (withExtra) b->extra = p[20];
}
// A text style takes 31 bytes: pen, fill, then the text fields from offset 20. Several are
// unaligned, which the byte helpers allow for.
void WriteTextStyle(uint8_t* p, const ChXferTextStyle& s) {
  WritePen(p, s.pen);
  WriteFill(p + 10, s.fill);
  Put16(p + 20, static_cast<uint16_t>(s.styleCode));
  p[22] = s.styleBits;
  Put16(p + 23, s.extra2);
  Put32(p + 25, s.textColor);
  p[29] = s.align;
  // Bit 1 of the flags is the one flag that travels, stored as 0 or 1. The other flag bits are
  // lost on writing.
  p[30] = (s.flags & 2) ? 1 : 0;
}
void ReadTextStyle(const uint8_t* p, ChXferTextStyle* s) {
  ReadPen(p, &s->pen);
  ReadFill(p + 10, &s->fill);
  s->styleCode = static_cast<int16_t>(Get16(p + 20));
  s->styleBits = p[22];
  s->extra2 = Get16(p + 23);
  s->textColor = ReadColor(Get32(p + 25));
  s->align = p[29];
  // Replaces bit 1 alone and keeps the structure's other flags: flags 5 with a stream byte of 1
  // become 7. As with the pen's style, the structure must be initialised before the read.
  s->flags = static_cast<uint16_t>((s->flags & ~2u) | ((p[30] & 1) << 1));
}

// Copies an element's text into a field of `size` bytes, cut to size - 1.
void ReadText(const uint8_t* p, size_t n, char* field, size_t size) {
  // The size must be at least 1, as size - 1 would wrap for 0. The element need not hold a NUL;
  // the one set below ends the field, and a NUL inside the text ends it sooner for string
  // functions.
  const size_t m = std::min(n, size - 1);
  std::memcpy(field, p, m);
  field[m] = 0;
}

// ---- Writing ---------------------------------------------------------------------------------

class Writer {
 public:
  // Borrows both the sink and the structure; they must outlive the writer, which frees neither.
  Writer(ChXferSink* sink, const ChartXfer* x) : m_sink(sink), m_x(x) {}
  int32_t Run();

 private:
  bool Put(uint16_t tag, uint16_t n, const uint8_t* data) {
    // The first failure sticks: m_result keeps it and later calls write nothing. Callers can
    // therefore stop on false and return m_result, and the sink does not receive an element after
    // a gap.
    if (m_result != 0) return false;
    m_result = m_sink->Put(tag, n, data);
    return m_result == 0;
  }
  // Takes the length from the array's own size, so an element's declared size and the length in
  // its header cannot drift apart.
  template <size_t N>
  bool Put(uint16_t tag, const uint8_t (&data)[N]) {
    return Put(tag, static_cast<uint16_t>(N), data);
  }
  // Joins the fixed head and the text into one element. No NUL is written; the reader finds the
  // text's length from the element's length. A null text gives the head alone, which reads as an
  // empty text.
  bool PutText(uint16_t tag, const std::vector<uint8_t>& head, const char* text, size_t limit) {
    std::vector<uint8_t> e(head);
    const size_t n = text ? std::min(std::strlen(text), limit) : 0;
    e.insert(e.end(), text, text + n);
    return Put(tag, static_cast<uint16_t>(e.size()), e.data());
  }
  void Series(int i);

  ChXferSink* m_sink;
  const ChartXfer* m_x;
  int32_t m_result = 0;
};

// Writes one series in an order the reader relies on: 0x2008 also sets the 32-bit fill fields from
// the bar's fill, and 0x203C after it puts in the real ones. Swapping them would lose the values
// of 0x203C on reading. Failures are left in m_result.
void Writer::Series(int i) {
  const ChXferSeries& s = m_x->series[i];
  {
    // The offsets follow the sizes of the parts: the label style from 11 takes 31 bytes, so the
    // bar box starts at 42, the area pen at 63, its fill at 73 and the marker's pen at 83. The
    // reader uses the same offsets.
    uint8_t e[109] = {};
    e[0] = static_cast<uint8_t>(i);
    e[2] = static_cast<uint8_t>(s.labelMode);
    e[3] = static_cast<uint8_t>(s.styleCode);
    Put16(e + 4, s.valueFormat);
    e[6] = static_cast<uint8_t>(s.carriedC);
    e[7] = static_cast<uint8_t>(s.axis);
    e[8] = (s.markerStyle.pen.style & 0x0F) != 8 ? 1 : 0;
    e[9] = static_cast<uint8_t>(s.carriedA);
    e[10] = static_cast<uint8_t>(s.carriedB);
    WriteTextStyle(e + 11, s.valueLabelStyle);
    WriteBox(e + 42, s.barStyle, true);
    WritePen(e + 63, s.areaStyle.pen);
    WriteFill(e + 73, s.areaStyle.fill);
    WritePen(e + 83, s.markerStyle.pen);
    e[103] = static_cast<uint8_t>(s.markerStyle.markerShown);
    e[104] = s.markerStyle.marker;
    if (!Put(0x2008, e)) return;
  }
  {
    const uint8_t e[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(s.kind)};
    if (!Put(0x2041, e)) return;
  }
  {
    uint8_t e[11] = {};
    e[0] = static_cast<uint8_t>(i);
    e[1] = static_cast<uint8_t>(s.fillKind);
    Put32(e + 2, s.fillColor32);
    e[6] = static_cast<uint8_t>(s.fillKind2);
    Put32(e + 7, s.fillPattern32);
    if (!Put(0x203C, e)) return;
  }
  // A series not in use, or without an array, gets no value elements, and the reader then leaves
  // its values as they were.
  if (s.inUse && s.values) {
    // Splits the values into runs of 254, so that a full element is 5 + 8 * 254 = 2037 bytes, or
    // 2041 with its header, and must fit one chunk step. 600 points make three elements starting
    // at 0, 254 and 508, the last with 92 points.
    for (int first = 0; first < s.pointCount; first += 254) {
      const int n = std::min(254, s.pointCount - first);
      const auto length = static_cast<uint16_t>(5 + 8 * n);
      // The values are built straight in the sink's own memory, without a copy. The pointer holds
      // until the next Reserve, which may move the buffer, and Commit must be given the same
      // length.
      uint8_t* e = m_sink->Reserve(length);
      if (e == nullptr) {
        m_result = m_sink->status ? m_sink->status : -1;
        return;
      }
      e[0] = static_cast<uint8_t>(i);
      // Each run repeats the series' total count. The reader takes it from the run that starts at
      // 0 and sizes its arrays by it.
      Put16(e + 1, s.pointCount);
      Put16(e + 3, static_cast<uint16_t>(first));
      for (int k = 0; k < n; ++k) PutDouble(e + 5 + 8 * k, s.values[first + k]);
      if ((m_result = m_sink->Commit(0x2009, length)) != 0) return;
    }
  }
  // A label that has no text here, because of the label mode, an index of 1400 or more or no
  // array, is still written as an empty one. Index and count stay in step with the reader's array
  // that way.
  for (int k = 0; k < s.labelCount; ++k) {
    std::vector<uint8_t> head(5);
    head[0] = static_cast<uint8_t>(i);
    Put16(head.data() + 1, static_cast<uint16_t>(k));
    Put16(head.data() + 3, s.labelCount);
    const char* text = s.labelMode == 1 && k < 1400 && s.labels ? s.labels[k] : nullptr;
    if (!PutText(0x200A, head, text, 2000)) return;
  }
}

int32_t Writer::Run() {
  const ChartXfer& x = *m_x;
  {
    uint8_t e[4] = {};
    Put16(e, 0);
    // The stream's version number. The reader switches to its bars-only rule for 3 and below, so
    // 11 leaves the kinds to the elements that follow. It has to come first, or that rule would
    // overwrite them.
    Put16(e + 2, 11);
    if (!Put(0x203F, e)) return m_result;
  }
  {
    uint8_t e[21] = {};
    WriteBox(e, x.background, true);
    if (!Put(0x2003, e)) return m_result;
  }
  {
    uint8_t e[58] = {};
    WriteBox(e, x.plot.plotArea, true);
    WritePen(e + 21, x.plot.axisPen);
    e[33] = static_cast<uint8_t>(x.plot.frameKind);
    e[34] = static_cast<uint8_t>(x.plot.gridKind);
    e[35] = static_cast<uint8_t>(x.plot.orientation);
    e[36] = static_cast<uint8_t>(x.plot.yOption);
    e[37] = static_cast<uint8_t>(x.plot.xLabelStep);
    e[38] = static_cast<uint8_t>(x.plot.titleOption);
    for (int a = 0; a < 3; ++a) e[39 + a] = static_cast<uint8_t>(x.plot.gridOn[a]);
    if (!Put(0x2004, e)) return m_result;
  }
  // Three of the four axis lines are written, numbered 1 to 3 in the element but stored at 0, 2
  // and 3. The reader's 0x2053 case undoes this mapping, so both must change together.
  static constexpr int kLines[3] = {0, 2, 3};
  for (int l = 0; l < 3; ++l) {
    uint8_t e[11] = {};
    e[0] = static_cast<uint8_t>(l + 1);
    WritePen(e + 1, x.axisLines[kLines[l]].pen);
    if (!Put(0x2053, e)) return m_result;
  }
  {
    uint8_t e[71] = {};
    WriteBox(e, x.legend.box, true);
    WriteTextStyle(e + 21, x.legend.textStyle);
    e[52] = static_cast<uint8_t>(x.legend.position);
    e[53] = static_cast<uint8_t>(x.legend.plain);
    e[54] = static_cast<uint8_t>(x.legend.shown);
    if (!Put(0x2005, e)) return m_result;
  }
  {
    uint8_t e[6] = {};
    Put16(e, x.chartKind);
    Put16(e + 2, x.subKind);
    Put16(e + 4, x.barMode);
    if (!Put(0x2006, e)) return m_result;
  }
  for (int a = 0; a < 3; ++a) {
    const ChXferAxis& ax = x.axes[a];
    uint8_t e[86] = {};
    WriteTextStyle(e, ax.labelStyle);
    WritePen(e + 31, ax.tickPen);
    e[43] = static_cast<uint8_t>(ax.scaleType);
    e[44] = static_cast<uint8_t>(ax.carried);
    // The four limits are stored as values first and marks after: doubles from 45 to 76, then one
    // byte each from 77 to 80.
    for (int k = 0; k < 4; ++k) {
      PutDouble(e + 45 + 8 * k, ax.limits[k].value);
      e[77 + k] = static_cast<uint8_t>(ax.limits[k].set);
    }
    Put16(e + 81, ax.labelFormat);
    e[83] = ax.carriedF;
    e[84] = static_cast<uint8_t>(ax.tickKind);
    e[85] = static_cast<uint8_t>(ax.tickKindCopy);
    if (!Put(static_cast<uint16_t>(0x200E + a), e)) return m_result;
  }
  // Writes the style and the present mark of a heading or title, not its text. ChWriteXfer puts
  // those texts in records of type 25, and ChXferReadData puts them back into the structure.
  auto style = [&](uint16_t tag, const ChXferText& t) {
    uint8_t e[32] = {};
    WriteTextStyle(e, t.style);
    e[31] = static_cast<uint8_t>(t.present);
    return Put(tag, e);
  };
  if (!style(0x2033, x.heading1) || !style(0x2051, x.heading2)) return m_result;
  // The tags run on from 0x2034 in the order of the axis titles. TextOfTag depends on this, with
  // heading 1 just before them at 0x2033.
  for (int a = 0; a < 3; ++a)
    if (!style(static_cast<uint16_t>(0x2034 + a), x.axisTitles[a].t)) return m_result;
  for (int a = 0; a < 3; ++a) {
    const ChXferAxisTitle& t = x.axisTitles[a];
    uint8_t e[35] = {};
    WriteTextStyle(e, t.style2);
    Put16(e + 31, t.shown);
    e[33] = static_cast<uint8_t>(t.carriedG);
    e[34] = static_cast<uint8_t>(t.option2);
    if (!Put(static_cast<uint16_t>(0x2019 + a), e)) return m_result;
  }
  for (int k = 0; k < x.xLabelCount; ++k) {
    std::vector<uint8_t> head(4);
    Put16(head.data(), static_cast<uint16_t>(k));
    Put16(head.data() + 2, x.xLabelCount);
    if (!PutText(0x200D, head, x.xLabels ? x.xLabels[k] : nullptr, 2000)) return m_result;
  }
  // A note of kind 3 has its own element with a pen and eight box words, while the others carry a
  // style and a text. The text is cut to 1990 bytes because its head is 50: 2040 in all, 2044 with
  // the header, the longest element made here.
  for (int k = 0; x.notes && k < x.noteCount; ++k) {
    const ChXferNote& n = x.notes[k];
    if (n.kind == 3) {
      uint8_t e[31] = {};
      WritePen(e, n.pen);
      for (int i = 0; i < 8; ++i) Put16(e + 12 + 2 * i, static_cast<uint16_t>(n.box[i]));
      std::memcpy(e + 28, n.bytes3, 3);
      if (!Put(0x2031, e)) return m_result;
    } else {
      std::vector<uint8_t> head(50);
      WriteTextStyle(head.data(), n.style);
      std::memcpy(head.data() + 31, n.bytes16, 16);
      std::memcpy(head.data() + 47, n.bytes3, 3);
      if (!PutText(0x2030, head, n.text, 1990)) return m_result;
    }
  }
  {
    uint8_t e[12] = {};
    Put32(e, x.number1);
    Put32(e + 4, x.number2);
    // The element has an i32 for the third number, so a fraction does not survive: 2.75 is written
    // and read as 2.
    Put32(e + 8, TruncI32(x.number3));
    if (!Put(0x203B, e)) return m_result;
  }
  {
    uint8_t e[38] = {};
    e[0] = static_cast<uint8_t>(x.pie.carriedI);
    e[1] = static_cast<uint8_t>(x.pie.carriedJ);
    e[2] = static_cast<uint8_t>(x.pie.valueMode);
    e[3] = static_cast<uint8_t>(x.pie.valueLabels);
    WriteTextStyle(e + 4, x.pie.labelStyle);
    Put16(e + 35, x.pie.valueFormat);
    e[37] = static_cast<uint8_t>(x.pie.carriedH);
    if (!Put(0x2017, e)) return m_result;
  }
  for (int i = 0; i < CH_XFER_SLICES; ++i) {
    const ChXferSlice& s = x.slices[i];
    uint8_t e[30] = {};
    e[0] = static_cast<uint8_t>(i);
    WritePen(e + 1, s.pen);
    WriteFill(e + 11, s.fill);
    // Overwrites the first colour just written by WriteFill with the slice's own 32-bit colour.
    // The reader fills both fields from these four bytes, so the order of the two lines matters.
    Put32(e + 11, s.color32);
    e[21] = static_cast<uint8_t>(s.exploded);
    for (int k = 0; k < 4; ++k) Put16(e + 22 + 2 * k, s.carried4[k]);
    if (!Put(0x2057, e)) return m_result;
  }
  // Series reports through m_result and not by a return value, so the loop tests it before each
  // series and the line after catches a failure in the last.
  for (int i = 0; i < CH_XFER_SERIES && m_result == 0; ++i) Series(i);
  if (m_result != 0) return m_result;
  {
    const uint8_t e[2] = {static_cast<uint8_t>(x.carriedD), static_cast<uint8_t>(x.carriedE)};
    if (!Put(0x2007, e)) return m_result;
  }
  // Position k in the element stands for the text kind listed here. The reader's 0x2055 case holds
  // the same table, and the two must agree. The 16 bytes from offset 4, where the reader looks for
  // a box, stay zero.
  static constexpr int kBoxKinds[5] = {17, 2, 4, 5, 6};
  for (int k = 0; k < 5; ++k) {
    const ChXferTextKind& t = x.textKinds[kBoxKinds[k]];
    uint8_t e[20] = {};
    e[0] = static_cast<uint8_t>(k);
    e[1] = static_cast<uint8_t>(t.size);
    e[2] = static_cast<uint8_t>(t.attrA);
    e[3] = static_cast<uint8_t>(t.attrB);
    if (!Put(0x2055, e)) return m_result;
  }
  {
    uint8_t e[17] = {};
    e[0] = static_cast<uint8_t>(x.textKinds[19].size);
    std::memcpy(e + 1, x.defaultFont, 16);
    if (!Put(0x2054, e)) return m_result;
  }
  {
    uint8_t e[64] = {};
    for (int k = 0; k < 12; ++k) Put32(e + 4 * k, x.scaleInts[k]);
    std::memcpy(e + 48, x.scaleBytes, 16);
    if (!Put(0x2056, e)) return m_result;
  }
  {
    uint8_t e[32] = {};
    Put32(e, x.range.firstRow);
    Put32(e + 4, x.range.firstColumn);
    Put32(e + 8, x.range.lastRow);
    Put32(e + 12, x.range.lastColumn);
    for (int k = 0; k < 8; ++k) Put16(e + 16 + 2 * k, x.range.words[k]);
    if (!Put(0x2058, e)) return m_result;
  }
  // Ends the stream. ChXferParseStream stops at this tag, and a stream read from a file must have
  // it, because running out of records first counts as a read error there.
  Put(CH_XFER_TAG_END, 0, nullptr);
  return m_result;
}

// ---- Reading ---------------------------------------------------------------------------------

// Series values: the first element of a series allocates its arrays.
int32_t ReadValues(ChartXfer* x, const uint8_t* d, uint16_t n) {
  // Five bytes are the series number, the total count and the index of the first value. A shorter
  // element or an unknown series is passed over without an error, so the rest of the stream is
  // still read.
  if (n < 5 || d[0] >= CH_XFER_SERIES) return 0;
  ChXferSeries& s = x->series[d[0]];
  const uint16_t first = Get16(d + 3);
  if (first == 0) {
    // A stream may declare more points than a series can hold; the series keeps
    // its first 4000, which is all the reader allocates.
    const uint16_t count = std::min<uint16_t>(Get16(d + 1), CH_XFER_MAX_POINTS);
    // A second run starting at 0 replaces the series, so the old arrays are freed first. Pointers
    // and count are cleared before allocating, so that a failure cannot leave a count without
    // arrays or a freed pointer behind.
    if (s.values) MMTempFree(s.values);
    if (s.aux) MMTempFree(s.aux);
    s.values = nullptr;
    s.aux = nullptr;
    s.pointCount = 0;
    if (count > 0) {
      // The allocator takes a 16-bit size. The cap of 4000 points keeps it in range: 4000 * 8 =
      // 32000 bytes. A higher cap could cut the size in the cast and leave the array too small.
      s.values = static_cast<double*>(MMTempAlloc(static_cast<uint16_t>(count * 8u), 0));
      s.aux = static_cast<uint32_t*>(MMTempAlloc(static_cast<uint16_t>(count * 4u), kZeroFill));
      if (s.values == nullptr || s.aux == nullptr) {
        ChXferFreeSeriesArrays(&s);
        return ChXferErrNoMemory;
      }
      // Points no element fills stay missing.
      std::memset(s.values, 0xFF, count * 8u);
    }
    s.pointCount = count;
    s.inUse = 1;
    ChXferUsedSeries(x);
  }
  // A later run whose opening run was absent, or declared no points, has nowhere to go and is
  // dropped.
  if (s.values == nullptr) return 0;
  // Counts the whole doubles present; leftover bytes are ignored, so n = 23 gives (23 - 5) / 8 =
  // 2. The second loop condition keeps the writes inside the array when the run reaches past the
  // capped count.
  const int inElement = (n - 5) / 8;
  for (int k = 0; k < inElement && first + k < s.pointCount; ++k) s.values[first + k] = GetDouble(d + 5 + 8 * k);
  return 0;
}

// A per-point label or an X label into its array of owned texts.
int32_t ReadLabel(char*** labels, uint16_t* labelCount, uint16_t* has, uint16_t index, uint16_t count,
                  const uint8_t* text, size_t n) {
  // The first label seen, whatever its index, sizes the array by its own count field, and later
  // counts are not looked at. A count of 0 drops the label without making an array.
  if (*labels == nullptr) {
    const uint16_t c = std::min<uint16_t>(count, CH_XFER_MAX_POINTS);
    if (c == 0) return 0;
    *labels = static_cast<char**>(MMTempAlloc(static_cast<uint16_t>(c * sizeof(char*)), kZeroFill));
    if (*labels == nullptr) return ChXferErrNoMemory;
    // Unfilled entries must be null, since the array is tested entry by entry for texts to free.
    std::memset(*labels, 0, c * sizeof(char*));
    *labelCount = c;
    *has = 1;
  }
  // An index outside the array is skipped and is no error, so labels past the 4000th are dropped.
  if (index >= *labelCount) return 0;
  // The copy is made before the old text is freed, so a repeated index replaces its text and a
  // failed copy leaves the earlier one in place. The array owns the copy from then on.
  char* copy = ChXferCopyText(reinterpret_cast<const char*>(text), n);
  if (copy == nullptr) return ChXferErrNoMemory;
  if ((*labels)[index]) MMTempFree((*labels)[index]);
  (*labels)[index] = copy;
  return 0;
}

// Heading 1, then axis titles X, Y and second Y.
ChXferText* TextOfTag(ChartXfer* x, int k) {
  // Expects k from 0 to 3; Dispatch gets it by subtracting the first tag of a run of four. Heading
  // 2 lies outside those runs and has to be picked out by its tag first.
  if (k == 0) return &x->heading1;
  return &x->axisTitles[k - 1].t;
}

// Stores one element in the structure. Elements that are too short, or numbered out of range, are
// skipped with 0, as unknown tags are; a nonzero result means memory ran out and ends the parse.
// The length tests ask for the last byte used, not the full written size: 0x2004 is written with
// 58 bytes but needs 42.
int32_t Dispatch(ChartXfer* x, uint16_t tag, const uint8_t* d, uint16_t n) {
  switch (tag) {
    case 0x2003:
      if (n >= 21) ReadBox(d, &x->background, true);
      return 0;
    case 0x2004: {
      if (n < 42) return 0;
      ChXferPlot& p = x->plot;
      ReadBox(d, &p.plotArea, true);
      ReadPen(d + 21, &p.axisPen);
      p.frameKind = d[33];
      p.gridKind = d[34];
      p.orientation = d[35];
      p.yOption = d[36];
      p.xLabelStep = d[37];
      p.titleOption = d[38];
      for (int a = 0; a < 3; ++a) p.gridOn[a] = d[39 + a];
      return 0;
    }
    case 0x2005:
      if (n < 55) return 0;
      ReadBox(d, &x->legend.box, true);
      ReadTextStyle(d + 21, &x->legend.textStyle);
      x->legend.position = d[52];
      x->legend.plain = d[53];
      x->legend.shown = d[54];
      return 0;
    case 0x2006:
      if (n < 6) return 0;
      x->chartKind = Get16(d);
      x->subKind = Get16(d + 2);
      x->barMode = Get16(d + 4);
      return 0;
    case 0x2007:
      if (n < 2) return 0;
      x->carriedD = d[0];
      x->carriedE = d[1];
      return 0;
    case 0x2008: {
      if (n < 105 || d[0] >= CH_XFER_SERIES) return 0;
      ChXferSeries& s = x->series[d[0]];
      s.labelMode = d[2];
      s.styleCode = d[3];
      s.valueFormat = Get16(d + 4);
      s.carriedC = d[6];
      s.axis = d[7];
      s.carriedA = d[9];
      s.carriedB = d[10];
      if (d[8] == 0) s.markerStyle.pen.style = static_cast<uint8_t>((s.markerStyle.pen.style & 0xF0) | 8);
      ReadTextStyle(d + 11, &s.valueLabelStyle);
      ReadBox(d + 42, &s.barStyle, true);
      ReadPen(d + 63, &s.areaStyle.pen);
      ReadFill(d + 73, &s.areaStyle.fill);
      ReadPen(d + 83, &s.markerStyle.pen);
      s.markerStyle.markerShown = d[103];
      s.markerStyle.marker = d[104];
      // Gives streams without a 0x203C element a usable fill by copying the bar's. Where that
      // element follows, it replaces both values.
      s.fillColor32 = s.barStyle.fill.color;
      s.fillPattern32 = s.barStyle.fill.pattern;
      return 0;
    }
    case 0x2009: return ReadValues(x, d, n);
    case 0x200A: {
      if (n < 5 || d[0] >= CH_XFER_SERIES) return 0;
      ChXferSeries& s = x->series[d[0]];
      const int32_t r = ReadLabel(&s.labels, &s.labelCount, &s.hasLabels, Get16(d + 1), Get16(d + 3), d + 5, n - 5u);
      // A label array that could not be completed is given up through the series' common release,
      // and the error is passed on to stop the parse.
      if (r != 0) ChXferFreeSeriesArrays(&s);
      return r;
    }
    case 0x200B:
      if (n >= 1 && d[0] < CH_XFER_SERIES) ReadText(d + 1, n - 1u, x->series[d[0]].legend, CH_XFER_LEGEND_SIZE);
      return 0;
    case 0x200D: {
      if (n < 4) return 0;
      const int32_t r =
          ReadLabel(&x->xLabels, &x->xLabelCount, &x->xLabelsPresent, Get16(d), Get16(d + 2), d + 4, n - 4u);
      if (r != 0) ChXferFreeXLabels(x);
      return r;
    }
    case 0x200E:
    case 0x200F:
    case 0x2010: {
      if (n < 86) return 0;
      ChXferAxis& a = x->axes[tag - 0x200E];
      ReadTextStyle(d, &a.labelStyle);
      ReadPen(d + 31, &a.tickPen);
      a.scaleType = d[43];
      a.carried = d[44];
      for (int k = 0; k < 4; ++k) {
        a.limits[k].value = GetDouble(d + 45 + 8 * k);
        a.limits[k].set = d[77 + k];
      }
      a.labelFormat = Get16(d + 81);
      a.carriedF = d[83];
      a.tickKind = d[84];
      a.tickKindCopy = d[85];
      return 0;
    }
    // Another form of headings and axis titles that holds style, mark and text in one element: the
    // style in the first 31 bytes, the mark at 47 and the text from 48 to the end. An element of
    // exactly 48 bytes gives an empty text.
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014: {
      if (n < 48) return 0;
      ChXferText* t = TextOfTag(x, tag - 0x2011);
      ReadTextStyle(d, &t->style);
      t->present = d[47];
      ReadText(d + 48, n - 48u, t->text, CH_XFER_TEXT_SIZE);
      return 0;
    }
    case 0x2017:
      if (n < 38) return 0;
      x->pie.carriedI = d[0];
      x->pie.carriedJ = d[1];
      x->pie.valueMode = d[2];
      x->pie.valueLabels = d[3];
      ReadTextStyle(d + 4, &x->pie.labelStyle);
      x->pie.valueFormat = Get16(d + 35);
      x->pie.carriedH = d[37];
      return 0;
    // Another slice layout, with the four words at 21 and the colour at 29, so its last byte is 32
    // and it needs 33 bytes. It has no explode mark, hence the 0. Its colour is stored without the
    // colour rule used for 0x2057.
    case 0x2018: {
      if (n < 33 || d[0] >= CH_XFER_SLICES) return 0;
      ChXferSlice& s = x->slices[d[0]];
      ReadPen(d + 1, &s.pen);
      ReadFill(d + 11, &s.fill);
      for (int k = 0; k < 4; ++k) s.carriedOld[k] = Get16(d + 21 + 2 * k);
      s.color32 = Get32(d + 29);
      s.exploded = 0;
      return 0;
    }
    case 0x2019:
    case 0x201A:
    case 0x201B: {
      if (n < 35) return 0;
      ChXferAxisTitle& t = x->axisTitles[tag - 0x2019];
      ReadTextStyle(d, &t.style2);
      t.shown = Get16(d + 31);
      t.carriedG = d[33];
      t.option2 = d[34];
      return 0;
    }
    case 0x2032: {
      // Maps the element's 16 positions to text kinds, which have gaps: position 1 is kind 2,
      // position 15 is kind 19. The test of d[0] below keeps the index inside the table.
      static constexpr int kKinds[16] = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 19};
      if (n < 20 || d[0] > 15) return 0;
      ChXferTextKind& t = x->textKinds[kKinds[d[0]]];
      ReadText(d + 1, 16, t.font, sizeof t.font);
      t.size = d[17];
      t.attrA = d[18];
      t.attrB = d[19];
      return 0;
    }
    case 0x2033:
    case 0x2034:
    case 0x2035:
    case 0x2036:
    case 0x2051: {
      if (n < 32) return 0;
      ChXferText* t = tag == 0x2051 ? &x->heading2 : TextOfTag(x, tag - 0x2033);
      ReadTextStyle(d, &t->style);
      t->present = d[31];
      return 0;
    }
    // These elements are nothing but text, so their whole length is used and an empty element
    // clears the field.
    case 0x2037:
    case 0x2038:
    case 0x2039:
    case 0x203A:
    case 0x2052: {
      ChXferText* t = tag == 0x2052 ? &x->heading2 : TextOfTag(x, tag - 0x2037);
      ReadText(d, n, t->text, CH_XFER_TEXT_SIZE);
      return 0;
    }
    case 0x203B:
      if (n < 12) return 0;
      x->number1 = Get32(d);
      x->number2 = Get32(d + 4);
      x->number3 = Get32(d + 8);
      return 0;
    case 0x203C: {
      if (n < 11 || d[0] >= CH_XFER_SERIES) return 0;
      ChXferSeries& s = x->series[d[0]];
      s.fillKind = d[1];
      s.fillColor32 = ReadColor(Get32(d + 2));
      s.fillKind2 = d[6];
      s.fillPattern32 = Get32(d + 7);
      return 0;
    }
    case 0x203D:
      // Four pens spaced 12 bytes apart, of which each uses 10. The last ends at 36 + 10 = 46, so
      // the padding after it need not be there.
      if (n < 46) return 0;
      for (int k = 0; k < 4; ++k) ReadPen(d + 12 * k, &x->axisLines[k].pen);
      return 0;
    case 0x203E:
      if (n < 80) return 0;
      for (int k = 0; k < 5; ++k) {
        const uint8_t* b = d + 16 * k;
        x->textBoxes[k] = ChXferRect{Get32(b), Get32(b + 4), Get32(b + 8), Get32(b + 12)};
      }
      return 0;
    case 0x203F:
      if (n >= 4 && Get16(d) == 0 && Get16(d + 2) <= 3) {
        // The oldest streams know only bars.
        x->barMode = 1;
        for (ChXferSeries& s : x->series) s.kind = 2;
      }
      return 0;
    case 0x2040:
      if (n < 112) return 0;
      // The same scale data as 0x2056, but with the twelve numbers as doubles: 12 * 8 + 16 = 112
      // bytes against 12 * 4 + 16 = 64. They go through TruncI32 because a stream can hold NaN or
      // values beyond an i32.
      for (int k = 0; k < 12; ++k) x->scaleInts[k] = TruncI32(GetDouble(d + 8 * k));
      std::memcpy(x->scaleBytes, d + 96, 16);
      return 0;
    case 0x2041:
      if (n >= 2 && d[0] < CH_XFER_SERIES) x->series[d[0]].kind = d[1];
      return 0;
    case 0x2053: {
      if (n < 11) return 0;
      // Undoes the writer's numbering: 2 and 3 keep their places, and 1 goes to index 0, as does
      // any other number, so the index stays valid whatever the byte is.
      const int line = d[0] == 2 ? 2 : d[0] == 3 ? 3 : 0;
      ReadPen(d + 1, &x->axisLines[line].pen);
      return 0;
    }
    case 0x2054:
      if (n < 17) return 0;
      x->textKinds[19].size = d[0];
      ReadText(d + 1, 16, x->textKinds[19].font, sizeof x->textKinds[19].font);
      std::memcpy(x->defaultFont, x->textKinds[19].font, 16);
      return 0;
    case 0x2055: {
      static constexpr int kKinds[5] = {17, 2, 4, 5, 6};
      if (n < 20 || d[0] > 4) return 0;
      ChXferTextKind& t = x->textKinds[kKinds[d[0]]];
      t.size = d[1];
      t.attrA = d[2];
      t.attrB = d[3];
      // Two corners become a position and a size. Corners (10, 20) and (110, 60) are stored as 10,
      // 60, 100 and 40: the first x, the second y, then the differences.
      const int32_t x1 = Get32(d + 4), y1 = Get32(d + 8), x2 = Get32(d + 12), y2 = Get32(d + 16);
      // Differences wrap as the 32-bit fields of the box do.
      x->textBoxes[d[0]] = ChXferRect{x1, y2, static_cast<int32_t>(static_cast<uint32_t>(x2) - static_cast<uint32_t>(x1)),
                                      static_cast<int32_t>(static_cast<uint32_t>(y2) - static_cast<uint32_t>(y1))};
      return 0;
    }
    case 0x2056:
      if (n < 64) return 0;
      for (int k = 0; k < 12; ++k) x->scaleInts[k] = Get32(d + 4 * k);
      std::memcpy(x->scaleBytes, d + 48, 16);
      return 0;
    case 0x2057: {
      if (n < 30 || d[0] >= CH_XFER_SLICES) return 0;
      ChXferSlice& s = x->slices[d[0]];
      ReadPen(d + 1, &s.pen);
      ReadFill(d + 11, &s.fill);
      // Reads the same four bytes as the fill's first colour above, since the writer puts the
      // slice's colour there.
      s.color32 = ReadColor(Get32(d + 11));
      // The explode mark and the carried words travel too, so a slice comes back
      // as it was written.
      s.exploded = d[21];
      for (int k = 0; k < 4; ++k) s.carried4[k] = Get16(d + 22 + 2 * k);
      return 0;
    }
    case 0x2058:
      if (n < 32) return 0;
      x->range.firstRow = Get32(d);
      x->range.firstColumn = Get32(d + 4);
      x->range.lastRow = Get32(d + 8);
      x->range.lastColumn = Get32(d + 12);
      for (int k = 0; k < 8; ++k) x->range.words[k] = Get16(d + 16 + 2 * k);
      // Both ends belong to the range, so rows 2 to 5 give 5 - 2 + 1 = 4. The sum is done unsigned
      // because extreme bounds would overflow a signed one.
      x->range.rows = static_cast<int32_t>(static_cast<uint32_t>(x->range.lastRow) -
                                           static_cast<uint32_t>(x->range.firstRow) + 1u);
      x->range.columns = static_cast<int32_t>(static_cast<uint32_t>(x->range.lastColumn) -
                                              static_cast<uint32_t>(x->range.firstColumn) + 1u);
      return 0;
    default: return 0;  // 0x2001, notes, 0x2021 outside a block and unknown tags
  }
}

}  // namespace

// ---- Memory sink -------------------------------------------------------------------------------

ChXferChunkList::~ChXferChunkList() { Clear(); }

// The next pointer is read before its chunk is freed. Afterwards the list is empty and can be
// cleared again without harm, as the destructor does.
void ChXferChunkList::Clear() {
  for (ChXferChunk* c = first; c;) {
    ChXferChunk* next = c->next;
    if (c->data) MMTempFree(c->data);
    MMTempFree(c);
    c = next;
  }
  first = last = nullptr;
  length = 0;
}

// Finds room for an element's data plus its 4-byte header in one piece, so an element does not
// cross from one chunk to the next. ChWriteXfer sends each chunk as a record of its own, and the
// reader parses each by itself. Nothing counts as used until Commit.
uint8_t* ChXferChunkList::Reserve(uint16_t n) {
  const uint32_t need = uint32_t{n} + 4;
  auto fresh = [&]() -> ChXferChunk* {
    auto* c = static_cast<ChXferChunk*>(MMTempAlloc(sizeof(ChXferChunk), kZeroFill));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->data = static_cast<uint8_t*>(MMTempAlloc(CH_XFER_CHUNK_STEP, kZeroFill));
    if (c->data == nullptr) {
      MMTempFree(c);
      return nullptr;
    }
    // The zeros matter beyond tidiness: ChWriteXfer writes a chunk's full size, not just its used
    // part, and the zero tail reads as elements of tag 0 and length 0, which store nothing.
    std::memset(c->data, 0, CH_XFER_CHUNK_STEP);
    c->size = CH_XFER_CHUNK_STEP;
    // A chunk is linked in after both allocations succeed, so the list does not hold one without
    // data.
    if (last) last->next = c;
    else first = c;
    last = c;
    return c;
  };
  // Refusing what exceeds one step guarantees that an empty chunk is large enough, and so that the
  // loop below ends.
  if (need > CH_XFER_CHUNK_STEP) {
    status = -1;
    return nullptr;
  }
  ChXferChunk* c = last ? last : fresh();
  // Grows the last chunk a step at a time up to the limit, then starts another. The limit plus one
  // step must fit 16 bits, the width of the chunk's size.
  while (c && uint32_t{c->size} - c->used < need) {
    if (c->size <= CH_XFER_CHUNK_GROW_LIMIT) {
      const auto size = static_cast<uint16_t>(c->size + CH_XFER_CHUNK_STEP);
      auto* bigger = static_cast<uint8_t*>(MMTempAlloc(size, kZeroFill));
      // The old buffer is still in the chunk at this point, so elements already committed remain
      // intact and are freed with the list.
      if (bigger == nullptr) {
        c = nullptr;
        break;
      }
      std::memset(bigger, 0, size);
      std::memcpy(bigger, c->data, c->used);
      MMTempFree(c->data);
      c->data = bigger;
      c->size = size;
    } else {
      c = fresh();
    }
  }
  if (c == nullptr) {
    status = ChXferErrNoMemory;
    return nullptr;
  }
  // Skips the header's place, which Commit fills. Pointers from earlier calls may be stale by now
  // if the chunk was moved.
  return c->data + c->used + 4;
}

int32_t ChXferChunkList::Commit(uint16_t tag, uint16_t n) {
  // Checks the room again before writing the header, so a length greater than the one reserved is
  // refused. Reserve must come directly before, because Commit works on the last chunk at its used
  // mark.
  if (last == nullptr || uint32_t{last->size} - last->used < uint32_t{n} + 4) return -1;
  uint8_t* at = last->data + last->used;
  Put16(at, tag);
  Put16(at + 2, n);
  last->used = static_cast<uint16_t>(last->used + n + 4);
  length += n + 4u;
  return 0;
}

int32_t ChXferChunkList::Put(uint16_t tag, uint16_t n, const void* data) {
  uint8_t* at = Reserve(n);
  if (at == nullptr) return status ? status : -1;
  // The end element has no data and passes a null pointer, which must not reach memcpy.
  if (n) std::memcpy(at, data, n);
  return Commit(tag, n);
}

// ---- Sources -----------------------------------------------------------------------------------

ChXferSource ChXferSource::FromFile(IOFile* file) {
  ChXferSource s;
  s.file = file;
  return s;
}

ChXferSource ChXferSource::FromMemory(const uint8_t* data, size_t length) {
  ChXferSource s;
  s.start = data;
  // A null buffer gets length 0 whatever the caller says, and ChXferNextElement answers -1 for it.
  s.length = data ? length : 0;
  return s;
}

// Returns 1 with an element, 0 at the end of a memory buffer and -1 on failure; the outputs are
// set for 1 alone. Data from a file points into the source's buffer and lasts until the next call,
// while data from memory points into the caller's buffer.
int ChXferNextElement(ChXferSource* source, uint16_t* tag, uint16_t* length, const uint8_t** data) {
  if (source->file) {
    uint16_t t = 0, n = 0;
    // The records' own layer checks the length against the buffer; a file that
    // ends before the end element reads as the end record, which is no element.
    if (IOGetRec(source->file, &t, &n, source->buffer) != 0 || t == IO_END_RECORD) return -1;
    *tag = t;
    *length = n;
    *data = source->buffer;
    return 1;
  }
  if (source->start == nullptr) return -1;
  // The position does not pass the length, so the subtraction cannot wrap. Fewer than 4 bytes left
  // is a normal end, because a stream's chunks are parsed one by one and the end tag is in the
  // last.
  if (source->length - source->position < 4) return 0;
  const uint8_t* h = source->start + source->position;
  const uint16_t n = Get16(h + 2);
  // Compares with what is left after the header and does not add to the position, which avoids
  // overflow. With 10 bytes left, a length of 6 fits exactly and 7 ends the reading.
  if (size_t{n} > source->length - source->position - 4) return 0;
  *tag = Get16(h);
  *length = n;
  *data = h + 4;
  source->position += 4u + n;
  return 1;
}

// ---- Operations --------------------------------------------------------------------------------

int32_t ChXferWriteStream(ChXferSink* sink, const ChartXfer* xfer) {
  // Writes into the sink without clearing it first. On failure the elements already put stay
  // there, and the caller decides what becomes of them.
  if (sink == nullptr || xfer == nullptr) return -1;
  return Writer(sink, xfer).Run();
}

// Adds to what the structure already holds and resets nothing, which lets ChXferReadData call it
// once per chunk with the same structure. Elements parsed before a failure also stay in it.
int32_t ChXferParseStream(ChartXfer* xfer, ChXferSource* source) {
  if (xfer == nullptr || source == nullptr) return -1;
  int32_t result = 0;
  for (;;) {
    uint16_t tag = 0, n = 0;
    const uint8_t* d = nullptr;
    const int got = ChXferNextElement(source, &tag, &n, &d);
    if (got < 0) return ChXferErrRead;
    if (got == 0 || tag == CH_XFER_TAG_END) break;
    if (tag == 0x2002) {
      // A block of 0x2023 elements, closed by 0x2021.
      for (;;) {
        // Inside a block both the end of the data and a failed read are errors, so a block has to
        // be complete within one source.
        if (ChXferNextElement(source, &tag, &n, &d) != 1) return ChXferErrRead;
        if (tag != 0x2023) break;
      }
      // The inner loop stops at the first tag other than 0x2023, and just the closing tag is
      // accepted there. The block's contents are skipped.
      if (tag != 0x2021) return ChXferErrRead;
      continue;
    }
    // Running out of memory ends the loop but not the function, so the counts are still brought
    // into order below before the error is returned.
    if ((result = Dispatch(xfer, tag, d, n)) != 0) break;
  }
  for (ChXferSeries& s : xfer->series)
    if (s.pointCount > CH_XFER_MAX_POINTS) s.pointCount = CH_XFER_MAX_POINTS;
  ChXferUsedSeries(xfer);
  return result;
}

int32_t ChImportXferStream(ChartRecord* chart, IOFile* file) {
  ChartXfer* xfer = ChXferAlloc();
  if (xfer == nullptr) return -1;
  // The defaults come before the parse, because a stream may leave elements out and the readers of
  // pens and text styles keep some bits of what was there.
  ChXferDefaults(xfer);
  ChXferSource source = ChXferSource::FromFile(file);
  const int32_t result = ChXferParseStream(xfer, &source);
  // The structure is applied whatever the parse returned, so after a failure the chart receives
  // the defaults and the elements read up to then. The caller learns of it from the result.
  ChXferToChart(chart, xfer);
  ChXferFree(xfer);
  return result;
}

int32_t ChImportXfer(ChartRecord* chart, IOFile* file) {
  // ChImportXferStream hands its arguments on untested, so the null checks are made here.
  if (chart == nullptr || file == nullptr) return -1;
  return ChImportXferStream(chart, file);
}
