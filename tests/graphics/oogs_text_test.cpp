// Text objects on a headless view: the text tool makes and edits them as a user
// does (typing, breaking and joining paragraphs, selecting and styling, the caret
// keys, leaving the edit), and the class keeps the block on its frame through
// stretching and rotation, saves and loads the text through the file code page with
// its style sheet, and refuses damaged records.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "graphics/marker.h"
#include "graphics/oogs_text.h"
#include "graphics/xform.h"
#include "tests/graphics/oogs_fixture.h"
#include "text/fm.h"
#include "win/cursor.h"

namespace {

using oogs_test::ViewFixture;

// Drives text objects through simulated mouse and key input and through direct calls, then checks
// their text, geometry, styles and saved bytes. TextFixture builds the fonts and the text engine's
// device on top of the headless view, and destroys the objects before the fonts. A test gets its
// object from NewByClick, which leaves it in editing, or from Make, which builds it on a given
// frame without an edit. Keys go to the object in view->editObject, and Text reads the outcome
// back. The owner stub's answers and hook decide whether an edit starts and what happens during a
// notification.
constexpr double kPi = 3.14159265358979323846;

TextObjData* Data(OogsObject* o) { return TextObjDataOf(o); }

class TextFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    XlateInit();
    // Real faces measured in the window's page mapping (pixels, y up).
    screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_EQ(FMInit(0, heap, screen), 1);
    reference = CreateCompatibleDC(screen);
    markers = MarkerPortCreate(heap, dc, pbc);
    // One page unit is one pixel, and the negative extent together with the origin at kH turns y
    // upward: page y 0 falls on device row kH, page y 250 on row kH - 250.
    static constexpr XfMapping kPage{0, 0, 1, 1, 0, kH, 1, -1};
    fonts = FMCreateContext(0, pbc, markers, heap, reference, &kPage);
    ASSERT_NE(fonts, nullptr);
    FMAttachDC(fonts, dc, 1);
    TeDeviceParams dev{heap, hwnd, fonts, pbc, DT_RASDISPLAY};
    TeEngineSetDevice(engine, &dev);
    view->fontContext = fonts;
    TeAttrSet size{};
    // The attribute entry carries the address of its value, here a local that ends with SetUp, so
    // the set is good only for the call made in this function. The reset test relies on this
    // default being in force.
    const uint16_t points = 20;
    size.entries[TE_FONTSIZE] = {&points, TE_STATE_SET};
    TeEngineSetDefaultAttributes(engine, &size);
    // Key messages go to the focus window, so without this the typed text would never reach the
    // view.
    SetFocus(hwnd);
    // The owner lets every edit start.
    owner.answers[GR_STEXTEDIT] = 1;
  }

  void TearDown() override {
    // Text objects go before the fonts they measure with.
    if (ctx) OogsDestroyContext(ctx);
    // Leaves no dangling pointer for ViewFixture::TearDown, which runs last.
    ctx = nullptr;
    // From here on things go roughly in the reverse of their creation: the font context was given
    // the markers and the reference DC, so it is destroyed before either of them.
    FMDetachDC(fonts);
    FMDestroyContext(fonts);
    MarkerPortDestroy(markers);
    DeleteDC(reference);
    DeleteDC(screen);
    FMTerminate();
    ViewFixture::TearDown();
  }

  HDC screen = 0, reference = 0;
  MarkerPort* markers = nullptr;
  FMContext* fonts = nullptr;

  // Asks for the length first, gives the buffer one more byte for the terminator and then trims it
  // off. With tagged set, styles and local attributes appear in the string as tags, for example
  // "<+fe=32>two<>" for an emphasized word.
  std::string Text(OogsObject* o, bool tagged = false) {
    const OogsLong n = TextObjTextSize(o, tagged);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    TextObjGetText(o, s.data(), tagged);
    s.resize(static_cast<size_t>(n));
    return s;
  }

  // Builds the frame's corners in the order the class expects: lower left, lower right, upper
  // right, upper left. With y up a box's top is its larger y, so RECT{50, 250, 200, 200} gives
  // p[0] = (50, 200) and p[3] = (50, 250). The defaults make a fixed-width text anchored at the
  // top (0) and left (1).
  OogsObject* Make(const std::string& tagged, RECT box, uint16_t fixed = 1, uint16_t vAlign = 0,
                   uint16_t hAlign = 1) {
    RectData shape{};
    RectStyle style;
    OogsDefaultStyle(view, &style);
    shape.attr = AttrBlock{style.base, style.line, style.fill};
    shape.p[0] = POINT{box.left, box.bottom};
    shape.p[1] = POINT{box.right, box.bottom};
    shape.p[2] = POINT{box.right, box.top};
    shape.p[3] = POINT{box.left, box.top};
    TextObjInit init{static_cast<uint32_t>(tagged.size()), tagged.c_str(), 0, nullptr};
    TextObjOptions opt{0, vAlign, hAlign, {0, 0, 0}, fixed};
    return TextObjCreate(ctx, &shape, &init, &opt);
  }

  // Starts the text tool and clicks on an empty place: a new object edited at once.
  OogsObject* NewByClick(int x, int y) {
    // The result is read from the view after the release, so a null return means that no edit was
    // under way once the click was over.
    OogsSetMode(ctx, OOGS_MODE_TEXT);
    Move(x, y);
    Down(x, y);
    Up(x, y);
    return view->editObject;
  }

  // Shift is pressed inside Control and released before it. The queue is pumped before returning,
  // so a check on the next line sees the finished effect of the key.
  void Ctrl(int vk, bool shift = false) {
    plat::test::KeyDown(VK_CONTROL);
    if (shift) plat::test::KeyDown(VK_SHIFT);
    plat::test::KeyPress(vk);
    if (shift) plat::test::KeyUp(VK_SHIFT);
    plat::test::KeyUp(VK_CONTROL);
    plat::test::PumpUntilIdle();
  }
  void Shifted(int vk) {
    plat::test::KeyDown(VK_SHIFT);
    plat::test::KeyPress(vk);
    plat::test::KeyUp(VK_SHIFT);
    plat::test::PumpUntilIdle();
  }

  // The caret's foot, in page units (the engine places it in the window DC's mapping).
  POINT CaretPoint() {
    POINT p{0, 0};
    GetCaretPos(&p);
    return p;
  }

  // OogsSavedSize gives room to write in, not the record's exact length: it counts the text three
  // times. The count returned by OogsSaveObject is the real size, and the vector is cut to it so
  // that no 0xCD filler is taken for saved data.
  std::vector<uint8_t> Save(OogsObject* o) {
    std::vector<uint8_t> out(OogsSavedSize(o) + 16u, 0xCD);
    const OogsLong n = OogsSaveObject(o, out.data());
    out.resize(static_cast<size_t>(n));
    return out;
  }
};

// ---- the text tool ----

