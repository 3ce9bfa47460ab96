// The attribute dialogs as the Style menu runs them: their titles and controls by
// kind, edge and area changes on two objects undone as one, the defaults,
// Preview then Cancel, the same-colour switch and the text dialog's spacing.
#include "edit/attrdlg.h"

#include "app/tavcolmn.h"
#include "app/tavdlg.h"

#include "graphics/oogs_text.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;
using namespace plat::test;

// Returns the caption, cut to 127 characters by the buffer. The buffer starts out empty, so a call
// that writes nothing gives an empty string and not garbage.
std::string Title(HWND w) {
  char text[128] = "";
  GetWindowText(w, text, sizeof text);
  return text;
}

// The dialog now shown over the frame (the newest visible top-level window
// whose title begins with "Style").
HWND StyleDialog() {
  // rfind with start 0 is a prefix test: it can match at position 0 and nowhere later, so a
  // caption that merely contains the word is passed over. No match gives 0, which the steps check
  // before they use the handle.
  for (const WindowInfo& w : WindowTree())
    if (w.depth == 0 && w.visible && w.title.rfind("Style", 0) == 0) return w.hwnd;
  return 0;
}

OogsLong Attr(OogsObject* o, uint16_t code) {
  // The result of the call is not looked at. Zero is what comes back if nothing is written, so
  // tests should expect values other than 0 where they can.
  OogsLong v = 0;
  OogsGetAttr(o, code, &v);
  return v;
}

