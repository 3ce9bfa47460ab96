// Fonts: the face list, realisation of logical fonts, metrics, measuring and kerning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "win/testing.h"
#include "win/windows.h"

namespace {

// Checks how logical fonts are listed, matched to faces and measured, often by holding one call's
// result against another's. Use creates a font, selects it into the shared dc and notes it for
// deletion; Metrics and Face then report on whatever is selected at that moment, so they must
// follow the Use they are meant for. Collect is the enumeration callback and fills a Seen that
// reaches it through the LPARAM. The printer test stands apart and makes its own information
// context.
class FontMetrics : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(0);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use dc without
    // checking it.
    ASSERT_NE(dc, 0);
  }
  void TearDown() override {
    // A selected font cannot be deleted, so the stock font has to replace the last one made before
    // the loop runs.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    for (HFONT f : made)
      EXPECT_TRUE(DeleteObject(f));
    DeleteDC(dc);
  }
  HFONT Use(int height, const char* face, int weight = FW_NORMAL, int width = 0, int esc = 0, BYTE pitch = 0,
            BYTE charSet = ANSI_CHARSET) {
    // esc is passed as both escapement and orientation, so the characters turn with the line.
    HFONT f = CreateFont(height, width, esc, esc, weight, 0, 0, 0, charSet, 0, 0, 0, pitch, face);
    EXPECT_NE(f, 0);
    // Earlier fonts stay alive until TearDown, so a test may call Use as often as it likes.
    made.push_back(f);
    SelectObject(dc, f);
    return f;
  }
  TEXTMETRIC Metrics() {
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    return tm;
  }
  std::string Face() {
    char buf[LF_FACESIZE] = {};
    GetTextFace(dc, sizeof buf, buf);
    return buf;
  }
  HDC dc = 0;
  std::vector<HFONT> made;
};

struct Seen {
  // The four vectors grow together, so one index refers to the same face in each.
  std::vector<std::string> names;
  std::vector<int> types;
  std::vector<LOGFONT> fonts;
  std::vector<TEXTMETRIC> metrics;
  int stopAfter = 1000;
};

int CALLBACK Collect(const LOGFONT* lf, const TEXTMETRIC* tm, int type, LPARAM data) {
  auto* s = reinterpret_cast<Seen*>(data);
  s->names.push_back(lf->lfFaceName);
  s->types.push_back(type);
  // Stored by value, so the entries do not depend on the callback's pointers after it returns.
  s->fonts.push_back(*lf);
  s->metrics.push_back(*tm);
  // Zero ends the enumeration. With stopAfter at 2 the first call returns 1 and the second 0,
  // leaving two names; the default of 1000 is there to let the list run to its end.
  return static_cast<int>(s->names.size()) < s->stopAfter ? 1 : 0;
}

TEST_F(FontMetrics, EnumerationListsTheMappedFacesAsScalable) {
  Seen s;
  EXPECT_EQ(EnumFonts(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&s)), 1);
  for (const char* want : {"Helv", "Tms Rmn", "Courier", "Modern", "Roman", "Script", "Symbol", "System", "Arial",
                           "Arial MT", "Helvetica", "Times", "Times New Roman", "TimesNewRomanPS", "Courier New"}) {
    auto it = std::find(s.names.begin(), s.names.end(), want);
    // Must be fatal: the index taken from the iterator below would be out of range for a missing
    // face.
    ASSERT_NE(it, s.names.end()) << want;
    const size_t i = static_cast<size_t>(it - s.names.begin());
    if (std::string(want) == "System")
      EXPECT_EQ(s.types[i], RASTER_FONTTYPE);
    else
      EXPECT_EQ(s.types[i], DEVICE_FONTTYPE) << want;
    EXPECT_EQ(s.metrics[i].tmAscent + s.metrics[i].tmDescent, s.metrics[i].tmHeight) << want;
  }
  // The set drops repeated names, so equal sizes mean there were none.
  EXPECT_EQ(std::set<std::string>(s.names.begin(), s.names.end()).size(), s.names.size()) << "each face once";

  // Pitch and family in the logical-font form the font manager ranks by.
  auto pf = [&](const char* name) {
    auto it = std::find(s.names.begin(), s.names.end(), name);
    // Dereferences without a check, which holds because the names passed in were all asserted
    // present in the loop above.
    return s.fonts[static_cast<size_t>(it - s.names.begin())].lfPitchAndFamily;
  };
  // The high four bits are the family and the low bits the pitch: 0x22 is swiss and variable, 0x12
  // roman and variable, 0x31 modern and fixed.
  EXPECT_EQ(pf("Arial MT"), 0x22);
  EXPECT_EQ(pf("Tms Rmn"), 0x12);
  EXPECT_EQ(pf("Courier"), 0x31);
  auto sym = std::find(s.names.begin(), s.names.end(), "Symbol");
  EXPECT_EQ(s.fonts[static_cast<size_t>(sym - s.names.begin())].lfCharSet, SYMBOL_CHARSET);
}