TEST_F(TextFixture, ClickTypesTwoParagraphsAndJoinsThemAgain) {
  OogsObject* o = NewByClick(60, 250);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, OOGS_TEXT);
  EXPECT_EQ(owner.count(GR_MODECREATE), 1);
  EXPECT_EQ(owner.count(GR_STEXTEDIT), 1);
  EXPECT_EQ(view->state, OOGS_MODE_TEXT);
  // Taken by value, because typing changes the edit box in place and the first size is needed for
  // comparison.
  const RECT start = Data(o)->editBox;
  Type("Hello");
  Key(VK_RETURN);
  Type("World");
  const std::string two = Text(o);
  EXPECT_NE(two.find("Hello"), std::string::npos);
  EXPECT_NE(two.find("World"), std::string::npos);
  // The break must add something to the ten letters; which characters it adds is left open here,
  // and the later checks compare against this same string.
  EXPECT_GT(two.size(), std::string("HelloWorld").size());
  EXPECT_TRUE(TextObjIsModified(o));
  // The edit box grew downward with the second paragraph.
  EXPECT_LT(Data(o)->editBox.bottom, start.bottom);
  // Backspace at the start of the second paragraph joins the two.
  Key(VK_HOME);
  Key(VK_BACK);
  EXPECT_EQ(Text(o), "HelloWorld");
  // Enter splits it again where the caret stands.
  Key(VK_RETURN);
  EXPECT_EQ(Text(o), two);
  // Delete at the end of the first paragraph joins them from the other side.
  Key(VK_LEFT);
  // After Enter the caret stands in front of "World", and Left has stepped back over the break to
  // the end of "Hello". Delete therefore removes the break and not a letter.
  Key(VK_DELETE);
  EXPECT_EQ(Text(o), "HelloWorld");
}

TEST_F(TextFixture, SmallDragMakesAnAutoSizedObjectAtTheFirstCorner) {
  OogsSetMode(ctx, OOGS_MODE_TEXT);
  // The drag is 50 units high but only 2 wide. So narrow a width is not taken as a frame, and the
  // object sizes itself to its text instead.
  Drag(100, 200, 102, 150);
  OogsObject* o = view->editObject;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Data(o)->fixedWidth, 0);
  Key(VK_ESCAPE);
  // Nothing was typed, so the self-sized frame has no extent and all four corners lie on the
  // anchor, which is the first press at (100, 200), not the place of release.
  for (const POINT& p : Data(o)->shape.p) {
    EXPECT_EQ(p.x, Data(o)->anchor.x);
    EXPECT_EQ(p.y, Data(o)->anchor.y);
  }
  EXPECT_EQ(Data(o)->anchor.x, 100);
  EXPECT_EQ(Data(o)->anchor.y, 200);
}

TEST_F(TextFixture, CaretKeysLandWhereTheyShould) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> keys;  // key, 0 plain / 1 Control / 2 Shift
    const char* expected;                   // the text after typing "|"
  };
  // Every case starts with the caret behind the final "i", and the typed bar then marks where the
  // keys left it. In the last case two Shift+Left select "hi", so the bar replaces both letters
  // and "abc def g|" remains.
  const std::vector<Case> cases = {
      {"Home", {{VK_HOME, 0}}, "|abc def ghi"},
      {"End after Home", {{VK_HOME, 0}, {VK_END, 0}}, "abc def ghi|"},
      {"Left", {{VK_LEFT, 0}}, "abc def gh|i"},
      {"Control+Left takes a word", {{VK_LEFT, 1}}, "abc def |ghi"},
      {"Control+Home", {{VK_HOME, 1}}, "|abc def ghi"},
      {"Right after Control+Home", {{VK_HOME, 1}, {VK_RIGHT, 0}}, "a|bc def ghi"},
      {"Control+Right to the word's end", {{VK_HOME, 1}, {VK_RIGHT, 1}}, "abc| def ghi"},
      {"Shift+Left then a character replaces", {{VK_LEFT, 2}, {VK_LEFT, 2}}, "abc def g|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OogsObject* o = NewByClick(60, 250);
    ASSERT_NE(o, nullptr);
    Type("abc def ghi");
    for (auto [vk, how] : c.keys) {
      if (how == 1)
        Ctrl(vk);
      else if (how == 2)
        Shifted(vk);
      else
        Key(vk);
    }
    Type("|");
    EXPECT_EQ(Text(o), c.expected);
    Key(VK_ESCAPE);
    // Frees the place at (60, 250), so the next case's click makes a new object there rather than
    // editing this one.
    OogsDeleteObject(o);
  }
}

TEST_F(TextFixture, UpAndDownLeaveTheBlockOnlyAtItsEdgesAndWithoutControl) {
  OogsObject* o = NewByClick(60, 250);
  Type("one");
  Key(VK_RETURN);
  Type("two");
  Key(VK_DOWN);  // on the last line
  // The count is asserted before last() is dereferenced. In the notification w2 tells the
  // direction: 1 for leaving downward, 0 for leaving upward.
  ASSERT_EQ(owner.count(GR_TEXTBLOCKNAV), 1);
  EXPECT_EQ(owner.last(GR_TEXTBLOCKNAV)->w2, 1);
  Key(VK_UP);  // to the first line: not at the edge
  EXPECT_EQ(owner.count(GR_TEXTBLOCKNAV), 1);
  // The caret is already on the first line here, yet with Control held the key must not ask the
  // owner to move on.
  Ctrl(VK_UP);
  EXPECT_EQ(owner.count(GR_TEXTBLOCKNAV), 1);
  Key(VK_HOME);
  Key(VK_UP);
  ASSERT_EQ(owner.count(GR_TEXTBLOCKNAV), 2);
  EXPECT_EQ(owner.last(GR_TEXTBLOCKNAV)->w2, 0);
  EXPECT_EQ(owner.last(GR_TEXTBLOCKNAV)->value, OogsLong(reinterpret_cast<intptr_t>(o)));
  // The owner did not take the editing away, so the caret is still at the front of the first line
  // and the bar lands before "one".
  Type("|");
  EXPECT_EQ(Text(o).substr(0, 4), "|one");

  // An owner that takes the editing elsewhere: the block keeps no pushed selection.
  owner.hook = [&](const oogs_test::ClientCall& call) -> OogsLong {
    if (call.message != GR_TEXTBLOCKNAV) return -12345;
    // Ends the edit from inside the notification, while the key is still being handled. Whatever
    // the handler set up on the block before asking the owner has to be undone even though the
    // edit is gone when control returns.
    TextObjEndViewEdit(ctx);
    return 1;
  };
  // The caret is still on the first line, behind the bar, so this Up reaches the owner and its
  // hook.
  Key(VK_UP);
  // The hook captures this test's locals by reference, so it must not stay installed for
  // notifications sent after the test body ends.
  owner.hook = nullptr;
  EXPECT_EQ(view->editObject, nullptr);
  // The block belongs to the object, not to the edit, so it can still be asked after the edit has
  // ended. A swap that answers 0 found no second selection to change places with.
  TeBlock* b = TextObjBlock(o);
  EXPECT_EQ(TeBlockSwapSelection(b), 0) << "a pushed selection was left behind";
}

