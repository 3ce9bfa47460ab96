// The RTF reader: outline paragraphs to the outliner's tagged text, the probe,
// the characters and groups it understands, damaged and hostile documents, a
// document an office suite wrote, and Edit Paste of it in the outliner, also
// when another program put it on the desktop's clipboard (xclip under Xvfb).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/mm.h"
#include "app/tavclip.h"
#include "edit/txtplain.h"
#include "files/rtfin.h"
#include "graphics/oogs_text.h"
#include "tests/files/filter_fixture.h"
#include "text/te.h"
#include "edit/otl.h"
#include "platform/src/clipboard/clipboard_internal.h"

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

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// An X server of the test's own; DISPLAY names it while it runs.
struct XServer {
  pid_t pid = -1;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      dup2(open("/dev/null", O_WRONLY), 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    size_t n = 0;
    while (n < sizeof buf - 1 && std::memchr(buf, '\n', n) == nullptr) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) break;
      const ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
      if (got <= 0) break;
      n += static_cast<size_t>(got);
    }
    close(fds[0]);
    if (std::memchr(buf, '\n', n) == nullptr) return false;
    setenv("DISPLAY", (":" + std::to_string(std::atoi(buf))).c_str(), 1);
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }
};

// The office suite's document, put on the desktop clipboard as text/rtf by
// another program, pastes into the outline as its levels.
TEST_F(RtfPaste, RichTextAnotherProgramPutOnTheDesktopBecomesTheOutline) {
  if (!Have("Xvfb") || !Have("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed (scripts/setup installs them)";
  const std::vector<uint8_t> bytes = filter_test::DataFile("office_outline.rtf");
  ASSERT_FALSE(bytes.empty());
  const std::string path = ::testing::TempDir() + "rtf_desktop_" + std::to_string(getpid()) + ".rtf";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  XServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  std::vector<std::string> outline;
  bool arrived = false;
  Go([&] {
    bool up = false;
    for (int i = 0; i < 250 && !up; ++i) {
      up = plat::clip::DesktopSelectionStart();
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(up) << "no connection to Xvfb";
    ASSERT_EQ(std::system(("xclip -selection clipboard -t text/rtf -i '" + path + "' >/dev/null 2>&1").c_str()), 0);
    const UINT rtf = ClipRegisteredFormat(2);
    for (int i = 0; i < 300 && !arrived; ++i) {
      plat::clip::DesktopSelectionPoll();
      arrived = ClipIsAvailable(rtf) != 0;
      if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SendMessage(Frame().activePres, WM_COMMAND, PRES_ID_OUTLINER_BUTTON, 0);
    SendMessage(Frame().activePres, WM_COMMAND, 144, 0);
    TeBlock* b = OtlGetText(edit_test::Pres());
    ASSERT_NE(b, nullptr);
    // Each paragraph with its style: the page title's "P" style or a level.
    if (TeBlockSelectUnit(b, 5, 1, 1)) {
      for (;;) {
        TeStyle* style = TeBlockGetSelectionStyle(b, nullptr);
        std::string tagged(TeBlockSelectedTextSize(b, 1), '\0');
        if (!tagged.empty()) TeBlockCopySelectedText(b, 1, tagged.data());
        while (!tagged.empty() && tagged.back() == 0) tagged.pop_back();
        std::string plain;
        TxtMarkupToPlain(plain, tagged);
        while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
        const int slot = OtlStyleSlot(static_cast<OtlView*>(edit_test::Pres()->outliner), style);
        outline.push_back((slot == OTL_STYLE_LEVEL1   ? "1 "
                           : slot == OTL_STYLE_LEVEL2 ? "2 "
                           : slot == OTL_STYLE_LEVEL3 ? "3 "
                                                      : "T ") +
                          plain);
        if (!TeBlockSelectUnit(b, 5, 4, 1)) break;
      }
    }
    plat::clip::DesktopSelectionStop();
  });
  std::remove(path.c_str());
  EXPECT_TRUE(arrived);
  EXPECT_EQ(outline, (std::vector<std::string>{"T Caf\xe9 results", "1 Premi\xe8re \xe9tape", "1 Na\xefve summary",
                                               "2 Detail under it"}));
}

}  // namespace
