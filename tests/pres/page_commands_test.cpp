// Page commands as a user works: pages added from the layouts of the master
// pages (Page New, F7, the layout field's list), placeholders filled, layouts
// changed, every step undone back to the start; renaming from the status
// field, duplicating, removing, the layout preview and the background dialog,
// a saved presentation read back, and the odd inputs (long names, 1,000 pages).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"
#include "graphics/oogs.h"
#include "graphics/oogs_text.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/pagecmd.h"
#include "pres/pagedlg.h"
#include "pres/pageops.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "pres/toolbox.h"
#include "pres/ttextblk.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

using Step = std::function<void()>;

// Runs the whole program headless for each test. A test hands Run a script of steps, which act on
// the live windows from inside the message loop and store what they see in the test's locals; the
// expectations follow once WinMain has returned. Work that needs the loop to turn, such as typed
// keys or a dialog coming up, is split over two steps.
class PageCommands : public ::testing::Test {
 protected:
  // The presentation state, the error list and the message box log outlive a test, so they are
  // emptied here before the program starts.
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
    ErrClear();
    ClearMessageBoxLog();
  }
  void TearDown() override { PresResetForTest(); }
  // Returns the exit code of WinMain. The call blocks until the program ends, which is what lets
  // steps capture the caller's locals by reference.
  int Run(std::vector<Step> steps) {
    SetIdleScript(std::move(steps));
    std::string line;
    return WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
};

// Looks the presentation up afresh on each call, so it is meant for use inside a step, while a
// presentation window is active.
PresInst* Pres() { return PresFromWindow(Frame().activePres); }
// SendMessage returns after the command has been handled, so its effect can be read on the next
// line. In these scripts 2000 + n goes to page n of the list on show and 3000 + n gives the
// current page layout n.
void Command(UINT id) { SendMessage(Frame().activePres, WM_COMMAND, id, 0); }
// The active window is the topmost dialog: with an error box open over a dialog, this returns the
// error box.
HWND Dialog() { return GetActiveWindow(); }
// Presses Alt+Backspace, the classic Windows undo key. Callers read the outcome in a later step,
// after the keys have passed through the message loop.
void Undo() {
  KeyDown(VK_MENU);
  KeyPress(VK_BACK);
  KeyUp(VK_MENU);
}

// Puts a text object on the page directly, without an undo step or a block role. Null or empty
// text leaves the object empty, and a failed creation returns null.
OogsObject* Text(GPage* page, RECT box, const char* text) {
  OogsObject* o = TextObjCreateStyled(page->context, &box, nullptr);
  if (o && text && *text) TextObjAppendLevelText(o, text, static_cast<uint32_t>(std::strlen(text)), 1);
  return o;
}
// The value is 0 because for these roles the presence of the tag is what counts.
void Tag(GPage* page, OogsObject* o, int16_t tag) { ObjPropSet(page, o, tag, 0); }

// Boxes are in page units with y growing upward, so top is the larger number.
constexpr RECT kTitle{2500, 7000, 9500, 6000};
constexpr RECT kBody{500, 5500, 9500, 1000};
// Covers the right part of the body area; the drag test drops its rectangle inside it.
constexpr RECT kPicture{5500, 5500, 9500, 1500};

// Four layouts: Title (title and subtitle), Bullets (title and body), Picture
// (title and a graphic block) and Blank (a plain rectangle, no blocks).
void MakeLayouts(PresInst* p) {
  // A new presentation already has one master page, which is renamed here and becomes layout 1.
  GPage* title = GPageListNth(p->masters, 1);
  std::snprintf(title->name, sizeof title->name, "Title");
  Tag(title, Text(title, kTitle, "Type text here"), PROP_MASTER_TEXT);
  Tag(title, Text(title, RECT{500, 4500, 9500, 3500}, "Type the subtitle here"), PROP_MASTER_TEXT);
  GPage* masters[3];
  const char* names[3] = {"Bullets", "Picture", "Blank"};
  for (int i = 0; i < 3; ++i) {
    masters[i] = GPageCreate(p, names[i]);
    // Positions 2, 3 and 4 follow the Title master. These numbers are the ones that the 3000 + n
    // commands, the layout list and PageLayoutNumber work with.
    GPageListInsert(p->masters, i + 2, masters[i]);
  }
  Tag(masters[0], Text(masters[0], kTitle, "Type text here"), PROP_MASTER_TEXT);
  Tag(masters[0], Text(masters[0], kBody, "Type text here"), PROP_MASTER_TEXT);
  Tag(masters[1], Text(masters[1], kTitle, "Type text here"), PROP_MASTER_TEXT);
  Tag(masters[1], Text(masters[1], kPicture, "Place graphic here"), PROP_GRAPHIC_PLACE);
  // A strip along the bottom edge. It gets no tag, so a page with this layout receives no
  // placeholder from it.
  RECT band{0, 500, 10000, 0};
  RectCreate(masters[2]->context, &band, nullptr);
}