TEST_F(FontMetrics, EnumerationByNameGivesStylesAndStopsOnZero) {
  Seen s;
  EXPECT_EQ(EnumFonts(dc, "Helv", Collect, reinterpret_cast<LPARAM>(&s)), 1);
  // Asking for one face gives an entry for each style, in the order regular, bold, italic, bold
  // italic.
  ASSERT_EQ(s.names.size(), 4u);
  EXPECT_EQ(s.fonts[0].lfWeight, FW_NORMAL);
  EXPECT_EQ(s.fonts[1].lfWeight, FW_BOLD);
  EXPECT_EQ(s.fonts[2].lfItalic, 1);
  EXPECT_EQ(s.fonts[3].lfWeight, FW_BOLD);
  EXPECT_EQ(s.fonts[3].lfItalic, 1);

  Seen one;
  one.stopAfter = 2;
  // The enumeration returns the callback's last value, so an early stop shows as 0.
  EXPECT_EQ(EnumFontFamilies(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&one)), 0);
  EXPECT_EQ(one.names.size(), 2u);

  Seen none;
  // An unknown face is no error: the callback never runs and the result is still 1, unlike the
  // null DC below, which gives 0.
  EXPECT_EQ(EnumFonts(dc, "No Such Face", Collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.names.empty());
  EXPECT_EQ(EnumFonts(0, nullptr, Collect, reinterpret_cast<LPARAM>(&none)), 0);
}

TEST_F(FontMetrics, FaceNamesMapThroughTheTable) {
  struct Case {
    const char* asked;
    BYTE pitch;
    BYTE charSet;
    const char* got;
  } cases[] = {
      {"Helv", 0, ANSI_CHARSET, "Helv"},
      {"helv", 0, ANSI_CHARSET, "Helv"},
      {"MS Sans Serif", 0, ANSI_CHARSET, "Helv"},
      {"Times New Roman", 0, ANSI_CHARSET, "Times New Roman"},
      {"Nonexistent", 0x12, ANSI_CHARSET, "Tms Rmn"},
      {"Nonexistent", 0x31, ANSI_CHARSET, "Courier"},
      {"Nonexistent", FIXED_PITCH, ANSI_CHARSET, "Courier"},
      {"Nonexistent", 0, ANSI_CHARSET, "Arial"},
      {"", 0, SYMBOL_CHARSET, "Symbol"},
      {nullptr, 0, ANSI_CHARSET, "Arial"},
  };
  // A known name or alias decides first, whatever its letter case. For an unknown name the pitch
  // and family choose: 0x12 gives Tms Rmn, 0x31 or fixed pitch alone gives Courier, and 0 ends at
  // Arial.
  for (const Case& c : cases) {
    Use(-12, c.asked, FW_NORMAL, 0, 0, c.pitch, c.charSet);
    EXPECT_EQ(Face(), c.got) << (c.asked ? c.asked : "(null)");
  }
  char small[3] = {'x', 'x', 'x'};
  // The last case left Arial selected. Three bytes hold "Ar" and the terminator, and the count
  // returned leaves the terminator out.
  EXPECT_EQ(GetTextFace(dc, 3, small), 2);
  EXPECT_STREQ(small, "Ar");
}

