// EDIT control: notifications and their order, selection, replacing, the text
// limit, undo, case and password styles, multi-line lines and keys.
#include <algorithm>
#include <cstring>
#include <utility>

#include "ctl_listbox_fixture.h"
#include "win/clipboard.h"
#include "win/cursor.h"
#include "win/memory.h"
#include "win/frame.h"

using namespace ctltest;

namespace {

// Checks edit controls through messages, simulated keys and mouse, the notifications their parent
// receives, and the pixels they paint. Edit() creates a field, gives it the focus and clears the
// notes, so a test starts with an empty log. Selections go in and come out as two 16-bit positions
// packed in one value, which Sel() and SetSel() hide. The clipboard helpers open and close the
// clipboard around their work, so it is free again for the control under test.
std::pair<int, int> Sel(HWND e) {
  LRESULT r = SendMessage(e, EM_GETSEL, 0, 0);
  return {LOWORD(r), HIWORD(r)};
}

// COLORREF keeps red in its lowest byte, while the pixels read back have it on top, so red and
// blue change places: 0x112233 becomes 0x332211.
uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Both positions are cut to 16 bits, so callers write -1 as 0xFFFF.
void SetSel(HWND e, int a, int b) { SendMessage(e, EM_SETSEL, 0, MAKELONG(a, b)); }

class EditTest : public CtlTest {
 protected:
  // The focus is set before the notes are cleared, so its EN_SETFOCUS does not show up in a test.
  // A later call takes the focus away from the field made before.
  HWND Edit(DWORD style = ES_AUTOHSCROLL, int w = 200, int h = 24, int id = 7, const char* text = "") {
    HWND e = Make("EDIT", WS_BORDER | style, 10, 10, w, h, id, text);
    SetFocus(e);
    plat::test::PumpUntilIdle();
    ClearNotes();
    return e;
  }
};

TEST_F(EditTest, TypingSendsUpdateThenChangeForEachCharacter) {
  HWND e = Edit();
  Type("ab");
  EXPECT_EQ(Text(e), "ab");
  EXPECT_EQ(Codes(e), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Sel(e), std::make_pair(2, 2));
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, SetTextSendsBothNotificationsAndClearsModifyAndUndo) {
  HWND e = Edit();
  Type("x");
  ClearNotes();
  // The typed "x" had set the modify flag and an undo step. Setting the text clears both, though
  // the parent still gets the same two codes as for typing.
  SetWindowText(e, "hello");
  EXPECT_EQ(Codes(e), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Text(e), "hello");
  EXPECT_EQ(GetWindowTextLength(e), 5);
  EXPECT_FALSE(SendMessage(e, EM_GETMODIFY, 0, 0));
  EXPECT_FALSE(SendMessage(e, EM_CANUNDO, 0, 0));
  SendMessage(e, EM_SETMODIFY, 1, 0);
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, FocusMovingAwayNotifiesKillBeforeTheNextSetFocus) {
  HWND a = Edit(ES_AUTOHSCROLL, 100, 24, 1);
  // Made directly and not through Edit(), so the first field keeps the focus until the test moves
  // it.
  HWND b = Make("EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 50, 100, 24, 2);
  ClearNotes();
  SetFocus(b);
  ASSERT_EQ(Log().notes.size(), 2u);
  EXPECT_EQ(Log().notes[0].ctl, a);
  EXPECT_EQ(Log().notes[0].code, EN_KILLFOCUS);
  EXPECT_EQ(Log().notes[1].ctl, b);
  EXPECT_EQ(Log().notes[1].code, EN_SETFOCUS);
  EXPECT_EQ(Log().notes[1].id, 2);
}

TEST_F(EditTest, OemConvertKeepsOnlyCharactersOfTheOemSet) {
  HWND e = Edit(ES_AUTOHSCROLL | ES_OEMCONVERT);
  std::string in = "a\x8C\xE9";  // the OE ligature has no OEM match; e acute has
  char expect[8];
  std::strcpy(expect, in.c_str());
  // Converting there and back in place gives the expected text, without writing down what the
  // missing ligature turns into.
  AnsiToOem(expect, expect);
  OemToAnsi(expect, expect);
  // If the conversion changed nothing, the comparison at the end would prove nothing.
  ASSERT_NE(in, expect);
  EXPECT_EQ(expect[2], '\xE9');
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(in.c_str()));
  EXPECT_EQ(Text(e), expect);
}

TEST_F(EditTest, ClickOnAButtonLosesTheEditFocusBeforeTheClick) {
  HWND e = Edit();
  HWND b = Make("BUTTON", BS_PUSHBUTTON, 250, 10, 80, 24, 40, "OK");
  ASSERT_NE(b, 0);
  ClearNotes();
  ClickClient(b, 10, 10);
  // Other notes may lie between the two, so just the first and the last are checked.
  ASSERT_GE(Log().notes.size(), 2u);
  EXPECT_EQ(Log().notes.front().ctl, e);
  EXPECT_EQ(Log().notes.front().code, EN_KILLFOCUS);
  EXPECT_EQ(Log().notes.back().ctl, b);
  EXPECT_EQ(Log().notes.back().code, BN_CLICKED);
}

TEST_F(EditTest, TheCaretFollowsTheInsertionPointWhileFocused) {
  HWND e = Edit();
  ASSERT_EQ(GetFocus(), e);
  POINT p0{}, p1{}, p2{};
  // Taken in the empty field, so p0 is the position before the first character.
  GetCaretPos(&p0);
  Type("ab");
  GetCaretPos(&p1);
  EXPECT_GT(p1.x, p0.x);
  EXPECT_EQ(p1.y, p0.y);
  Key(VK_HOME);
  GetCaretPos(&p2);
  EXPECT_EQ(p2.x, p0.x);
  HWND other = Make("EDIT", WS_BORDER, 10, 60, 100, 24, 8);
  SetFocus(other);
  Type("x");
  GetCaretPos(&p2);
  EXPECT_GT(p2.x, p0.x);  // one character into the other field
  // One "x" may not reach further than the "ab" typed into the first field.
  EXPECT_LT(p2.x, p1.x + 1);
  // The caret is drawn by inverting: after painting it is where it was and not doubled.
  InvalidateRect(other, nullptr, TRUE);
  plat::test::PumpUntilIdle();
  GetCaretPos(&p0);
  EXPECT_EQ(p0.x, p2.x);
}

TEST_F(EditTest, SelectionPacking) {
  HWND e = Edit(ES_AUTOHSCROLL, 200, 24, 7, "");
  SetWindowText(e, "abcdef");
  struct Case {
    int a, b;
    std::pair<int, int> want;
  } cases[] = {
      {1, 3, {1, 3}},
      {4, 2, {2, 4}},        // reversed ends come back ordered
      {2, 0xFFFF, {2, 6}},   // -1 as the end: to the end
      {0, 100, {0, 6}},      // beyond the end: clamped
      {50, 60, {6, 6}},
  };
  for (const Case& c : cases) {
    SetSel(e, c.a, c.b);
    EXPECT_EQ(Sel(e), c.want) << c.a << "," << c.b;
  }
  SetSel(e, 1, 4);
  // The selection 1 to 4 collapses to its end, 4, and not to 0, the value given as the end.
  SendMessage(e, EM_SETSEL, 0, MAKELONG(0xFFFF, 0));  // start -1: no selection, caret stays
  EXPECT_EQ(Sel(e), std::make_pair(4, 4));
}

TEST_F(EditTest, ReplaceSelectionAndClear) {
  HWND e = Edit();
  SetWindowText(e, "hello world");
  SetSel(e, 6, 11);
  ClearNotes();
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("there"));
  EXPECT_EQ(Text(e), "hello there");
  // The caret lands behind the inserted text: 6 plus the 5 characters of "there".
  EXPECT_EQ(Sel(e), std::make_pair(11, 11));
  EXPECT_EQ(Codes(e), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // Covers "hello " with its blank, so "there" is left.
  SetSel(e, 0, 6);
  SendMessage(e, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(e), "there");
  // A single-line control keeps only the first line of inserted text.
  SetSel(e, 5, 5);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!\r\nsecond"));
  EXPECT_EQ(Text(e), "there!");
}

TEST_F(EditTest, LimitCutsTypingAndReplacingButNotSetText) {
  HWND e = Edit();
  SendMessage(e, EM_LIMITTEXT, 5, 0);
  Type("abcdefg");
  EXPECT_EQ(Text(e), "abcde");
  std::vector<int> codes = Codes(e);
  // Seven characters are typed against a limit of 5. The two refused ones each give EN_MAXTEXT and
  // a beep, and the five accepted ones each give a change.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
  EXPECT_EQ(plat::test::Events("beep").size(), 2u);

  SetSel(e, 1, 2);  // replacing one character leaves room for one
  // Without the selected "b" four characters remain, so just the X of "XYZ" fits under the limit
  // of 5.
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("XYZ"));
  EXPECT_EQ(Text(e), "aXcde");

