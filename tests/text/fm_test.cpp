// The font manager: the font cache, faces and substitution, widths and kerning,
// drawing through width arrays, greeking, bullets and the turned baseline.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/text/te_layout_fixture.h"
#include "win/profile.h"

namespace {

using FontTest = LayoutFixture;

std::vector<std::string> Trace(HDC dc) { return plat::test::GdiTrace(dc); }
// A prefix counts only at the start of a trace line, since rfind with position 0 can match nowhere
// else.
int Count(const std::vector<std::string>& t, const std::string& prefix) {
  return static_cast<int>(std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}
// Returns an empty string when no line starts with the prefix, so a missing call shows up as a
// failed comparison in the test that asked for it.
std::string First(const std::vector<std::string>& t, const std::string& prefix) {
  for (const std::string& s : t)
    if (s.rfind(prefix, 0) == 0) return s;
  return "";
}

// Walks the linked list from fonts->fonts, where the newest entry is the head and the oldest is
// the tail. The expectations on size 20 and on the head fix both the order and the end from which
// entries are dropped.
TEST_F(FontTest, CacheKeepsFifteenFontsInUseOrder) {
  ASSERT_EQ(FMSelectFont(fonts, "Helvetica", 20, 0, 0), 1);
  ASSERT_EQ(FMSelectFont(fonts, "Helvetica", 20, 0, 0), 1);
  EXPECT_EQ(fonts->fontCount, 1) << "the same face, size and style make one entry";
  // Sizes 21 to 35 are fifteen more entries after size 20, sixteen in all and one over the limit,
  // so exactly one has to go.
  for (uint16_t size = 21; size < 36; ++size) ASSERT_EQ(FMSelectFont(fonts, "Helvetica", size, 0, 0), 1);
  EXPECT_EQ(fonts->fontCount, FM_CACHE_LIMIT);
  for (FMFont* f = fonts->fonts; f != nullptr; f = f->next) EXPECT_NE(f->size, 20) << "the oldest went first";
  EXPECT_EQ(fonts->fonts->size, 35) << "the newest at the head";
  // An entry realised in a DC is never evicted: the next-oldest goes instead.
  FMFont* oldest = fonts->fonts;
  while (oldest->next != nullptr) oldest = oldest->next;
  // Asking for a size that is already cached makes it the current font again, and its metrics are
  // then fetched so that it is held by the reference DC.
  FMSelectFont(fonts, "Helvetica", oldest->size, 0, 0);
  ASSERT_NE(FMGetMetrics(fonts), nullptr);  // realises it in the reference DC
  uint16_t held = fonts->fonts->size;
  // Twenty new sizes are more than the whole cache holds. By age alone the held entry would have
  // been dropped long before the loop ends.
  for (uint16_t size = 40; size < 60; ++size) FMSelectFont(fonts, "Helvetica", size, 0, 0);
  EXPECT_EQ(fonts->fontCount, FM_CACHE_LIMIT);
  bool kept = false;
  for (FMFont* f = fonts->fonts; f != nullptr; f = f->next) kept |= f->size == held;
  EXPECT_TRUE(kept);
  EXPECT_EQ(FMSelectFont(fonts, nullptr, 20, 0, 0), 0);
}

TEST_F(FontTest, FacesDefaultsAndSubstitution) {
  const char* head = FMGetFaceName(fonts, 0);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head, "Arial MT") << "the default face leads the list";
  EXPECT_EQ(FMGetFaceName(fonts, 10000), nullptr);
  FMSelectFont(fonts, "No Such Face", 20, 0, 0);
  // The face found and the name asked for are kept apart: the cache entry points at the
  // substitute, while FMGetFontName still answers with the request.
  EXPECT_STREQ(fonts->fonts->face->name, head) << "an unknown face falls back to the default";
  EXPECT_STREQ(FMGetFontName(fonts), "No Such Face") << "the name as requested";
  // The key is the requested face and the value is its replacement. The entry is written before
  // the face is first selected, so the lookup can find it.
  WritePrivateProfileString("Font Mapping", "Fancy Serif", "Times", "VXW.INI");
  FMSelectFont(fonts, "Fancy Serif", 20, 0, 0);
  EXPECT_STREQ(fonts->fonts->face->name, "Times") << "substituted from the preferences";
  char generic[8];
  // The buffer holds eight bytes, so seven characters and the terminator fit: "TimesNe" and "Arial
  // M" are both cut at seven.
  FMGetGenericFace(fonts, 0x12, generic, sizeof generic);
  EXPECT_STREQ(generic, "TimesNe") << "cut to the buffer";
  FMGetGenericFace(fonts, 0x22, generic, sizeof generic);
  EXPECT_STREQ(generic, "Arial M");
}

TEST_F(FontTest, KerningTablesAreSortedAndBounded) {
  // The pairs are deliberately out of order, and the fifth lies beyond the four that the buffer is
  // said to hold. Its amount of 9 would stand out if a lookup ever reached it.
  FMKernPair pairs[5] = {{'V', 'A', -3}, {'A', 'V', -4}, {'T', 'o', -2}, {'A', 'T', -1}, {'x', 'x', 9}};
  // The driver claims 7 pairs but 4 fit the buffer; the last was never read.
  EXPECT_EQ(FMNormaliseKernPairs(pairs, 7, 4), 4);
  // The order of the two letters matters: A before V gives -4 and V before A gives -3, so a lookup
  // has to compare both characters in order.
  EXPECT_EQ(FMKernAmount(pairs, 4, 'A', 'V'), -4);
  EXPECT_EQ(FMKernAmount(pairs, 4, 'V', 'A'), -3);
  EXPECT_EQ(FMKernAmount(pairs, 4, 'T', 'o'), -2);
  EXPECT_EQ(FMKernAmount(pairs, 4, 'A', 'T'), -1);
  EXPECT_EQ(FMKernAmount(pairs, 4, 'x', 'x'), 0) << "past the count";
  EXPECT_EQ(FMKernAmount(pairs, 4, 'o', 'T'), 0);
  // A negative count becomes 0, so the result can be passed on as a table length without a
  // separate check.
  EXPECT_EQ(FMNormaliseKernPairs(pairs, -1, 4), 0) << "a failed read";
  EXPECT_EQ(FMKernAmount(pairs, 0, 'A', 'V'), 0);
}

TEST_F(FontTest, KerningAppliesWithinARunOnly) {
  FMSelectFont(fonts, "Helvetica", 100, 0, 0);
  FMPoint origin{0, 0};
  FMTextRun av{2, "AV"}, a{1, "A"}, v{1, "V"};
  int kerned = FMMeasureTextAt(fonts, &av, &origin);
  FMSetKerning(fonts, 0);
  int plain = FMMeasureTextAt(fonts, &av, &origin);
  // Kerning is on again before the letters are measured apart, so the missing adjustment below can
  // only come from the break between the runs.
  FMSetKerning(fonts, 1);
  ASSERT_LT(kerned, plain) << "Liberation Sans kerns A and V";
  int split = FMMeasureTextAt(fonts, &a, &origin);
  // FMMeasureText carries on from where the previous run ended, and its result covers both runs.
  // That is why the second value replaces the first instead of being added to it, and why it can
  // be compared with the width of "AV".
  split = FMMeasureText(fonts, &v);
  EXPECT_EQ(split, plain) << "the last character of a run never kerns with the next run";
}

// Widths are rounded from pixel positions, not one by one, so their sum depends on where the run
// starts. With x at 13 the start pixel is 13 * 3 / 7 = 5, which maps back to 35 / 3 = 11. A run of
// 100 pixels would then be 105 * 7 / 3 - 11 = 234 logical units, where converting 100 directly
// gives 233.
TEST_F(FontTest, CharWidthsSumToTheRunUnderAnyMapping) {
  XfMapping scaled{0, 0, 7, 7, 0, 0, 3, -3};  // 7 logical units to 3 pixels, y up
  FMSetMapping(fonts, &scaled);
  FMSelectFont(fonts, "Helvetica", 100, FM_BOLD, 0);
  FMPoint origin{13, 0};
  std::string s = "Wavy lines, kerned AVAT text";
  std::vector<int16_t> w(s.size());
  FMTextRun run{static_cast<uint16_t>(s.size()), s.data()};
  // The position must be set before the widths are fetched, because the start pixel enters the
  // rounding.
  FMMoveTo(fonts, &origin);
  int16_t device = FMGetCharWidths(fonts, &run, w.data());
  int sum = std::accumulate(w.begin(), w.end(), 0);
  int start = 13 * 3 / 7;  // the position in pixels
  EXPECT_EQ(sum, (start + device) * 7 / 3 - start * 7 / 3) << "the logical run width, rounding included";
  const FMMetrics* m = FMGetMetrics(fonts);
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->ascent, 0) << "heights are positive with the y axis up";
  EXPECT_GT(m->descent, 0);
  EXPECT_EQ(m->breakChar, ' ');
}