TEST_F(TextFixture, DoubleClickTakesAWordAndTheBoldKeyTogglesIt) {
  OogsObject* o = NewByClick(60, 250);
  Type("one two three");
  Key(VK_HOME);
  // Control+Right stops at the end of "one", and the Right after it crosses the blank, so the
  // caret comes to the front of "two".
  Ctrl(VK_RIGHT);
  Key(VK_RIGHT);  // inside "two"
  // This is the foot of the caret. The presses add 4 to y, which with y up lifts them into the
  // line instead of leaving them on its lower edge.
  const POINT at = CaretPoint();
  // The second press of a double click, as a window of a double-click class gets it.
  Down(at.x, at.y + 4);
  Up(at.x, at.y + 4);
  // Posted mouse messages carry client coordinates, so the page point is converted by Cx and Cy,
  // while Down and Up are given page units.
  const LPARAM lp = MAKELPARAM(Cx(at.x), Cy(at.y + 4));
  PostMessage(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
  PostMessage(hwnd, WM_LBUTTONUP, 0, lp);
  plat::test::PumpUntilIdle();
  TeBlock* b = TextObjBlock(o);
  // One byte more than the selection's size leaves room for the terminator. Only the first three
  // characters are compared, so a blank taken along with the word would not matter here.
  std::string sel(TeBlockSelectedTextSize(b, 1) + 1, '\0');
  TeBlockCopySelectedText(b, 1, sel.data());
  EXPECT_EQ(std::string(sel.c_str()).substr(0, 3), "two");
  Ctrl('B', true);  // the third emphasis letter of "PIBUS"
  EXPECT_NE(Text(o, true).find("<+fe=32>two<>"), std::string::npos) << Text(o, true);
  int uniform = 1, local = 0;
  EXPECT_EQ(TextObjScanRuns(o, TXA_EMPHASIS, &uniform, &local), 32);
  EXPECT_EQ(uniform, 1);
  EXPECT_EQ(local, 1);
  // The same key again takes the emphasis off; the first letter clears everything.
  Ctrl('B', true);
  // Taking the emphasis off leaves an explicit fe=0 on the word; the tag does not vanish.
  EXPECT_NE(Text(o, true).find("<+fe=0>two"), std::string::npos) << Text(o, true);
  Ctrl('U', true);
  Ctrl('B', true);
  // The keys change single bits: B stands for 32 and U adds 2, which gives 34. An assignment in
  // place of a toggle would have left only the last key's bit.
  EXPECT_NE(Text(o, true).find("fe=34"), std::string::npos) << Text(o, true);
  Ctrl('P', true);  // Control+P is character 16, the Shift key's code: still a letter here
  EXPECT_NE(Text(o, true).find("<+fe=0>two"), std::string::npos) << Text(o, true);
}

TEST_F(TextFixture, InsertReleaseSwitchesOvertypeForEveryEdit) {
  OogsObject* o = NewByClick(60, 250);
  Type("abc");
  Key(VK_HOME);
  EXPECT_EQ(TextObjInsertMode(), 1);
  Key(VK_INSERT);
  EXPECT_EQ(TextObjInsertMode(), 0);
  Type("X");
  // In overtype the X takes the place of "a". Once the mode is back, Y is inserted behind X and
  // pushes "bc" along, which gives "XYbc".
  EXPECT_EQ(Text(o), "Xbc");
  Shifted(VK_INSERT);  // with Shift: nothing
  EXPECT_EQ(TextObjInsertMode(), 0);
  // TextObjInsertMode takes no object, since the mode is shared by all edits. Switching it back is
  // thus part of the check and also keeps overtype from leaking into tests that run later.
  Key(VK_INSERT);
  EXPECT_EQ(TextObjInsertMode(), 1);
  Type("Y");
  EXPECT_EQ(Text(o), "XYbc");
}

TEST_F(TextFixture, TabAtAParagraphStartShiftsTheOutlineLevel) {
  OogsObject* o = NewByClick(60, 250);
  TeBlock* b = TextObjBlock(o);
  uint16_t n = 0;
  Shifted(VK_TAB);  // level 1 stays
  // A null name finds the default style, which serves as level 1. Shift+Tab at the top level must
  // leave the selection on that very style, so the pointers are compared.
  EXPECT_EQ(TeBlockGetSelectionStyle(b, &n), TeStyleFind(b, nullptr));
  Key(VK_TAB);
  ASSERT_NE(TeStyleFind(b, "Level2"), nullptr);
  EXPECT_EQ(TeBlockGetSelectionStyle(b, &n), TeStyleFind(b, "Level2"));
  Key(VK_TAB);
  Key(VK_TAB);  // level 3 is the last
  EXPECT_EQ(TeBlockGetSelectionStyle(b, &n), TeStyleFind(b, "Level3"));
  Shifted(VK_TAB);
  EXPECT_EQ(TeBlockGetSelectionStyle(b, &n), TeStyleFind(b, "Level2"));
  // Inside the text a tab is a character of the text.
  Type("a");
  Key(VK_TAB);
  EXPECT_EQ(TeBlockGetSelectionStyle(b, &n), TeStyleFind(b, "Level2"));
  // In tagged text the tab shows as a tag that begins with "<|". Its presence proves that the key
  // added a character, and the unchanged style that it did not shift the level.
  EXPECT_EQ(Text(o, true).find("<|") != std::string::npos, true);
}

TEST_F(TextFixture, ClickOutsideAndEscapeLeaveTheEdit) {
  OogsObject* o = NewByClick(60, 250);
  Type("first");
  Move(300, 60);
  Down(300, 60);
  Up(300, 60);
  EXPECT_EQ(view->editObject, nullptr);
  // A press elsewhere ends the edit and also drops the text tool, which is why the tool is chosen
  // again before the object is pressed below.
  EXPECT_EQ(view->mode, OOGS_MODE_PICK);
  EXPECT_EQ(owner.count(GR_TEXTEND), 1);
  EXPECT_EQ(Data(o)->editing, 0);
  EXPECT_EQ(Text(o), "first");

  // A press on the object with the text tool edits it again; Escape leaves.
  OogsSetMode(ctx, OOGS_MODE_TEXT);
  RECT box;
  OogsGetBox(o, &box);
  // The middle of the object's own box is sure to lie on it, however large the text came out with
  // the fonts in use.
  const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
  Move(x, y);
  Down(x, y);
  Up(x, y);
  EXPECT_EQ(view->editObject, o);
  ASSERT_NE(owner.last(GR_HITDETECT), nullptr);
  EXPECT_EQ(owner.last(GR_HITDETECT)->value, OogsLong(reinterpret_cast<intptr_t>(o)));
  Key(VK_ESCAPE);
  EXPECT_EQ(view->editObject, nullptr);
  // The counts run on over the whole test: one GR_TEXTEND for the press outside and one for
  // Escape.
  EXPECT_EQ(owner.count(GR_TEXTEND), 2);
  EXPECT_EQ(Data(o)->editing, 0);
}

TEST_F(TextFixture, TheOwnerCanRefuseTheEdit) {
  // Overrides the consent given in SetUp. The press still reaches the object, but no edit may
  // open.
  owner.answers[GR_STEXTEDIT] = 0;
  OogsObject* o = Make("kept", RECT{50, 250, 200, 200});
  OogsSetMode(ctx, OOGS_MODE_TEXT);
  Move(100, 230);
  Down(100, 230);
  Up(100, 230);
  EXPECT_EQ(Data(o)->editing, 0);
  // With no edit open the character has no text to go into, so "kept" must come back unchanged.
  Type("x");
  EXPECT_EQ(Text(o), "kept");
}

// An owner that opens the pressed object for typing while it answers the press (as
// the page view does for a prompt): the press goes on with that one edit.
TEST_F(TextFixture, AnEditTheOwnerBeganOnThePressIsNotBegunAgain) {
  OogsObject* o = Make("ab", RECT{50, 250, 200, 200});
  Data(o)->shape.attr.base = static_cast<uint16_t>(Data(o)->shape.attr.base | 0x4000);  // a shaped frame
  // Kept to show that the frame's base word is the same after the edit as before it. A second
  // start on top of the first could save a value the first one had already altered, and then put
  // that back.
  const uint16_t shape = Data(o)->shape.attr.base;
  owner.hook = [&](const oogs_test::ClientCall& call) -> OogsLong {
    // The edit opens inside the hit notification, so it is already running when the tool's own
    // press handling goes on. One GR_STEXTEDIT in the count below shows that the tool did not ask
    // again.
    if (call.message == GR_HITDETECT) TextObjBeginEdit(reinterpret_cast<OogsObject*>(call.value), 1);
    return -12345;
  };
  OogsSetMode(ctx, OOGS_MODE_TEXT);
  Move(190, 230);
  Down(190, 230);
  Up(190, 230);
  EXPECT_EQ(owner.count(GR_STEXTEDIT), 1);
  EXPECT_EQ(Data(o)->editing, 1);
  Type("!");
  EXPECT_EQ(Text(o), "ab!");  // the cursor went to the press point, after the text
  EXPECT_EQ(TextObjEndViewEdit(ctx), 1);
  EXPECT_EQ(Data(o)->shape.attr.base, shape);
  EXPECT_EQ(owner.count(GR_TEXTEND), 1);
}

// ---- geometry ----

TEST_F(TextFixture, NoOptionsAnchorsAtTheTopLeftCorner) {
  RectData shape{};
  RectStyle style;
  OogsDefaultStyle(view, &style);
  shape.attr = AttrBlock{style.base, style.line, style.fill};
  shape.p[0] = POINT{50, 100};
  shape.p[1] = POINT{250, 100};
  shape.p[2] = POINT{250, 200};
  shape.p[3] = POINT{50, 200};
  OogsObject* o = TextObjCreate(ctx, &shape, nullptr, nullptr);
  ASSERT_NE(o, nullptr);
  // Without options the alignments are 0 (top) and 1 (left), so the anchor is the corner p[3] =
  // (50, 200). The text block keeps an anchor of its own and must have been given the same point.
  EXPECT_EQ(Data(o)->vertAlign, 0);
  EXPECT_EQ(Data(o)->horzAlign, 1);
  EXPECT_EQ(Data(o)->anchor.x, 50);
  EXPECT_EQ(Data(o)->anchor.y, 200);
  TePoint a{};
  TeBlockGetAnchor(TextObjBlock(o), &a);
  EXPECT_EQ(a.x, 50);
  EXPECT_EQ(a.y, 200);
}

TEST_F(TextFixture, TheBlockFollowsMovesStretchesAndRotations) {
  OogsObject* o = Make("Some words to wrap", RECT{40, 260, 240, 200});
  // Object and block each hold an anchor. If a change of geometry updated only one of them, the
  // text would be laid out away from its frame, so this is checked after each kind of change.
  auto blockOnAnchor = [&] {
    TePoint a{};
    TeBlockGetAnchor(TextObjBlock(o), &a);
    EXPECT_EQ(a.x, Data(o)->anchor.x);
    EXPECT_EQ(a.y, Data(o)->anchor.y);
  };
  OogsMoveObject(o, 20, -10);
  EXPECT_EQ(Data(o)->anchor.x, 60);
  EXPECT_EQ(Data(o)->anchor.y, 250);
  blockOnAnchor();

  // Stretch the right edge out: the format width follows the frame.
  RECT box;
  OogsGetBox(o, &box);
  const POINT p1 = Data(o)->shape.p[1];
  // The three points are the one that stays, the one grabbed and its new place. After the move the
  // frame runs from x 60 to 260; p[3] stays at 60 and the right edge goes to 360, so the width of
  // 200 becomes 300.
  const POINT three[3] = {Data(o)->shape.p[3], p1, POINT{static_cast<int16_t>(p1.x + 100), p1.y}};
  OogsSendTransform(o, three);
  EXPECT_EQ(Data(o)->formatWidth, 300);
  EXPECT_EQ(TeBlockGetWidth(TextObjBlock(o)), 300);
  blockOnAnchor();

  // Rotation: whole tenths, kept in 0-3600, handed to the block.
  OogsSendRotate(o, Data(o)->anchor, 30 * kPi / 180);
  EXPECT_EQ(Data(o)->rotation, 300);
  EXPECT_EQ(TeBlockGetRotation(TextObjBlock(o)), 300);
  blockOnAnchor();
  OogsSendRotate(o, Data(o)->anchor, 0.05 * kPi / 180);  // below a tenth
  EXPECT_EQ(Data(o)->rotation, 300);
  OogsSendRotate(o, Data(o)->anchor, 330.5 * kPi / 180);  // 3605: 5, then below 10: 0
  EXPECT_EQ(Data(o)->rotation, 0);
}

TEST_F(TextFixture, ARotationGhostTurnsFromTheTurnedObjectAndLeavesTheBlock) {
  OogsObject* o = Make("ghost", RECT{100, 220, 220, 180});
  const POINT centre{160, 200};
  // The object is really turned before the ghost is made, so the ghost has to start from a frame
  // that already stands at 30 degrees.
  OogsSendRotate(o, centre, 30 * kPi / 180);
  OogsSelect(o);
  uint16_t word = 0;
  OogsObject* root = OogsMakeGhost(ctx, ctx->selection, OA_STRETCHABLE, &word);
  ASSERT_NE(root, nullptr);
  auto* ghost = static_cast<OogsObject*>(view->ghostRoot.classData);
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(ghost->type, OOGS_TEXT);
  OogsRotateGhost(root, centre, 10 * kPi / 180);
  OogsRotateGhost(root, centre, 15 * kPi / 180);  // each step from the object, not the last step
  POINT expected[4];
  // The expected corners are the object's own turned by 15 degrees. Had the steps added up, the
  // ghost would stand at 25 and miss them; the tolerance of 1 allows for rounding to whole units.
  XfRotatePoints(centre, 15 * kPi / 180, 4, Data(o)->shape.p, expected);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(Data(ghost)->shape.p[i].x, expected[i].x, 1);
    EXPECT_NEAR(Data(ghost)->shape.p[i].y, expected[i].y, 1);
  }
  // The ghost was turned, but the real object and its block must still stand at 300 tenths.
  EXPECT_EQ(TeBlockGetRotation(TextObjBlock(o)), 300);
  EXPECT_EQ(Data(o)->rotation, 300);
  OogsFreeGhost(root);
}