  // The limit holds for what a user enters or a replacement inserts. Text set by the program may
  // be longer, here 16 characters.
  SetWindowText(e, "longer than five");
  EXPECT_EQ(Text(e), "longer than five");
  // 0 gives the control's own maximum back.
  SendMessage(e, EM_LIMITTEXT, 0, 0);
  SetSel(e, 0xFFFF, 0xFFFF);
  // Position 16 is the end of the text, so the "!" is appended.
  SendMessage(e, EM_SETSEL, 0, MAKELONG(16, 16));
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("!"));
  EXPECT_EQ(Text(e), "longer than five!");
}

TEST_F(EditTest, NarrowBoxWithoutAutoScrollRefusesWhatDoesNotFit) {
  // Style 0 leaves out ES_AUTOHSCROLL, so the 40 pixel width limits the text.
  HWND e = Edit(0, 40, 24);
  Type("wwwwwwwwwwwwwwwwwwww");
  std::string t = Text(e);
  EXPECT_LT(t.size(), 20u);
  // How many letters fit depends on the font, so the test asks for some but not all 20.
  EXPECT_GT(t.size(), 0u);
  std::vector<int> codes = Codes(e);
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
}

TEST_F(EditTest, UndoSwapsAndTypingRunsAreOneStep) {
  HWND e = Edit();
  Type("abc");
  ASSERT_TRUE(SendMessage(e, EM_CANUNDO, 0, 0));
  // The three letters form one typing run, so a single undo takes all of them away.
  EXPECT_TRUE(SendMessage(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), "");
  EXPECT_TRUE(SendMessage(e, WM_UNDO, 0, 0));  // undoing the undo redoes
  EXPECT_EQ(Text(e), "abc");

  // Moving the caret ends the run. The undo after it removes the "X" and keeps "abc".
  Key(VK_HOME);
  Type("X");  // after a caret move, typing starts a new step
  EXPECT_EQ(Text(e), "Xabc");
  SendMessage(e, EM_UNDO, 0, 0);
  EXPECT_EQ(Text(e), "abc");

  SendMessage(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessage(e, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessage(e, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(e), "abc");

  SetSel(e, 0, 3);
  // The undo buffer was emptied above, so the key has nothing to take back and must not delete the
  // selected text like a plain Backspace.
  KeyWith(VK_MENU, VK_BACK);  // Alt+Backspace after a delete
  EXPECT_EQ(Text(e), "abc");
  Key(VK_DELETE);
  EXPECT_EQ(Text(e), "");
  // Now the Delete key has left a step, and the same key brings "abc" back.
  KeyWith(VK_MENU, VK_BACK);
  EXPECT_EQ(Text(e), "abc");
}

TEST_F(EditTest, CaseStylesConvertTypedAndInsertedText) {
  struct Case {
    DWORD style;
    const char* want;
  } cases[] = {{ES_UPPERCASE, "ABC\xC9"}, {ES_LOWERCASE, "abc\xE9"}, {0, "aBc\xC9"}, {ES_OEMCONVERT, "aBc\xC9"}};
  int id = 20;
  for (const Case& c : cases) {
    HWND e = Edit(ES_AUTOHSCROLL | c.style, 200, 24, id++);
    // Two letters are typed and two are inserted by message, so both ways into the field go
    // through the conversion. The accented letter shows that it covers more than A to Z.
    Type("aB");
    SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("c\xC9"));
    EXPECT_EQ(Text(e), c.want) << c.style;
  }
}

TEST_F(EditTest, PasswordMasksButKeepsText) {
  HWND e = Edit(ES_AUTOHSCROLL | ES_PASSWORD);
  // ES_PASSWORD alone sets the asterisk. The mask can be replaced without touching the stored
  // text.
  EXPECT_EQ(SendMessage(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  Type("secret");
  EXPECT_EQ(Text(e), "secret");
  SendMessage(e, EM_SETPASSWORDCHAR, '#', 0);
  EXPECT_EQ(SendMessage(e, EM_GETPASSWORDCHAR, 0, 0), '#');
  // The masked text cannot be cut away through the clipboard path.
  SetSel(e, 0, 0xFFFF);
  // The whole text is selected, yet cutting has to leave it in place.
  SendMessage(e, WM_CUT, 0, 0);
  EXPECT_EQ(Text(e), "secret");
}

TEST_F(EditTest, KeysMoveAndExtendTheSelection) {
  HWND e = Edit();
  SetWindowText(e, "one two three");
  SetSel(e, 13, 13);
  Key(VK_HOME);
  EXPECT_EQ(Sel(e), std::make_pair(0, 0));
  KeyWith(VK_SHIFT, VK_RIGHT);
  KeyWith(VK_SHIFT, VK_RIGHT);
  EXPECT_EQ(Sel(e), std::make_pair(0, 2));
  // With a selection, the arrow does not move one character on from 2 to 3.
  Key(VK_RIGHT);  // collapses to the end of the selection
  EXPECT_EQ(Sel(e), std::make_pair(2, 2));
  // Goes from inside "one" to the start of the next word, behind the blank.
  KeyWith(VK_CONTROL, VK_RIGHT);
  EXPECT_EQ(Sel(e), std::make_pair(4, 4));
  // Extends from 4 to the end at 13. Backspace then deletes the whole selection, which leaves "one
  // " with its blank.
  KeyWith(VK_SHIFT, VK_END);
  EXPECT_EQ(Sel(e), std::make_pair(4, 13));
  Key(VK_BACK);
  EXPECT_EQ(Text(e), "one ");
  Key(VK_HOME);
  Key(VK_DELETE);
  EXPECT_EQ(Text(e), "ne ");
}

TEST_F(EditTest, MouseClickPlacesTheCaretAndDragSelects) {
  HWND e = Edit();
  SetWindowText(e, "abcdef");
  // The text ends well before x = 150, so the click takes the nearest position, the end.
  ClickClient(e, 150, 10);  // right of the text: the end
  EXPECT_EQ(Sel(e), std::make_pair(6, 6));
  ClickClient(e, 0, 10);
  EXPECT_EQ(Sel(e), std::make_pair(0, 0));
  POINT a = plat::test::ClientPoint(e, 0, 10);
  POINT b = plat::test::ClientPoint(e, 190, 10);
  // Press, move and release are sent separately, because the selection grows during the move. The
  // release has to give the mouse capture back.
  plat::test::MouseDown(plat::test::Button::Left, a.x, a.y);
  plat::test::MouseMove(b.x, b.y);
  plat::test::MouseUp(plat::test::Button::Left, b.x, b.y);
  plat::test::PumpUntilIdle();
  EXPECT_EQ(Sel(e), std::make_pair(0, 6));
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(EditTest, DialogCodeAsksForCharactersArrowsAndSelection) {
  HWND e = Edit();
  EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  HWND m = Edit(ES_MULTILINE, 200, 100, 8);
  // A multi-line field also asks for all keys, so that Enter can reach it inside a dialog.
  EXPECT_TRUE(SendMessage(m, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
}

// A subclass procedure sees the keys first and may eat them.
WNDPROC g_oldEditProc = nullptr;
// Digits end here and the control does not learn of them. All other messages must go on through
// the old procedure, or the control would stop working.
LRESULT EatDigits(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CHAR && w >= '0' && w <= '9')
    return 0;
  return CallWindowProc(g_oldEditProc, h, m, w, l);
}

TEST_F(EditTest, SubclassedEditSeesCharactersFirst) {
  HWND e = Edit();
  // SetWindowLong returns the procedure it replaces. It is stored before any typing, since
  // EatDigits forwards through it.
  g_oldEditProc = reinterpret_cast<WNDPROC>(SetWindowLong(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EatDigits)));
  Type("a1b2");
  EXPECT_EQ(Text(e), "ab");
}

TEST_F(EditTest, MultiLineLinesIndexesAndLengths) {
  // With ES_AUTOHSCROLL long lines do not wrap, so the line breaks in the text alone decide the
  // line count.
  HWND e = Edit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 200, 100);
  SetWindowText(e, "first\r\nsecond line\r\n\r\nlast");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 4);
  struct Case {
    int line, index, length;
  } cases[] = {{0, 0, 5}, {1, 7, 11}, {2, 20, 0}, {3, 22, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(c.line), 0), c.index) << c.line;
    EXPECT_EQ(SendMessage(e, EM_LINELENGTH, static_cast<WPARAM>(c.index), 0), c.length) << c.line;
    EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, static_cast<WPARAM>(c.index), 0), c.line);
  }
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 4, 0), -1);
  char buf[32] = {0};
  *reinterpret_cast<WORD*>(buf) = 4;  // room for four characters only
  EXPECT_EQ(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 4);
  // EM_GETLINE adds no terminator, so the string is built from the returned length.
  EXPECT_EQ(std::string(buf, 4), "seco");
  // -1: the lines of the selection, without the selected characters.
  SetSel(e, 2, 9);
  EXPECT_EQ(SendMessage(e, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), 2 + 9);
  SetSel(e, 9, 9);
  // With -1 the line of the caret is meant: position 9 lies in the line that starts at 7.
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 7);
}