// Gives an empty string for objects that are not text, so callers can pass whatever a walk finds.
std::string TextOf(OogsObject* o) {
  if (OogsGetType(o) != OOGS_TEXT) return "";
  // One byte more than the reported size leaves room for the terminator; the string is then cut at
  // the first zero byte.
  std::string s(static_cast<size_t>(TextObjTextSize(o, 0)) + 1, '\0');
  TextObjGetText(o, s.data(), 0);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// The page list object for object: names, layouts and each object's type, box,
// roles and text.
std::string Describe(PresInst* p, bool prompts = true) {
  std::ostringstream out;
  for (int i = 1; i <= GPageListCount(p->pages); ++i) {
    GPage* page = GPageListNth(p->pages, i);
    out << page->name << " layout " << PageLayoutNumber(p, page) << ":";
    // The walk runs from the back of the drawing order to the front, so two pages with the same
    // objects stacked differently give different text.
    for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
      // The background belongs to each page and is no content. Prompts are left out on request,
      // because they are made when a page is shown and would differ between a shown and an unshown
      // page.
      if (o == page->background || (!prompts && TBlkIsPrompt(o))) continue;
      RECT b{};
      OogsGetBox(o, &b);
      out << " [" << int{OogsGetType(o)} << " " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
      // The role is tested with ObjPropHas before it is read, so a role whose value is 0 still
      // appears in the text.
      for (int16_t tag : {PROP_TEXT_BLOCK, PROP_PROMPT, PROP_GRAPHIC_BLOCK})
        if (ObjPropHas(o, tag)) out << " t" << tag << "=" << ObjPropGet(o, tag);
      out << " '" << TextOf(o) << "']";
    }
    out << "\n";
  }
  return out.str();
}

// Page New: the title, the layout (0: none) and OK.
void NewPageDialog(const char* title, int layout) {
  HWND d = Dialog();
  SetDlgItemText(d, PAGEDLG_NEW_TITLE, title);
  // Layout 0 clears the check box, and the page is then made without a layout.
  CheckDlgButton(d, PAGEDLG_USE_LAYOUT, layout > 0 ? 1 : 0);
  // List box entries count from 0 while layouts count from 1, so layout 2 is entry 1.
  if (layout > 0) SendDlgItemMessage(d, PAGEDLG_LAYOUTS, LB_SETCURSEL, layout - 1, 0);
  SendMessage(d, WM_COMMAND, IDOK, 0);
}

// Turns page units into the screen coordinates that the mouse helpers take: first to the drawing
// window's device units, in place, then from its client area to the screen.
POINT Device(int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  DrawWndToDevice(Pres(), &p, 1);
  return ClientPoint(Pres()->hwndDraw, p.x, p.y);
}