TEST_F(TextFixture, AShiftStretchScalesTheFontSizes) {
  OogsObject* o = Make("<+fs=10>small<>plain", RECT{100, 220, 200, 180});
  OogsSetAttr(o, TXA_SCOPE, 2);  // Level2 exists: it is scaled too
  OogsSetAttr(o, TXA_SCOPE, 1);
  OogsLong before1 = 0, before2 = 0;
  TextObjGetLevelAttr(o, 1, TXA_SIZE, &before1);
  TextObjGetLevelAttr(o, 2, TXA_SIZE, &before2);
  const POINT anchor = Data(o)->shape.p[3], corner = Data(o)->shape.p[1];
  // Places the grabbed corner twice as far from the fixed one: from (100, 220) the corner (200,
  // 180) goes to (300, 140), a factor of 2 along both axes.
  const POINT twice{static_cast<int16_t>(anchor.x + 2 * (corner.x - anchor.x)),
                    static_cast<int16_t>(anchor.y + 2 * (corner.y - anchor.y))};
  const POINT three[3] = {anchor, corner, twice};
  // The flag is set on the view directly, with no key event, and must be cleared again because the
  // second stretch below is the one without Shift.
  view->flags1 |= VF1_SHIFT;
  OogsSendTransform(o, three);
  view->flags1 &= static_cast<uint8_t>(~VF1_SHIFT);
  OogsLong after1 = 0, after2 = 0;
  TextObjGetLevelAttr(o, 1, TXA_SIZE, &after1);
  TextObjGetLevelAttr(o, 2, TXA_SIZE, &after2);
  EXPECT_EQ(after1, 2 * before1);
  EXPECT_EQ(after2, 2 * before2);
  // Sizes set locally inside the text are scaled like those of the styles: 10 becomes 20.
  EXPECT_NE(Text(o, true).find("fs=20>small"), std::string::npos) << Text(o, true);
  // Without Shift the sizes stay.
  OogsSendTransform(o, three);
  TextObjGetLevelAttr(o, 1, TXA_SIZE, &after1);
  EXPECT_EQ(after1, 2 * before1);
}