TEST_F(EditTest, MultiLineEnterAndBackspaceTreatTheBreakAsOne) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 200, 100);
  Type("ab");
  // Enter inserts \r\n, which puts the "c" at position 4 and the caret behind it at 5.
  Key(VK_RETURN);
  Type("c");
  EXPECT_EQ(Text(e), "ab\r\nc");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);
  Key(VK_LEFT);
  // The caret goes from 4 straight to 2, because a stop at 3 would part \r from \n.
  Key(VK_LEFT);  // over the whole break
  EXPECT_EQ(Sel(e), std::make_pair(2, 2));
  // Column 2 does not exist in the line "c", so the caret stops at that line's end.
  Key(VK_DOWN);
  EXPECT_EQ(Sel(e), std::make_pair(5, 5));  // the short line's end
  Key(VK_HOME);
  EXPECT_EQ(Sel(e), std::make_pair(4, 4));
  // At the start of a line, Backspace removes both characters of the break and joins the lines.
  Key(VK_BACK);
  EXPECT_EQ(Text(e), "abc");
}

TEST_F(EditTest, MultiLineWrapsWordsWithoutAutoHScroll) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOVSCROLL, 60, 200);
  SetWindowText(e, "aa bb cc dd ee ff gg hh");
  LRESULT lines = SendMessage(e, EM_GETLINECOUNT, 0, 0);
  // The exact number of lines depends on the font, so it is left open.
  EXPECT_GT(lines, 1);
  // Each line starts at a word.
  for (int l = 1; l < lines; ++l) {
    LRESULT i = SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(l), 0);
    ASSERT_GT(i, 0);
    // The blank at which a line wraps stays at the end of the line before, so the character in
    // front of a start must be a blank.
    EXPECT_EQ(Text(e)[static_cast<size_t>(i) - 1], ' ') << l;
  }
  EXPECT_EQ(Text(e), "aa bb cc dd ee ff gg hh");  // wrapping adds no characters
}

