// The RTF reader: outline paragraphs to the outliner's tagged text, the probe,
// the characters and groups it understands, damaged and hostile documents, a
// document an office suite wrote, and Edit Paste of it in the outliner.
#include <cstring>
#include <string>

#include "app/mm.h"
#include "app/tavclip.h"
#include "edit/txtplain.h"
#include "files/rtfin.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"
#include "text/te.h"
#include "edit/otl.h"

namespace {

std::string Convert(const std::string& rtf, int* ok = nullptr) {
  std::string out;
  const int r = RtfRead(rtf.data(), rtf.size(), true, &out);
  if (ok) *ok = r;
  return out;
}
int Probe(const std::string& rtf) { return RtfRead(rtf.data(), rtf.size(), false, nullptr); }

const std::string kHead = "{\\rtf1\\ansi ";

TEST(Rtf, LevelledParagraphsBecomeOutlineParagraphs) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {"\\corvaoutlinelevel1 Title\\par \\corvaoutlinelevel2 Body\\par }", "<P00000>Title<=<>Body"},
      {"\\corvaoutlinelevel3 Three\\par \\corvaoutlinelevel5 Five\\par }", "<Level2>Three<=<Level3>Five"},
      // A paragraph without a level between two leveled ones leaves nothing.
      {"\\corvaoutlinelevel1 A\\par \\pard Plain\\par \\corvaoutlinelevel2 B\\par }", "<P00000>A<=<>B"},
      // A second \par after the text is an empty paragraph.
      {"\\corvaoutlinelevel2 A\\par \\par }", "<>A<=<>"},
      // Tabs, a literal '<', a hexadecimal character and the escaped symbols.
      {"\\corvaoutlinelevel2 a\\tab b<c\\'e9\\{\\}\\\\\\~\\-\\par }", "<>a<|b<<c\xe9{}\\ -"},
      // Hidden text stays hidden after its group until \v0 or \plain.
      {"\\corvaoutlinelevel2 {\\v hidden}still\\v0 shown\\par }", "<>shown"},
      {"\\corvaoutlinelevel2 {\\v x}y\\plain z\\par }", "<>z"},
      // A group opened with a space before its word is skipped whole; one opened
      // with a character word gives its text.
      {"\\corvaoutlinelevel2 { \\b skipped}{\\b kept}\\par }", "<>kept"},
      // A \* group is ignored, and the text after it comes through.
      {"\\corvaoutlinelevel2 {\\*\\generator Writer;}after\\par }", "<>after"},
      // Tables of contents of the document's head go nowhere.
      {"{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255;}{\\stylesheet{\\s1 H;}}{\\info{\\title T}}"
       "\\corvaoutlinelevel1 T\\par }",
       "<P00000>T"},
      // The standard outline word counts from 0.
      {"\\pard\\outlinelevel0 Top\\par \\pard\\outlinelevel1 Next\\par }", "<P00000>Top<=<>Next"},
  };
  for (const Case& c : cases) {
    int ok = 0;
    EXPECT_EQ(Convert(kHead + c.body, &ok), c.want) << c.body;
    EXPECT_EQ(ok, 1) << c.body;
  }
}

TEST(Rtf, LongTextRunsArriveWhole) {
  const std::string text(700, 'w');
  EXPECT_EQ(Convert(kHead + "\\corvaoutlinelevel2 " + text + "\\par }"), "<>" + text);
}

TEST(Rtf, TheProbeWantsALevelledParagraphAfterTheFirst) {
  EXPECT_EQ(Probe(kHead + "\\corvaoutlinelevel1 A\\par \\corvaoutlinelevel2 B\\par }"), 1);
  EXPECT_EQ(Probe(kHead + "\\corvaoutlinelevel1 Only\\par }"), 0);
  EXPECT_EQ(Probe(kHead + "Plain\\par More\\par }"), 0);
}

TEST(Rtf, DocumentsThatAreNotReadFail) {
  const std::string cases[] = {
      "plain text",
      "{\\pict1 x}",
      "{\\rtf1 \\corvaoutlinelevel1 A\\par }",       // no character set word
      "{\\rtf1\\mac \\corvaoutlinelevel1 A\\par }",  // a set other than the three
      "{\\rtf1\\ansi \\corvaoutlinelevel1 A\\par ",  // the data end before the document
      "{\\rtf1\\ansi {{{\\corvaoutlinelevel1 A\\par }",
      "",
  };
  for (const std::string& c : cases) {
    int ok = -1;
    Convert(c, &ok);
    EXPECT_EQ(ok, 0) << c;
  }
  // Closing braces beyond the document's end are never reached.
  int ok = 0;
  EXPECT_EQ(Convert(kHead + "\\corvaoutlinelevel2 A\\par }}}}", &ok), "<>A");
  EXPECT_EQ(ok, 1);
}