TEST_F(TextFixture, AStretchPastTheOppositeEdgeMirrorsTheCornersNotTheText) {
  OogsObject* o = Make("mirror", RECT{100, 260, 200, 200});
  const POINT p0 = Data(o)->shape.p[0];
  // The edge at x 200 is dragged past the fixed 100 to 50, a factor of -0.5. The frame then spans
  // 50 to 100, and the corners are put back in order so that p[0] is still on the left, at 50
  // where it was 100. The equal y values leave the height alone.
  const POINT three[3] = {POINT{100, 0}, POINT{200, 0}, POINT{50, 0}};
  OogsSendTransform(o, three);
  EXPECT_LT(Data(o)->shape.p[0].x, Data(o)->shape.p[1].x);
  EXPECT_NE(Data(o)->shape.p[0].x, p0.x);
  EXPECT_EQ(Text(o), "mirror");
  // The same with the right handle dragged past the left edge.
  OogsObject* h = Make("handle", RECT{100, 160, 200, 100});
  // Handle 4 carries the right edge from 200 to 50, beyond the left edge at 100. The corner order,
  // a positive format width and the anchor on p[3] must all survive the crossing.
  OogsStretchObject(h, 4, -150, 0);
  EXPECT_LT(Data(h)->shape.p[0].x, Data(h)->shape.p[1].x);
  EXPECT_GT(Data(h)->shape.p[3].y, Data(h)->shape.p[0].y);
  EXPECT_GT(Data(h)->formatWidth, 0);
  EXPECT_EQ(Data(h)->anchor.x, Data(h)->shape.p[3].x);
}

TEST_F(TextFixture, EditingTakesTheRotationOffAndPutsItBack) {
  OogsObject* o = Make("turned", RECT{100, 220, 220, 180});
  OogsSendRotate(o, POINT{160, 200}, 45 * kPi / 180);
  ASSERT_EQ(Data(o)->rotation, 450);
  OogsSetMode(ctx, OOGS_MODE_TEXT);
  TextObjBeginEdit(o, 2);
  EXPECT_EQ(Data(o)->editing, 1);
  // While it is edited the object lies level, and its angle waits in savedRotation until the edit
  // ends. During an edit, rotation alone does not tell how the object will stand afterwards.
  EXPECT_EQ(Data(o)->rotation, 0);
  EXPECT_EQ(Data(o)->savedRotation, 450);
  Type("!");
  EXPECT_EQ(TextObjEndViewEdit(ctx), 1);
  EXPECT_EQ(Data(o)->rotation, 450);
  EXPECT_EQ(TeBlockGetRotation(TextObjBlock(o)), 450);
  EXPECT_EQ(Text(o), "turned!");
  // The first call closed the edit and answered 1. With nothing left to end, the answer is 0.
  EXPECT_EQ(TextObjEndViewEdit(ctx), 0);
}

TEST_F(TextFixture, TheCaretBelowTheWindowAsksTheOwnerToScroll) {
  OogsObject* o = NewByClick(60, 60);
  ASSERT_NE(o, nullptr);
  // The click is only 60 units above the window's lower edge at page y 0, and six lines in the
  // 20-point default need more than that, so the caret passes below it.
  for (int i = 0; i < 6; ++i) {
    Type("line");
    Key(VK_RETURN);
  }
  const oogs_test::ClientCall* v = owner.last(GR_TEXT_VSCROLL);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->w2, 3);  // down
  EXPECT_GT(v->value, 0);
  EXPECT_EQ(owner.last(GR_TEXT_HSCROLL), nullptr);
}

// ---- text through the class messages ----