TEST_F(EditTest, MultiLineScrollingAndFirstVisibleLine) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 200, 40);
  SetWindowText(e, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The low word is the number of lines to scroll. The -10 below is clamped at the first line.
  SendMessage(e, EM_LINESCROLL, 0, MAKELONG(3, 0));
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  SendMessage(e, EM_LINESCROLL, 0, MAKELONG(static_cast<WORD>(-10), 0));
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Moving the caret to the last line scrolls it into view.
  SetSel(e, 0xFFFF, 0xFFFF);
  SendMessage(e, EM_SETSEL, 0, MAKELONG(21, 21));
  EXPECT_GT(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  // The scroll bar's codes notify the parent before the control scrolls.
  ClearNotes();
  SendMessage(e, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Codes(e), std::vector<int>{EN_VSCROLL});
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditTest, ScrollBarsFollowTheFirstLine) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_VSCROLL, 200, 40);
  int lo = -1, hi = -1;
  SetWindowText(e, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  GetScrollRange(e, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  // Eight lines give the range 0 to 7, so the scroll position equals the first visible line.
  EXPECT_EQ(hi, 7);
  SendMessage(e, EM_LINESCROLL, 0, MAKELONG(2, 0));
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 2);
  // The new position is in the low word of lParam. Both the view and the bar must follow it.
  SendMessage(e, WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(5, 0));
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  EXPECT_EQ(GetScrollPos(e, SB_VERT), 5);
  SetWindowText(e, "one line");  // no range left: the bar hides, and comes back with more lines
  GetScrollRange(e, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, hi);
  SetWindowText(e, "a\r\nb\r\nc\r\nd\r\ne");
  GetScrollRange(e, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, 4);
}

