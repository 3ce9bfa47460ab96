// The outliner as a user works in it: an outline typed with titles and levels
// becomes pages with their text; text edited on a page shows in the outline; keys
// promote, demote, move and delete; text files come in with their levels; the
// outline survives a save and a reopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/prefs.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "edit/otl.h"
#include "edit/txtplain.h"
#include "files/filecmd.h"
#include "files/iofile.h"
#include "graphics/oogs_text.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "text/te.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

PresInst* Pres() { return PresFromWindow(Frame().activePres); }
// Gives null when there is no presentation. Most steps use the result unchecked, so they must come
// after the step that opens the outliner.
OtlView* Otl() { return Pres() ? static_cast<OtlView*>(Pres()->outliner) : nullptr; }

// The text of a block with its markup still in it. A missing block counts as empty text, and the
// terminators included in the block's size are trimmed so that strings compare equal.
std::string Tagged(TeBlock* b) {
  if (b == nullptr) return "";
  std::string s(TeBlockTextSize(b), '\0');
  if (!s.empty()) TeBlockGetText(b, s.data());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// The outline as lines "<level> text": T for a title, 1-3 for body levels.
std::vector<std::string> Outline() {
  std::vector<std::string> out;
  TeBlock* b = OtlGetText(Pres());
  if (b == nullptr) return out;
  // Walking the paragraphs moves the selection. It is saved here and restored at the end, so a
  // test can look at the outline between two keystrokes without disturbing the caret.
  TeBlockSaveSelection(b);
  // This call selects the first paragraph, and the one at the end of the loop moves on to the
  // next. A result of 0 there means the last paragraph has been read.
  if (TeBlockSelectUnit(b, 5, 1, 1)) {
    for (;;) {
      TeStyle* s = TeBlockGetSelectionStyle(b, nullptr);
      std::string plain(TeBlockSelectedTextSize(b, 1), '\0');
      if (!plain.empty()) TeBlockCopySelectedText(b, 1, plain.data());
      while (!plain.empty() && plain.back() == '\0') plain.pop_back();
      // A selected paragraph may end with its "<=" mark. It is cut off before the markup is
      // converted, since it would otherwise add a line break to the text.
      if (plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "<=") == 0) plain.resize(plain.size() - 2);
      std::string text;
      TxtMarkupToPlain(text, plain);
      const int slot = OtlStyleSlot(Otl(), s);
      // Any style other than the three body levels is shown as a title, so an unexpected style
      // appears as T in a failed comparison.
      const char* level = slot == OTL_STYLE_LEVEL1 ? "1" : slot == OTL_STYLE_LEVEL2 ? "2" : slot == OTL_STYLE_LEVEL3 ? "3" : "T";
      out.push_back(std::string(level) + " " + text);
      if (!TeBlockSelectUnit(b, 5, 4, 1)) break;
    }
  }
  TeBlockRestoreSelection(b);
  return out;
}

// A page's text objects' plain text, back to front.
std::vector<std::string> PageTexts(GPage* page) {
  std::vector<std::string> out;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    // Other graphics on the page are skipped. A text object without text still adds an empty
    // string, so the lists also show how many text objects a page has.
    if (OogsGetType(o) != OOGS_TEXT) continue;
    std::string plain;
    TxtMarkupToPlain(plain, Tagged(TextObjBlock(o)));
    out.push_back(plain);
  }
  return out;
}

std::vector<std::string> PageNames() {
  std::vector<std::string> out;
  // Pages are numbered from 1, so the count itself is a valid index.
  for (int i = 1; i <= GPageListCount(Pres()->pages); ++i) out.push_back(GPageListNth(Pres()->pages, i)->name);
  return out;
}

void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }

// Windows of the class VXWApp are left out even when their caption matches, so the search finds
// the dialog and not such a window.
HWND DialogTitled(const std::string& caption) {
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title == caption && w.className != "VXWApp") return w.hwnd;
  return 0;
}
void Press(const std::string& caption, int id) {
  HWND box = DialogTitled(caption);
  // The caption is added to the message because the assert sits in a helper and would not tell
  // which dialog was missing. It leaves this helper, not the calling test.
  ASSERT_NE(box, 0) << caption;
  SendMessage(box, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Shift is released again at once, since a key left down would turn the keys typed next into
// shifted ones.
void Shifted(int vk) {
  KeyDown(VK_SHIFT);
  KeyPress(vk);
  KeyUp(VK_SHIFT);
}

class Outliner : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
    // getenv gives null when HOME is not set, and /tmp is used then.
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/outliner";
    // The folder is deleted with all its contents and made anew, so files of an earlier test
    // cannot be picked up by this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // Puts the current folder back to the root, so that one a file dialog may have left does not
    // carry over into the next test.
    IOSetCurDir("C:\\");
    PresResetForTest();
  }
  // Adds a first step that makes a presentation if none is active, then runs the program's own
  // WinMain to its end. Results must be captured in variables by the steps and checked after the
  // return.
  int Run(std::vector<Step> steps) {
    steps.insert(steps.begin(), [] {
      if (Frame().activePres == 0) SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
    });
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  std::string dir;
};

TEST_F(Outliner, TypedOutlineBecomesPages) {
  std::vector<std::string> typed, pages, first, second;
  std::string tagged;
  int count = 0, mode = -1, darkPixels = 0;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Sales plan");
                  KeyPress(VK_RETURN);
                  // Tab lowers the paragraph by one level, and Return starts the next one on the
                  // same level. "Grow" is thus level 1, and the second Tab makes "Europe" level 2.
                  KeyPress(VK_TAB);
                  TypeText("Grow");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Europe");
                  KeyPress(VK_RETURN);
                  // The paragraph after "Europe" begins on level 2, so it takes two promotions to
                  // reach a title: 2 to 1, then 1 to title.
                  Shifted(VK_TAB);
                  Shifted(VK_TAB);
                  TypeText("Costs");
                  KeyPress(VK_RETURN);
                  TypeText("Summary");
                },
                [&] {
                  typed = Outline();
                  tagged = Tagged(OtlGetText(Pres()));
                  // The outline is drawn: dark text right of the red margin on the first line.
                  UpdateWindow(Otl()->edit);
                  for (int y = 0; y < Otl()->lineHeight; ++y)
                    for (int x = 100; x < 300; ++x) {
                      // A pixel counts as dark when all three colour bytes are below 80. This
                      // leaves out a strongly coloured pixel such as one of the red margin.
                      const uint32_t px = WindowPixel(Otl()->edit, x, y);
                      if ((px & 0xFF) < 80 && ((px >> 8) & 0xFF) < 80 && ((px >> 16) & 0xFF) < 80) ++darkPixels;
                    }
                  // Leaving for the page view is what writes the outline back, so the pages are
                  // examined in the next step and not here.
                  Command(PRES_ID_PAGEVIEW_BUTTON);
                },
                [&] {
                  mode = Pres()->viewMode;
                  count = GPageListCount(Pres()->pages);
                  pages = PageNames();
                  first = PageTexts(GPageListNth(Pres()->pages, 1));
                  second = PageTexts(GPageListNth(Pres()->pages, 2));
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(typed, (std::vector<std::string>{"T Sales plan", "1 Grow", "2 Europe", "T Costs", "T Summary"}));
  EXPECT_GT(darkPixels, 20);
  EXPECT_EQ(mode, PRES_VIEW_PAGE);
  EXPECT_EQ(count, 3);
  // The page the presentation began with keeps its name "Page 1" although its title is "Sales
  // plan". The two new pages take their names from their titles.
  EXPECT_EQ(pages, (std::vector<std::string>{"Page 1", "Costs", "Summary"}));
  // The title and the body are separate text objects. Body lines share one object whatever their
  // level, which is why "Grow" and "Europe" come back joined by a line break.
  EXPECT_EQ(first, (std::vector<std::string>{"Sales plan", "Grow\r\nEurope"}));
  EXPECT_EQ(second, (std::vector<std::string>{"Costs"}));
}


// Writes bytes to a file in the test's folder; its DOS path.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  // Binary mode keeps line ends and zero bytes exactly as given. The stream is a temporary, so the
  // file is closed by the end of this statement and can be opened straight away.
  std::ofstream(path, std::ios::binary) << bytes;
  // For example, /tmp/outliner/cr.txt becomes C:\tmp\outliner\cr.txt.
  std::string dos = "C:" + path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

// Imports a text file into the outline at the caret; the importer's answer.
int Import(const std::string& dos) {
  IOFile* file = nullptr;
  // A file that cannot be opened gives -1, which differs from the importer's own answers of 1 for
  // done and 0 for refused.
  if (IOOpen(dos.c_str(), 0x21, &file) != 0) return -1;
  const int r = OtlImportTextFile(Pres(), file);
  IOClose(file, 0);
  return r;
}

TEST_F(Outliner, KeysPromoteDemoteSplitAndJoin) {
  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> names;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("One");
                  KeyPress(VK_RETURN);
                  TypeText("Two");
                },
                [&] {
                  seen.push_back(Outline());
                  KeyPress(VK_TAB);  // a title demoted: body text of the page above
                },
                [&] {
                  seen.push_back(Outline());
                  // The name shown follows the caret. As body text "Two" belongs to "Page 1"; once
                  // promoted it is a title whose page does not exist until the write-back, and
                  // "[New page]" is shown.
                  names.push_back(Otl()->shownName);
                  Shifted(VK_TAB);  // promoted again: a new page
                },
                [&] {
                  seen.push_back(Outline());
                  names.push_back(Otl()->shownName);
                  // Home comes first so that Return splits before the "T" of "Two". The text moves
                  // down whole and the empty title is left above it.
                  KeyPress(VK_HOME);
                  KeyPress(VK_RETURN);  // at the start of a title: an empty title above
                },
                [&] {
                  seen.push_back(Outline());
                  KeyPress(VK_BACK);  // joins the empty title to "One"
                },
                [&] {
                  seen.push_back(Outline());
                  // Control is released before Home is pressed: Home alone goes to the start of
                  // the line, while Ctrl+Home would go to the top of the outline.
                  KeyDown(VK_CONTROL);
                  KeyPress(VK_END);
                  KeyUp(VK_CONTROL);
                  KeyPress(VK_HOME);
                  KeyPress(VK_BACK);  // "Two" joins the end of "One" with its style
                },
                [&] { seen.push_back(Outline()); }});
  EXPECT_EQ(rc, 0);
  // Six outlines are indexed below, so the count is asserted first. A step that did not run would
  // otherwise lead to reads past the end.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"T One", "T Two"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"T One", "1 Two"}));
  EXPECT_EQ(seen[2], (std::vector<std::string>{"T One", "T Two"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Page 1", "[New page]"}));
  EXPECT_EQ(seen[3], (std::vector<std::string>{"T One", "T ", "T Two"}));
  EXPECT_EQ(seen[4], (std::vector<std::string>{"T One", "T Two"}));
  EXPECT_EQ(seen[5], (std::vector<std::string>{"T OneTwo"}));
}

TEST_F(Outliner, PageEditShowsInTheOutlineAndPagesMove) {
  std::vector<std::string> before, edited, moved, movedDown;
  std::vector<std::string> order;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Alpha");
                  KeyPress(VK_RETURN);
                  TypeText("Beta");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("beta body");
                },
                [&] { Command(PRES_ID_PAGEVIEW_BUTTON); },
                [&] {
                  // The page view edits the title of the second page.
                  GPage* page = GPageListNth(Pres()->pages, 2);
                  OogsObject* title = OtlFindTextBlock(page, 0);
                  ASSERT_NE(title, nullptr);
                  TeBlock* b = TextObjBlock(title);
                  // Puts the caret at the end of the title, so that the characters typed next are
                  // appended to "Beta".
                  TeBlockMoveSelection(b, 7, 1, 1);
                  for (char c : std::string(" 2026")) TeBlockTypeChar(b, static_cast<uint8_t>(c));
                  // Opening the outliner again must pick up the text changed on the page, which
                  // the next step reads.
                  Command(PRES_ID_OUTLINER_BUTTON);
                },
                [&] {
                  edited = Outline();
                  // Move the page with the caret (Beta) up with the strip's button.
                  SendMessage(Otl()->frame, WM_COMMAND, 1, 0);
                },
                [&] {
                  moved = Outline();
                  // Command 1 of the strip moves the page up and 2 moves it down. A page moves
                  // with its body, so "beta body" has to travel along with its title.
                  SendMessage(Otl()->frame, WM_COMMAND, 2, 0);  // and down again
                },
                [&] {
                  movedDown = Outline();
                  SendMessage(Otl()->frame, WM_COMMAND, 2, 0);  // the last page does not move
                },
                [&] {
                  EXPECT_EQ(Outline(), movedDown);
                  // Moved up once more so that the order differs from the pages' original order
                  // when the outline is written back.
                  SendMessage(Otl()->frame, WM_COMMAND, 1, 0);
                  Command(PRES_ID_PAGEVIEW_BUTTON);
                },
                [&] { order = PageNames(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(edited, (std::vector<std::string>{"T Alpha", "T Beta 2026", "1 beta body"}));
  EXPECT_EQ(moved, (std::vector<std::string>{"T Beta 2026", "1 beta body", "T Alpha"}));
  EXPECT_EQ(movedDown, edited);
  // The pages themselves were reordered. They keep the names they already had: the title now reads
  // "Beta 2026", but the page is still "Beta".
  EXPECT_EQ(order, (std::vector<std::string>{"Beta", "Page 1"}));
}

// Text pasted into the outline: the last paragraph takes the style of the
// paragraph the caret was in, except that outline text pasted into a title keeps
// the level it brought; plain text pasted into a title is a title.
TEST_F(Outliner, PastedParagraphsTakeTheirStyles) {
  struct Case {
    const char* what;
    bool intoTitle;
    // The cases use 1 for plain text and 514 for outline text with level tags. In both, "<=" ends
    // a paragraph.
    uint16_t kind;
    const char* text;
    std::vector<std::string> outline;
  };
  const std::vector<Case> cases = {
      {"outline text into a new title", true, 514, "<P00000>New<=<>Under<=<Level2>Deeper",
       {"T Intro", "1 Point", "T New", "1 Under", "2 Deeper"}},
      {"plain lines into a body line", false, 1, "one<=two", {"T Intro", "1 Pointone", "1 two"}},
      {"outline text into a body line", false, 514, "<P00000>New<=<>Under", {"T Intro", "1 PointNew", "1 Under"}},
      {"plain text into a new title", true, 1, "Plain", {"T Intro", "1 Point", "T Plain"}},
  };
  // Sized before the script is built, because the steps write to seen[i] through a reference when
  // they run.
  std::vector<std::vector<std::string>> seen(cases.size());
  std::vector<Step> steps;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The index is captured by value: the loop has finished by the time the step runs. The cases
    // and the results live until Run returns, so a reference is enough for them.
    steps.push_back([&, i] {
      // Each later case leaves the outliner and starts in a new presentation, so no text of the
      // case before it remains.
      if (i > 0) {
        Command(PRES_ID_PAGEVIEW_BUTTON);
        SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0);
      }
      Command(PRES_ID_OUTLINER_BUTTON);
    });
    steps.push_back([&, i] {
      TypeText("Intro");
      KeyPress(VK_RETURN);
      KeyPress(VK_TAB);
      TypeText("Point");
      KeyPress(VK_RETURN);
      Shifted(VK_TAB);
      // The typed keys leave the caret in a new title. For the body cases, Up and End take it to
      // the end of "Point", where the first pasted words are joined on: "Point" and "one" give
      // "Pointone".
      if (!cases[i].intoTitle) {
        KeyPress(VK_UP);
        KeyPress(VK_END);
      }
    });
    steps.push_back([&, i] {
      const std::string text = cases[i].text;
      // The size is passed without the terminator. The outline is read in the same step, since the
      // paste is a direct call and not a posted command.
      OtlPasteText(Pres(), cases[i].kind, text.c_str(), static_cast<uint32_t>(text.size()));
      seen[i] = Outline();
    });
  }
  EXPECT_EQ(Run(std::move(steps)), 0);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(seen[i], cases[i].outline) << cases[i].what;
}

// Titles written back become pages named as the page commands name them: a
// title used twice gives the second page a number.
TEST_F(Outliner, WrittenBackPagesAreNamedByThePageCommands) {
  std::vector<std::string> pages;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Intro");
                  KeyPress(VK_RETURN);
                  TypeText("Costs");
                  KeyPress(VK_RETURN);
                  TypeText("Costs");
                },
                [&] { Command(PRES_ID_PAGEVIEW_BUTTON); }, [&] { pages = PageNames(); }});
  EXPECT_EQ(rc, 0);
  // The first title does not rename the existing page. Of the two equal titles the first gives
  // "Costs", and the second has to differ and becomes "Costs1".
  EXPECT_EQ(pages, (std::vector<std::string>{"Page 1", "Costs", "Costs1"}));
}