TEST_F(FontTest, DrawingUsesTheWidthsAndTheTopOfTheCell) {
  FMSelectFont(fonts, "Helvetica", 20, 0, PBCExplicit(RGB(200, 0, 0)));
  FMPoint at{10, 50};
  std::string s = "Text";
  std::vector<int16_t> w(s.size());
  FMTextRun run{4, s.data()};
  // The widths are measured from the same point at which the text is drawn below, so both calls
  // round alike and the dx array can be compared exactly.
  FMMoveTo(fonts, &at);
  FMGetCharWidths(fonts, &run, w.data());
  plat::test::ClearGdiTrace(output);
  ASSERT_NE(FMTextOutAt(fonts, &run, &at), 0);
  const FMMetrics* m = FMGetMetrics(fonts);
  // The position given to the font manager is on the baseline, while the traced call takes the top
  // of the cell. The expected y is therefore 50 less the ascent.
  std::string expected = "ExtTextOut(10," + std::to_string(50 - m->ascent) + ",0,\"Text\",dx=[" + std::to_string(w[0]) +
                         " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + " " + std::to_string(w[3]) + "])";
  EXPECT_EQ(First(Trace(output), "ExtTextOut"), expected);
  EXPECT_EQ(FMGetAdvance(fonts), std::accumulate(w.begin(), w.end(), 0)) << "drawing advances";
  // No output DC: nothing drawn, nothing advanced.
  FMAttachDC(fonts, 0, 0);
  FMMoveTo(fonts, &at);
  EXPECT_EQ(FMTextOut(fonts, &run), 0);
  EXPECT_EQ(FMGetAdvance(fonts), 0);
}

