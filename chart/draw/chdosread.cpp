// DOS chart files: the header, the kind tables, and the field records, each
// an id, a count and elements of one kind (doubles, words, counted texts or
// bytes), applied to the chart's attributes. A field's own read errors end
// only that field; the next record is found from the record's length.
#include "chart/draw/chdosread.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/utils.h"
#include "chart/draw/chxfer.h"
#include "chart/model/chattr.h"
#include "chart/model/chgraph.h"
#include "chart/model/chlink.h"
#include "chart/model/chslot.h"
#include "chart/model/chold.h"
#include "files/iofile.h"
#include "text/fm.h"

namespace {

// Kinds 1-28 normalised, and normalised kinds as chart types.
constexpr int8_t kNormal[29] = {0, 5, 6, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 9, 16, 7, 18, 8, 7, 6, 0, 6, 6, 0, 8, 27, 0};
// Kinds marked 0 or -1 have no chart type, and both are refused by callers that test for a type
// above 0. Kind 1 normalises to 5, which gives type 1; kind 11 stays 11 and gives -1.
constexpr int8_t kType[28] = {0, 0, 0, 3, 4, 1, 2, 6, 5, 7, 10, -1, 8, 0, 0, 0, 11, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 12};

// The presentation's colour table: its palette, library and spare entries.
constexpr uint16_t kPaletteColours = 290;

// The writer's mark for a double without a value.
bool NoValue(double v) { return v == 1.0000000000000007e+307; }

// Words stored with 0x7FFF for "automatic" keep it as the attribute's 0x8000.
int Auto(uint16_t w) { return w == 0x7FFF ? static_cast<int16_t>(0x8000) : static_cast<int16_t>(w); }

// Reads from a buffer it does not own, so the bytes must outlive it. The position never passes the
// size: each read checks the room left first and returns false instead of running over the end.
class In {
 public:
  In(const uint8_t* b, size_t n) : m_b(b), m_n(n) {}
  bool B(uint8_t* v) {
    if (m_at + 1 > m_n) return false;
    *v = m_b[m_at++];
    return true;
  }
  bool W(uint16_t* v) {
    if (m_at + 2 > m_n) return false;
    *v = static_cast<uint16_t>(m_b[m_at] | m_b[m_at + 1] << 8);
    m_at += 2;
    return true;
  }
  bool D(double* v) {
    if (m_at + 8 > m_n) return false;
    // The double can start at any offset, so it is copied rather than read through a cast pointer,
    // which would need alignment.
    std::memcpy(v, m_b + m_at, 8);
    m_at += 8;
    return true;
  }
  // A counted text: a length byte (at most 81, or `most`), the characters and one more byte.
  bool T(std::string* out, unsigned most = 81) {
    uint8_t n = 0;
    // The trailing byte is part of the check, so a text of 3 characters takes 5 bytes and an empty
    // one takes 2. On failure the length byte is already consumed, so a caller cannot retry from
    // the same place and must give up the field.
    if (!B(&n) || n > most || m_at + n + 1 > m_n) return false;
    out->assign(reinterpret_cast<const char*>(m_b + m_at), n);
    m_at += size_t{n} + 1;
    return true;
  }
  bool Skip(size_t n) {
    if (m_at + n > m_n) return false;
    m_at += n;
    return true;
  }
  size_t At() const { return m_at; }
  size_t Size() const { return m_n; }
  // A target past the end is pulled back to the end, where the next read of a value simply fails.
  void Seek(size_t at) { m_at = at < m_n ? at : m_n; }

 private:
  const uint8_t* m_b;
  size_t m_n;
  size_t m_at = 0;
};

// How a byte becomes an attribute.
enum class Rd { Face, Size, Colour, Style, Width, Pattern, Marker, A3, A4, A5, A6, Flag };

// State that outlives a single field. The series count and the switches are only collected here
// and applied by ChReadDosRecords after the last record, while linkSource must be filled by field
// 226 before field 221 can use it.
struct Reading {
  ChartRecord* chart;
  In& in;
  bool extendedColumns;
  int seriesCount = 0;
  int switches[3] = {1, 1, 1};  // axis labels of X, Y and the second Y
  std::string linkSource;

  // The range code of a field 221 entry, -1 for none.
  static int LinkRangeCode(int k) {
    // The ranges are shifted piecewise: entry 10 gives 14, 21 gives 9 and 35 gives 40. Entries in
    // the gaps, such as 16 to 19, give -1, and field 221 passes over them.
    if (k >= 0 && k <= 7) {
      static constexpr int8_t kFirst[8] = {0, 1, -1, 2, 3, 4, 5, 8};
      return kFirst[k];
    }
    if (k >= 8 && k <= 15) return 12 + k - 8;
    if (k >= 20 && k <= 23) return 8 + k - 20;
    if (k >= 33 && k <= 40) return 38 + k - 33;
    return k == 60 ? 6 : -1;
  }
  // One data link of the chart: false when its context cannot be had. A link the
  // link manager refuses is left out.
  bool DataLink(int code, const std::string& item) {
    ChTextSlot slot{};
    int level = 0;
    // A code without a slot returns true, as does a text that cannot be formatted below: the one
    // link is dropped and the caller goes on with the next entry.
    if (!ChTextSlotByCode(chart, code, &slot, &level)) return true;
    char text[257];
    if (TlmFormatLinkString("", linkSource.c_str(), item.c_str(), text, sizeof text) != 0) return true;
    ChLinkContext* c = ChLinkNewContext(chart, &slot, static_cast<int16_t>(level));
    if (c == nullptr) return false;
    // The context has to exist first, because the link is created with its owner and takes the
    // context itself as callback data. If no link results, the context is freed again and the
    // method still reports success.
    c->link = TlmCreateLink(c->owner, TLM_FORMAT_CELLS, text, ChLinkCallback, c);
    if (c->link == nullptr) ChLinkFreeContext(c);
    return true;
  }

  int Type() const { return chart->type; }
  bool Pie() const { return ChFamily(chart) == CH_FAMILY_PIE; }
  bool Hlco() const { return chart->type == CH_TYPE_HLCO; }
  bool Table() const { return chart->type == CH_TYPE_TABLE; }

  int Colour(uint8_t b) const {
    const COLORREF* palette = chart->context ? chart->context->paletteColours : nullptr;
    return ChMapOldColor(palette, kPaletteColours, b);
  }