TEST_F(Outliner, WriteBackRefusalsAndDeletedGraphics) {
  // The answers are 0 or 1, so -1 shows that a write-back was never reached.
  int refused = -1, afterCancel = -1, afterKeep = -1;
  uint16_t error = 0;
  std::vector<std::string> keptOrder;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Chart page");
                  KeyPress(VK_RETURN);
                  TypeText("Plain page");
                },
                [&] { Command(PRES_ID_PAGEVIEW_BUTTON); },
                [&] {
                  // A rectangle on the first page: it has other graphics now.
                  GPage* page = GPageListNth(Pres()->pages, 1);
                  RectStyle style{};
                  OogsDefaultStyle(Pres()->view, &style);
                  // The page has y growing upward, so the top, 3000, is greater than the bottom,
                  // 1000.
                  RECT a{100, 3000, 900, 1000};
                  RectCreate(page->context, &a, &style);
                  Command(PRES_ID_OUTLINER_BUTTON);
                },
                [&] {
                  // A first paragraph without a page bullet cannot be written back.
                  KeyDown(VK_CONTROL);
                  KeyPress(VK_HOME);
                  KeyUp(VK_CONTROL);
                  // The caret is in the first title, and Tab turns it into body text. No title is
                  // left above it, so there is no page the paragraph could belong to.
                  KeyPress(VK_TAB);
                },
                [&] {
                  // Older errors are cleared first, so that entry 0, read below, is the one this
                  // refusal raised.
                  ErrClear();
                  refused = OtlWriteBack(Otl(), 1);
                  DWORD id = 0;
                  ErrCount(0, nullptr, &id);
                  error = static_cast<uint16_t>(id);
                  ErrClear();
                  // Promotes the paragraph again. The outline is then valid, and the next part of
                  // the test starts from two proper titles.
                  Shifted(VK_TAB);
                },
                [&] {
                  // Delete the first page's title: its page holds a rectangle.
                  KeyDown(VK_CONTROL);
                  KeyPress(VK_HOME);
                  KeyUp(VK_CONTROL);
                  // With the caret at the very top, Shift+Down selects the whole first paragraph,
                  // and Delete removes the title together with its paragraph end.
                  KeyDown(VK_SHIFT);
                  KeyPress(VK_DOWN);
                  KeyUp(VK_SHIFT);
                  KeyPress(VK_DELETE);
                },
                // The question comes up inside the write-back; the next steps answer it.
                [&] { afterCancel = OtlWriteBack(Otl(), 1); },
                [&] { Press("Update Presentation", 2); },  // Cancel
                [&] { afterKeep = OtlWriteBack(Otl(), 0); },
                [&] { Press("Update Presentation", 18); },  // Keep Pages
                [&] { keptOrder = PageNames(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(error, 9422);
  // Cancel stops the write-back with 0 and leaves the question open for another try. The second
  // call, answered with Keep Pages, succeeds.
  EXPECT_EQ(afterCancel, 0);
  EXPECT_EQ(afterKeep, 1);
  // The kept page has no title in the outline any more. It stays in the presentation, but behind
  // the page that the outline still lists.
  EXPECT_EQ(keptOrder, (std::vector<std::string>{"Plain page", "Page 1"}));
}

TEST_F(Outliner, TextFilesImportWithTheirLevels) {
  std::string big;
  // The number of tabs runs 0, 1, 2, 3 and starts again, so every fourth line is a title. A
  // thousand lines give 250 titles, which is the page count expected after the write-back.
  for (int i = 0; i < 1000; ++i) big += std::string(static_cast<size_t>(i % 4), '\t') + "Line " + std::to_string(i) + "\r\n";
  const std::string bigPath = WriteFile(dir, "big.txt", big);
  const std::string oemPath = WriteFile(dir, "oem.txt", "Caf\x82\r\n\tGar\x87on\r\n");
  // The length is given because a plain C string would end at the first zero byte. The 12 bytes
  // include the literal's own terminator, so the file ends with a zero as well.
  const std::string nulPath = WriteFile(dir, "nul.txt", std::string("ab\0cd\r\n\t\0ef", 12));
  // Line ends here are a lone carriage return, without a line feed, and must separate paragraphs
  // just the same.
  const std::string crPath = WriteFile(dir, "cr.txt", "one\r\ttwo\r\t\tthree\r");
  std::string longLine;
  while (longLine.size() < 100000) longLine += "word ";
  const std::string longPath = WriteFile(dir, "long.txt", longLine + "\r\n\ty");
  const std::string hugePath = WriteFile(dir, "huge.txt", std::string(10 * 1024 * 1024, 'z'));
  std::vector<std::string> fromBig, fromOem, fromNul, fromCr, fromLong;
  std::vector<int> scrolled;
  int bigResult = -1, hugeResult = -1, pagesAfterBig = 0;
  uint16_t hugeError = 0;
  std::vector<std::string> outlineBeforeHuge, outlineAfterHuge;
  // Ctrl+Home is finished before Shift goes down, so it moves the caret without selecting.
  // Shift+Ctrl+End then selects everything from there. The lambda is used as a step of its own
  // between the imports.
  auto fresh = [&] {
    // An empty outline again: everything selected and deleted.
    KeyDown(VK_CONTROL);
    KeyPress(VK_HOME);
    KeyUp(VK_CONTROL);
    KeyDown(VK_SHIFT);
    KeyDown(VK_CONTROL);
    KeyPress(VK_END);
    KeyUp(VK_CONTROL);
    KeyUp(VK_SHIFT);
    KeyPress(VK_DELETE);
  };
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  PrefSetInt(PREF_FILE_XLATE_CP, 850);  // imported text is in code page 850
                  bigResult = Import(bigPath);
                },
                [&] {
                  fromBig = Outline();
                  // The presentation's scroll bar scrolls the outline by lines and to a thumb position.
                  SendMessage(Pres()->hwndPres, WM_VSCROLL, SB_LINEDOWN, 0);
                  // The scroll position is divided by the line height to compare in lines: one
                  // line down gives 1, the thumb gives 40, and one line up from there gives 39.
                  scrolled.push_back(Otl()->scrollPos / Otl()->lineHeight);
                  SendMessage(Pres()->hwndPres, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(40, 0));
                  scrolled.push_back(Otl()->scrollPos / Otl()->lineHeight);
                  SendMessage(Pres()->hwndPres, WM_VSCROLL, SB_LINEUP, 0);
                  scrolled.push_back(Otl()->scrollPos / Otl()->lineHeight);
                  Command(PRES_ID_PAGEVIEW_BUTTON);
                },
                [&] {
                  pagesAfterBig = GPageListCount(Pres()->pages);
                  Command(PRES_ID_OUTLINER_BUTTON);
                },
                fresh, [&] { Import(oemPath); }, [&] { fromOem = Outline(); }, fresh,
                [&] { Import(nulPath); }, [&] { fromNul = Outline(); }, fresh, [&] { Import(crPath); },
                [&] { fromCr = Outline(); }, fresh, [&] { Import(longPath); },
                [&] {
                  fromLong = Outline();
                  outlineBeforeHuge = fromLong;
                  // Cleared so that the id read after the import is the one raised by the
                  // oversized file.
                  ErrClear();
                  hugeResult = Import(hugePath);
                  DWORD id = 0;
                  ErrCount(0, nullptr, &id);
                  hugeError = static_cast<uint16_t>(id);
                  ErrClear();
                  outlineAfterHuge = Outline();
                }});
  // Put back before the first expectation: an ASSERT that fails below leaves the test, and the
  // changed code page would then stay set.
  PrefSetInt(PREF_FILE_XLATE_CP, 100);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(bigResult, 1);
  // The import goes in at the caret, in the empty title of the new presentation.
  ASSERT_EQ(fromBig.size(), 1000u);
  EXPECT_EQ(fromBig[0], "T Line 0");
  EXPECT_EQ(fromBig[1], "1 Line 1");
  EXPECT_EQ(fromBig[2], "2 Line 2");
  EXPECT_EQ(fromBig[3], "3 Line 3");
  EXPECT_EQ(fromBig[999], "3 Line 999");
  EXPECT_EQ(pagesAfterBig, 250);
  EXPECT_EQ(scrolled, (std::vector<int>{1, 40, 39}));
  // In code page 850 byte 0x82 is an e with acute accent and 0x87 a c with cedilla. The outline
  // holds them in the Windows character set, as 0xE9 and 0xE7.
  EXPECT_EQ(fromOem, (std::vector<std::string>{"T Caf\xE9", "1 Gar\xE7on"}));
  EXPECT_EQ(fromNul, (std::vector<std::string>{"T abcd", "1 ef"}));
  EXPECT_EQ(fromCr, (std::vector<std::string>{"T one", "1 two", "2 three"}));
  ASSERT_EQ(fromLong.size(), 2u);
  // The text is exactly 100000 characters, 20000 times "word ". The 2 added are the "T " that
  // Outline() puts in front, so nothing was cut, not even the last space.
  EXPECT_EQ(fromLong[0].size(), longLine.size() + 2);
  EXPECT_EQ(fromLong[1], "1 y");
  EXPECT_EQ(hugeResult, 0);
  EXPECT_EQ(hugeError, 9424);
  // A refused import must leave the outline as it was, with no part of the file inserted.
  EXPECT_EQ(outlineAfterHuge, outlineBeforeHuge);
}