TEST_F(FontTest, AttachingTheSameDCKeepsItsFlag) {
  FMAttachDC(fonts, output, 0);
  FMAttachDC(fonts, output, 1);
  // Starts at 7, a value neither attach call used, so reading 0 shows that FMGetDC wrote the flag
  // and that the second attach did not replace it.
  uint16_t flag = 7;
  EXPECT_EQ(FMGetDC(fonts, &flag), output);
  EXPECT_EQ(flag, 0);
}

// On a raster display a cell of at most 4 pixels is drawn as a line along the
// baseline in the text colour; from 5 pixels on the characters are drawn.
TEST_F(FontTest, GreekingBelowFivePixels) {
  HDC screenOut = CreateCompatibleDC(screen);
  // A new memory DC holds a monochrome bitmap of one pixel, so a bitmap that matches the screen is
  // selected before anything is drawn.
  HBITMAP bm = CreateCompatibleBitmap(screen, 200, 50);
  HGDIOBJ old = SelectObject(screenOut, bm);
  PBCSetDC(pbc, screenOut, 0);
  FMAttachDC(fonts, screenOut, 1);
  plat::test::TraceGdi(screenOut, true);
  // These record that the loop really met cells of 4 and 5 pixels. Without them the test could
  // pass on fonts whose sizes jump over the limit.
  bool sawGreek = false, sawText = false;
  for (uint16_t size = 1; size <= 8; ++size) {
    FMSelectFont(fonts, "Helvetica", size, 0, PBCExplicit(RGB(0, 0, 0)));
    // The limit applies to the cell height, which is not the requested size, so a probe font of
    // the same face is measured. A negative height asks GDI for a character height and leaves the
    // cell height to the font.
    HFONT probe = CreateFont(-size, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0x22, fonts->fonts->face->name);
    HGDIOBJ was = SelectObject(screenOut, probe);
    TEXTMETRIC tm{};
    GetTextMetrics(screenOut, &tm);
    // The probe is taken out of the DC before it is deleted, since a GDI object must not be
    // deleted while it is selected.
    SelectObject(screenOut, was);
    DeleteObject(probe);
    int cell = tm.tmAscent + tm.tmDescent;
    plat::test::ClearGdiTrace(screenOut);
    FMPoint at{5, 30};
    FMTextRun run{5, "Greek"};
    FMTextOutAt(fonts, &run, &at);
    auto t = Trace(screenOut);
    bool greek = Count(t, "LineTo") == 1 && Count(t, "ExtTextOut") == 0;
    EXPECT_EQ(greek, cell <= 4) << "size " << size << " cell " << cell << " " << (t.empty() ? "" : t.back());
    (cell == 4 ? sawGreek : sawText) |= cell == 4 ? greek : (cell == 5 && !greek);
  }
  EXPECT_TRUE(sawGreek) << "a 4-pixel cell was met";
  EXPECT_TRUE(sawText) << "a 5-pixel cell was met";
  ReturnToOutput(screenOut, bm, old);
}