  // One byte's attribute at (cls, sub, item); false when the chart refuses it.
  bool Put(Rd r, int variant, int cls, int sub, int item, uint8_t b) {
    ChartRecord* c = chart;
    switch (r) {
      case Rd::Face: {
        // The byte's own value plays no part: the text gets the generic face of the presentation's
        // fonts, and its style is reset to 0. Without fonts or a face name the present face stays
        // and only the style is reset.
        char face[64] = "";
        if (c->context && c->context->fonts) FMGetGenericFace(c->context->fonts, 0x20, face, sizeof face);
        const uint16_t atom = face[0] ? AtomAdd(face) : 0;
        if (atom != 0 && !ChSetTextAttr(c, cls, sub, CH_TA_FACE, atom)) return false;
        return ChSetTextAttr(c, cls, sub, CH_TA_STYLE, 0) != 0;
      }
      case Rd::Size: return ChSetTextAttr(c, cls, sub, CH_TA_SIZE, b) != 0;
      case Rd::Colour: return ChSetColor(c, cls, sub, item, variant, Colour(b)) != 0;
      case Rd::Style: return ChSetLineStyle(c, cls, sub, item, ChMapOldLineStyle(b)) != 0;
      // Widths count from 1 in the file and from 0 in the chart, so 1 becomes 0. The format and
      // alignment readers below shift in the same way.
      case Rd::Width: return ChSetLineWidth(c, cls, sub, item, b - 1) != 0;
      case Rd::Pattern: return ChSetPattern(c, cls, sub, item, variant, ChMapOldPattern(b)) != 0;
      case Rd::Marker: return ChSetMarker(c, cls, sub, item, ChMapOldMarker(b)) != 0;
      case Rd::A3: return ChSetTextAttr(c, cls, sub, CH_TA_FORMAT, b - 1) != 0;
      case Rd::A4: return ChSetTextAttr(c, cls, sub, CH_TA_DECIMALS, b == 1 ? 0 : b - 1) != 0;
      case Rd::A5: return ChSetTextAttr(c, cls, sub, CH_TA_ALIGN, b - 1) != 0;
      // Byte 1 becomes 0, 2 becomes 1 and everything else 2, so an unexpected byte still yields a
      // value in that range.
      case Rd::A6: return ChSetTextAttr(c, cls, sub, CH_TA_ROWS, b == 1 ? 0 : b == 2 ? 1 : 2) != 0;
      case Rd::Flag: return ChSetFlag(c, cls, sub, item, b == 1) != 0;
    }
    return false;
  }
  bool Byte(Rd r, int variant, int cls, int sub, int item) {
    uint8_t b = 0;
    // The byte is consumed even when the chart refuses the attribute. Callers stop at the first
    // false, so nothing after it is applied.
    return in.B(&b) && Put(r, variant, cls, sub, item, b);
  }
  // count bytes for subclasses 1..count (or items when `items` is set).
  bool Bytes(int count, Rd r, int variant, int cls, int sub, int item, bool items) {
    // With `items` false the index runs over subclasses: a count of 3 at class 2 sets (2,1), (2,2)
    // and (2,3). With `items` true the subclass stays fixed and the items 1 to 3 of it are set. A
    // failure leaves the earlier ones in place.
    for (int k = 1; k <= count; ++k)
      if (!Byte(r, variant, cls, items ? sub : k, items ? k : item)) return false;
    return true;
  }
  bool Texts(int count, int cls, int sub, int item, bool items) {
    // Addresses subclasses or items just as Bytes does. The texts vary in length, so one that
    // cannot be read makes those after it unreachable and ends the run.
    for (int k = 1; k <= count; ++k) {
      std::string t;
      if (!in.T(&t) || !ChSetText(t.c_str(), chart, cls, items ? sub : k, items ? k : item)) return false;
    }
    return true;
  }
  bool Values(int count, int cls, int sub) {
    for (int k = 1; k <= count; ++k) {
      double v = 0;
      if (!in.D(&v)) return false;
      // Values that are not numbers at all (a damaged file) count as missing.
      if (NoValue(v) || !std::isfinite(v)) v = CH_MISSING;
      // Missing values are stored too, so the positions of the later values in the series do not
      // shift.
      if (!ChSetValue(chart, cls, sub, k, v)) return false;
    }
    return true;
  }
  bool Option(int cls, int sub, int item, int v) { return ChSetOption(chart, cls, sub, item, v) != 0; }
  bool Flag(int cls, int sub, int item, int v) { return ChSetFlag(chart, cls, sub, item, v) != 0; }
  bool Word(uint16_t* w) { return in.W(w); }
  bool SkipWords(int n) { return in.Skip(size_t(n) * 2); }

  // colour 2, style, width, colour 1, pattern 3 at item -1; the long form has a
  // byte between each.
  bool Box(int cls, int sub, bool shortForm) {
    struct Step {
      Rd r;
      int variant;
    };
    static constexpr Step kSteps[5] = {{Rd::Colour, 2}, {Rd::Style, 0}, {Rd::Width, 0}, {Rd::Colour, 1}, {Rd::Pattern, 3}};
    for (int i = 0; i < 5; ++i) {
      // The filler byte lies between two attributes, not before the first, so the short form takes
      // 5 bytes and the long one 9. Callers that read on after the box depend on that.
      if (i > 0 && !shortForm && !in.Skip(1)) return false;
      if (!Byte(kSteps[i].r, kSteps[i].variant, cls, sub, -1)) return false;
    }
    return true;
  }