TEST_F(Outliner, ClosingWritesTheOutlineBackBeforeTheSaveQuestion) {
  int allowed = -1, pagesAfter = 0, changedAfter = -1;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("First");
                  KeyPress(VK_RETURN);
                  TypeText("Second");
                },
                [&] {
                  // The check is called directly and not through the File Close command, so the
                  // presentation is still open and its pages and the changed flag can be examined.
                  allowed = OtlBeforeCommand(Pres(), 64);  // File Close
                  pagesAfter = GPageListCount(Pres()->pages);
                  changedAfter = Otl()->changed;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(allowed, 1);
  EXPECT_EQ(pagesAfter, 2);
  EXPECT_EQ(changedAfter, 0);
}

TEST_F(Outliner, OutlineSurvivesSaveAndReopen) {
  std::vector<std::string> typed, reopened;
  const std::string dos = [&] {
    std::string d = "C:" + dir + "/talk.pre";
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }();
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Agenda");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Welcome");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Coffee");
                  KeyPress(VK_RETURN);
                  Shifted(VK_TAB);
                  Shifted(VK_TAB);
                  TypeText("Results");
                },
                [&] {
                  typed = Outline();
                  // Posted, so that this step ends first. The Save As dialog is then up when the
                  // next step looks for it.
                  PostMessage(App().frame, WM_COMMAND, 66, 0);  // Save As, from the outliner
                },
                [&] {
                  HWND box = DialogTitled("File Save As");
                  ASSERT_NE(box, 0);
                  // The full path goes into the name field, so the result does not depend on the
                  // dialog's current folder.
                  SetDlgItemText(box, 204, dos.c_str());
                  SendMessage(box, WM_COMMAND, IDOK, 0);
                },
                [&] { SendMessage(Frame().activePres, WM_CLOSE, 0, 0); },
                [&] { PostMessage(App().frame, WM_COMMAND, 62, 0); },
                [&] {
                  HWND box = DialogTitled("File Open");
                  ASSERT_NE(box, 0);
                  SetDlgItemText(box, 204, dos.c_str());
                  SendMessage(box, WM_COMMAND, IDOK, 0);
                },
                [&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] { reopened = Outline(); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(typed, (std::vector<std::string>{"T Agenda", "1 Welcome", "2 Coffee", "T Results"}));
  // Compared with what was read before the save, so the levels must survive the file as well as
  // the text.
  EXPECT_EQ(reopened, typed);
}

}  // namespace