TEST_F(EditFixture, MixedSelectionSwitchesKindInPlace) {
  std::string mixed, rect;
  // The flags start as the opposite of what is expected below, so a step that never ran fails the
  // test instead of passing it.
  bool roundingShownMixed = true, roundingShownRect = false, edgeShown = false;
  int rc = Run({[&] {
                  SelectOnly({Rect(1000, 6000, 3000, 4000), Ellipse(4000, 6000, 6000, 4000)});
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  // An ASSERT inside a step returns from that lambda alone. The script goes on,
                  // and the expectations after Run still execute on whatever was captured.
                  ASSERT_NE(d, 0u);
                  mixed = Title(d);
                  roundingShownMixed = IsWindowVisible(GetDlgItem(d, 40));
                  edgeShown = IsWindowVisible(GetDlgItem(d, 31));
                  // Sent and not posted, so the dialog has handled the switch before the title and
                  // the rounding control are read again.
                  SendMessage(d, WM_COMMAND, 111, 0);
                  rect = Title(d);
                  roundingShownRect = IsWindowVisible(GetDlgItem(d, 40));
                  // Posted, so this step returns before the dialog handles the Cancel and closes.
                  PostMessage(d, WM_COMMAND, IDCANCEL, 0);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mixed, "Style Attributes Mixed");
  // Rounding is shown for the rectangle and hidden for the mixture. This matches the id lists,
  // where 200 and 201 belong to kind 1 and are absent from kind 0.
  EXPECT_FALSE(roundingShownMixed);
  EXPECT_TRUE(edgeShown);
  EXPECT_EQ(rect, "Style Attributes Rectangle");
  EXPECT_TRUE(roundingShownRect);
}

// The edge colour and the area colour of two rectangles in one OK; one Undo puts
// both back. Same colour as edge makes the area follow the edge.
TEST_F(EditFixture, TwoObjectsChangeInOneStepAndUndo) {
  // The pointers serve the steps up to Undo. After it the objects are fetched again with Drawn(),
  // so the later checks do not depend on the restored objects keeping their addresses.
  OogsObject *a = nullptr, *b = nullptr;
  std::vector<OogsLong> edges, areas, undoneEdges, followed;
  bool styleEnabledThin = false, styleEnabledWide = true;
  int rc = Run({[&] {
                  a = Rect(1000, 6000, 3000, 4000, 1, 9);
                  b = Rect(4000, 6000, 6000, 4000, 1, 9);
                  SelectOnly({a, b});
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  ASSERT_NE(d, 0u);
                  // Read before control 33 widens the edge. The same control is read again
                  // afterwards, and the pair shows that the change of width is what disables it.
                  styleEnabledThin = IsWindowEnabled(GetDlgItem(d, 35));
                  SendMessage(d, WM_COMMAND, 31, 5);   // edge colour 5
                  SendMessage(d, WM_COMMAND, 23, 3);   // second area colour 3
                  SendMessage(d, WM_COMMAND, 33, 2);   // a wider edge
                  styleEnabledWide = IsWindowEnabled(GetDlgItem(d, 35));
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  for (OogsObject* o : {a, b}) {
                    edges.push_back(Attr(o, ATTR_LINECOLOR));
                    areas.push_back(Attr(o, ATTR_FILLBG));
                  }
                  // A single Undo for two objects and several attributes. If the OK had recorded
                  // one step per object, one of the two edges would still read 5 here.
                  Undo();
                  for (OogsObject* o : Drawn()) undoneEdges.push_back(Attr(o, ATTR_LINECOLOR));
                  SelectOnly(Drawn());
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  // CheckDlgButton changes the check mark without notifying the dialog, so the
                  // WM_COMMAND a click would cause is sent by hand on the next line.
                  CheckDlgButton(d, 27, 1);
                  SendMessage(d, WM_COMMAND, 27, 0);
                  SendMessage(d, WM_COMMAND, 31, 6);
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  // No area colour was picked in the second dialog. Edge colour 6 turning up as
                  // the fill foreground can therefore come from the switch alone.
                  for (OogsObject* o : Drawn()) followed.push_back(Attr(o, ATTR_FILLFG));
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(styleEnabledThin);
  EXPECT_FALSE(styleEnabledWide) << "edge style only for the thinnest edge";
  EXPECT_EQ(edges, (std::vector<OogsLong>{5, 5}));
  EXPECT_EQ(areas, (std::vector<OogsLong>{3, 3}));
  EXPECT_EQ(undoneEdges, (std::vector<OogsLong>{1, 1}));
  EXPECT_EQ(followed, (std::vector<OogsLong>{6, 6}));
}

TEST_F(EditFixture, DefaultsAndPreviewThenCancel) {
  std::string title;
  uint32_t areaDefault = 0;
  OogsLong afterPreview = 0, afterCancel = 0;
  // Used twice: first it holds the undo count before the dialog opens, then the last step turns it
  // into the difference, which must be 0.
  int undoCount = -1;
  int rc = Run({[&] {
                  // With an empty selection, command 262 opens the dialog on the defaults, so its
                  // OK changes the attribute table and no object.
                  SelectOnly({});
                  Command(262);
                },
                [&] {
                  HWND d = StyleDialog();
                  ASSERT_NE(d, 0u);
                  title = Title(d);
                  SendMessage(d, WM_COMMAND, 21, 7);
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  AttrTable* t = AttrTableOf(Pres());
                  AttrGetValue(ATTR_KIND_RECT, t->defaults.entries[ATTR_KIND_RECT], 9, &areaDefault, nullptr);
                  // The style helper sets the area to 9 explicitly, so the new default of 7 does
                  // not reach this rectangle and 9 is the value Cancel has to bring back.
                  OogsObject* r = Rect(1000, 6000, 3000, 4000, 1, 9);
                  SelectOnly({r});
                  // Taken after the rectangle is made, so that its creation cannot count as an
                  // undo step of the dialog.
                  undoCount = UndoCount(Pres());
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  SendMessage(d, WM_COMMAND, 21, 4);
                  SendMessage(d, WM_COMMAND, 10, 0);  // Preview
                  // Read while the dialog is still open: Preview has already written 4 into the
                  // object itself.
                  afterPreview = Attr(Drawn()[0], ATTR_FILLFG);
                  PostMessage(d, WM_COMMAND, IDCANCEL, 0);
                },
                [&] {
                  afterCancel = Attr(Drawn()[0], ATTR_FILLFG);
                  undoCount = UndoCount(Pres()) - undoCount;
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(title, "Style Default Attributes Rectangle");
  EXPECT_EQ(areaDefault, 7u);
  EXPECT_EQ(afterPreview, 4);
  EXPECT_EQ(afterCancel, 9);
  EXPECT_EQ(undoCount, 0);
}

TEST_F(EditFixture, TextDialogStoresParagraphSpacing) {
  std::string title;
  // 99 is neither of the expected results, so a read that stores nothing is noticed, above all for
  // the single spacing, whose value is 0.
  uint32_t spacing = 99, single = 99;
  OogsObject* t = nullptr;
  int rc = Run({[&] {
                  const RECT frame{2000, 6000, 6000, 4000};
                  const RectStyle s = Style();
                  t = TextObjCreateStyled(Ctx(), &frame, &s);
                  SelectOnly({t});
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  ASSERT_NE(d, 0u);
                  title = Title(d);
                  SendMessage(d, WM_COMMAND, 130, 0);  // level 1
                  // The typed factor is stored as the hundredths above single spacing: 1.15 gives
                  // 15, and the "1 (single)" of the second round gives 0.
                  SetDlgItemText(d, 152, "1.15");
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] {
                  AttrReadFromObject(t, 86, &spacing);
                  SelectOnly({t});
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  SendMessage(d, WM_COMMAND, 130, 0);
                  SetDlgItemText(d, 152, "1 (single)");
                  PostMessage(d, WM_COMMAND, IDOK, 0);
                },
                [&] { AttrReadFromObject(t, 86, &single); }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(title, "Style Attributes Text");
  EXPECT_EQ(spacing, 15u);
  EXPECT_EQ(single, 0u);
}

TEST_F(EditFixture, NothingThatTakesAttributesSaysWhy) {
  std::vector<DWORD> errors;
  HWND shown = 1;
  int rc = Run({[&] {
    const RECT frame{2000, 6000, 6000, 4000};
    const RectStyle s = Style();
    OogsObject* t = TextObjCreateStyled(Ctx(), &frame, &s);
    // The block property takes the text out of the kinds that have attributes; the attribute table
    // tests show such a text as kind 9, whose id list is empty.
    ObjPropSet(Page(), t, PROP_TEXT_BLOCK, 1);
    SelectOnly({t});
    Command(261);
    // Everything fits in one step because no dialog opens. TakeErrors also empties the error
    // stack, so nothing is left pending when the program ends.
    errors = TakeErrors();
    shown = StyleDialog();
  }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(errors, std::vector<DWORD>{9346});
  EXPECT_EQ(shown, 0u);
}

}  // namespace

namespace {

// The fill-pattern grid of the Style Attributes dialog shows the gradient fills
// as gradients: each of their swatches holds the dark start and the light end.
TEST_F(EditFixture, PatternGridShowsTheGradients) {
  std::vector<int> dark, light;
  int rc = Run({[&] {
                  SelectOnly({Rect(1000, 6000, 3000, 4000)});
                  Command(261);
                },
                [&] {
                  HWND d = StyleDialog();
                  ASSERT_NE(d, 0u);
                  auto* s = static_cast<AttrDlgState*>(DlgData(d));
                  ASSERT_NE(s, nullptr);
                  HWND grid = 0;
                  // The grid is looked up by its kind, so the test does not depend on the order in
                  // which the dialog makes its menus.
                  for (int i = 0; i < s->menuCount; ++i)
                    if (s->menuKinds[i] == CM_KIND_FILLS) grid = s->menus[i];
                  ASSERT_NE(grid, 0u);
                  SendMessage(grid, CM_SETVALUE, 16, 0);
                  // SW_SHOWNA shows the grid without activating it. The pump that follows lets it
                  // paint before pixels are read.
                  ShowWindow(grid, SW_SHOWNA);
                  plat::test::PumpUntilIdle();
                  RECT client{};
                  GetClientRect(grid, &client);
                  for (int item = 0; item < 16; ++item) {  // fill styles 17-32
                    RECT sw{};
                    ASSERT_TRUE(CMItemSwatch(CMRecord(grid), item, &sw));
                    int black = 0, white = 0;
                    // The rectangle has y growing upward, so bottom is the smaller number. With
                    // bottom 10 and top 30 the loop covers 11 to 28, which keeps the swatch's
                    // border out of the count.
                    for (int y = sw.bottom + 1; y < sw.top - 1; ++y)
                      for (int x = sw.left + 1; x < sw.right - 1; ++x) {
                        // WindowPixel counts rows from the top, hence the flip: in a client area
                        // 100 high, y 11 is row 89.
                        const uint32_t p = plat::test::WindowPixel(grid, x, client.bottom - y);
                        black += p == 0;
                        white += p == 0xFFFFFFu;
                      }
                    // One pure black and one pure white pixel are enough. The counts are reduced
                    // to 0 or 1 so that all 16 swatches compare against a plain list of ones.
                    dark.push_back(black > 0);
                    light.push_back(white > 0);
                  }
                  ShowWindow(grid, SW_HIDE);
                  PostMessage(d, WM_COMMAND, IDCANCEL, 0);
                }});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(dark, std::vector<int>(16, 1));
  EXPECT_EQ(light, std::vector<int>(16, 1));
}

}  // namespace