  void Options43(int n);
  void Legend44(int n);
  void Switches75(int n);
  void Series148(int n);
  void Pens149(int n);
  void Ticks219(int n);
  void Frame220(int n);
  void ColumnStyles(int id, int first, Rd r, int variant, int n);
  void Field(int id, int n);
};

// Any failed read or refused option leaves the method at once, with the settings made so far kept.
// The order of the reads is the layout of the record, so a value that is not used still has to be
// skipped.
void Reading::Options43(int n) {
  uint16_t w = 0;
  uint8_t b = 0;
  // The count is in words. This block takes 21 of them and the next one 5 more, hence the tests
  // for more than 20 and more than 25. A flag is one byte in a word of its own, which is why a
  // skip of one byte follows it.
  if (n > 20) {
    if (!SkipWords(1) || !Word(&w)) return;
    // Only remembered here; the series are switched on or off after the last record, and only if
    // the whole read succeeds.
    seriesCount = w;
    if (!Word(&w) || !Option(0, 0, 0, Auto(w))) return;
    if (!in.B(&b) || !Flag(7, 0, 0, b == 1) || !in.Skip(1)) return;
    if (!Word(&w) || !Option(6, 1, 2, static_cast<int16_t>(w))) return;
    if (!Word(&w) || !Option(0, 0, 1, w == 1 ? 0 : 1)) return;
    if (!Word(&w) || !Option(0, 0, 2, w == 1)) return;
    if (!SkipWords(2)) return;
    if (!Word(&w) || !Option(0, 0, 7, Auto(w))) return;
    if (!Word(&w) || !Option(0, 0, 8, Auto(w))) return;
    if (!in.B(&b) || !Flag(0, 0, 31, b == 1) || !in.Skip(1)) return;
    if (!SkipWords(1) || !Word(&w)) return;
    // The word works as a count: 2 turns on the flag of series 3 but not of series 4, and 3 turns
    // on both.
    if (Hlco() && (!Flag(0, 3, 0, w > 1) || !Flag(0, 4, 0, w > 2))) return;
    if (!Word(&w) || !Option(0, 0, 3, w == 1 ? 0 : 1)) return;
    // The same word feeds option 5 for a single pie and option 4 for the other types.
    if (!Word(&w) || !Option(0, 0, Type() == CH_TYPE_SINGLE_PIE ? 5 : 4, w == 1 ? 0 : 1)) return;
    if (Hlco()) {
      if (!in.B(&b) || !Flag(0, 5, 0, b == 1) || !in.Skip(1)) return;
    } else if (!SkipWords(1)) {
      return;
    }
    // Values outside 10 to 80 fall back to 30: 9 becomes 30, while 10 and 80 are kept.
    if (!Word(&w) || !Option(0, 0, 6, w < 10 || w > 80 ? 30 : w)) return;
    if (!SkipWords(2) || !Word(&w) || !Option(1, 3, 10, static_cast<int16_t>(w) - 1)) return;
  }
  if (n > 25) {
    if (!Word(&w) || !Option(0, 0, 9, Auto(w))) return;
    if (!Word(&w) || !Option(0, 0, 10, Auto(w))) return;
    if (!in.B(&b) || !Flag(0, 0, 32, b == 1) || !in.Skip(1)) return;
    if (!Byte(Rd::Style, 0, 0, 29, -1) || !in.Skip(1)) return;
    if (!Byte(Rd::Width, 0, 0, 29, -1) || !in.Skip(1)) return;
  }
  if (n > 48) {
    if (!SkipWords(4) || !Word(&w) || !Option(0, 0, 17, w == 1)) return;
    if (!SkipWords(3) || !Word(&w)) return;
    const int v = w < 10 || w > 80 ? 30 : w;
    // Option 17 was set from the record just above. Only when it is on does this later value
    // replace the option 6 set by the first block.
    if (ChGetOption(chart, 0, 0, 17) && !Option(0, 0, 6, v)) return;
    SkipWords(Type() == CH_TYPE_3D_BAR ? 4 : 12);
  }
}

// Reduces a stored legend position to two options, a place from 0 to 3 and a second flag. Which
// word holds the position depends on the chart type, so up to four are read and a shorter record
// may supply fewer.
void Reading::Legend44(int n) {
  if (n <= 12) return;
  if (!SkipWords(7) || !Box(4, 0, false) || !Byte(Rd::Flag, 0, 4, 0, 2) || !in.Skip(1)) return;
  if (n < 16) return;
  uint16_t w[4];
  int got = 0;
  while (got < 4 && Word(&w[got])) ++got;
  int q = -1;
  if (Pie()) {
    if (got >= 1) q = w[0];
  } else {
    if (got >= 2) q = w[1];
    // Later tests override earlier ones, so this type prefers the third word when it is there. A 1
    // stays 1 and other values move up by one: 4 becomes 5.
    if (Hlco() && got >= 3) q = w[2] == 1 ? 1 : w[2] + 1;
    if (Type() == CH_TYPE_3D_BAR && got >= 4) q = w[3];
  }
  // A word is unsigned, so q is negative only when the record ended before the word this type
  // needs. The legend then keeps its place.
  if (q < 0) return;
  // Below 5, odd positions give place 1 and even ones 3; 5 gives 0 and anything higher 2. Position
  // 1 ends as place 1 with the flag on, position 4 as place 3 with the flag off.
  const int place = q < 5 ? (q % 2 == 1 ? 1 : 3) : q == 5 ? 0 : 2;
  if (Option(4, 0, 6, place)) Option(4, 0, 7, q < 3);
}

// Collects the raw bytes in `switches`; ChReadDosRecords later shows an axis's labels only where
// the value is 1.
void Reading::Switches75(int n) {
  if (n <= 2) return;
  uint8_t b = 0;
  bool ok = true;
  // Only this type takes the X switch from the record. For the others the byte is passed over and
  // the X labels keep their default of shown.
  if (Type() == CH_TYPE_XY) {
    ok = in.B(&b);
    if (ok) switches[0] = b;
  } else {
    ok = in.Skip(1);
  }
  if (ok && (ok = in.B(&b))) switches[1] = b;
  if (ok && Hlco() && n > 4) ok = in.Skip(2);
  if (ok && (ok = in.B(&b))) switches[2] = b;
  // A record cut short must not leave some switches from the file and others at their defaults, so
  // all three return to 1.
  if (!ok) switches[0] = switches[1] = switches[2] = 1;
}

// The count, in bytes, tells the two layouts apart: exactly 156 means 26 series, anything else 8.
void Reading::Series148(int n) {
  uint8_t b = 0;
  const int m = n == 156 ? 26 : 8;
  // Byte 2 becomes option value 6 and other bytes 5, one for each of the m series. The lambda also
  // returns false on a refused option, which ends the field.
  auto kinds = [&] {
    for (int k = 1; k <= m; ++k)
      if (!in.B(&b) || !Option(0, k, 1, b == 2 ? 6 : 5)) return false;
    return true;
  };
  if (n == 156) {
    if (n > 25 && !kinds()) return;
    // The 26 kinds and a gap of 4 are behind by now, so this run ends at byte 56. The next run
    // ends at 86, and a skip of 66 then leads to byte 153.
    if (n > 55 && (!in.Skip(4) || !Bytes(26, Rd::A6, 0, 0, 0, -1, false))) return;
    if (n > 85 && (!in.Skip(4) || !Bytes(26, Rd::A5, 0, 0, 0, -1, false))) return;
    if (n > 152 && in.Skip(66) && in.B(&b)) Option(0, 0, 18, b == 1);
    return;
  }
  // The short layout ends its parts at bytes 8, 16, 19 and 27, and each test asks for just enough
  // count to cover its part.
  if (n > 7 && !kinds()) return;
  if (n > 15 && !Bytes(8, Rd::A6, 0, 0, 0, -1, false)) return;
  if (n > 18 && (!in.Skip(2) || !in.B(&b) || !Option(0, 0, 18, b == 1))) return;
  if (n > 26) Bytes(8, Rd::A5, 0, 0, 0, -1, false);
}

// The attributes come in groups, all styles first, then widths, then colours, with a gap after
// each group. In the 126-byte form a group is 3 bytes and a gap of 28, otherwise 3 and a gap of 6.
void Reading::Pens149(int n) {
  const size_t s = n == 126 ? 28 : 6;
  struct At {
    int sub, item;
  };
  // The order of the pens in the file. The fourth, subclass 6 item 0, is not stored with them: its
  // style, width and colour close the record and are read on the last line.
  static constexpr At kThree[3] = {{5, 1}, {6, 1}, {5, 0}};
  auto three = [&](Rd r) {
    for (const At& a : kThree)
      if (!Byte(r, 0, 8, a.sub, a.item)) return false;
    return in.Skip(s);
  };
  if (!three(Rd::Style) || !three(Rd::Width) || !three(Rd::Colour)) return;
  uint8_t b = 0;
  // Subclass 6 comes before 5 in the file, so these two reads cannot be swapped. Byte 1 becomes 0,
  // 2 becomes 1 and the rest 2.
  if (!in.B(&b) || !Option(8, 6, 0, b == 1 ? 0 : b == 2 ? 1 : 2)) return;
  if (!in.B(&b) || !Option(8, 5, 0, b == 1 ? 0 : b == 2 ? 1 : 2)) return;
  if (!in.Skip(s)) return;
  if (Byte(Rd::Style, 0, 8, 6, 0) && Byte(Rd::Width, 0, 8, 6, 0)) Byte(Rd::Colour, 0, 8, 6, 0);
}

void Reading::Ticks219(int n) {
  // Three axes with major and minor marks of 4 bytes each make 24 bytes, the least that is useful.
  if (n <= 23) return;
  // Per axis, major then minor marks: kind, colour, style and width.
  auto marks = [&](int a) {
    for (int minor = 0; minor < 2; ++minor) {
      uint8_t b = 0;
      // One byte carries two flags: 2 sets only the first kind, 4 only the second, 3 sets both and
      // 1 neither.
      if (!in.B(&b) || !Flag(8, a, 2 + minor, b > 2) || !Flag(8, a, minor, (b & 2) != 0)) return false;
      if (!Byte(Rd::Colour, 0, 8, a, minor) || !Byte(Rd::Style, 0, 8, a, minor) || !Byte(Rd::Width, 0, 8, a, minor))
        return false;
    }
    return true;
  };
  for (int a = 1; a <= 3; ++a)
    if (!marks(a)) return;
  if (n > 39) {
    if (!in.Skip(8)) return;
    // For this type the eight bytes describe axis 2 again and replace what the loop above set. The
    // other types skip them to stay in step with the rest of the record.
    if (Hlco() ? !marks(2) : !in.Skip(8)) return;
  }
  if (n - 96 >= 4) {
    // 40 bytes are read or skipped by now, so this skip leads to byte 96, from which the test
    // above counts.
    if (!in.Skip(56)) return;
    auto show = [&](int a) {
      uint8_t b = 0;
      return in.B(&b) && Option(8, a, 0, b == 1 ? 0 : b == 2 ? 1 : 2);
    };
    for (int a = 1; a <= 3; ++a)
      if (!show(a)) return;
    // Further bytes override the loop above for two types: a line chart reads axis 1 again, a 3D
    // bar chart axes 2 and 3.
    if (Type() == CH_TYPE_LINE && !show(1)) return;
    if (Type() == CH_TYPE_3D_BAR && n - 96 > 6 && show(2)) show(3);
  }
}

void Reading::Frame220(int n) {
  uint8_t b = 0;
  if (!in.B(&b) || !Option(9, 0, 1, b - 1) || !Box(9, 5, true)) return;
  if (n > 30) {
    if (!in.Skip(18)) return;
    if (!in.B(&b) || !Option(0, 0, 15, b == 1)) return;
    if (!in.B(&b) || !Option(0, 0, 16, b == 1)) return;
    // The short box is 5 bytes long, so both branches move on by the same amount.
    if (Table() ? !Box(9, 6, true) : !in.Skip(5)) return;
  }
  if (n > 39) {
    for (int k = 1; k <= 3; ++k) {
      if (!Byte(Rd::Colour, 1, 9, k, -1) || !in.B(&b)) return;
      if (b == 1 ? !Byte(Rd::Pattern, 3, 9, k, -1) : !ChSetPattern(chart, 9, k, -1, 3, 15)) return;
    }
  }
  if (n >= 49) {
    if (!in.Skip(6)) return;
    if (Table()) {
      in.Skip(3);
    } else if (in.Skip(1) && in.B(&b) && Option(8, 5, 0, b < 2 ? 2 : 0)) {
      // The one byte decides both options: 0 gives 2 for each, 1 gives 2 for subclass 5 and 0 for
      // 6, 2 gives the reverse, and 3 gives 0 for both.
      Option(8, 6, 0, b % 2 == 1 ? 0 : 2);
    }
  }
}

// Fields 231-238, 251-258 and 271-278: the face, colour or size of a Table's
// columns (a drawing's chart also of columns 9-26), else of the legend.
void Reading::ColumnStyles(int id, int first, Rd r, int variant, int n) {
  // Each field covers one column out of every eight. Field 232 has j = 1 and sets column 2, then
  // 10, 18 and 26 in a drawing's chart; the last step needs j below 2 because the columns end at
  // 26.
  const int j = id - first;  // 0-7
  if (Table()) {
    if (n <= 0 || !Byte(r, variant, 0, j + 1, -1)) return;
    if (extendedColumns && n >= 4) {
      if (!Byte(r, variant, 0, j + 9, -1) || !Byte(r, variant, 0, j + 17, -1)) return;
      if (j < 2) Byte(r, variant, 0, j + 25, -1);
    }
  } else if (id == first && n >= 1) {
    Byte(r, variant, 4, 0, -1);
  }
}

void Reading::Field(int id, int n) {
  uint8_t b = 0;
  uint16_t w = 0;
  // The count comes from the file, so fields with a fixed number of targets use one of these
  // limits. The others pass n as it is and end at the first read that fails or element the chart
  // refuses.
  const int upTo8 = n < 8 ? n : 8, upTo16 = n < 16 ? n : 16, upTo26 = n < 26 ? n : 26;
  switch (id) {
    case 11: Texts(n, 2, 0, -1, false); return;
    case 12: Bytes(n, Rd::Face, 0, 2, 0, -1, false); return;
    case 13: Bytes(n, Rd::Size, 0, 2, 0, -1, false); return;
    case 14: Bytes(n, Rd::Colour, 120, 2, 0, -1, false); return;
    case 15: Bytes(n, Rd::A5, 0, 2, 0, -1, false); return;
    case 16:
      if (n >= 13 && SkipWords(7) && Box(2, 0, false)) Byte(Rd::Flag, 0, 2, 0, 2);
      return;
    case 17: Texts(n, 3, 0, -1, false); return;
    case 18: Bytes(n, Rd::Face, 0, 3, 0, -1, false); return;
    case 19: Bytes(n, Rd::Size, 0, 3, 0, -1, false); return;
    case 20: Bytes(n, Rd::Colour, 0, 3, 0, -1, false); return;
    case 21: Bytes(n, Rd::A5, 0, 3, 0, -1, false); return;
    case 22:
      if (n >= 8 && SkipWords(2) && Box(3, 0, false)) Byte(Rd::Flag, 0, 3, 0, 2);
      return;
    case 28: {
      if (n < 6) return;
      for (int line = 1; line <= 2; ++line)
        for (int k = 1; k <= 3; ++k) {
          std::string t;
          if (!in.T(&t) || !ChSetText(t.c_str(), chart, 5, k, line)) return;
        }
      if (n > 12) {
        std::string t;
        // These six texts are read only to get past them; their lengths vary, so they cannot be
        // skipped as a block. The thirteenth text is the one wanted.
        for (int i = 0; i < 6; ++i)
          if (!in.T(&t)) return;
        if (in.T(&t)) ChSetText(t.c_str(), chart, 5, 4, 1);
      }
      return;
    }
    case 29:
    case 30:
    case 31: {
      const Rd r = id == 29 ? Rd::Face : id == 30 ? Rd::Size : Rd::Colour;
      if (n < 3 || !Bytes(3, r, 120, 5, 0, -1, false)) return;
      // Three bytes are read and nine skipped, so this is the thirteenth byte, as the count test
      // requires.
      if (n >= 13 && in.Skip(9)) Byte(r, 120, 5, 4, -1);
      return;
    }
    case 33:
    case 34:
    case 35:
    case 36:
      // Scale values of axes 1..n; a missing one turns the value's automatic option on.
      for (int k = 1; k <= n; ++k) {
        double v = 0;
        if (!in.D(&v)) return;
        const bool none = NoValue(v) || !std::isfinite(v);
        // The field number picks both the value and its automatic option: field 34 sets value 1
        // and option 5. With axis 2 missing there, value 1 becomes CH_MISSING and option 5 turns
        // on.
        if (!ChSetValue(chart, 1, k, id - 33, none ? CH_MISSING : v) || !Option(1, k, id - 29, none)) return;
      }
      return;
    case 37: {
      // Three groups of one word per axis follow, nine words in all.
      if (n <= 8) return;
      for (int k = 1; k <= 3; ++k)
        if (!Word(&w) || !Option(5, k, 0, w == 2)) return;
      for (int k = 1; k <= 3; ++k)
        if (!Word(&w) || !Option(1, k, 2, w == 2)) return;
      for (int k = 1; k <= 3; ++k)
        if (!Word(&w) || !Option(1, k, 8, Auto(w))) return;
      return;
    }
    case 38:
    case 39:
    case 40:
    case 41:
    case 42: {
      static constexpr Rd kReaders[5] = {Rd::Face, Rd::Size, Rd::Colour, Rd::A3, Rd::A4};
      const Rd r = kReaders[id - 38];
      if (n < 5 || !Bytes(4, r, 120, 6, 0, -1, false)) return;
      if (id == 42 && !in.Skip(1)) return;
      // For this type the extra byte replaces what the four before it gave subclass 3. The others
      // pass over it so that the next skip starts at the same place.
      if (Hlco() ? !Byte(r, 120, 6, 3, -1) : !in.Skip(1)) return;
      if (n >= 13 && in.Skip(7)) Byte(r, 120, 6, 4, -1);
      return;
    }
    case 43: Options43(n); return;
    case 44: Legend44(n); return;
    case 69:
    case 70:
    case 71: {
      const Rd r = id == 69 ? Rd::Face : id == 70 ? Rd::Size : Rd::Colour;
      if (Table())
        Bytes(upTo26, r, 120, 0, 0, -1, false);
      else
        Byte(r, 120, 7, 0, -1);
      return;
    }
    case 72:
    case 73:
      if (Table())
        Bytes(upTo26, id == 72 ? Rd::A3 : Rd::A4, 0, 0, 0, -1, false);
      else
        Byte(Rd::Face, 0, 7, 0, -1);
      return;
    case 75: Switches75(n); return;
    case 77:
      for (int k = 1; k <= 2; ++k)
        if (!in.B(&b) || !Option(1, k, 0, b == 3 || b == 4 ? 0 : b == 2 ? 2 : 1)) return;
      return;
    case 84:
      if (n < 4) return;
      for (int k = 1; k <= 4; ++k)
        if (!Word(&w) || !Option(0, k, 7, Auto(w))) return;
      return;
    case 89:
      if (n < 8) return;
      // Two runs of four: the first fills item 0 of subclasses 1 to 4, the second item 1. The
      // sixth byte therefore goes to subclass 2, item 1.
      for (int k = 1; k <= 8; ++k)
        if (!Byte(Rd::Flag, 0, 7, (k - 1) % 4 + 1, k <= 4 ? 0 : 1)) return;
      return;
    case 126:
      // The division drops the remainder, so a stored 250 becomes 2.
      if (n < 8 || !SkipWords(5) || !Word(&w) || !Option(0, 0, 12, w / 100)) return;
      if (SkipWords(1) && Word(&w)) Option(0, 0, 13, w / 100);
      return;
    case 131:
    case 132:
    case 133:
    case 134:
    case 151:
    case 152:
    case 153:
    case 154: {
      const Rd r = id < 150 ? Rd::Colour : Rd::Pattern;
      // Fields 131 to 134 and 151 to 154 both number the pies from 1 to 4. A chart that is not a
      // pie has no use for that split and takes only the first field of each group, for its
      // series.
      const int pie = id < 150 ? id - 130 : id - 150;
      if (Pie())
        Bytes(upTo16, r, 0, 0, pie, 0, true);
      else if (pie == 1)
        Bytes(upTo8, r, 0, 0, 0, -1, false);
      return;
    }
    case 135:
    case 155: {
      const Rd r = id == 135 ? Rd::Colour : Rd::Pattern;
      if (Pie())
        Bytes(upTo16, r, 30, 0, 2, 0, true);
      else
        Bytes(upTo8, r, 60, 0, 0, -1, false);
      return;
    }
    case 136:
    case 137:
    case 138:
    case 156:
    case 157:
    case 158: {
      // Maps the three fields to pies 1, 4 and 3. Pie 2 is absent because field 135 or 155
      // supplies it.
      static constexpr int kPies[3] = {1, 4, 3};
      const Rd r = id < 150 ? Rd::Colour : Rd::Pattern;
      Bytes(upTo16, r, 30, 0, kPies[(id < 150 ? id - 136 : id - 156)], 0, true);
      return;
    }
    case 148: Series148(n); return;
    case 149: Pens149(n); return;
    case 160:
    case 161:
      // The two fields exclude each other: 160 counts only for an XY chart and 161 only for the
      // other types.
      if ((id == 160) == (Type() == CH_TYPE_XY)) Bytes(upTo8, Rd::Marker, 0, 0, 0, -1, false);
      return;
    case 179:
      if (!Word(&w) || !Option(6, 1, 0, static_cast<int16_t>(w))) return;
      if (n >= 5 && SkipWords(3) && Word(&w)) Option(6, 4, 0, static_cast<int16_t>(w));
      return;
    case 181:
      if (n >= 8) Bytes(8, Rd::Style, 0, 0, 0, -1, false);
      return;
    case 183:
      for (int k = 1; k <= n; ++k)
        if (!Word(&w) || !Option(0, k, 3, static_cast<int16_t>(w) - 1)) return;
      return;
    case 189:
      if (n <= 7 || !Bytes(8, Rd::Width, 0, 0, 0, -1, false)) return;
      // The thirteen bytes are the eight series widths, one for subclass 28 and four for item 33
      // of subclasses 1 to 4.
      if (n >= 13 && Hlco() && Byte(Rd::Width, 0, 0, 28, -1)) Bytes(4, Rd::Width, 0, 0, 0, 33, false);
      return;
    case 190:
      if (in.B(&b)) Option(5, 0, 1, b == 1 ? 0 : 1);
      return;
    case 191: Texts(n, 6, 1, 0, true); return;
    case 192:
    case 193:
    case 194:
      if (Pie())
        Texts(upTo16, 6, id - 190, 0, true);
      else
        Texts(n, 0, id - 191, 0, true);
      return;
    case 195:
    case 196:
    case 197:
    case 198:
    case 199: Texts(n, 0, id - 191, 0, true); return;
    case 211:
    case 212:
    case 213:
    case 214:
      // Such a chart takes its texts for class 4, subclass 1 from field 385 instead, so these
      // fields must not overwrite them.
      if (!Hlco()) Texts(n, 4, id - 210, 0, true);
      return;
    case 215:
    case 216:
    case 217:
    case 218: Texts(n, 4, id - 210, 0, true); return;
    case 219: Ticks219(n); return;
    case 220: Frame220(n); return;
    case 221: {
      // Data links: each entry's item text of the file field 226 names, fed
      // into the range its entry stands for.
      std::string t;
      for (int k = 0; k < n && k < 65; ++k) {
        // The text is read before the entry is judged, because even an entry that is passed over
        // has to be consumed to reach the next one.
        if (!in.T(&t)) return;
        const int code = LinkRangeCode(k);
        if (t.empty() || code < 0 || linkSource.empty()) continue;
        if (!DataLink(code, t)) {
          // Only this field ends. The error is pushed, but the record loop does not learn of it
          // and goes on with the next record.
          ErrPush(ERR_ERROR, CH_ERR_MEMORY);
          return;
        }
      }
      return;
    }
    case 226:
      // A name that cannot be read clears the earlier one, so later links are left out rather than
      // tied to the wrong file.
      if (n < 1 || !in.T(&linkSource, 255)) linkSource.clear();
      return;
    case 288: {
      if (!in.B(&b)) return;
      // Byte 1 turns on option 2 of class 9. Byte 4 turns on option 11 of the axis and stores 0 in
      // option 10. Byte 3 turns on neither and stores 2 in option 10.
      const int v = b - 1;
      if (Option(9, 0, 2, v == 0) && Option(1, 2, 11, v == 3)) Option(1, 2, 10, v == 3 ? 0 : v);
      return;
    }
    case 289:
      if (n <= 15) return;
      for (int k = 1; k <= 8; ++k)
        if (!Word(&w) || !Option(0, k, 2, w != 1)) return;
      for (int k = 1; k <= 8; ++k)
        if (!Word(&w) || !Option(0, k, 0, w == 2 ? 1 : 2)) return;
      return;
    case 297:
    case 298:
    case 299: Values(n, 1, id - 296); return;
    case 301:
    case 302:
    case 303:
    case 304:
    case 305:
    case 306:
    case 307:
    case 308: {
      const bool hidden = id >= 305;
      // Fields 302 and 306 both mean pie 2. The second group passes 64 as the flag and reverses
      // the test, so there any byte other than 1 sets it.
      const int pie = hidden ? id - 304 : id - 300;
      for (int k = 1; k <= n; ++k)
        if (!in.B(&b) || !ChSetSliceFlag(chart, 0, pie, k, hidden ? 64 : 0, hidden ? b != 1 : b == 1)) return;
      return;
    }
    case 325:
      for (int k = 1; k <= n; ++k)
        if (!in.B(&b) || !Option(1, k, 9, b)) return;
      return;
    case 326:
    case 328:
      for (int k = 1; k <= n; ++k)
        if (!in.B(&b) || !Option(1, k, id == 326 ? 3 : 1, b == 1)) return;
      return;
    case 327: {
      // The 64 bytes are eight doubles, and the five read below complete the thirteen the count
      // must cover. The sizes depend on the frame, so without a context the field is left out.
      if (!in.Skip(64) || n < 13 || chart->context == nullptr) return;
      const RECT& f = chart->context->nominalFrame;
      const double side = std::min(std::abs(f.right - f.left), std::abs(f.top - f.bottom));
      for (int k = 1; k <= 5; ++k) {
        double v = 0;
        if (!in.D(&v)) return;
        // Sizes are percentages of the frame's shorter side: 5 on a side of 2000 gives 100.
        const double size = v * 0.01 * side;
        // The test for a finite number is needed on its own, since NaN passes both comparisons.
        // Together they keep the cast to int in range.
        if (!std::isfinite(size) || size < 1 || size > 32767) return;
        if (!ChSetTextSize(chart, k - 1, static_cast<int>(size))) return;
      }
      return;
    }
    case 385:
      if (Hlco()) Texts(n, 4, 1, 0, true);
      return;
    default: break;
  }
  if (id >= 162 && id <= 169) {
    Values(n, 0, 31 + (id - 162));
  } else if (id >= 171 && id <= 178) {
    Values(n, 0, id - 170);
  } else if (id >= 231 && id <= 238) {
    ColumnStyles(id, 231, Rd::Face, 0, n);
  } else if (id >= 251 && id <= 258) {
    ColumnStyles(id, 251, Rd::Colour, 120, n);
  } else if (id >= 271 && id <= 278) {
    ColumnStyles(id, 271, Rd::Size, 0, n);
  } else if (id >= 309 && id <= 320) {
    const Rd r = id <= 312 ? Rd::Face : id <= 316 ? Rd::Size : Rd::Colour;
    if (n > 1) Byte(r, 120, 6, id <= 312 ? id - 308 : id <= 316 ? id - 312 : id - 316, -1);
  } else if (id >= 331 && id <= 350) {
    // Five groups of four fields, one attribute each for subclasses 1 to 4. Field 338 falls in
    // group 1, the sizes, and sets subclass 4.
    static constexpr Rd kReaders[5] = {Rd::Face, Rd::Size, Rd::Colour, Rd::A3, Rd::A4};
    const int group = (id - 331) / 4;
    if (n > 1) Byte(kReaders[group], 120, 7, id - 330 - 4 * group, -1);
  } else if (id >= 391 && id <= 398) {
    double v = 0;
    // Three doubles are skipped; the fourth and fifth go to value rows 57 and 58, at item 1 for
    // field 391 up to 8 for field 398.
    if (n < 5 || !in.Skip(24) || !in.D(&v)) return;
    if (!ChSetValue(chart, 0, 57, id - 390, NoValue(v) || !std::isfinite(v) ? CH_MISSING : v)) return;
    if (in.D(&v)) ChSetValue(chart, 0, 58, id - 390, NoValue(v) || !std::isfinite(v) ? CH_MISSING : v);
  }
}

void SeriesShown(ChartRecord* chart, int m) {
  // Every series is written, not just the first m, so any beyond the count are switched off even
  // if the template or a field had them on.
  for (int i = 1; i <= CH_MAX_SERIES; ++i) ChSetFlag(chart, 0, i, 0, m >= i);
}

// Files of the older version: series counts and options their kinds imply.
void OlderVersion(ChartRecord* chart, int kind) {
  // Stays 0 for kinds that imply no count, and the series flags are then left as the records set
  // them. This runs after the records, so whatever it sets overrides them.
  int m = 0;
  switch (kind) {
    case 1:
    case 2:
    case 21:
    case 24: m = 1; break;
    case 10: m = 8; break;
    case 15: m = 3; break;
    case 17:
    case 20:
      ChSetOption(chart, 0, 0, 4, 1);
      m = 2;
      break;
    case 23: m = 2; break;
    case 18: ChSetOption(chart, 0, 0, 2, 1); break;
    default: break;
  }
  if (m > 0) SeriesShown(chart, m);
  // The first seven series get 2 and the eighth gets 1.
  if (chart->type == CH_TYPE_BAR_LINE)
    for (int i = 1; i <= 8; ++i) ChSetOption(chart, 0, i, 0, i <= 7 ? 2 : 1);
  for (int i = 1; i <= 4; ++i) ChSetOption(chart, 8, i, 0, 0);
  for (int cls : {2, 3, 4}) ChSetFlag(chart, cls, 0, 2, 0);
  ChSetOption(chart, 4, 0, 6, 1);
  ChSetOption(chart, 4, 0, 7, 1);
}

}  // namespace