namespace {

// As Shifted, but for any modifier. The modifier is released last, so the key is pressed and let
// go while it is held.
void Chord(int modifier, int vk) {
  KeyDown(modifier);
  KeyPress(vk);
  KeyUp(modifier);
}

}  // namespace

// A body line selected with Shift+Home, copied with Ctrl+Ins and pasted with
// Shift+Ins on a new line below: the outline holds the line twice.
TEST_F(Outliner, CopiedLinePastesWithTheKeys) {
  std::vector<std::string> outline;
  int rc = Run({[&] { Command(PRES_ID_OUTLINER_BUTTON); },
                [&] {
                  TypeText("Intro");
                  KeyPress(VK_RETURN);
                  KeyPress(VK_TAB);
                  TypeText("Point one");
                },
                [&] { Chord(VK_SHIFT, VK_HOME); }, [&] { Chord(VK_CONTROL, VK_INSERT); },
                [&] {
                  // End drops the selection and goes to the end of the line. Were the line still
                  // selected, Return would replace it and one copy would be lost.
                  KeyPress(VK_END);
                  KeyPress(VK_RETURN);
                },
                [&] { Chord(VK_SHIFT, VK_INSERT); }, [&] { outline = Outline(); }});
  EXPECT_EQ(rc, 0);
  // The new line starts on level 1 like the one above, and the pasted text must stay on that
  // level.
  EXPECT_EQ(outline, (std::vector<std::string>{"T Intro", "1 Point one", "1 Point one"}));
}