TEST_F(TextFixture, PuttingTextByItsOptions) {
  struct Case {
    const char* name;
    uint16_t options;
    const char* expected;  // then "|" typed at the insertion point
  };
  const Case cases[] = {
      {"0 replaces the whole text", 0, "new|"},
      {"bit 0 inserts in front of the insertion point", 1, "ab|newcd"},
      {"bit 1 alone does nothing", 2, "ab|cd"},
      {"other options replace the selection", 4, "abnew|cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OogsObject* o = Make("abcd", RECT{40, 260, 240, 200});
    TeBlock* b = TextObjBlock(o);
    // Unit 7 goes to the start of the whole text, and the two steps of unit 0 then go one
    // character right each, so the insertion point stands between "b" and "c". The last argument
    // of 1 moves without selecting.
    TeBlockMoveSelection(b, 7, 0, 1);
    TeBlockMoveSelection(b, 0, 1, 1);
    TeBlockMoveSelection(b, 0, 1, 1);
    // The options travel in the high word and the text's length, 3, in the low word. Nothing is
    // selected here, so the case that replaces the selection amounts to an insertion that leaves
    // the caret behind "new".
    TextObjInsertText(o, "new", (uint32_t{c.options} << 16) | 3);
    // Expected in every case, also for option 2, which alters no text.
    EXPECT_EQ(o->flags & OF_CHANGED, OF_CHANGED);
    TeBlockTypeChar(b, '|');
    EXPECT_EQ(Text(o), c.expected);
    OogsDeleteObject(o);
  }
}

TEST_F(TextFixture, WholeTextQueriesKeepTheSelection) {
  OogsObject* o = Make("", RECT{40, 260, 240, 200});
  EXPECT_EQ(TextObjSendIsEmpty(o), 1);
  TextObjAppendLevelText(o, "Title", 5, 1);
  TextObjAppendBreak(o, 1);
  TextObjAppendLevelText(o, "point", 5, 2);
  EXPECT_EQ(TextObjSendIsEmpty(o), 0);
  EXPECT_NE(Text(o, true).find("<Level2>point"), std::string::npos) << Text(o, true);
  TeBlock* b = TextObjBlock(o);
  TeBlockMoveSelection(b, 7, 0, 1);
  // The last argument of 0 extends the selection where a 1 would move it. Reading the whole text
  // next must not disturb this one character, which the size of 1 confirms.
  TeBlockMoveSelection(b, 0, 1, 0);  // "T" selected
  EXPECT_EQ(Text(o).substr(0, 5), "Title");
  EXPECT_EQ(TeBlockSelectedTextSize(b, 1), 1u);
  // The block handle, the display switch and a pushed selection through one message.
  TeBlock* got = nullptr;
  EXPECT_EQ(TextObjSendTextControl(o, &got, 0, TXC_GETBLOCK | TXC_PUSHSELECTION | TXC_DISPLAYOFF), 0);
  EXPECT_EQ(got, b);
  EXPECT_EQ(TeBlockSelectedTextSize(b, 1), 0u);
  TextObjSendTextControl(o, nullptr, 0, TXC_POPSELECTION | TXC_DISPLAYON);
  EXPECT_EQ(TeBlockSelectedTextSize(b, 1), 0u);  // the pushed copy was collapsed first
  // The push and pop left an empty selection, so "T" is selected again for the colour set further
  // down.
  TeBlockMoveSelection(b, 7, 0, 1);
  TeBlockMoveSelection(b, 0, 1, 0);

  OogsObject* other = Make("old", RECT{40, 160, 240, 100});
  // The copied text takes its characters and local attributes, not the source's styles.
  TextObjSetAttr(o, TXA_COLOR, 3, 1);  // on the selected "T"
  ASSERT_EQ(TextObjCopyText(o, other), 1);
  EXPECT_EQ(Text(other), Text(o));
  EXPECT_EQ(Text(other, true).find("Level2"), std::string::npos);
  EXPECT_NE(Text(other, true).find("fc=3"), std::string::npos) << Text(other, true);
  // Styles are copied in a step of their own. The text copy above brought no "Level2", while this
  // one brings the source's levels, including a "Level3" that the test never named.
  ASSERT_EQ(TextObjCopyStyles(o, other), 1);
  EXPECT_NE(TeStyleFind(TextObjBlock(other), "Level3"), nullptr);
}

TEST_F(TextFixture, FixedWidthAndAlignmentsMoveTheAnchor) {
  OogsObject* o = Make("wide enough text", RECT{40, 260, 240, 200});
  struct Case {
    uint16_t vertical, horizontal;
    POINT anchor;
  };
  // Vertically 0 is the top (260), 1 the bottom (200) and 2 the middle, (260 + 200) / 2 = 230.
  // Horizontally 0 is the right edge (240), 1 the left (40) and 2 the centre, (40 + 240) / 2 =
  // 140.
  const Case cases[] = {
      {0, 0, {240, 260}}, {0, 1, {40, 260}}, {0, 2, {140, 260}},
      {1, 0, {240, 200}}, {1, 1, {40, 200}}, {2, 2, {140, 230}},
  };
  for (const Case& c : cases) {
    OogsSetAttr(o, TXA_VERTALIGN, c.vertical);
    OogsSetAttr(o, TXA_HORZALIGN, c.horizontal);
    EXPECT_EQ(Data(o)->anchor.x, c.anchor.x) << c.vertical << "," << c.horizontal;
    EXPECT_EQ(Data(o)->anchor.y, c.anchor.y) << c.vertical << "," << c.horizontal;
    EXPECT_EQ(TeBlockGetVertAlign(TextObjBlock(o)), c.vertical);
    EXPECT_EQ(TeBlockGetHorzAlign(TextObjBlock(o)), c.horizontal);
  }
  // Fixed width off: the frame becomes the text's bounds and the block unwrapped.
  OogsSetAttr(o, TXA_FIXEDWIDTH, 0);
  EXPECT_EQ(Data(o)->fixedWidth, 0);
  EXPECT_EQ(Data(o)->formatWidth, 0);
  TeRect t{};
  TeBlockGetBounds(TextObjBlock(o), &t);
  EXPECT_EQ(Data(o)->shape.p[3].x, t.left);
  EXPECT_EQ(Data(o)->shape.p[3].y, t.top);
  // On again at the text's present width, anchored at the left edge.
  OogsSetAttr(o, TXA_FIXEDWIDTH, 1);
  EXPECT_EQ(Data(o)->fixedWidth, 1);
  EXPECT_EQ(Data(o)->formatWidth, t.right - t.left);
  // The last case in the table left the text centred (2), so turning the fixed width on must
  // itself have set this back to left.
  EXPECT_EQ(Data(o)->horzAlign, 1);
}

TEST_F(TextFixture, ATextPutAtAPointTakesItsAnchorsSideOfThePoint) {
  // A text placed at one point (as pictures split into objects place theirs),
  // its anchors set afterwards: at the bottom it stands on the point, at the
  // top it hangs from it; anchored right it ends there, centred it straddles it.
  struct Case {
    uint16_t vertical, horizontal;
  } cases[] = {{1, 1}, {0, 1}, {1, 0}, {0, 2}, {2, 1}};
  for (const Case& c : cases) {
    // A box without width or height: all its corners lie on (100, 150), so the alignments alone
    // decide to which side the text grows.
    const RECT at{100, 150, 100, 150};
    RectStyle style;
    OogsDefaultStyle(view, &style);
    OogsObject* o = TextObjCreateStyled(ctx, &at, &style);
    ASSERT_NE(o, nullptr);
    OogsSetAttr(o, TXA_SCOPE, 1);
    OogsSetAttr(o, TXA_VERTALIGN, c.vertical);
    OogsSetAttr(o, TXA_HORZALIGN, c.horizontal);
    OogsSetAttr(o, TXA_SIZE, 24);
    // The text comes last, after anchors and size, so the object has to keep its anchor while its
    // bounds grow from nothing.
    TextObjAppendLevelText(o, "Hello", 5, 1);
    RECT box{};
    OogsGetBox(o, &box);
    TeRect t{};
    TeBlockGetBounds(TextObjBlock(o), &t);
    // Guards the checks below: in a text only a unit or two large every edge would be within 1 of
    // the point, and a wrong anchor would pass.
    ASSERT_GT(t.top - t.bottom, 10);
    ASSERT_GT(t.right - t.left, 20);
    const int y = c.vertical == 1 ? t.bottom : c.vertical == 0 ? t.top : (t.top + t.bottom) / 2;
    const int x = c.horizontal == 1 ? t.left : c.horizontal == 0 ? t.right : (t.left + t.right) / 2;
    EXPECT_NEAR(y, 150, 1) << c.vertical << "," << c.horizontal;
    EXPECT_NEAR(x, 100, 1) << c.vertical << "," << c.horizontal;
    EXPECT_EQ(Data(o)->anchor.x, 100);
    EXPECT_EQ(Data(o)->anchor.y, 150);
    OogsDeleteObject(o);
  }
}

// ---- attributes ----

TEST_F(TextFixture, StyleAttributesSetAndResetThroughTheScope) {
  OogsObject* o = Make("abc", RECT{40, 260, 240, 200});
  OogsLong size = 0;
  ASSERT_TRUE(OogsSetAttr(o, TXA_SIZE, 30));
  ASSERT_TRUE(OogsGetAttr(o, TXA_SIZE, &size));
  EXPECT_EQ(static_cast<int32_t>(size), 30);
  TeAttrSet defaults{};
  TeEngineGetDefaultAttributes(engine, &defaults);
  OogsSetAttr(o, TXA_SIZE, 0);  // reset to the engine's value
  OogsGetAttr(o, TXA_SIZE, &size);
  // Size 0 is not stored but returns the style to the engine's default, read here through the
  // pointer its attribute set holds.
  EXPECT_EQ(static_cast<int32_t>(size), *static_cast<const uint16_t*>(defaults.entries[TE_FONTSIZE].value));
  OogsLong emphasis = 0;
  OogsSetAttr(o, TXA_EMPHASIS, 2);
  OogsGetAttr(o, TXA_EMPHASIS, &emphasis);
  EXPECT_EQ(static_cast<int32_t>(emphasis), 2);
  OogsSetAttr(o, TXA_EMPHASIS, 52);
  OogsGetAttr(o, TXA_EMPHASIS, &emphasis);
  // The value 52 is not kept as it stands, unlike the 2 before it: it reads back as 0.
  EXPECT_EQ(static_cast<int32_t>(emphasis), 0);
  // Scope 2 makes "Level2" from the default style and changes it alone.
  OogsSetAttr(o, TXA_SCOPE, 2);
  TeBlock* b = TextObjBlock(o);
  ASSERT_NE(TeStyleFind(b, "Level2"), nullptr);
  OogsSetAttr(o, TXA_SIZE, 44);
  OogsLong l1 = 0, l2 = 0;
  EXPECT_TRUE(TextObjGetLevelAttr(o, 1, TXA_SIZE, &l1));
  EXPECT_TRUE(TextObjGetLevelAttr(o, 2, TXA_SIZE, &l2));
  EXPECT_EQ(l2, 44);
  EXPECT_NE(l1, 44);
  // Face names: set by pointer, read back as one; an empty name resets.
  OogsSetAttr(o, TXA_FONTNAME, reinterpret_cast<OogsLong>("Courier"));
  OogsLong face = 0;
  ASSERT_TRUE(OogsGetAttr(o, TXA_FONTNAME2, &face));
  EXPECT_STREQ(reinterpret_cast<const char*>(face), "Courier");
  OogsLong level2Face = 0;
  ASSERT_TRUE(TextObjGetLevelAttr(o, 2, TXA_FONTNAME2, &level2Face));
  // The scope is still 2 from above, so the face name went into "Level2". Reading through the
  // scope and asking for level 2 by number must find the same style.
  EXPECT_STREQ(reinterpret_cast<const char*>(level2Face), "Courier");
  // Selects the whole text, so that the next call sets the face on the characters themselves while
  // the style keeps "Courier". The scan then has to report one face throughout, and report it as
  // local.
  TeBlockSelectUnit(b, 7, 1, 1);
  TextObjSetAttr(o, TXA_FONTNAME2, reinterpret_cast<OogsLong>("Times"), 1);
  int uniform = 0, local = 0;
  EXPECT_STREQ(reinterpret_cast<const char*>(TextObjScanRuns(o, TXA_FONTNAME2, &uniform, &local)), "Times");
  EXPECT_EQ(uniform, 1);
  EXPECT_EQ(local, 1);
  OogsSetAttr(o, TXA_FONTNAME, reinterpret_cast<OogsLong>(""));
  OogsGetAttr(o, TXA_FONTNAME2, &face);
  EXPECT_STRNE(reinterpret_cast<const char*>(face), "Courier");
  // Alignment codes map between the dialog's values and the engine's.
  OogsSetAttr(o, TXA_SCOPE, 1);
  OogsLong quad = 0;
  for (int v : {0, 1, 2, 3}) {
    OogsSetAttr(o, TXA_QUAD, v);
    OogsGetAttr(o, TXA_QUAD, &quad);
    EXPECT_EQ(static_cast<int32_t>(quad), v);
  }
}

// ---- saving and loading ----

TEST_F(TextFixture, SavedSizesOfAnEmptyObject) {
  OogsObject* o = Make("", RECT{40, 260, 240, 200});
  const uint32_t sheet = TeBlockStyleSheetSize(TextObjBlock(o));
  const uint32_t tagged = TeBlockTextSize(TextObjBlock(o));  // the empty text's own tag
  // This is the room reserved for saving, with the tagged text counted three times. The record
  // checked below holds it once.
  EXPECT_EQ(OogsSend(OBJ_SAVEDSIZE, ctx, o, 0, 0), OogsLong(50 + 3 * tagged + sheet));
  const std::vector<uint8_t> rec = Save(o);
  uint8_t lineFill[16];
  // Saves the same line and fill into a scratch buffer and takes the returned end to learn their
  // length, so the test does not depend on how many bytes they need.
  uint8_t* end = SaveFillAttr(view, SaveLineAttr(view, lineFill, &Data(o)->shape.attr.line), &Data(o)->shape.attr.fill);
  EXPECT_EQ(rec.size(), 3 + static_cast<size_t>(end - lineFill) + 37 + tagged + sheet);
}

TEST_F(TextFixture, AccentedTextRoundTripsThroughTheFileCodePage) {
  // A hex escape swallows every hex digit behind it, so each accented byte is followed here by a
  // blank or a letter outside a to f. A change to the text has to keep to that.
  const std::string text = "caf\xE9 na\xEFve \xC5ngstr\xF6m";
  for (int qmbcs : {0, 1}) {
    SCOPED_TRACE(qmbcs);
    OogsSetViewAttr(view, VA_ATTR43, qmbcs);
    // Chosen to differ from Make's defaults in width, vertical and horizontal alignment, so that
    // values lost in the record could not pass as right by falling back.
    OogsObject* o = Make(text, RECT{40, 260, 240, 200}, 0, 1, 2);
    OogsSendRotate(o, Data(o)->anchor, 90 * kPi / 180);
    const std::vector<uint8_t> rec = Save(o);
    ASSERT_GT(rec.size(), 40u);
    // The stored text is no longer the internal characters.
    const std::string stored(rec.begin(), rec.end());
    // The plain letters are stored unchanged, but the accented byte must have been translated;
    // finding it next to them would mean that the internal text went out as it was.
    EXPECT_EQ(stored.find("caf\xE9"), std::string::npos);
    EXPECT_NE(stored.find("caf"), std::string::npos);
    // The last argument has to match the way the record was written: 2 when the view attribute was
    // on, 0 when it was off.
    OogsObject* back = OogsLoadObject(ctx, rec.data(), static_cast<uint16_t>(rec.size()), qmbcs ? 2 : 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back), text);
    EXPECT_EQ(Data(back)->vertAlign, 1);
    EXPECT_EQ(Data(back)->horzAlign, 2);
    EXPECT_EQ(Data(back)->rotation, 900);
    EXPECT_EQ(Data(back)->fixedWidth, 0);
    EXPECT_EQ(Data(back)->flagByte, 2);
    EXPECT_EQ(std::memcmp(Data(back)->shape.p, Data(o)->shape.p, sizeof(POINT) * 4), 0);
    // A second generation stays unwrapped.
    const std::vector<uint8_t> again = Save(back);
    OogsObject* third = OogsLoadObject(ctx, again.data(), static_cast<uint16_t>(again.size()), qmbcs ? 2 : 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Data(third)->fixedWidth, 0);
    EXPECT_EQ(Text(third), text);
  }
}