TEST(Rtf, DeepNestingReadsWithoutRecursion) {
  const int depth = 10000;
  std::string rtf = kHead + "\\corvaoutlinelevel2 ";
  for (int i = 0; i < depth; ++i) rtf += "{\\b ";
  rtf += "deep";
  for (int i = 0; i < depth; ++i) rtf += "}";
  rtf += "\\par }";
  EXPECT_EQ(Convert(rtf), "<>deep");
  // The same depth of groups skipped whole, and unbalanced the other way.
  std::string skipped = kHead + std::string(depth, '{') + "x" + std::string(depth, '}') + "\\corvaoutlinelevel2 y\\par }";
  EXPECT_EQ(Convert(skipped), "<>y");
  int ok = 1;
  Convert(kHead + std::string(depth, '{'), &ok);
  EXPECT_EQ(ok, 0);
}

TEST(Rtf, OutputPastItsLimitFails) {
  std::string rtf = kHead;
  for (int i = 0; i < 7000; ++i) rtf += "\\corvaoutlinelevel2 line of text\\par ";
  rtf += "}";
  int ok = 1;
  EXPECT_EQ(Convert(rtf, &ok), "");
  EXPECT_EQ(ok, 0);
}

TEST(Rtf, AnOfficeSuitesHeadingsBecomeTheOutline) {
  const std::vector<uint8_t> bytes = filter_test::DataFile("office_outline.rtf");
  ASSERT_FALSE(bytes.empty());
  const std::string rtf(bytes.begin(), bytes.end());
  EXPECT_EQ(Probe(rtf), 1);
  int ok = 0;
  EXPECT_EQ(Convert(rtf, &ok),
            "<P00000>Caf\xe9 results<=<>Premi\xe8re \xe9tape<=<>Na\xefve summary<=<Level2>Detail under it");
  EXPECT_EQ(ok, 1);
}

class RtfPaste : public filter_test::FilterFixture {};

// Rich text on the clipboard pastes into the outline as its paragraphs, which
// become pages and their texts when the page view comes back. Pasted into the
// new presentation's empty title, every paragraph keeps its level: the empty
// first page gives way to the outline's first page.
TEST_F(RtfPaste, EditPasteInTheOutlinerTakesTheOutline) {
  const std::vector<uint8_t> bytes = filter_test::DataFile("office_outline.rtf");
  ASSERT_FALSE(bytes.empty());
  std::string texts, outlinePlain;
  Go([&] {
    SendMessage(Frame().activePres, WM_COMMAND, PRES_ID_OUTLINER_BUTTON, 0);
    ASSERT_EQ(edit_test::Pres()->viewMode, PRES_VIEW_OUTLINER);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = 0;
    GlobalUnlock(h);
    ASSERT_EQ(ClipOpen(), 0);
    ClipEmpty(0, nullptr, nullptr);
    ClipSetData(h, ClipRegisteredFormat(2));
    ClipClose();
    SendMessage(Frame().activePres, WM_COMMAND, 144, 0);
    TeBlock* outline = OtlGetText(edit_test::Pres());
    ASSERT_NE(outline, nullptr);
    std::string tagged(TeBlockTextSize(outline), '\0');
    if (!tagged.empty()) TeBlockGetText(outline, tagged.data());
    while (!tagged.empty() && tagged.back() == 0) tagged.pop_back();
    TxtMarkupToPlain(outlinePlain, tagged);
    SendMessage(Frame().activePres, WM_COMMAND, PRES_ID_PAGEVIEW_BUTTON, 0);
    for (int i = 1; i <= GPageListCount(edit_test::Pres()->pages); ++i) {
      GPage* page = GPageListNth(edit_test::Pres()->pages, i);
      texts += std::string("[") + page->name + "]";
      for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
        TeBlock* b = OogsGetType(o) == OOGS_TEXT ? TextObjBlock(o) : nullptr;
        if (!b) continue;
        std::string tagged(TeBlockTextSize(b), '\0');
        if (!tagged.empty()) TeBlockGetText(b, tagged.data());
        while (!tagged.empty() && tagged.back() == 0) tagged.pop_back();
        std::string plain;
        TxtMarkupToPlain(plain, tagged);
        texts += plain + "|";
      }
    }
  });
  EXPECT_EQ(outlinePlain, "Caf\xe9 results\r\nPremi\xe8re \xe9tape\r\nNa\xefve summary\r\nDetail under it");
  // The first heading is the new first page's title, the lower levels its body.
  EXPECT_EQ(texts, "[Caf\xe9 results]Caf\xe9 results|Premi\xe8re \xe9tape\r\nNa\xefve summary\r\nDetail under it|")
      << texts;
  EXPECT_EQ(texts.find("Intro"), std::string::npos) << texts;
}

}  // namespace