// Clicks the middle of the tool's button as it lies on the screen, so the selection goes through
// the real toolbox window.
void ClickTool(int16_t tool) {
  auto* rec = static_cast<ToolboxRec*>(Pres()->toolbox);
  RECT r{};
  GetWindowRect(rec->buttons[tool], &r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void ClickPage(int x, int y) {
  // Without the pause, two clicks close together could be taken as a double click.
  AdvanceClock(GetDoubleClickTime() + 1);
  const POINT s = Device(x, y);
  Click(s.x, s.y);
}

void Drag(POINT a, POINT b) {
  // Both ends are converted before the button goes down.
  const POINT s = Device(a.x, a.y), e = Device(b.x, b.y);
  AdvanceClock(GetDoubleClickTime() + 1);
  MouseMove(s.x, s.y);
  MouseDown(Button::Left, s.x, s.y);
  // Moves in quarters of the way. Multiplying before dividing makes the last move land exactly on
  // the end point, where the button is then released.
  for (int i = 1; i <= 4; ++i) MouseMove(s.x + (e.x - s.x) * i / 4, s.y + (e.y - s.y) * i / 4);
  MouseUp(Button::Left, e.x, e.y);
}

// Pages count from 1.
GPage* PageAt(int n) { return GPageListNth(Pres()->pages, n); }

// Goes through a whole session by mouse, keys and dialogs, then undoes it completely. The state at
// the end must equal the text taken at the start, so a command that leaves something behind or
// records too few steps fails here.
TEST_F(PageCommands, FivePagesFromTheLayoutsFilledThenUndoneBackToTheStart) {
  std::string start, titleAfterTyping, afterLayoutChange;
  std::vector<std::string> names;
  std::vector<int> layouts;
  uintptr_t pictureBlock = 0;
  int undoable = 0;
  std::string end;
  int rc = Run({[&] {
                  MakeLayouts(Pres());
                  // Taken after the layouts are made and before the first command, which makes it
                  // the state that a full undo has to reach.
                  start = Describe(Pres());
                  Command(3001);  // the layout field's list: Title for page 1
                },
                [&] { ClickTool(TOOL_TEXT); },
                [&] { ClickPage(2800, 6850); },  // into the title's prompt
                [&] { TypeText("Welcome"); },
                [&] { ClickTool(TOOL_POINTER); },
                [&] {
                  // Block 1 is the title; after the typing its entry leads to the object that
                  // holds the user's text.
                  titleAfterTyping = TextOf(TBlkTextEntry(PageAt(1), 1)->pageObject);
                  Command(3002);  // Bullets: the typed title keeps block 1
                },
                [&] {
                  // Title and Bullets both have a first text block, so the typed title moves over
                  // to the new layout instead of being replaced by a prompt.
                  afterLayoutChange = TextOf(TBlkTextEntry(PageAt(1), 1)->pageObject);
                  Command(241);
                },
                [&] { NewPageDialog("Agenda", 2); },
                [&] { Command(241); },
                [&] { NewPageDialog("Pictures", 3); },
                [&] { ClickTool(TOOL_RECT); },
                [&] { Drag(POINT{1000, 5000}, POINT{2500, 3500}); },
                [&] { Drag(POINT{1750, 4250}, POINT{7500, 4500}); },  // into the graphic block
                [&] {
                  // Looks for the drawn rectangle by its type. The page background is passed over
                  // because it can be a rectangle too.
                  for (OogsObject* o = OogsLastObject(Pres()->currentContext); o; o = OogsStepObject(o, 1))
                    if (OogsGetType(o) == OOGS_RECT && o != Pres()->currentPage->background)
                      pictureBlock = ObjPropGet(o, PROP_GRAPHIC_BLOCK);
                  Command(241);
                },
                [&] { NewPageDialog("Closing", 4); },
                [&] { Command(241); },
                [&] { NewPageDialog("The end", 0); },
                [&] {
                  for (int i = 1; i <= GPageListCount(Pres()->pages); ++i) {
                    names.push_back(PageAt(i)->name);
                    layouts.push_back(PageLayoutNumber(Pres(), PageAt(i)));
                  }
                  // The number is stored first because it shrinks as the loop undoes.
                  undoable = UndoCount(Pres());
                  for (int i = 0; i < undoable; ++i) Undo();
                },
                [&] { end = Describe(Pres()); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(titleAfterTyping, "Welcome");
  EXPECT_EQ(afterLayoutChange, "Welcome");
  EXPECT_EQ(names, (std::vector<std::string>{"Page 1", "Agenda", "Pictures", "Closing", "The end"}));
  // Page 1 ended on Bullets through command 3002, and the last page was made with the layout box
  // cleared, hence 0.
  EXPECT_EQ(layouts, (std::vector<int>{2, 2, 3, 4, 0}));
  // The rectangle was picked up at its middle, 1750,4250, and dropped at 7500,4500, inside the
  // Picture layout's graphic box, so it fills graphic block 1.
  EXPECT_EQ(pictureBlock, 1u);
  // One step each: two layouts, the typed title, four new pages, the rectangle and its move.
  EXPECT_EQ(undoable, 9);
  EXPECT_EQ(end, start);
}

// A layout without the block that a filler fills makes it an orphan; undo gives
// the page its layout and its filled block back.
TEST_F(PageCommands, ChangingToALayoutWithFewerBlocksOrphansTheFillerAndUndoRestoresIt) {
  std::string before, after, undone;
  uintptr_t orphan = 0;
  int rc = Run({[&] {
                  MakeLayouts(Pres());
                  Command(3002);
                },
                [&] {
                  OogsObject* body = TBlkTextEntry(PageAt(1), 2)->pageObject;
                  // The body is filled by direct calls: the prompt goes first, then comes the
                  // text, then the page is told that the object changed. No undo step is wanted
                  // here, since the two undos below belong to the two layout changes.
                  TBlkClearPrompt(PageAt(1), body);
                  TextObjAppendLevelText(body, "Points", 6, 1);
                  GPageObjectsMoved(PageAt(1), body, 0, 4);
                  // Includes the filled body, so the comparison at the end shows that its text and
                  // block number survive both changes.
                  before = Describe(Pres());
                  Command(3001);  // Title: block 2 is a subtitle, the body's text keeps block 2
                  Command(3003);  // Picture: one text block only
                },
                [&] {
                  for (OogsObject* o = OogsLastObject(Pres()->currentContext); o; o = OogsStepObject(o, 1))
                    if (TextOf(o) == "Points") orphan = ObjPropGet(o, PROP_TEXT_BLOCK);
                  after = Describe(Pres());
                  // Takes back the change to Picture; the undo in the next step takes back the
                  // change to Title.
                  Undo();
                },
                [&] { Undo(); },
                [&] { undone = Describe(Pres()); }});
  EXPECT_EQ(rc, 0);
  // An orphan keeps its old block number with 100 added, so the filler of block 2 reads 102. That
  // leaves enough to find its block again.
  EXPECT_EQ(orphan, 102u);
  EXPECT_NE(after, before);
  EXPECT_EQ(undone, before);
}

TEST_F(PageCommands, GoingRenamingDuplicatingAndRemoving) {
  std::vector<std::string> names;
  std::string status, renamed, duplicate, afterRemove, afterUndo;
  int wrappedNext = 0, wrappedPrev = 0, lastNamed = 0;
  int rc = Run({[&] {
                  // Three new pages after the first make four, which is why going back from page 1
                  // lands on page 4.
                  for (int i = 0; i < 3; ++i) Command(247);
                  Command(2001);
                  Command(249);  // previous on page 1: the last page
                  wrappedPrev = GPageListIndexOf(Pres()->pages, Pres()->currentPage);
                  Command(248);  // next on the last page: page 1
                  wrappedNext = GPageListIndexOf(Pres()->pages, Pres()->currentPage);
                  Command(2002);
                  // The page name in the control line, typed over and confirmed.
                  HWND edit = CtrlLineEdit();
                  // Types into the real edit field, so the new name goes through the same focus,
                  // key and Return handling as a user's.
                  SetFocus(edit);
                  SetWindowText(edit, "");
                  TypeText("Intro");
                  KeyPress(VK_RETURN);
                },
                [&] {
                  // Read one step after Return, when the key has been handled.
                  renamed = Pres()->currentPage->name;
                  Command(243);  // Page Duplicate
                },
                [&] {
                  duplicate = Pres()->currentPage->name;
                  for (int i = 1; i <= GPageListCount(Pres()->pages); ++i) names.push_back(PageAt(i)->name);
                  Command(2001);
                  Command(242);  // Page Remove: page 1 goes, the next one is current
                  // The next page takes over at once, so its name can be read right after the
                  // command.
                  afterRemove = Pres()->currentPage->name;
                  Undo();
                },
                [&] {
                  afterUndo = Pres()->currentPage->name;
                  lastNamed = GPageListCount(Pres()->pages);
                }});
  (void)status;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(wrappedPrev, 4);
  EXPECT_EQ(wrappedNext, 1);
  EXPECT_EQ(renamed, "Intro");
  EXPECT_EQ(duplicate, "Intro1");
  // The duplicate stands directly behind its original, and its name is the original's with the
  // first free number.
  EXPECT_EQ(names, (std::vector<std::string>{"Page 1", "Intro", "Intro1", "Page 3", "Page 4"}));
  EXPECT_EQ(afterRemove, "Intro");
  EXPECT_EQ(afterUndo, "Page 1");
  // Four pages and the duplicate, with the removed page back in the list.
  EXPECT_EQ(lastNamed, 5);
}

// Refusals leave everything as it was: the last page, a layout loop, a name
// that is taken (letter case aside) or blank.
TEST_F(PageCommands, RefusedCommandsChangeNothing) {
  DWORD lastError = 0, loopError = 0;
  char dupText[200] = "", blankText[200] = "";
  HWND newDialog = 0;
  int pagesAfterRemove = 0, undoAfter = -1, loopLayout = -1, pagesAtEnd = 0;
  bool dialogStayed = false;
  // Returns the id of the latest error, or 0 if there is none, and empties the list so that the
  // next call sees just what came after. Entries count from 0, so the latest is n - 1.
  auto newest = [] {
    DWORD id = 0;
    const int n = ErrCount(0, nullptr, nullptr);
    if (n > 0) ErrCount(n - 1, nullptr, &id);
    ErrClear();
    return id;
  };
  int rc = Run({[&] {
                  Command(242);
                  pagesAfterRemove = GPageListCount(Pres()->pages);
                  lastError = newest();
                  // A refused command must not leave an undo step that does nothing.
                  undoAfter = UndoCount(Pres());
                  // Master B takes master A's layout; A may not then take B's.
                  PresInst* p = Pres();
                  GPage* b = GPageCreate(p, "B");
                  GPageListInsert(p->masters, 2, b);
                  // B now points to A. Letting A point to B would close a ring, and a walk along
                  // the layout chain would not end.
                  PageAssignLayout(p, b, 1);
                  PageAssignLayout(p, GPageListNth(p->masters, 1), 2);
                  loopError = newest();
                  loopLayout = PageLayoutNumber(p, GPageListNth(p->masters, 1));
                  PageAssignLayout(p, b, 2);  // itself
                  ErrClear();
                  Command(241);
                },
                [&] {
                  // The handle is kept because Dialog() returns the error box while that is open.
                  newDialog = Dialog();
                  // Differs from the existing "Page 1" in letter case alone, which still counts as
                  // taken.
                  SetDlgItemText(newDialog, PAGEDLG_NEW_TITLE, "page 1");
                  SendMessage(newDialog, WM_COMMAND, IDOK, 0);
                },
                [&] {  // the error box over the dialog
                  GetDlgItemText(Dialog(), DLG_ERROR_TEXT, dupText, sizeof dupText);
                  // Closes the error box and leaves the dialog below it open for another try.
                  SendMessage(Dialog(), WM_COMMAND, IDOK, 0);
                },
                [&] {
                  // Spaces and tabs alone count as blank.
                  SetDlgItemText(newDialog, PAGEDLG_NEW_TITLE, "   \t ");
                  SendMessage(newDialog, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  GetDlgItemText(Dialog(), DLG_ERROR_TEXT, blankText, sizeof blankText);
                  SendMessage(Dialog(), WM_COMMAND, IDOK, 0);
                },
                [&] {
                  // After two refusals the same dialog must be active again, not closed or opened
                  // anew.
                  dialogStayed = Dialog() == newDialog;
                  SendMessage(newDialog, WM_COMMAND, IDCANCEL, 0);
                  pagesAtEnd = GPageListCount(Pres()->pages);
                }});
  ClearMessageBoxAnswers();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(pagesAfterRemove, 1);
  EXPECT_EQ(lastError, ERR_PAGE_REMOVE_ALL);
  EXPECT_EQ(undoAfter, 0);
  EXPECT_EQ(loopError, ERR_PAGE_CIRCULAR);
  EXPECT_EQ(loopLayout, 0);
  EXPECT_STREQ(dupText, "Page name page 1 is not unique.");
  EXPECT_STREQ(blankText, "Page name is blank.");
  EXPECT_TRUE(dialogStayed);
  EXPECT_EQ(pagesAtEnd, 1);
}

TEST_F(PageCommands, RemovingAUsedMasterAsksAndUndoGivesThePagesTheirLayoutsBack) {
  int asked = 0, layoutAfter = -1, layoutUndone = -1;
  // The answer has to be in place before the program runs, because the question comes up in the
  // middle of the remove command.
  AnswerMessageBox("referenced", IDOK, false);
  int rc = Run({[&] {
                  MakeLayouts(Pres());
                  Command(3002);
                  Command(247);
                  Command(956);  // show the master pages
                },
                [&] {
                  // With the master pages on show, the go-to command counts masters, so 2002 means
                  // Bullets here and not page 2.
                  Command(2002);  // Bullets
                  Command(242);
                },
                [&] {
                  // Counts the boxes with this question, so asking twice would fail as well as not
                  // asking.
                  for (const auto& m : MessageBoxLog()) asked += m.text.find("referenced") != std::string::npos;
                  layoutAfter = PageLayoutNumber(Pres(), PageAt(1));
                  Undo();
                },
                [&] { layoutUndone = PageLayoutNumber(Pres(), PageAt(1)); }});
  ClearMessageBoxAnswers();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(asked, 1);
  // Pages that used the removed master are left without a layout; undo brings back the master and
  // the pages' links to it.
  EXPECT_EQ(layoutAfter, 0);
  EXPECT_EQ(layoutUndone, 2);
}

// Unlinking copies the layout chain's objects onto the page, the nearer
// master's in front of the farther one's, behind the page's own.
TEST_F(PageCommands, UnlinkingCopiesTheChainsObjectsBehindThePagesOwn) {
  std::vector<std::string> order;
  uint32_t colour = 0;
  std::string undone, before;
  int rc = Run({[&] {
                  PresInst* p = Pres();
                  GPage* far = GPageListNth(p->masters, 1);
                  far->colour1 = 5;
                  GPage* nearer = GPageCreate(p, "Near");
                  GPageListInsert(p->masters, 2, nearer);
                  // Builds a chain: page 1 will use Near, and Near itself uses the first master.
                  PageAssignLayout(p, nearer, 1);
                  // The three texts share one box, so the drawing order alone tells them apart.
                  Text(far, RECT{100, 900, 900, 100}, "far");
                  Text(nearer, RECT{100, 900, 900, 100}, "near");
                  Command(3002);
                  Text(PageAt(1), RECT{100, 900, 900, 100}, "own");
                  // Taken after the page has its layout and its own text, so undoing the unlink
                  // must restore the link and remove the copies.
                  before = Describe(p);
                  Command(245);
                },
                [&] {
                  GPage* page = PageAt(1);
                  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
                    if (o != page->background) order.push_back(TextOf(o));
                  // The page takes over the 5 that was set on the far master, so the look
                  // inherited through the chain stays after the link is cut.
                  colour = page->colour1;
                  Undo();
                },
                [&] { undone = Describe(Pres()); }});
  EXPECT_EQ(rc, 0);
  // Listed from back to front.
  EXPECT_EQ(order, (std::vector<std::string>{"far", "near", "own"}));
  EXPECT_EQ(colour, 5u);
  EXPECT_EQ(undone, before);
}

// The preview of the layout dialog shows the chosen master's page image.
TEST_F(PageCommands, ThePreviewShowsThePageImageOfTheChosenLayout) {
  std::vector<uint32_t> shown, image;
  int width = 0, height = 0;
  int rc = Run({[&] {
                  MakeLayouts(Pres());
                  Command(244);
                },
                [&] {
                  HWND d = Dialog();
                  CheckDlgButton(d, PAGEDLG_USE_LAYOUT, 1);
                  // Entry 2 is the third master, the Picture layout.
                  SendDlgItemMessage(d, PAGEDLG_LAYOUTS, LB_SETCURSEL, 2, 0);
                  // Setting the selection by message does not notify the parent, so the notice a
                  // real click would cause is sent by hand. Without it the preview would not be
                  // told of the change.
                  SendMessage(d, WM_COMMAND, PAGEDLG_LAYOUTS, MAKELPARAM(GetDlgItem(d, PAGEDLG_LAYOUTS), LBN_SELCHANGE));
                },
                [&] {
                  HWND preview = GetDlgItem(Dialog(), PAGEDLG_LAYOUT_PREVIEW);
                  // Has the preview painted now, before its pixels are read.
                  UpdateWindow(preview);
                  RECT c{};
                  GetClientRect(preview, &c);
                  PresInst* p = Pres();
                  // The image need not start at the preview's corner; this offset lines up its
                  // pixels with those drawn below.
                  const POINT at = PageDlgPreviewOrigin(c.right, c.bottom, p->thumbWidth, p->thumbHeight);
                  HDC screen = GetDC(0);
                  HDC mem = CreateCompatibleDC(screen);
                  HBITMAP bm = CreateCompatibleBitmap(screen, p->thumbWidth, p->thumbHeight);
                  HGDIOBJ old = SelectObject(mem, bm);
                  // Draws the same master's page image into a bitmap of its own, as the picture to
                  // compare with.
                  PageBmpDraw(GPageListNth(p->masters, 3), mem, 0, 0);
                  // The bitmap has to leave the device context before it can be read and deleted.
                  SelectObject(mem, old);
                  BitmapPixels(bm, image, width, height);
                  DeleteObject(bm);
                  DeleteDC(mem);
                  ReleaseDC(0, screen);
                  // Samples every third pixel, stays 2 pixels inside the image and stops short of
                  // the preview's edge, so frames do not count.
                  for (int y = 2; y < height - 2 && y + at.y < c.bottom - 1; y += 3)
                    for (int x = 2; x < width - 2 && x + at.x < c.right - 1; x += 3)
                      shown.push_back(WindowPixel(preview, at.x + x, at.y + y) == image[y * width + x]);
                  SendMessage(Dialog(), WM_COMMAND, IDCANCEL, 0);
                }});
  EXPECT_EQ(rc, 0);
  ASSERT_FALSE(shown.empty());
  size_t same = 0;
  for (uint32_t s : shown) same += s;
  // Allows for a few differing pixels: with 1,000 samples, at least 951 have to match.
  EXPECT_GT(same, shown.size() * 95 / 100);
}

TEST_F(PageCommands, BackgroundForTheWholePresentationSpreadsTheCurrentPagesAndUndoes) {
  std::vector<uint32_t> after, undone;
  int rc = Run({[&] {
                  Command(247);
                  Command(247);
                  // Back to page 1, whose background is the one to be spread.
                  Command(2001);
                  // Set directly and so not recorded for undo, which is why page 1 still has 3
                  // after the undo while the others return to the default.
                  PageAt(1)->colour1 = 3;
                  Command(250);
                },
                [&] {
                  HWND d = Dialog();
                  // Checks the scope for all pages and clears the other buttons of the group.
                  CheckRadioButton(d, PAGEDLG_SCOPE_ALL, PAGEDLG_SCOPE_PAGES, PAGEDLG_SCOPE_ALL);
                  SendMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  for (int i = 1; i <= 3; ++i) after.push_back(PageAt(i)->colour1);
                  Undo();
                },
                [&] {
                  for (int i = 1; i <= 3; ++i) undone.push_back(PageAt(i)->colour1);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(after, (std::vector<uint32_t>{3, 3, 3}));
  EXPECT_EQ(undone, (std::vector<uint32_t>{3, GPAGE_DEFAULT_COLOUR, GPAGE_DEFAULT_COLOUR}));
}

TEST_F(PageCommands, ASavedPresentationKeepsItsPlaceholders) {
  // Folder and file name contain spaces, so the path must survive them when writing and reading.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tav page commands";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "Five Pages.pre").string();
  std::string saved, read, firstTitle;
  // Starts at -1 so that a script that stops early is not mistaken for a page without prompts.
  int prompts = -1;
  uint16_t masterColour = 0;
  int rc = Run({[&] {
                  MakeLayouts(Pres());
                  PageSetBackground(GPageListNth(Pres()->masters, 2), 4, 4, 16);
                  Command(3001);
                  OogsObject* title = TBlkTextEntry(PageAt(1), 1)->pageObject;
                  TBlkClearPrompt(PageAt(1), title);
                  TextObjAppendLevelText(title, "Welcome", 7, 1);
                  GPageObjectsMoved(PageAt(1), title, 0, 4);
                  // The new page becomes the current one, so the Picture layout below goes to page
                  // 2.
                  Command(247);
                  Command(3003);
                  RECT box{1000, 3000, 2000, 2000};
                  OogsObject* r = RectCreate(PageAt(2)->context, &box, nullptr);
                  // Fills the graphic block by a direct call, which leaves the title as the one
                  // open placeholder on page 2.
                  TBlkAttachGraphic(PageAt(2), r, 1, 1);
                  Command(2001);
                  // Prompts are left out: page 2 is not on show after reading and has none yet, so
                  // they would make equal files look different.
                  saved = Describe(Pres(), false);
                  // A failed ASSERT leaves this lambda and not the test; the expectations after
                  // the run then fail on the values that were never filled in.
                  ASSERT_EQ(DrwWriteNamedFile(Pres(), path.c_str(), 0x3FF), 1);
                  // Reads the file back into the same presentation, so what follows comes from the
                  // file.
                  ASSERT_EQ(DrwReadFileByName(Pres(), path.c_str(), 62, 0, 1), 1);
                  read = Describe(Pres(), false);
                  RectStyle look{};
                  OogsGetStyle(GPageListNth(Pres()->masters, 2)->background, &look);
                  masterColour = look.fill.foreground;
                  firstTitle = TextOf(TBlkTextEntry(PageAt(1), 1)->pageObject);
                  // Showing page 2 makes its prompts, which are then counted.
                  Command(2002);
                  prompts = 0;
                  for (OogsObject* o = OogsLastObject(Pres()->currentContext); o; o = OogsStepObject(o, 1))
                    prompts += TBlkIsPrompt(o);
                }});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read, saved);
  EXPECT_EQ(firstTitle, "Welcome");
  EXPECT_EQ(prompts, 1);  // the second page's title prompt, made when it is shown
  EXPECT_EQ(masterColour, 4);  // a Looksheet shows its own background colours again
}

// Odd inputs: a name of 80 characters and more, and 1,000 pages.
TEST_F(PageCommands, LongNamesAndAThousandPages) {
  std::string cut, unique;
  int count = 0;
  bool namesUnique = true;
  std::string last;
  int rc = Run({[&] { Command(241); },
                [&] { NewPageDialog(std::string(120, 'N').c_str(), 0); },
                [&] {
                  cut = Pres()->currentPage->name;
                  // Its duplicate's name: the stem gives way so that stem and number fit.
                  Command(243);
                  unique = Pres()->currentPage->name;
                  // The first page, the long-named one and its duplicate are there already: 3 +
                  // 997 = 1,000.
                  for (int i = 0; i < 997; ++i) Command(247);
                  count = GPageListCount(Pres()->pages);
                  for (int i = 1; i <= count && namesUnique; ++i)
                    namesUnique = PageNameIsUnique(Pres(), Pres()->pages, PageAt(i)->name, nullptr, 0) == 0 &&
                                  [&] {
                                    // A page's own name is always found in the list, so the result
                                    // 0 alone proves nothing. The first match has to be page i
                                    // itself; an earlier page with the same name would give a
                                    // smaller number.
                                    int16_t first = 0;
                                    PageNameIsUnique(Pres(), Pres()->pages, PageAt(i)->name, &first, 0);
                                    return first == i;
                                  }();
                  // Gives 3000, the last page command before 3001, where the layout commands
                  // begin.
                  Command(2000 + count);
                  last = Pres()->currentPage->name;
                  Command(248);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(cut, std::string(79, 'N'));
  // The duplicate is just as long: 78 times N and the number 1.
  EXPECT_EQ(unique.size(), 79u);
  EXPECT_EQ(unique.back(), '1');
  EXPECT_EQ(count, 1000);
  EXPECT_TRUE(namesUnique);
}

TEST(PageNames, UniqueNamesTakeTheStemAndTheFirstFreeNumber) {
  // Pure name rules on a list of three pages.
  StartHeadless(1024, 768);
  // This test does without the fixture, so it sets up and resets the program itself.
  TavJoinSubsystems();
  PresResetForTest();
  struct Case {
    const char* given;
    // A free name stays as it is. A taken one loses its number and gets the lowest free one, so
    // "Chart 7" becomes "Chart 1". A name without a stem, empty or all digits, falls back on
    // "Page", where 1 and 2 are taken.
    const char* expected;
  } cases[] = {{"Intro", "Intro1"}, {"", "Page 3"}, {"Chart 7", "Chart 1"}, {"42", "Page 3"}, {"new", "new"}};
  std::vector<std::string> got;
  SetIdleScript({[&] {
    PresInst* p = Pres();
    std::snprintf(GPageListNth(p->pages, 1)->name, GPAGE_NAME_SIZE, "Intro");
    // Each page goes in at the end, one past the current count.
    for (const char* n : {"Page 1", "Page 2", "Chart 7", "42"}) GPageListInsert(p->pages, GPageListCount(p->pages) + 1, GPageCreate(p, n));
    for (const Case& c : cases) {
      char buffer[GPAGE_NAME_SIZE];
      // The function changes the name in place, so it works on a copy. The result is not put into
      // the list, which is why two cases can both give "Page 3".
      std::snprintf(buffer, sizeof buffer, "%s", c.given);
      PageMakeUniqueName(p, p->pages, buffer);
      got.push_back(buffer);
    }
    char master[GPAGE_NAME_SIZE];
    // In the master list the stem is "Looksheet", and with one master there the new name gets
    // number 2.
    PageMakeName(p, p->masters, master);
    got.push_back(master);
  }});
  std::string line;
  EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
  PresResetForTest();
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.expected);
  expected.push_back("Looksheet 2");
  EXPECT_EQ(got, expected);
}

// The three cases are an unchanged frame, one of equal size shifted by 500, and one of half the
// width. In the last, the largest frame of the old 4:3 shape is 5000 by 3750, so objects shrink by
// half in both directions.
TEST(PageRescale, ObjectsFollowTheFrameUniformly) {
  struct Case {
    RECT from, to;
    uint32_t flags;
  } cases[] = {
      {{0, 7500, 10000, 0}, {0, 7500, 10000, 0}, 0},
      {{0, 7500, 10000, 0}, {500, 7500, 10500, 0}, RESCALE_MOVE},
      {{0, 7500, 10000, 0}, {0, 7500, 5000, 0}, RESCALE_MOVE | RESCALE_SCALE},
  };
  for (const Case& c : cases) {
    RescaleRecord r{};
    RECT fit{};
    PageRescaleSetup(&r, &c.from, &c.to, &fit);
    // The flags tell which work is needed: none for equal frames, a move for the shift, and both
    // for the narrower frame, whose middle also goes from 5000 to 2500.
    EXPECT_EQ(r.flags, c.flags);
    // The fitted frame keeps the old aspect ratio and sits centred in the new one.
    EXPECT_NEAR(double(fit.right - fit.left) / (fit.top - fit.bottom), 10000.0 / 7500, 0.01);
    // Integer halves may round differently, so a difference of 1 is accepted.
    EXPECT_NEAR((fit.left + fit.right) / 2, (c.to.left + c.to.right) / 2, 1);
  }
}

}  // namespace