TEST_F(TextFixture, AStyleSheetTravelsWithTheRecord) {
  OogsObject* o = Make("<Level2+>second level", RECT{40, 260, 240, 200});
  OogsSetAttr(o, TXA_SCOPE, 2);
  OogsSetAttr(o, TXA_SIZE, 36);
  // Back to level 1 before the colour is set, so that two levels each carry a change of their own
  // and the loaded object has to keep them apart.
  OogsSetAttr(o, TXA_SCOPE, 1);
  OogsSetAttr(o, TXA_COLOR, 4);
  const std::vector<uint8_t> rec = Save(o);
  OogsObject* back = OogsLoadObject(ctx, rec.data(), static_cast<uint16_t>(rec.size()), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Data(back)->fixedWidth, 1);
  OogsLong size = 0, colour = 0;
  ASSERT_TRUE(TextObjGetLevelAttr(back, 2, TXA_SIZE, &size));
  EXPECT_EQ(size, 36);
  ASSERT_TRUE(TextObjGetLevelAttr(back, 1, TXA_COLOR, &colour));
  EXPECT_EQ(colour, 4);
  EXPECT_NE(TeStyleFind(TextObjBlock(back), "Level3"), nullptr);
  EXPECT_EQ(Text(back, true), Text(o, true));
}