TEST_F(EditTest, FormatRectangle) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOVSCROLL, 200, 100);
  RECT r{};
  SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The bounds are loose because the default rectangle keeps some margin inside the 200 pixel box.
  EXPECT_GT(r.right - r.left, 150);
  RECT want;
  SetRect(&want, 5, 5, 50, 90);
  SendMessage(e, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&want));
  SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The rectangle set by the program must come back exactly. It is 45 pixels wide, which makes the
  // text below wrap.
  EXPECT_TRUE(EqualRect(&r, &want));
  SetWindowText(e, "aa bb cc dd ee ff gg hh");
  EXPECT_GT(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);  // wraps at the new width
}

TEST_F(EditTest, MultiLineWithoutAutoVScrollRefusesLinesBelowTheBox) {
  HWND e = Edit(ES_MULTILINE | ES_AUTOHSCROLL, 200, 40);
  for (int i = 0; i < 10; ++i) {
    Type("x");
    // Once the 40 pixel box is full, Enter is refused with EN_MAXTEXT instead of scrolling, so
    // fewer than ten lines arise.
    Key(VK_RETURN);
  }
  LRESULT lines = SendMessage(e, EM_GETLINECOUNT, 0, 0);
  EXPECT_LT(lines, 10);
  std::vector<int> codes = Codes(e);
  EXPECT_NE(std::find(codes.begin(), codes.end(), EN_MAXTEXT), codes.end());
}