int ChDosNormaliseKind(int kind) { return kind >= 1 && kind <= 28 ? kNormal[kind] : 0; }

int ChDosChartKindToType(int normalisedKind) {
  return normalisedKind >= 1 && normalisedKind <= 27 ? kType[normalisedKind] : 0;
}

// Takes 18 bytes: two words and 14 single bytes. ChReadDosChartBytes starts the records at 18 for
// that reason, so the two must change together. Both output pointers may be null.
uint16_t ChReadDosHeader(const uint8_t* bytes, size_t size, int* normalisedKind, int* oldKind) {
  In in(bytes, size);
  uint16_t w = 0;
  if (!in.W(&w) || w != 0x0100) return CH_ERR_INVALID;
  uint8_t h[14];
  if (!in.W(&w)) return CH_ERR_READ;
  for (uint8_t& b : h)
    if (!in.B(&b)) return CH_ERR_READ;
  // Nine bytes are compared, so the zero after the eight letters has to match too.
  if (std::memcmp(h + 2, "ZR5CHART", 9) != 0) return CH_ERR_INVALID;
  if (h[0] != 2) return CH_ERR_VERSION;
  // The raw kind is passed on for the older version because normalising merges kinds: 2, 21, 23
  // and 24 all become 6, yet OlderVersion gives 23 two series and the others one.
  if (oldKind) *oldKind = h[1] < 2 ? h[13] : 0;
  const int normal = ChDosNormaliseKind(h[13]);
  if (normalisedKind) *normalisedKind = normal;
  return normal == 0 ? CH_ERR_FORMAT : 0;
}