TEST_F(FontTest, BulletsAreOneEmWide) {
  FMSelectFont(fonts, "Helvetica", 30, 0, 0);
  int em = Width("M", 30);
  // The font is selected again so that the bullet calls do not depend on what the Width helper
  // leaves chosen.
  FMSelectFont(fonts, "Helvetica", 30, 0, 0);
  // The string is a backslash followed by the digit 0, two characters and not a terminator. It
  // stands for no bullet and measures 0, as a null pointer does.
  EXPECT_EQ(FMBulletWidth(fonts, "\\0"), 0);
  EXPECT_EQ(FMBulletWidth(fonts, nullptr), 0);
  EXPECT_EQ(FMBulletWidth(fonts, "\\3"), em);
  plat::test::ClearGdiTrace(output);
  FMPoint at{0, 40};
  FMMoveTo(fonts, &at);
  // Drawing no bullet counts as success and returns 1, although nothing is traced and the position
  // does not advance.
  EXPECT_EQ(FMDrawBullet(fonts, "\\0", 0), 1);
  EXPECT_TRUE(Trace(output).empty()) << "no bullet draws nothing";
  EXPECT_EQ(FMGetAdvance(fonts), 0);
  EXPECT_NE(FMDrawBullet(fonts, "\\3", PBCExplicit(RGB(0, 0, 255))), 0);
  EXPECT_FALSE(Trace(output).empty()) << "symbol 3 is drawn";
  EXPECT_EQ(FMGetAdvance(fonts), em);
}

TEST_F(FontTest, TurnedBaselineTurnsTheStartPoint) {
  FMSelectFont(fonts, "Helvetica", 20, 0, 0);
  const FMMetrics* m = FMGetMetrics(fonts);
  FMSetAngle(fonts, 900);
  plat::test::ClearGdiTrace(output);
  FMPoint at{100, 100};
  FMTextRun run{2, "up"};
  FMTextOutAt(fonts, &run, &at);
  // The top of the cell lies ascent above the baseline (y down here); turned by a
  // quarter about the position it lies ascent to the right of it.
  std::string call = First(Trace(output), "ExtTextOut(");
  // Only the start of the call is compared, up to the two coordinates, so the options, text and
  // widths may vary.
  EXPECT_EQ(call.rfind("ExtTextOut(" + std::to_string(100 + m->ascent) + ",100,", 0), 0u) << call;
  EXPECT_GE(Count(Trace(output), "SelectObject"), 1) << "a font made with the escapement";
  FMSetAngle(fonts, 0);
}

TEST_F(FontTest, ZeroSizeAndDestroyLeaveNoFonts) {
  // Counted before the context exists, so that the last comparison covers each font made on its
  // behalf.
  size_t before = plat::test::LiveGdiObjects(plat::test::GdiKind::Font);
  FMContext* c = FMCreateContext(0, pbc, markers, heap, reference, &kIdentity);
  ASSERT_NE(c, nullptr);
  FMAttachDC(c, output, 0);
  FMSelectFont(c, "Helvetica", 0, 0, 0);
  EXPECT_NE(FMGetMetrics(c), nullptr);
  FMTextRun run{3, "abc"};
  FMPoint at{0, 0};
  FMTextOutAt(c, &run, &at);
  EXPECT_LE(FMGetAdvance(c), 3) << "a font of size 0 is drawn as small as the device goes";
  EXPECT_GT(plat::test::LiveGdiObjects(plat::test::GdiKind::Font), before);
  FMDestroyContext(c);
  EXPECT_EQ(plat::test::LiveGdiObjects(plat::test::GdiKind::Font), before);
  // With allocation made to fail from the outset, creation must return null. The setting is
  // global, so it is put back to -1 before the test ends.
  MMTestFailAllocAfter(0);
  EXPECT_EQ(FMCreateContext(0, pbc, markers, heap, reference, &kIdentity), nullptr);
  MMTestFailAllocAfter(-1);
}

}  // namespace