TEST_F(EditTest, PaintsTextSelectionAndColours) {
  HWND e = Edit();
  SetWindowText(e, "WWWW");
  SetSel(e, 0, 2);
  plat::test::PumpUntilIdle();
  // The selected half shows the highlight colour, the rest the window colour.
  bool highlight = false, plain = false;
  // Scans one pixel row across the text. It is enough to meet both background colours somewhere,
  // so the letters' exact shapes do not matter.
  for (int x = 1; x < 60; ++x) {
    uint32_t p = plat::test::WindowPixel(e, x, 4);
    highlight |= p == Rgb(GetSysColor(COLOR_HIGHLIGHT));
    plain |= p == Rgb(GetSysColor(COLOR_WINDOW));
  }
  EXPECT_TRUE(highlight);
  EXPECT_TRUE(plain);
}

// Returns "(busy)" when the clipboard cannot be opened, so a comparison fails with a visible
// reason, and an empty string when there is no text. The text is copied while the memory is
// locked, as the pointer may not be used after that.
std::string ClipboardText() {
  std::string s;
  if (!OpenClipboard(0))
    return "(busy)";
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
      s = p;
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  return s;
}

void PutClipboardText(HWND owner, const std::string& s) {
  ASSERT_TRUE(OpenClipboard(owner));
  // Emptying comes first, because it clears the old formats and makes the given window the owner.
  EmptyClipboard();
  // One byte more than the length, for the terminator that CF_TEXT requires.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(s.size() + 1));
  std::memcpy(GlobalLock(mem), s.c_str(), s.size() + 1);
  GlobalUnlock(mem);
  // From here on the memory belongs to the clipboard, so it is not freed here.
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
}

