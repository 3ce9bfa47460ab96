// Presentations in the running program: File New opens windows with their child
// windows laid out and their page drawn, Ctrl+F6 walks them, tile and cascade
// place them, Ctrl+F4 closes one and its heaps go, a maximized one merges its
// title into the frame's caption, and a failure at any creation step leaves no
// window, heap or count behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/cmd_seams.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Each test captures its results by reference into its own locals and checks most of them after
// WinMain has returned. An ASSERT inside a step leaves only that step's lambda, so the checks
// after Run still execute and have to cope with results that were not filled in.
class PresWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override {
    // Allocation failure is disarmed first, so that a test that stopped with it armed cannot make
    // the reset or the next test fail.
    MMTestFailAllocAfter(-1);
    PresResetForTest();
  }
  // Hands the steps to the idle script and runs the whole program on the calling thread. The steps
  // run inside WinMain, so locals they capture by reference are still alive, and the result is the
  // program's exit code.
  int Run(std::vector<Step> steps) {
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

// Takes a snapshot, starting from whichever MDI client the frame has now, so a call after the
// client was replaced lists the new one's windows. Handles in an earlier result may belong to
// windows closed since.
std::vector<HWND> Presentations() {
  std::vector<HWND> out;
  for (HWND w = PresFirstWindow(App().mdiClient); w; w = PresNextWindow(w)) out.push_back(w);
  return out;
}

// The zeroed buffer makes a window without text give an empty string; a longer title is cut to 127
// characters.
std::string Title(HWND w) {
  char text[128] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

// Heaps by name, as the memory manager lists them.
std::map<std::string, int> Heaps() {
  std::map<std::string, int> out;
  char name[64];
  // Each call overwrites name, so it is counted before the loop moves on. Counts are kept rather
  // than a set because several open presentations have heaps of the same name.
  for (MMHeapHandle h = MMHeapNext(nullptr, name); h; h = MMHeapNext(h, name)) ++out[name];
  return out;
}

PresInst* Rec(HWND w) { return PresFromWindow(w); }

// The text a status field shows (an icon box keeps it in its first window long).
std::string FieldText(HWND presWindow, int id) {
  const char* text = reinterpret_cast<const char*>(GetWindowLong(GetDlgItem(presWindow, id), 0));
  return text ? text : "";
}

// The command is sent, not posted, so the window is made or refused by the time this returns and
// callers can compare counts at once.
void NewPresentation() { SendMessage(App().frame, WM_COMMAND, PRES_CREATE_NEW, 0); }

}  // namespace

// The work is split into three steps because the keys take effect through the message loop: each
// step ends with a key sequence and the next one reads what it did.
TEST_F(PresWindow, NewSwitchTileCascadeCloseAndMaximize) {
  std::vector<std::string> titles;
  HWND before = 0, after = 0;
  std::map<std::string, int> heapsOpen, heapsClosed;
  RECT tiled[2]{}, cascaded[2]{};
  std::string merged;
  int left = 0;
  int rc = Run({[&] {
                  // One presentation is already open when the steps begin, so three more make the
                  // four titles expected below.
                  for (int i = 0; i < 3; ++i) NewPresentation();
                  for (HWND w : Presentations()) titles.push_back(Title(w));
                  before = Frame().activePres;
                  KeyDown(VK_CONTROL);
                  KeyPress(VK_F6);
                  KeyUp(VK_CONTROL);
                },
                [&] {
                  after = Frame().activePres;
                  SendMessage(App().frame, WM_COMMAND, 661, 0);  // Tile
                  // The handles are taken once and used for both layouts, so index i means the
                  // same window after tile and after cascade even if the window order changes.
                  auto all = Presentations();
                  for (int i = 0; i < 2; ++i) GetWindowRect(all[static_cast<size_t>(i)], &tiled[i]);
                  SendMessage(App().frame, WM_COMMAND, 662, 0);  // Cascade
                  for (int i = 0; i < 2; ++i) GetWindowRect(all[static_cast<size_t>(i)], &cascaded[i]);
                  heapsOpen = Heaps();
                  KeyDown(VK_CONTROL);
                  KeyPress(VK_F4);
                  KeyUp(VK_CONTROL);
                },
                [&] {
                  heapsClosed = Heaps();
                  left = static_cast<int>(Presentations().size());
                  SendMessage(App().mdiClient, WM_MDIMAXIMIZE, Frame().activePres, 0);
                  merged = Title(App().frame) + "|" + Title(Frame().activePres);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(titles.size(), 4u);
  // Sorted because only the set of names matters here, not the order in which the windows are
  // walked.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Untitled1", "Untitled2", "Untitled3", "Untitled4"}));
  EXPECT_NE(before, 0);
  EXPECT_NE(after, before) << "Ctrl+F6 activates the next presentation";
  EXPECT_FALSE(EqualRect(&tiled[0], &tiled[1]));
  EXPECT_NE(cascaded[0].left, cascaded[1].left) << "cascaded windows step aside";
  EXPECT_EQ(left, 3);
  // Each presentation has one heap of each of these names, so closing one of four takes the count
  // from 4 to 3. A name missing from both maps reads as 0 in each and fails, since 0 is not -1.
  for (const char* name : {"Tav Main Inst", "Tav Main Objects", "Tav OOGS", "Page 1", "Looksheet 1"})
    EXPECT_EQ(heapsClosed[name], heapsOpen[name] - 1) << name;
  // The step joined the two titles with a bar; the text before the first bar is the frame's
  // caption and the rest is the child's own title.
  const std::string frameTitle = merged.substr(0, merged.find('|'));
  const std::string child = merged.substr(merged.find('|') + 1);
  EXPECT_EQ(frameTitle, "Vexamo Graphics - [" + child + "]");
}

TEST_F(PresWindow, ChildrenLaidOutAndPageDrawn) {
  struct Placed {
    int id;
    RECT r;
    bool visible;
  };
  std::vector<Placed> placed;
  RECT client{};
  uint32_t pagePixel = 0, outside = 0;
  std::string status;
  int pages = 0, masters = 0;
  int rc = Run({[&] {
    HWND w = Frame().activePres;
    ASSERT_NE(w, 0);
    PresInst* p = Rec(w);
    ASSERT_NE(p, nullptr);
    GetClientRect(w, &client);
    // The twelve child ids are consecutive, so they are stored in id order and can be found later
    // by subtraction.
    for (int id = 975; id <= 986; ++id) {
      HWND c = GetDlgItem(w, id);
      ASSERT_NE(c, 0) << id;
      RECT r{};
      GetWindowRect(c, &r);
      // GetWindowRect answers in screen coordinates; both corners are converted so that the edges
      // can be compared with 0 and with the client's width and height.
      POINT tl{r.left, r.top}, br{r.right, r.bottom};
      ScreenToClient(w, &tl);
      ScreenToClient(w, &br);
      placed.push_back({id, RECT{tl.x, tl.y, br.x, br.y}, IsWindowVisible(c) != 0});
    }
    status = FieldText(w, PRES_ID_PAGE_STATUS) + "|" + FieldText(w, PRES_ID_LAYOUT_STATUS);
    pages = GPageListCount(p->pages);
    masters = GPageListCount(p->masters);
    // Forces the pending paint now; without it the pixels could be read before the page was drawn.
    UpdateWindow(p->hwndDraw);
    RECT vr{};
    GetClientRect(p->hwndDraw, &vr);
    pagePixel = WindowPixel(p->hwndDraw, vr.right / 2, vr.bottom / 2);
    outside = WindowPixel(p->hwndDraw, p->toolboxRight + 2, vr.bottom / 2);  // beside the toolbox
  }});
  EXPECT_EQ(rc, 0);
  // Must stop the test when the step ended early, because the lookup below indexes without a
  // check.
  ASSERT_EQ(placed.size(), 12u);
  // Id 982, for example, is entry 7.
  auto at = [&](int id) { return placed[static_cast<size_t>(id - 975)]; };
  const int W = client.right, H = client.bottom;
  // The view buttons stand in a column at the right, above the vertical scroll bar.
  EXPECT_EQ(at(975).r.top, 0);
  EXPECT_LT(at(975).r.top, at(976).r.top);
  EXPECT_LT(at(976).r.top, at(985).r.top);
  EXPECT_LT(at(985).r.top, at(981).r.top);
  EXPECT_EQ(at(981).r.bottom, at(982).r.top);
  // At least W rather than exactly W: the column may run past the client's right edge but must
  // leave no gap there.
  EXPECT_GE(at(975).r.right, W);
  // The bottom row: previous, status, next, layout, horizontal scroll bar.
  EXPECT_EQ(at(977).r.left, 0);
  EXPECT_LT(at(977).r.left, at(979).r.left);
  EXPECT_LT(at(979).r.left, at(978).r.left);
  EXPECT_LT(at(978).r.left, at(980).r.left);
  EXPECT_LT(at(980).r.left, at(982).r.left);
  EXPECT_EQ(at(982).r.bottom, H);
  // The page view fills the rest and is the one view shown.
  EXPECT_EQ(at(983).r.left, 0);
  // One pixel column is left free between the page view and the buttons.
  EXPECT_EQ(at(983).r.right, at(975).r.left - 1);
  EXPECT_EQ(at(983).r.bottom, at(982).r.top);
  EXPECT_TRUE(at(983).visible);
  EXPECT_FALSE(at(984).visible);
  EXPECT_FALSE(at(986).visible);
  EXPECT_EQ(status, "Page 1 of 1|Page Layout");
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(masters, 1);
  EXPECT_NE(pagePixel, 0u) << "the page is drawn";
  EXPECT_TRUE(PixelNear(outside, 0xC0C0C0, 8)) << std::hex << outside;
}

// Each creation step that allocates fails in turn: the count of failures before
// the first success is the number of steps, and every failure leaves the program
// as it was.
TEST_F(PresWindow, FailureAtEachCreateStepLeavesNothing) {
  int failures = 0;
  bool clean = true;
  std::string firstBad;
  int rc = Run({[&] {
    const size_t windows = Presentations().size();
    const auto heaps = Heaps();
    const int open = PresOpenCount();
    // k is the number of allocations that succeed before one fails, so k = 0 fails the first. The
    // upper bound ends the loop if creation never succeeds.
    for (int k = 0; k < 2000; ++k) {
      MMTestFailAllocAfter(k);
      NewPresentation();
      // Disarmed straight after the attempt, so that the checks and the clean-up of errors run
      // with normal memory.
      MMTestFailAllocAfter(-1);
      if (Presentations().size() != windows) break;  // made at last
      ++failures;
      ErrClear();
      // Both the module's count and the frame's own are held to the same starting value, so they
      // may not drift apart either.
      if (Heaps() != heaps || PresOpenCount() != open || Frame().presCount != open) {
        clean = false;
        if (firstBad.empty()) firstBad = std::to_string(k);
      }
    }
  }});
  EXPECT_EQ(rc, 0);
  // Without this the test would pass if the failures were not taking effect: the first attempt
  // would succeed, and nothing would have been compared.
  EXPECT_GT(failures, 10);
  EXPECT_TRUE(clean) << "first leak after " << firstBad << " allocations";
}

TEST_F(PresWindow, EleventhPresentationIsRefused) {
  size_t count = 0;
  uint16_t flags = 0;
  DWORD id = 0;
  int rc = Run({[&] {
    while (Presentations().size() < PRES_MAX_OPEN) NewPresentation();
    // Taken with the limit reached, so any heap the refused attempt left behind shows as a
    // difference.
    const auto heaps = Heaps();
    NewPresentation();
    count = Presentations().size();
    // With null pointers the call serves only to give the number pending; that number less one
    // picks the newest entry. Nothing is read when none is pending.
    if (ErrCount(0, nullptr, nullptr) > 0) ErrCount(ErrCount(0, nullptr, nullptr) - 1, &flags, &id);
    ErrClear();
    EXPECT_EQ(Heaps(), heaps);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(count, static_cast<size_t>(PRES_MAX_OPEN));
  EXPECT_EQ(id & 0xFFFF, ERR_PRES_TOO_MANY);
}

TEST_F(PresWindow, ViewSwitchAndMastersWithUndo) {
  std::vector<std::string> seen;
  int rc = Run({[&] {
    PresInst* p = Rec(Frame().activePres);
    ASSERT_NE(p, nullptr);
    // Records the view mode, M or P for the list shown, and the status text: "2P Page 1 of 1" is
    // the sorter over the ordinary pages.
    auto note = [&] {
      seen.push_back(std::to_string(p->viewMode) + (p->shownList == p->masters ? "M " : "P ") +
                     FieldText(p->hwndPres, PRES_ID_PAGE_STATUS));
    };
    note();
    SendMessage(p->hwndPres, WM_COMMAND, PRES_ID_SORTER_BUTTON, 0);
    note();
    SendMessage(p->hwndPres, WM_COMMAND, 141, 0);  // Undo: back to the page view
    note();
    SendMessage(p->hwndPres, WM_COMMAND, 225, 0);  // the master pages
    note();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p->hwndPres, PRES_ID_OUTLINER_BUTTON)));
    // The refusal shows as a repeated entry: the record after this call is the same "0M" as the
    // one before it.
    PresSetViewMode(p, PRES_VIEW_OUTLINER);  // refused while masters are shown
    note();
    SendMessage(p->hwndPres, WM_COMMAND, 141, 0);  // Undo: the pages again
    note();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p->hwndPres, PRES_ID_OUTLINER_BUTTON)));
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"0P Page 1 of 1", "2P Page 1 of 1", "0P Page 1 of 1",
                                            "0M Page 1 of 1", "0M Page 1 of 1", "0P Page 1 of 1"}));
}

TEST_F(PresWindow, WindowIsNeverSmallerThanItsMinimum) {
  RECT r{};
  int rc = Run({[&] {
    HWND w = Frame().activePres;
    SendMessage(App().mdiClient, WM_MDIRESTORE, w, 0);
    // Zeroed first, so the 150 by 150 checked below comes from the window's answer and not from
    // leftover values.
    MINMAXINFO mm{};
    SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    r = RECT{0, 0, mm.ptMinTrackSize.x, mm.ptMinTrackSize.y};
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 150);
}

TEST_F(PresWindow, PageStatusTextByViewAndPosition) {
  struct Case {
    int pages;
    int current;
    int16_t view;
    const char* expected;
  };
  const Case cases[] = {
      // Pages are only added, so the counts rise.
      {1, 1, PRES_VIEW_PAGE, "Page 1 of 1"},
      {4, 2, PRES_VIEW_OUTLINER, "Outline"},
      {5, 5, PRES_VIEW_SORTER, "Page 5 of 5"},
      {12, 3, PRES_VIEW_PAGE, "Page 3 of 12"},
  };
  std::vector<std::string> got;
  int rc = Run({[&] {
    PresInst* p = Rec(Frame().activePres);
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
      // Tops the list up to the case's count: starting from 1 page, the cases add 0, 3, 1 and 7. A
      // case with fewer pages than the one before would run with too many.
      while (GPageListCount(p->pages) < c.pages) {
        char name[GPAGE_NAME_SIZE];
        GPageDefaultName(p, p->pages, name);
        GPageListInsert(p->pages, GPageListCount(p->pages) + 1, GPageCreate(p, name));
      }
      GPageMakeCurrent(p, GPageListNth(p->pages, c.current));
      const int16_t keep = p->viewMode;
      // The field is set directly, without PresSetViewMode, so only the text function sees the
      // other view; it is put back before the next case makes a page current.
      p->viewMode = c.view;
      char text[80];
      PresPageStatusText(p, text, sizeof text);
      p->viewMode = keep;
      got.push_back(text);
    }
  }});
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << i;
}

TEST_F(PresWindow, PopupItemsAreCutToTheColumnWidth) {
  struct Case {
    int n;
    const char* name;
    int maxWidth;  // characters, one pixel each below
    const char* expected;
  };
  const Case cases[] = {
      {3, "Intro", 100, "3.  Intro"},
      {12, "A long page name", 8, "12.  A l"},
      {1, "", 100, "1.  "},
  };
  // The number and its spaces count towards the width: at 8 characters, "12.  " uses five and
  // leaves three for the name, "A l". An empty name keeps the prefix alone.
  for (const Case& c : cases) {
    char out[120];
    PresPopupItemText(c.n, c.name, c.maxWidth, [](const char* t) { return static_cast<int>(std::strlen(t)); }, out,
                      sizeof out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST_F(PresWindow, SlashOpensTheMenuBarAndHelpContextsFollowTheView) {
  std::vector<int> contexts;
  bool menuOpened = false;
  int rc = Run({[&] {
    PresInst* p = Rec(Frame().activePres);
    ASSERT_NE(p, nullptr);
    EnableMessageLog(true);
    ClearMessageLog();
    SendMessage(p->hwndPres, WM_CHAR, '/', 0);
    // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked off
    // before the comparison.
    for (const LoggedMessage& m : MessageLog(App().frame, WM_SYSCOMMAND, WM_SYSCOMMAND))
      menuOpened = menuOpened || (m.wParam & 0xFFF0) == SC_KEYMENU;
    EnableMessageLog(false);
    // Ends the menu mode the slash started, so that the queries below run without an open menu.
    SendMessage(App().frame, WM_CANCELMODE, 0, 0);
    // The request starts at zero, so a query the window leaves unanswered is recorded as context
    // 0.
    auto ask = [&] {
      TavHelpRequest r{0, 0};
      SendMessage(p->hwndPres, WM_TAV_HELPQUERY, 0, reinterpret_cast<LPARAM>(&r));
      contexts.push_back(r.context);
    };
    ask();                // the pointer: nothing
    // Tool, points mode and view are set one at a time and reset in between, so each answer has a
    // single cause: 14 for the tool, 25 for the points, then 26 and 27 for the two views.
    p->currentTool = 4;   // a drawing tool
    ask();
    p->currentTool = 0;
    p->pointsMode = 1;
    ask();
    p->pointsMode = 0;
    p->viewMode = PRES_VIEW_SORTER;
    ask();
    p->viewMode = PRES_VIEW_OUTLINER;
    ask();
    p->viewMode = PRES_VIEW_PAGE;
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(menuOpened);
  EXPECT_EQ(contexts, (std::vector<int>{0, 14, 25, 26, 27}));
}

TEST_F(PresWindow, AfterTheLastClosesANewClientAndTheFullMenuReturn) {
  HWND clientBefore = 0, clientAfter = 0;
  UINT kindEmpty = 0, kindAgain = 0;
  size_t windows = 0;
  bool live = false;
  int rc = Run({[&] {
    clientBefore = App().mdiClient;
    SendMessage(App().frame, WM_COMMAND, 64, 0);  // Close
    // Read between the close and the next creation, the only moment at which the frame has no
    // presentation.
    kindEmpty = Frame().menuKind;
    NewPresentation();
    clientAfter = App().mdiClient;
    kindAgain = Frame().menuKind;
    windows = Presentations().size();
    // Asked while the program runs, since both windows are gone once WinMain has returned. It
    // shows that the old client was destroyed, not merely replaced in App().
    live = IsWindow(clientAfter) && !IsWindow(clientBefore);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(kindEmpty, MENU_KIND_FILE_ONLY);
  EXPECT_EQ(kindAgain, MENU_KIND_FULL);
  EXPECT_NE(clientAfter, clientBefore);
  EXPECT_TRUE(live);
  EXPECT_EQ(windows, 1u);
}

// Closing the last presentation takes its texts off the control line: the page name,
// the selection and the position do not stay behind for a frame with no document.
TEST_F(PresWindow, ClosingTheLastLeavesTheControlLineEmpty) {
  std::string before, after[3];
  int rc = Run({[&] {
    // The three fields are run together because it is enough that one has text; otherwise their
    // being empty after the close would prove nothing.
    for (int f = 0; f < 3; ++f)
      if (const char* t = CtrlLineFieldText(f)) before += t;
    SendMessage(App().frame, WM_COMMAND, 64, 0);  // Close
    for (int f = 0; f < 3; ++f) {
      const char* a = CtrlLineFieldText(f);
      // A field with no text pointer and one with an empty text count as the same.
      after[f] = a ? a : "";
    }
    // Posted, so the frame closes from the message loop after this step has returned, not in the
    // middle of it.
    PostMessage(App().frame, WM_CLOSE, 0, 0);
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(before.empty()) << "the control line shows the presentation while it is open";
  for (int f = 0; f < 3; ++f) EXPECT_EQ(after[f], "") << "field " << f;
}