TEST_F(FontMetrics, CharacterSetsFollowTheFace) {
  Use(-40, "Symbol", FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET);
  int alpha = 0;
  GetCharWidth(dc, 'a', 'a', &alpha);
  EXPECT_EQ(Metrics().tmCharSet, SYMBOL_CHARSET);
  Use(-40, "Helv");
  int a = 0;
  GetCharWidth(dc, 'a', 'a', &a);
  EXPECT_NE(alpha, a) << "the symbol set is not the ANSI set";
  // The face is unknown here, so the character set makes the choice.
  Use(-12, "Unknown", FW_NORMAL, 0, 0, 0, OEM_CHARSET);
  EXPECT_EQ(Face(), "Terminal");
  EXPECT_EQ(Metrics().tmCharSet, OEM_CHARSET);
}

TEST_F(FontMetrics, HeightsAreCellOrCharacterHeight) {
  for (const char* face : {"Helv", "Tms Rmn", "Courier", "Symbol"}) {
    for (int h : {4, 5, 8, 11, 13, 16, 24, 37, 72, 200}) {
      Use(h, face);
      TEXTMETRIC pos = Metrics();
      // A positive height asks for the whole cell, internal leading included.
      EXPECT_EQ(pos.tmHeight, h) << face << " cell " << h;
      EXPECT_EQ(pos.tmAscent + pos.tmDescent, pos.tmHeight);
      EXPECT_GE(pos.tmInternalLeading, 0);
      EXPECT_GE(pos.tmExternalLeading, 0);

      Use(-h, face);
      TEXTMETRIC neg = Metrics();
      // A negative height asks for the character height, which is the cell less its internal
      // leading. The cell for -16 is therefore at least as tall as the cell for 16.
      EXPECT_EQ(neg.tmHeight - neg.tmInternalLeading, h) << face << " character " << h;
      EXPECT_EQ(neg.tmAscent + neg.tmDescent, neg.tmHeight);
      EXPECT_GE(neg.tmHeight, pos.tmHeight);
      EXPECT_GT(neg.tmAveCharWidth, 0);
      EXPECT_GE(neg.tmMaxCharWidth, neg.tmAveCharWidth);
    }
  }
}

TEST_F(FontMetrics, ReportedFieldsFollowTheRequest) {
  Use(-20, "Helv", FW_BOLD);
  TEXTMETRIC tm = Metrics();
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH) << "bit 0 set: variable pitch";
  EXPECT_EQ(tm.tmBreakChar, ' ');
  EXPECT_EQ(tm.tmOverhang, 0);
  EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);

  Use(-20, "Courier");
  tm = Metrics();
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
  // Codes 32 to 255 make 224 widths, and w[0] is the space.
  std::vector<int> w(224);
  ASSERT_TRUE(GetCharWidth(dc, 32, 255, w.data()));
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), *std::max_element(w.begin(), w.end())) << "fixed pitch";
  EXPECT_EQ(w[0], tm.tmAveCharWidth);

  // Width narrows the face; 0 keeps its aspect.
  Use(-20, "Helv", FW_NORMAL, 0);
  // Ten wide letters make the difference in width show clearly against rounding.
  const int natural = LOWORD(GetTextExtent(dc, "MMMMMMMMMM", 10));
  Use(-20, "Helv", FW_NORMAL, 4);
  // A nonzero width asks for the average character width, so 4 must come back as exactly 4.
  EXPECT_EQ(Metrics().tmAveCharWidth, 4);
  EXPECT_LT(LOWORD(GetTextExtent(dc, "MMMMMMMMMM", 10)), natural);
}