TEST_F(EditTest, CutCopyAndPasteThroughTheClipboard) {
  HWND a = Edit(ES_AUTOHSCROLL, 200, 24, 1);
  SetWindowText(a, "hello world");
  SetSel(a, 0, 5);
  SendMessage(a, WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), "hello");
  // Copying makes the edit control itself the clipboard's owner.
  EXPECT_EQ(GetClipboardOwner(), a);
  SetSel(a, 5, 11);
  SendMessage(a, WM_CUT, 0, 0);
  EXPECT_EQ(Text(a), "hello");
  EXPECT_EQ(ClipboardText(), " world");
  SetSel(a, 0, 0);
  ClearNotes();
  SendMessage(a, WM_PASTE, 0, 0);
  // The cut text " world" goes in at position 0, in front of what was left.
  EXPECT_EQ(Text(a), " worldhello");
  EXPECT_EQ(Codes(a), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // The period's keys: Ctrl+Ins copies, Shift+Del cuts, Shift+Ins pastes.
  SetSel(a, 0, 6);
  KeyWith(VK_CONTROL, VK_INSERT);
  EXPECT_EQ(ClipboardText(), " world");
  KeyWith(VK_SHIFT, VK_DELETE);
  EXPECT_EQ(Text(a), "hello");
  Key(VK_END);
  KeyWith(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(Text(a), "hello world");
  // The undo takes away all six pasted characters together and returns to the text as it was
  // before Shift+Insert.
  SendMessage(a, EM_UNDO, 0, 0);  // a paste is one undo step
  EXPECT_EQ(Text(a), "hello");
}

TEST_F(EditTest, PasteObeysTheLimitAndTheSingleLine) {
  HWND a = Edit();
  PutClipboardText(parent, "first line\r\nsecond");
  SendMessage(a, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(a), "first line");
  SetWindowText(a, "");
  SendMessage(a, EM_LIMITTEXT, 4, 0);
  ClearNotes();
  SendMessage(a, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(a), "firs");
  // EN_MAXTEXT comes first, as the paste is cut to "firs" before the text changes. The update and
  // the change follow for the part that fits.
  EXPECT_EQ(Codes(a), (std::vector<int>{EN_MAXTEXT, EN_UPDATE, EN_CHANGE}));
  HWND m = Edit(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 200, 100, 8);
  SendMessage(m, WM_PASTE, 0, 0);
  // The limit of 4 was set on the other field, and a multi-line field keeps the break, so the
  // whole text arrives.
  EXPECT_EQ(Text(m), "first line\r\nsecond");
  EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(EditTest, MaskedTextNeverReachesTheClipboard) {
  HWND p = Edit(ES_AUTOHSCROLL | ES_PASSWORD);
  PutClipboardText(parent, "before");
  SetWindowText(p, "secret");
  SetSel(p, 0, 0xFFFF);
  SendMessage(p, WM_COPY, 0, 0);
  SendMessage(p, WM_CUT, 0, 0);
  // Neither copying nor cutting may replace what was there before.
  EXPECT_EQ(ClipboardText(), "before");
  EXPECT_EQ(Text(p), "secret");
  SendMessage(p, WM_PASTE, 0, 0);  // pasting in is fine
  // The whole text was still selected, so the pasted text replaces it.
  EXPECT_EQ(Text(p), "before");
}

// The first and last columns with ink of the text colour in a control.
std::pair<int, int> InkColumns(HWND e) {
  RECT rc;
  GetClientRect(e, &rc);
  uint32_t bg = Rgb(GetSysColor(COLOR_WINDOW));
  // Both stay -1 when every pixel has the window colour, which callers can use as a test for an
  // empty field.
  int first = -1, last = -1;
  for (int x = 0; x < rc.right; ++x)
    for (int y = 0; y < rc.bottom; ++y)
      if (plat::test::WindowPixel(e, x, y) != bg) {
        if (first < 0)
          first = x;
        last = x;
        // One differing pixel is enough to count a column, so the rest of it is skipped.
        break;
      }
  return {first, last};
}

TEST_F(EditTest, AlignmentStylesPlaceTheText) {
  struct Case {
    DWORD style;
    // Range allowed for the first inked column in a box 200 pixels wide. It is wide enough not to
    // depend on the exact width of "WW".
    int minFirst, maxFirst;
  } cases[] = {{ES_LEFT, 0, 4}, {ES_CENTER, 60, 100}, {ES_RIGHT, 120, 200}};
  int id = 50;
  for (const Case& c : cases) {
    // The fields stand 30 pixels apart and are 24 high, so they do not cover each other when their
    // pixels are read.
    HWND e = Make("EDIT", ES_MULTILINE | c.style, 10, 10 + 30 * (id - 50), 200, 24, id, "WW");
    ++id;
    plat::test::PumpUntilIdle();
    auto [first, last] = InkColumns(e);
    EXPECT_GE(first, c.minFirst) << c.style;
    EXPECT_LE(first, c.maxFirst) << c.style;
    if (c.style == ES_RIGHT) {
      // Right alignment also has to bring the end of the text close to the right edge.
      EXPECT_GE(last, 190);
    }
  }
}

TEST_F(EditTest, SelectionShowsWithoutTheFocusOnlyWithNoHideSel) {
  auto highlighted = [](HWND e) {
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 20; ++y)
        if (plat::test::WindowPixel(e, x, y) == Rgb(GetSysColor(COLOR_HIGHLIGHT)))
          return true;
    return false;
  };
  HWND hide = Make("EDIT", ES_AUTOHSCROLL, 10, 10, 150, 24, 1, "WWWW");
  HWND keep = Make("EDIT", ES_AUTOHSCROLL | ES_NOHIDESEL, 10, 50, 150, 24, 2, "WWWW");
  HWND other = Make("EDIT", ES_AUTOHSCROLL, 10, 90, 150, 24, 3, "");
  // While focused, both fields must show the selection. This proves that the colour is found at
  // all before its absence is checked.
  for (HWND e : {hide, keep}) {
    SetFocus(e);
    SendMessage(e, EM_SETSEL, 0, MAKELONG(0, 4));
    plat::test::PumpUntilIdle();
    EXPECT_TRUE(highlighted(e));
  }
  SetFocus(other);
  plat::test::PumpUntilIdle();
  EXPECT_FALSE(highlighted(hide));
  EXPECT_TRUE(highlighted(keep));
  EXPECT_EQ(SendMessage(hide, EM_GETSEL, 0, 0), MAKELONG(0, 4));  // hidden, not lost
}

TEST_F(EditTest, PasswordFieldsShowOnlyTheMask) {
  HWND a = Make("EDIT", ES_PASSWORD | ES_AUTOHSCROLL, 10, 10, 150, 24, 1, "");
  HWND b = Make("EDIT", ES_PASSWORD | ES_AUTOHSCROLL, 10, 50, 150, 24, 2, "");
  // The two texts have the same number of letters but different shapes and widths, so equal pixels
  // mean that just the mask was painted.
  SetWindowText(a, "abc");
  SetWindowText(b, "WiM");
  plat::test::PumpUntilIdle();
  bool same = true;
  for (int x = 0; x < 150 && same; ++x)
    for (int y = 0; y < 24 && same; ++y)
      same = plat::test::WindowPixel(a, x, y) == plat::test::WindowPixel(b, x, y);
  EXPECT_TRUE(same);
  // Two blank fields would also be equal, so there must be some ink.
  EXPECT_GE(InkColumns(a).first, 0);
  // The second field keeps its mask, so the two pictures must now differ in at least one pixel.
  SendMessage(a, EM_SETPASSWORDCHAR, 0, 0);  // 0 shows the text itself
  plat::test::PumpUntilIdle();
  bool differs = false;
  for (int x = 0; x < 150 && !differs; ++x)
    for (int y = 0; y < 24 && !differs; ++y)
      differs = plat::test::WindowPixel(a, x, y) != plat::test::WindowPixel(b, x, y);
  EXPECT_TRUE(differs);
}

}  // namespace