// Returns 0 when it meets the end record or reaches the limit, and 1 when the bytes run out first.
// With a limit of 0 the end record is required. The chart's type must be set beforehand, since
// many fields are read according to it.
int ChReadDosRecords(ChartRecord* chart, const uint8_t* bytes, size_t size, size_t start, size_t limit,
                     int extendedColumns) {
  if (chart == nullptr || bytes == nullptr) return 1;
  In in(bytes, size);
  in.Seek(start);
  Reading r{chart, in, extendedColumns != 0, 0, {1, 1, 1}, {}};
  bool failed = false;
  for (;;) {
    uint16_t type = 0, length = 0;
    if (!in.W(&type) || !in.W(&length)) {
      failed = true;
      break;
    }
    // Taken before the field is read, because reading moves the position.
    const size_t end = in.At() + length;
    if (type == 257) break;
    if (type >= 263 && type <= 266) {
      uint16_t id = 0, ignored = 0, n = 0;
      // Whether the field was applied in full does not matter here; only the structure of the
      // records decides success.
      if (in.W(&id) && in.W(&ignored) && in.W(&n)) r.Field(id, n);
    }
    // Comes before the size check, so a last record that reaches the limit ends the read as a
    // success.
    if (limit != 0 && end >= limit) break;
    if (end > size) {
      failed = true;
      break;
    }
    // Works in both directions: it passes over what the field left unread and goes back if the
    // field read beyond its record.
    in.Seek(end);
  }
  // Left until now so that no later record can undo it. A count of 0 means none was given, and the
  // flags stay as they are.
  if (!failed && r.seriesCount > 0) SeriesShown(chart, r.seriesCount);
  for (int a = 0; a < 3; ++a) ChSetFlag(chart, 6, a + 1, 0, r.switches[a] == 1);
  return failed ? 1 : 0;
}