TEST_F(FontMetrics, SystemFontGivesDialogBaseUnits) {
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm = Metrics();
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(Face(), "System");
  // A fresh DC has the system font.
  HDC fresh = CreateCompatibleDC(0);
  TEXTMETRIC tm2{};
  ASSERT_TRUE(GetTextMetrics(fresh, &tm2));
  EXPECT_EQ(tm2.tmHeight, 16);
  DeleteDC(fresh);
  // Stock fonts are fonts, are the same handle each time, and are never deleted.
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT}) {
    HGDIOBJ f = GetStockObject(i);
    ASSERT_NE(f, 0) << i;
    EXPECT_EQ(GetStockObject(i), f);
    LOGFONT lf{};
    EXPECT_EQ(GetObject(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
    DeleteObject(f);
    EXPECT_EQ(GetStockObject(i), f) << "stock fonts survive DeleteObject";
    // An unchanged handle alone would not show that the font is still there; reading it back does.
    EXPECT_EQ(GetObject(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
  }
}

TEST_F(FontMetrics, ExtentIsTheSumOfCharacterWidths) {
  // The samples include pairs such as AV that kerning would tighten. The extent must still equal
  // the plain sum, so kerning is not applied to it.
  const char* samples[] = {"", "A", "Hello, world", "AVAVAV WAWAW", "\xC0\xE9\xFC\x80\x92", "iiiiiii", "  \t  "};
  for (const char* face : {"Helv", "Tms Rmn", "Courier"}) {
    for (int h : {-8, -13, -30}) {
      Use(h, face);
      std::vector<int> w(256);
      ASSERT_TRUE(GetCharWidth(dc, 0, 255, w.data()));
      for (const char* s : samples) {
        int sum = 0;
        for (const char* p = s; *p; ++p)
          sum += w[static_cast<uint8_t>(*p)];
        // The byte is cast to unsigned in the sum above because char may be signed: \xE9 would
        // otherwise index at -23 instead of 233.
        DWORD ext = GetTextExtent(dc, s, static_cast<int>(std::strlen(s)));
        EXPECT_EQ(LOWORD(ext), sum) << face << " " << h << " '" << s << "'";
        EXPECT_EQ(HIWORD(ext), Metrics().tmHeight);
      }
    }
  }
  // Character extra adds to every character; justification to each break.
  Use(-13, "Helv");
  const int plain = LOWORD(GetTextExtent(dc, "a b c", 5));
  SetTextCharacterExtra(dc, 2);
  // Five characters, spaces and the last one included, at 2 units each add 10.
  EXPECT_EQ(LOWORD(GetTextExtent(dc, "a b c", 5)), plain + 10);
  EXPECT_EQ(GetTextCharacterExtra(dc), 2);
  SetTextCharacterExtra(dc, 0);
  SetTextJustification(dc, 7, 2);
  // The 7 is the total to spread over the 2 breaks, not an amount for each, so the line grows by
  // exactly 7.
  EXPECT_EQ(LOWORD(GetTextExtent(dc, "a b c", 5)), plain + 7);
  SetTextJustification(dc, 0, 0);
  EXPECT_EQ(LOWORD(GetTextExtent(dc, "a b c", 5)), plain);
  // Both calls must fail: this one asks for a code past 255 and has no buffer, the last one has
  // its range reversed.
  EXPECT_FALSE(GetCharWidth(dc, 10, 256, nullptr));
  int one = 0;
  EXPECT_FALSE(GetCharWidth(dc, 66, 65, &one));
}

TEST_F(FontMetrics, MetricsAreInLogicalUnitsOfTheMapping) {
  Use(-16, "Helv");
  TEXTMETRIC dev = Metrics();
  const int devExt = LOWORD(GetTextExtent(dc, "Hello", 5));
  // 0.1 mm units at 96 dpi: a character height of 100 units is 38 pixels (rounded).
  SetMapMode(dc, MM_LOMETRIC);
  Use(-100, "Helv");
  TEXTMETRIC lo = Metrics();
  EXPECT_EQ(lo.tmAscent + lo.tmDescent, lo.tmHeight);
  // A pixel is 254 / 96, about 2.65 units. The 38 pixels come back as about 100.5 units, and the
  // tolerance of 3 leaves room for rounding in both metrics.
  EXPECT_NEAR(lo.tmHeight - lo.tmInternalLeading, 100, 3);
  Use(-42, "Helv");  // about 16 pixels
  const int loExt = LOWORD(GetTextExtent(dc, "Hello", 5));
  // Converts the pixel extent to 0.1 mm units. The tolerance of 12 is about 4.5 pixels over five
  // characters, as each width may round differently.
  EXPECT_NEAR(loExt, devExt * 254 / 96, 12);
  EXPECT_GT(Metrics().tmHeight, dev.tmHeight) << "more logical units than pixels";
  SetMapMode(dc, MM_TEXT);
}

TEST_F(FontMetrics, KerningPairsAreSortedAndMatchTheEscapes) {
  Use(-48, "Helv");
  // With no buffer the call only returns the number of pairs, which sizes the vector for the
  // second call.
  const int n = GetKerningPairs(dc, 0, nullptr);
  ASSERT_GT(n, 0) << "the sans face has a kerning table";
  std::vector<KERNINGPAIR> pairs(static_cast<size_t>(n));
  EXPECT_EQ(GetKerningPairs(dc, n, pairs.data()), n);
  // The sort key puts the second character first: A then V is 65 + 256 * 86 = 22081, V then A is
  // 86 + 256 * 65 = 16726, so VA comes before AV. The strict comparison also rules out duplicate
  // pairs.
  for (size_t i = 1; i < pairs.size(); ++i)
    EXPECT_LT(pairs[i - 1].wFirst + 256 * pairs[i - 1].wSecond, pairs[i].wFirst + 256 * pairs[i].wSecond);
  bool av = false;
  for (const KERNINGPAIR& p : pairs) {
    EXPECT_GE(p.wFirst, 32);
    EXPECT_NE(p.iKernAmount, 0);
    if (p.wFirst == 'A' && p.wSecond == 'V') {
      av = true;
      EXPECT_LT(p.iKernAmount, 0);
    }
  }
  EXPECT_TRUE(av);

  // The escapes the font manager reads: the pair count in the word at byte 48, then the table.
  uint16_t want = 52;
  uint8_t etm[52] = {};
  // The input is the number of bytes wanted, and the result is the number copied.
  EXPECT_EQ(Escape(dc, GETEXTENDEDTEXTMETRICS, sizeof want, reinterpret_cast<LPCSTR>(&want), etm), 52);
  // The buffer is raw bytes, so the word is put together low byte first.
  const uint16_t count = static_cast<uint16_t>(etm[48] | (etm[49] << 8));
  EXPECT_EQ(count, n);
  // One entry more than needed, filled with a marker that shows whether the escape writes too far.
  std::vector<KERNPAIR> raw(count + 1u, KERNPAIR{0xEE, 0xEE, 0x7777});
  EXPECT_EQ(Escape(dc, GETPAIRKERNTABLE, 0, nullptr, raw.data()), count);
  EXPECT_EQ(raw[count].first, 0xEE) << "nothing written past the table";
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(raw[i].first, pairs[i].wFirst);
    EXPECT_EQ(raw[i].second, pairs[i].wSecond);
    EXPECT_EQ(raw[i].amount, pairs[i].iKernAmount) << "MM_TEXT: device = logical";
  }
  uint16_t asked = GETPAIRKERNTABLE;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
  // A short request copies only that much.
  uint8_t part[52];
  std::memset(part, 0xAB, sizeof part);
  uint16_t four = 4;
  EXPECT_EQ(Escape(dc, GETEXTENDEDTEXTMETRICS, 2, reinterpret_cast<LPCSTR>(&four), part), 4);
  // Byte 4 is the first one past the request and must keep its fill value.
  EXPECT_EQ(part[4], 0xAB);

  // A face without a kerning table reports none.
  Use(-48, "Courier");
  EXPECT_EQ(GetKerningPairs(dc, 0, nullptr), 0);
  EXPECT_EQ(Escape(dc, GETEXTENDEDTEXTMETRICS, sizeof want, reinterpret_cast<LPCSTR>(&want), etm), 52);
  // etm still held the count for Helv, so a zero here also shows that the word was written anew.
  EXPECT_EQ(etm[48] | (etm[49] << 8), 0);
}

TEST(FontPrinter, PrinterInformationContextMeasuresAtItsResolution) {
  plat::test::FakePrinter p;
  p.enabled = true;
  p.dpi = 300;
  // The fake printer is shared state that outlasts this test, so the last line puts a default one
  // back.
  plat::test::SetFakePrinter(p);
  HDC ic = CreateIC("PSCRIPT", "Test Printer", "FILE:", nullptr);
  ASSERT_NE(ic, 0);
  EXPECT_EQ(GetDeviceCaps(ic, DRIVERVERSION), 0x300);
  HFONT f = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
  HGDIOBJ old = SelectObject(ic, f);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(ic, &tm));
  // The new context maps one unit to one dot, so the character height asked for comes back as 50.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 50);
  EXPECT_EQ(tm.tmDigitizedAspectY, 300);
  EXTTEXTMETRIC etm{};
  uint16_t want = sizeof etm;
  EXPECT_EQ(Escape(ic, GETEXTENDEDTEXTMETRICS, 2, reinterpret_cast<LPCSTR>(&want), &etm), 52);
  EXPECT_EQ(etm.etmPointSize, 240) << "50 dots at 300 dpi: 12 points, in twentieths";
  EXPECT_GT(etm.etmKernPairs, 0);
  std::vector<int> widths(256);
  EXPECT_TRUE(GetCharWidth(ic, 0, 255, widths.data()));
  EXPECT_GT(widths['M'], widths['i']);
  SelectObject(ic, old);
  DeleteObject(f);
  DeleteDC(ic);
  plat::test::SetFakePrinter(plat::test::FakePrinter{});
}

TEST_F(FontMetrics, LogicalFontRoundTripsThroughGetObject) {
  HFONT f = CreateFont(-17, 3, 450, 450, FW_BOLD, 1, 1, 1, ANSI_CHARSET, 0, 0, 0, 0x22,
                       "A face name longer than thirty-one characters");
  // Made without Use, so it has to be listed by hand for TearDown to delete it.
  made.push_back(f);
  LOGFONT lf{};
  EXPECT_EQ(GetObject(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -17);
  EXPECT_EQ(lf.lfWidth, 3);
  EXPECT_EQ(lf.lfEscapement, 450);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
  EXPECT_EQ(std::strlen(lf.lfFaceName), 31u) << "cut to 31 characters and terminated";
  HFONT g = CreateFontIndirect(&lf);
  made.push_back(g);
  LOGFONT back{};
  GetObject(g, sizeof back, &back);
  // Compares whole structures, including the bytes after the name's terminator, so no field may
  // change on the way through a second font.
  EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0);
  EXPECT_EQ(CreateFontIndirect(nullptr), 0);
  // A short buffer is no failure: only the bytes that fit are copied and counted.
  EXPECT_EQ(GetObject(f, 2, &back), 2);
}

TEST_F(FontMetrics, QueriesOnBadHandlesFail) {
  TEXTMETRIC tm{};
  EXPECT_FALSE(GetTextMetrics(0, &tm));
  EXPECT_FALSE(GetTextMetrics(dc, nullptr));
  EXPECT_EQ(GetTextExtent(0, "a", 1), 0u);
  EXPECT_EQ(GetTextExtent(dc, nullptr, 3), 0u);
  EXPECT_EQ(GetKerningPairs(0, 0, nullptr), 0);
  // Kept out of made because the test deletes it itself; TearDown expects each of its own
  // deletions to succeed.
  HFONT f = CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Helv");
  HGDIOBJ old = SelectObject(dc, f);
  EXPECT_NE(old, 0);
  EXPECT_FALSE(DeleteObject(f)) << "selected";
  SelectObject(dc, old);
  // Succeeds only if the refused deletion above left the font intact.
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_EQ(SelectObject(dc, f), 0) << "stale handle";
}

}  // namespace