TEST_F(TextFixture, DamagedRecordsAreRefused) {
  OogsObject* o = Make("some text", RECT{40, 260, 240, 200});
  OogsSetAttr(o, TXA_SCOPE, 2);
  OogsSetAttr(o, TXA_SIZE, 36);
  std::vector<uint8_t> rec = Save(o);
  // The baseline for each refusal: a load that gave up halfway and left an object behind would
  // raise this count.
  const int before = ObjectCount();
  // Offsets of T and S: behind the head, the line and fill records and 13 bytes.
  uint8_t lineFill[16];
  uint8_t* end = SaveFillAttr(view, SaveLineAttr(view, lineFill, &Data(o)->shape.attr.line), &Data(o)->shape.attr.fill);
  // T, the text's length, lies here as two bytes, low byte first, and S, the style sheet's length,
  // in the two behind it.
  const size_t at = 3 + static_cast<size_t>(end - lineFill) + 13;
  struct Case {
    const char* name;
    int textDelta, sheetDelta;
    size_t cut;
  };
  // The fixed part, the text and the sheet fill the record exactly, so a sheet length just one too
  // large already points past its end. A cut of rec.size() - at leaves at bytes, which end right
  // before T.
  const Case cases[] = {
      {"text longer than the record", 1000, 0, 0},
      {"style sheet longer than the record", 0, 1000, 0},
      {"both reaching one byte past", 0, 1, 0},
      {"record cut inside the fixed part", 0, 0, rec.size() - at},
      {"record cut inside the text", 0, 0, rec.size() - at - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = rec;
    const uint16_t t = static_cast<uint16_t>(bad[at] | (bad[at + 1] << 8)) + c.textDelta;
    const uint16_t s = static_cast<uint16_t>(bad[at + 2] | (bad[at + 3] << 8)) + c.sheetDelta;
    bad[at] = static_cast<uint8_t>(t);
    bad[at + 1] = static_cast<uint8_t>(t >> 8);
    bad[at + 2] = static_cast<uint8_t>(s);
    bad[at + 3] = static_cast<uint8_t>(s >> 8);
    if (c.cut) bad.resize(bad.size() - c.cut);
    EXPECT_EQ(OogsLoadObject(ctx, bad.data(), static_cast<uint16_t>(bad.size()), 0), nullptr);
    EXPECT_EQ(ObjectCount(), before);
  }
}

TEST_F(TextFixture, AStyleSheetThatDoesNotParseLeavesTheTextIntact) {
  OogsObject* o = Make("plain words", RECT{40, 260, 240, 200});
  std::vector<uint8_t> rec = Save(o);
  const std::string junk = "\x01\x02not a style sheet<<<>>>";
  uint8_t lineFill[16];
  uint8_t* end = SaveFillAttr(view, SaveLineAttr(view, lineFill, &Data(o)->shape.attr.line), &Data(o)->shape.attr.fill);
  const size_t at = 3 + static_cast<size_t>(end - lineFill) + 13;
  const uint16_t t = static_cast<uint16_t>(rec[at] | (rec[at + 1] << 8));
  // The fixed part runs 24 bytes from T, and the text follows it. Cutting at at + 24 + t keeps
  // both and removes just the old style sheet.
  rec.resize(at + 24 + t);
  rec.insert(rec.end(), junk.begin(), junk.end());
  // The junk is 25 bytes long, so its size fits the low byte and the high byte is 0. With the
  // lengths in agreement the record passes the size check, and only the parsing of the sheet can
  // fail.
  rec[at + 2] = static_cast<uint8_t>(junk.size());
  rec[at + 3] = 0;
  OogsObject* back = OogsLoadObject(ctx, rec.data(), static_cast<uint16_t>(rec.size()), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Text(back), "plain words");
}

TEST_F(TextFixture, CopiesCarryTextStylesAndRotation) {
  OogsObject* o = Make("<Level2+>copied", RECT{40, 260, 240, 200});
  OogsSetAttr(o, TXA_SCOPE, 2);
  OogsSetAttr(o, TXA_SIZE, 28);
  OogsSendRotate(o, Data(o)->anchor, 10 * kPi / 180);
  OogsObject* c = OogsCopyObject(ctx, o);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, o);
  EXPECT_EQ(Text(c, true), Text(o, true));
  // Ten degrees are kept as 100 tenths.
  EXPECT_EQ(Data(c)->rotation, 100);
  OogsLong size = 0;
  TextObjGetLevelAttr(c, 2, TXA_SIZE, &size);
  EXPECT_EQ(size, 28);
  // The copy needs a text block of its own; with a shared one, editing or deleting either object
  // would reach into the other.
  EXPECT_NE(TextObjBlock(c), TextObjBlock(o));
}

}  // namespace