uint16_t ChReadDosChartBytes(ChartRecord* chart, const uint8_t* bytes, size_t size) {
  int normal = 0, oldKind = 0;
  if (uint16_t e = ChReadDosHeader(bytes, size, &normal, &oldKind)) return e;
  const int type = ChDosChartKindToType(normal);
  if (type <= 0 || oldKind == 11) return CH_ERR_FORMAT;
  // The type goes in before the records, whose fields ask for it while being applied.
  if (chart == nullptr || !ChSetType(chart, type)) return CH_ERR_MEMORY;
  const int result = ChReadDosRecords(chart, bytes, size, 18, 0, 0);
  if (result == 0 && oldKind != 0) OlderVersion(chart, oldKind);
  return static_cast<uint16_t>(result);
}

uint16_t ChReadDosChart(ChartRecord* chart, IOFile* file) {
  // Reading starts from the beginning wherever the file stood before.
  if (file == nullptr || IOSeek(file, 0, 0, nullptr) != 0) return CH_ERR_READ;
  // Chart files are small; a file past this size is not one.
  constexpr size_t kMost = 4u << 20;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  for (;;) {
    uint16_t got = 0;
    if (IORead(file, buffer, sizeof buffer, &got) != 0) return CH_ERR_READ;
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    // Checked after each block, so at most one buffer more than the limit is ever held. The file
    // is then refused rather than cut.
    if (bytes.size() > kMost) return CH_ERR_READ;
  }
  return ChReadDosChartBytes(chart, bytes.data(), bytes.size());
}

// Returns a chart that is the caller's to destroy, or null with an error pushed, except that a
// null context or path returns null silently. The file is closed on each way out after it was
// opened.
ChartRecord* ChImportChartFile(ChartContext* context, const char* path, int kind, const char* extra) {
  if (context == nullptr || path == nullptr) return nullptr;
  if (kind != CH_IMPORT_DOS_CHART && kind != CH_IMPORT_CHART_FILE && kind != CH_IMPORT_WORKSHEET) {
    ErrPush(ERR_ERROR, CH_ERR_FORMAT);
    return nullptr;
  }
  IOFile* file = nullptr;
  if (IOOpen(path, kind == CH_IMPORT_CHART_FILE ? IO_RECORD_READ : IO_STREAM_READ, &file) != 0) {
    // The errors left by the failed open are replaced by a single one that names the path.
    ErrClear();
    ErrPush1(ERR_ERROR, ERR_CANT_OPEN, path);
    return nullptr;
  }
  ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
  // Holds unless one of the readers below runs, so a chart that could not be created is reported
  // as a lack of memory.
  uint16_t result = CH_ERR_MEMORY;
  if (chart && kind == CH_IMPORT_CHART_FILE) {
    // A damaged or cut stream is a read error; a structure that cannot be had, memory.
    const int32_t r = ChImportXfer(chart, file);
    result = r == 0 ? 0 : r == -1 || r == ChXferErrNoMemory ? CH_ERR_MEMORY : CH_ERR_READ;
    ErrClear();
  } else if (chart && kind == CH_IMPORT_WORKSHEET) {
    // A worksheet's graph, its ranges linked to the file by its path.
    const int r = ChImportWorksheetGraph(chart, file, path, extra);
    result = r == 0 ? 0 : r < 0 ? CH_ERR_MEMORY : CH_ERR_READ;
  } else if (chart) {
    result = ChReadDosChart(chart, file);
  }
  IOClose(file, 1);
  if (result != 0) {
    if (chart) {
      // The database is unlocked once on either way out, and here before the chart is destroyed,
      // while the pointer to it can still be read.
      ChDbUnlock(chart->database);
      ChDestroyChart(chart);
    }
    // A 1 is the plain failure of ChReadDosRecords, passed up unchanged. It is reported as a read
    // error with the path, like CH_ERR_READ itself.
    if (result == 1 || result == CH_ERR_READ)
      ErrPush1(ERR_ERROR, CH_ERR_READ, path);
    else
      ErrPush(ERR_ERROR, result);
    return nullptr;
  }
  ChDbUnlock(chart->database);
  return chart;
}

// For a chart inside a drawing: there is no header, `kind` must already be normalised, and the
// records start at 0. The length serves as the limit, so no end record is needed. Failure returns
// null and pushes no error of its own.
ChartRecord* ChImportDosDrawingChart(ChartContext* context, const uint8_t* records, size_t length, int kind) {
  if (context == nullptr) return nullptr;
  const int type = ChDosChartKindToType(kind);
  if (type <= 0) return nullptr;
  ChartRecord* chart = ChCreateFromTemplate(context, nullptr);
  if (chart == nullptr) return nullptr;
  if (!ChSetType(chart, type) || ChReadDosRecords(chart, records, length, 0, length, 1) != 0) {
    ChDbUnlock(chart->database);
    ChDestroyChart(chart);
    return nullptr;
  }
  ChDbUnlock(chart->database);
  return chart;
}
