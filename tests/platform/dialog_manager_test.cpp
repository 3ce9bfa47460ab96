// The dialog manager driven as a user would: a template walked with Tab, arrows,
// Enter, Escape and mnemonics; the modal loop (owner disabled, WM_ENTERIDLE,
// WH_MSGFILTER); creation order of messages; missing and damaged templates; the
// item helpers.
#include "dialog_fixture.h"

namespace {

using namespace dlgtest;
namespace t = plat::test;

// WS_VISIBLE belongs to the controls only. kPopup leaves it out, so a test that needs a modeless
// dialog on the screen passes it through WalkTemplate's extraStyle.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Size text, a check box, a radio group of three, OK (default), Cancel, Apply.
std::vector<uint8_t> WalkTemplate(DWORD extraStyle = 0) {
  // The tests hard-code this layout. The tab stops are 11, 12, IDOK, IDCANCEL and 15, in that
  // order. The radio group runs from the WS_GROUP on 12 up to the WS_GROUP on IDOK, and 13 and 14
  // have no WS_TABSTOP, so only the arrows or a mnemonic reach them. A new or moved item changes
  // the expected focus lists below.
  return Template(kPopup | extraStyle, 10, 10, 200, 100, "Walk",
                  {
                      {8, 8, 40, 10, 10, kChild | SS_LEFT | WS_GROUP, "STATIC", "&Size:"},
                      {8, 20, 60, 12, 11, kChild | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, "BUTTON", "&Bold"},
                      {8, 34, 60, 12, 12, kChild | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "&Left"},
                      {8, 48, 60, 12, 13, kChild | BS_AUTORADIOBUTTON, "BUTTON", "&Centre"},
                      {8, 62, 60, 12, 14, kChild | BS_AUTORADIOBUTTON, "BUTTON", "&Right"},
                      {100, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "OK"},
                      {100, 26, 40, 14, IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "Cancel"},
                      {100, 44, 40, 14, 15, kChild | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "&Apply"},
                  });
}

int FocusId() { return GetDlgCtrlID(GetFocus()); }
// The low four bits of a button's style hold its type, so the result compares directly with
// BS_PUSHBUTTON or BS_DEFPUSHBUTTON.
LONG TypeOf(HWND dlg, int id) { return static_cast<LONG>(GetWindowLong(GetDlgItem(dlg, id), GWL_STYLE)) & 0x0F; }
// Works only while the focus is on a direct child of the dialog, which holds for the flat
// templates used here.
HWND DialogOf() { return GetParent(GetFocus()); }

// Shift goes down before Tab and comes up after it. Without the release, the keys of later script
// steps would count as shifted too.
void ShiftTab() {
  t::KeyDown(VK_SHIFT);
  t::KeyPress(VK_TAB);
  t::KeyUp(VK_SHIFT);
}

// Holds Alt around one key press, the way a user types a mnemonic from any control.
void AltKey(int vk) {
  t::KeyDown(VK_MENU);
  t::KeyPress(vk);
  t::KeyUp(VK_MENU);
}

class DialogManager : public DialogTest {};

TEST_F(DialogManager, TabAndShiftTabVisitTabStopsInTemplateOrderAndEnterGivesTheDefault) {
  // Serve must come before the dialog call: it keeps the blob in the fixture, and the template is
  // then found by its number, 100.
  Serve({{100, WalkTemplate()}});
  std::vector<int> focus;
  auto note = [&] { focus.push_back(FocusId()); };
  // Each step runs once the loop has handled the keys of the step before it, so note() records
  // where the previous key led, and the first entry is the focus the dialog opened with.
  t::SetIdleScript({
      [&] { note(); t::KeyPress(VK_TAB); },
      [&] { note(); t::KeyPress(VK_TAB); },
      [&] { note(); t::KeyPress(VK_TAB); },
      [&] { note(); t::KeyPress(VK_TAB); },
      [&] { note(); t::KeyPress(VK_TAB); },  // wraps to the first tab stop
      [&] { note(); ShiftTab(); },
      [&] { note(); t::KeyPress(VK_TAB); },
      [&] { note(); t::KeyPress(VK_RETURN); },  // on a check box: the default button
  });
  int r = DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0);
  EXPECT_EQ(r, IDOK);
  // From 11, four Tabs lead through 12, IDOK and IDCANCEL to 15, the fifth wraps to 11, Shift+Tab
  // goes back to 15 and the last Tab returns to 11, where Enter is pressed.
  EXPECT_EQ(focus, (std::vector<int>{11, 12, IDOK, IDCANCEL, 15, 11, 15, 11}));
  EXPECT_EQ(Commands().back(), (std::pair<int, int>{IDOK, BN_CLICKED}));
  EXPECT_TRUE(t::Events("contract").empty());
}

// Moves through the three radios with the arrow keys and records both the focus and the three
// check states, since an arrow must change both while Tab changes the focus alone.
TEST_F(DialogManager, ArrowsStayInTheRadioGroupAndCheckAutomaticRadios) {
  Serve({{100, WalkTemplate()}});
  std::vector<int> focus;
  std::vector<std::vector<UINT>> checks;
  auto note = [&] {
    focus.push_back(FocusId());
    HWND d = DialogOf();
    checks.push_back({IsDlgButtonChecked(d, 12), IsDlgButtonChecked(d, 13), IsDlgButtonChecked(d, 14)});
  };
  DRec().endOnCommand = false;
  // A handler in `on` is looked up before the recorder's own treatment of WM_COMMAND, so here
  // nothing but Cancel ends the dialog.
  DRec().on[WM_COMMAND] = [](HWND h, UINT, WPARAM w, LPARAM) {
    if (w == IDCANCEL)
      EndDialog(h, IDCANCEL);
    return TRUE;
  };
  t::SetIdleScript({
      [&] { t::KeyPress(VK_TAB); },  // to Left
      [&] { note(); t::KeyPress(VK_DOWN); },
      [&] { note(); t::KeyPress(VK_DOWN); },
      [&] { note(); t::KeyPress(VK_DOWN); },  // wraps within the group
      [&] { note(); t::KeyPress(VK_UP); },
      [&] { note(); t::KeyPress(VK_ESCAPE); },
  });
  int r = DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0);
  EXPECT_EQ(r, IDCANCEL);
  // Down goes 12, 13, 14 and then wraps to 12, and Up from 12 wraps the other way to 14. The focus
  // never leaves for 11 or IDOK, the neighbours outside the group.
  EXPECT_EQ(focus, (std::vector<int>{12, 13, 14, 12, 14}));
  EXPECT_EQ(checks[0], (std::vector<UINT>{0, 0, 0}));  // Tab does not check
  EXPECT_EQ(checks[1], (std::vector<UINT>{0, 1, 0}));
  EXPECT_EQ(checks[2], (std::vector<UINT>{0, 0, 1}));
  EXPECT_EQ(checks[3], (std::vector<UINT>{1, 0, 0}));
  EXPECT_EQ(checks[4], (std::vector<UINT>{0, 0, 1}));
  // There is one click for each arrow press and none for the Tab that reached Left, so the
  // procedure hears of every check the arrows make, followed by the Cancel from Escape.
  std::vector<std::pair<int, int>> expected{{13, BN_CLICKED}, {14, BN_CLICKED}, {12, BN_CLICKED},
                                            {14, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
  EXPECT_EQ(Commands(), expected);
}

TEST_F(DialogManager, EscapeCancelsEvenWithoutACancelButtonAndEnterOnAPushButtonClicksIt) {
  // With no IDCANCEL control, GetDlgItem finds nothing for the id. RecordingDlgProc counts that as
  // a push button, so the command from Escape still ends the dialog.
  auto noCancel = Template(kPopup, 0, 0, 100, 50, "NoCancel",
                           {{8, 8, 40, 14, 20, kChild | BS_PUSHBUTTON | WS_TABSTOP, "BUTTON", "Go"}});
  Serve({{100, WalkTemplate()}, {101, noCancel}});
  t::SetIdleScript({[] { t::KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(101), 0, RecordingDlgProc, 0), IDCANCEL);

  t::SetIdleScript({[] { t::KeyPress(VK_RETURN); }});  // focus on Go: Go is clicked, not IDOK
  // The template has no default button, so 20 can only come from the focused button itself.
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(101), 0, RecordingDlgProc, 0), 20);
}

// The default look and the default id are two things: the look follows the focus from push button
// to push button, while the id decides what Enter does on a control that is no push button.
TEST_F(DialogManager, DefaultLookFollowsThePushButtonWithTheFocusAndSetDefIdMovesEnter) {
  Serve({{100, WalkTemplate()}});
  std::vector<std::vector<LONG>> looks;
  auto note = [&] {
    HWND d = DialogOf();
    // A row holds the button types of OK, Cancel and Apply, in that order.
    looks.push_back({TypeOf(d, IDOK), TypeOf(d, IDCANCEL), TypeOf(d, 15)});
  };
  t::SetIdleScript({
      [&] { note(); t::KeyPress(VK_TAB); t::KeyPress(VK_TAB); t::KeyPress(VK_TAB); },  // to Cancel
      [&] { note(); t::KeyPress(VK_TAB); },                                            // to Apply
      [&] { note(); t::KeyPress(VK_TAB); },                                            // to Bold
      [&] {
        // The focus is on Bold again here, so the first of these two rows shows the look back on
        // OK. The second is taken straight after DM_SETDEFID, with no key in between, and shows it
        // on Apply.
        note();
        HWND d = DialogOf();
        SendMessage(d, DM_SETDEFID, 15, 0);
        note();
        // The answer packs the id in the low word and DC_HASDEFID in the high word, which tells a
        // real default from none.
        EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELRESULT(15, DC_HASDEFID));
        t::KeyPress(VK_RETURN);
      },
  });
  int r = DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0);
  // Enter was pressed on the check box, so the 15 comes from the new default id and not from the
  // focus.
  EXPECT_EQ(r, 15);
  ASSERT_EQ(looks.size(), 5u);
  EXPECT_EQ(looks[0], (std::vector<LONG>{BS_DEFPUSHBUTTON, BS_PUSHBUTTON, BS_PUSHBUTTON}));
  EXPECT_EQ(looks[1], (std::vector<LONG>{BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_PUSHBUTTON}));
  EXPECT_EQ(looks[2], (std::vector<LONG>{BS_PUSHBUTTON, BS_PUSHBUTTON, BS_DEFPUSHBUTTON}));
  EXPECT_EQ(looks[3], (std::vector<LONG>{BS_DEFPUSHBUTTON, BS_PUSHBUTTON, BS_PUSHBUTTON}));
  EXPECT_EQ(looks[4], (std::vector<LONG>{BS_PUSHBUTTON, BS_PUSHBUTTON, BS_DEFPUSHBUTTON}));
}

TEST_F(DialogManager, MnemonicsClickPushButtonsInPlaceAndMoveTheFocusToOtherControls) {
  Serve({{100, WalkTemplate()}});
  DRec().endOnCommand = false;
  DRec().on[WM_COMMAND] = [](HWND h, UINT, WPARAM w, LPARAM) {
    if (w == IDCANCEL)
      EndDialog(h, IDCANCEL);
    return TRUE;
  };
  std::vector<int> focus;
  // 9 is neither the unchecked 0 nor the checked 1, so the test fails if the step that reads the
  // state does not run.
  UINT boldAfter = 9;
  t::SetIdleScript({
      [&] { t::KeyPress(VK_TAB); },  // focus on Left
      [&] { focus.push_back(FocusId()); AltKey('A'); },  // Apply clicked, focus stays
      [&] { focus.push_back(FocusId()); t::KeyPress('B'); },  // Bold: focus and click
      [&] {
        focus.push_back(FocusId());
        boldAfter = IsDlgButtonChecked(DialogOf(), 11);
        t::KeyPress(VK_TAB);
        t::KeyPress(VK_TAB);  // to OK
      },
      [&] { AltKey('S'); },  // the static's mnemonic: the next tab stop after it
      [&] { focus.push_back(FocusId()); AltKey('R'); },  // a radio: focus and check
      [&] { focus.push_back(FocusId()); t::KeyPress(VK_ESCAPE); },
  });
  DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0);
  // The first two entries are both 12 because Alt+A clicks Apply without taking the focus. B moves
  // it to 11, two Tabs lead to OK, Alt+S comes back to 11, the first tab stop after the static,
  // and Alt+R goes to 14.
  EXPECT_EQ(focus, (std::vector<int>{12, 12, 11, 11, 14}));
  EXPECT_EQ(boldAfter, 1u);
  std::vector<std::pair<int, int>> expected{
      {15, BN_CLICKED}, {11, BN_CLICKED}, {14, BN_CLICKED}, {IDCANCEL, BN_CLICKED}};
  // Alt+S is missing from this list: a static's mnemonic only passes the focus on and clicks
  // nothing, not even the check box that receives it.
  EXPECT_EQ(Commands(), expected);
}

// Two buttons with one mnemonic: each press moves the focus to the other and sets
// neither, so the user can reach both and choose with Space.
TEST_F(DialogManager, ASharedMnemonicMovesBetweenItsButtonsWithoutClicking) {
  Serve({{101, Template(kPopup, 10, 10, 200, 100, "Shared",
                        {
                            {8, 8, 90, 12, 21, kChild | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "O&ffset copy"},
                            {8, 22, 90, 12, 22, kChild | BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, "BUTTON", "&Function keys"},
                            {100, 8, 40, 14, IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, "BUTTON", "Cancel"},
                        })}});
  std::vector<int> focus;
  // Both start at 9, a value no check state has, so a step that did not run cannot pass for an
  // unchecked button.
  UINT offset = 9, keys = 9;
  t::SetIdleScript({
      [&] { AltKey('F'); },
      [&] { focus.push_back(FocusId()); AltKey('F'); },
      [&] { focus.push_back(FocusId()); AltKey('F'); },
      [&] {
        focus.push_back(FocusId());
        offset = IsDlgButtonChecked(DialogOf(), 21);
        keys = IsDlgButtonChecked(DialogOf(), 22);
        t::KeyPress(VK_ESCAPE);
      },
  });
  DialogBoxParam(kModule, MAKEINTRESOURCE(101), 0, RecordingDlgProc, 0);
  // The dialog opens on 21, so the first F goes to 22, the second back to 21 and the third to 22
  // again. The search starts after the focused control and wraps.
  EXPECT_EQ(focus, (std::vector<int>{22, 21, 22}));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(keys, 0u);
}

TEST_F(DialogManager, CreationSendsSetFontBeforeInitDialogWithTheParameterAndTheFirstTabStop) {
  Serve({{100, WalkTemplate()}});
  HWND firstTab = 0;
  LPARAM param = 0;
  // This runs inside DialogBoxParam, before any key is read, and ends the dialog at once, so no
  // idle script is needed. The references it captures stay valid because TearDown clears the
  // recorder right after the test body.
  DRec().on[WM_INITDIALOG] = [&](HWND h, UINT, WPARAM w, LPARAM l) {
    firstTab = static_cast<HWND>(w);
    param = l;
    // WM_INITDIALOG carries in wParam the control that will get the focus, here 11, the first tab
    // stop.
    EXPECT_EQ(GetDlgItem(h, 11), firstTab);
    EXPECT_FALSE(IsWindowVisible(h));  // shown after WM_INITDIALOG
    EndDialog(h, 7);
    return TRUE;
  };
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0x1234), 7);
  EXPECT_EQ(param, 0x1234);
  EXPECT_NE(firstTab, 0);
  // Only these two messages are kept, so others that arrive in between do not disturb the order
  // check.
  auto msgs = DlgMessages({WM_SETFONT, WM_INITDIALOG});
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], static_cast<UINT>(WM_SETFONT));
  EXPECT_EQ(msgs[1], static_cast<UINT>(WM_INITDIALOG));
}

// A procedure that answers FALSE has set the focus itself. With TRUE the dialog manager would put
// it on the first tab stop, 11, and undo the choice of 15.
TEST_F(DialogManager, InitDialogAnsweringZeroKeepsTheFocusTheProcedureChose) {
  DRec().on[WM_INITDIALOG] = [](HWND h, UINT, WPARAM, LPARAM) {
    SetFocus(GetDlgItem(h, 15));
    return FALSE;
  };
  // Modeless passes the template bytes directly, so no blob has to be served first.
  HWND dlg = Modeless(WalkTemplate(WS_VISIBLE));
  ASSERT_NE(dlg, 0);
  EXPECT_EQ(FocusId(), 15);
  DestroyWindow(dlg);
}

TEST_F(DialogManager, MissingOrDamagedTemplatesGiveMinusOneAndLeaveNoWindow) {
  Serve({{100, WalkTemplate()}});
  // Taken before the failing calls and compared at the end, so that a dialog or control left over
  // from a half-built attempt shows up.
  size_t before = t::WindowTree().size();
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(999), 0, RecordingDlgProc, 0), -1);
  EXPECT_EQ(DialogBox(kModule, "NOSUCH", 0, RecordingDlgProc), -1);
  EXPECT_EQ(DialogBoxParam(0x7777, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), -1);  // no such module
  EXPECT_EQ(CreateDialog(kModule, MAKEINTRESOURCE(999), 0, RecordingDlgProc), 0);
  auto good = WalkTemplate();
  // The cuts fall before the header, just after the style and item count (4 + 1 bytes), in the
  // middle of the template, and one byte short, which drops only the creation-data length of the
  // last item. Each must be noticed from the size alone.
  for (size_t cut : {size_t{0}, size_t{5}, good.size() / 2, good.size() - 1}) {
    EXPECT_EQ(DialogBoxIndirectSized(kModule, good.data(), cut, 0, RecordingDlgProc, 0), -1) << cut;
    EXPECT_EQ(CreateDialogIndirectSized(kModule, good.data(), cut, 0, RecordingDlgProc, 0), 0) << cut;
  }
  // An unknown control class fails the whole dialog.
  auto badClass = Template(kPopup, 0, 0, 50, 50, "X", {{0, 0, 10, 10, 5, kChild, "NoSuchClass", ""}});
  // The template is well formed here, so the failure comes later, while the controls are being
  // created, and the dialog window must be taken down again.
  EXPECT_EQ(DialogBoxIndirectSized(kModule, badClass.data(), badClass.size(), 0, RecordingDlgProc, 0), -1);
  EXPECT_EQ(t::WindowTree().size(), before);
  // Messages from before the failure may have reached the procedure, but it must never be asked to
  // initialise a dialog that does not come up.
  EXPECT_TRUE(DRec().seen.empty() || DlgMessages({WM_INITDIALOG}).empty());
}

TEST_F(DialogManager, IndirectFromGlobalMemory) {
  auto bytes = WalkTemplate();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  ASSERT_NE(mem, 0);
  // A movable block has an address only while it is locked. It is unlocked again before the dialog
  // call, which gets the handle and not a pointer.
  std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  GlobalUnlock(mem);
  t::SetIdleScript({[] { t::KeyPress(VK_ESCAPE); }});
  EXPECT_EQ(DialogBoxIndirectParam(kModule, mem, 0, RecordingDlgProc, 0), IDCANCEL);
  // A block shorter than its template is refused.
  HGLOBAL shortMem = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size() - 3));
  std::memcpy(GlobalLock(shortMem), bytes.data(), bytes.size() - 3);
  GlobalUnlock(shortMem);
  // The missing three bytes are the end of the last item: the final letter of its text, the
  // terminator and the creation-data length.
  EXPECT_EQ(DialogBoxIndirect(kModule, shortMem, 0, RecordingDlgProc), -1);
  EXPECT_EQ(DialogBoxIndirect(kModule, 0, 0, RecordingDlgProc), -1);
  // The dialog calls leave both blocks with the caller, so they are freed here, after the last
  // use.
  GlobalFree(shortMem);
  GlobalFree(mem);
}

TEST_F(DialogManager, OwnerIsDisabledWhileModalGetsEnterIdleAndIsActiveAfterwards) {
  Serve({{100, WalkTemplate()}});
  HWND owner = Top();
  SetActiveWindow(owner);
  bool ownerEnabledInside = true;
  HWND dlgSeen = 0;
  t::SetIdleScript({[&] {
    // Read from inside the loop, because the owner is enabled again by the time DialogBoxParam
    // returns.
    ownerEnabledInside = IsWindowEnabled(owner);
    t::KeyPress(VK_ESCAPE);
  }});
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), owner, RecordingDlgProc, 0), IDCANCEL);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  bool idle = false;
  // The owner's window procedure records its messages too. WM_ENTERIDLE goes to the owner, not to
  // the dialog, with the reason in wParam and the dialog's handle in lParam.
  for (const auto& s : usertest::Rec().seen)
    if (s.hwnd == owner && s.msg == WM_ENTERIDLE) {
      EXPECT_EQ(s.wp, static_cast<WPARAM>(MSGF_DIALOGBOX));
      dlgSeen = static_cast<HWND>(s.lp);
      idle = true;
    }
  EXPECT_TRUE(idle);
  EXPECT_NE(dlgSeen, 0);
  // The handle was valid when the message was sent, so this shows that the modal call destroyed
  // the dialog before it returned.
  EXPECT_FALSE(IsWindow(dlgSeen));
}

struct FilterLog {
  std::vector<std::pair<int, UINT>> seen;  // code, message
  bool eatEscape = false;
};
// A hook is a plain function with no parameter for a test's own data, so its log and its switch
// have to be global.
FilterLog g_filter;

// lParam points to the message the loop has just fetched. An answer other than zero takes the
// message, and the dialog manager then does nothing with it.
LRESULT FilterHook(int code, WPARAM, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  g_filter.seen.emplace_back(code, m->message);
  if (g_filter.eatEscape && m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE)
    return TRUE;
  return 0;
}

TEST_F(DialogManager, MessageFilterHookSeesTheLoopsMessagesAndCanTakeThem) {
  Serve({{100, WalkTemplate()}});
  // Reset first, since the global keeps its contents from one test to the next.
  g_filter = FilterLog{};
  g_filter.eatEscape = true;
  HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, FilterHook, 0, 0);
  ASSERT_NE(hook, 0);
  t::SetIdleScript({
      [] { t::KeyPress(VK_ESCAPE); },  // taken by the hook: the dialog stays
      [] { t::KeyPress(VK_RETURN); },
  });
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), IDOK);
  // Removed as soon as the dialog is over, so that the hook does not see messages of later
  // dialogs.
  UnhookWindowsHookEx(hook);
  bool sawEscape = false;
  for (auto& [code, msg] : g_filter.seen) {
    EXPECT_EQ(code, MSGF_DIALOGBOX);
    sawEscape |= msg == WM_KEYDOWN;
  }
  EXPECT_TRUE(sawEscape);
  for (auto& c : Commands())
    EXPECT_NE(c.first, IDCANCEL);
}

// With no modal loop, the caller fetches the messages and offers each to IsDialogMessage. The test
// does this by hand, then uses WM_NEXTDLGCTL, which needs no keyboard.
TEST_F(DialogManager, ModelessDialogKeyboardThroughIsDialogMessage) {
  HWND dlg = Modeless(WalkTemplate(WS_VISIBLE));
  ASSERT_NE(dlg, 0);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(FocusId(), 11);
  DRec().endOnCommand = false;
  t::KeyPress(VK_TAB);
  t::KeyPress(VK_TAB);
  MSG m;
  // Both Tabs are already queued, so draining the queue moves the focus from 11 over 12 to OK. A
  // message that IsDialogMessage has handled must not be dispatched as well, or it would act
  // twice.
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  EXPECT_EQ(FocusId(), IDOK);
  // A message for another window is not the dialog's.
  HWND other = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW);
  MSG foreign{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessage(dlg, &foreign));
  // WM_NEXTDLGCTL moves like Tab, or to a given control.
  SendMessage(dlg, WM_NEXTDLGCTL, 0, 0);
  EXPECT_EQ(FocusId(), IDCANCEL);
  // With lParam zero, wParam gives the direction: 0 went forward from OK to Cancel, 1 goes back to
  // OK.
  SendMessage(dlg, WM_NEXTDLGCTL, 1, 0);
  EXPECT_EQ(FocusId(), IDOK);
  // With lParam TRUE, wParam is a window handle. This reaches 13, which has no WS_TABSTOP and
  // which Tab would pass by.
  SendMessage(dlg, WM_NEXTDLGCTL, GetDlgItem(dlg, 13), TRUE);
  EXPECT_EQ(FocusId(), 13);
  DestroyWindow(dlg);
}

TEST_F(DialogManager, TabAndGroupOrderSkipHiddenAndDisabledControls) {
  // The dialog itself is never shown here, yet its controls are found, so a control is skipped for
  // its own hidden state and not for that of the dialog.
  HWND dlg = Modeless(WalkTemplate());
  ASSERT_NE(dlg, 0);
  HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL), apply = GetDlgItem(dlg, 15);
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, FALSE), cancel);
  // Backwards from OK the answer is 12, because 14 and 13 lie between them but are no tab stops.
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, TRUE), GetDlgItem(dlg, 12));
  EnableWindow(cancel, FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, FALSE), apply);
  ShowWindow(apply, SW_HIDE);
  // With Cancel disabled and Apply hidden nothing is left after OK, so the search wraps to 11.
  EXPECT_EQ(GetNextDlgTabItem(dlg, ok, FALSE), GetDlgItem(dlg, 11));
  HWND left = GetDlgItem(dlg, 12), centre = GetDlgItem(dlg, 13), right = GetDlgItem(dlg, 14);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, left, FALSE), centre);
  // The WS_GROUP on OK closes the group, so the item after 14 is 12 again.
  EXPECT_EQ(GetNextDlgGroupItem(dlg, right, FALSE), left);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, left, TRUE), right);
  EnableWindow(centre, FALSE);
  EXPECT_EQ(GetNextDlgGroupItem(dlg, left, FALSE), right);
  DestroyWindow(dlg);
}

TEST_F(DialogManager, ControlsAreSizedInDialogUnitsOfTheTemplateFont) {
  HWND dlg = Modeless(WalkTemplate());
  ASSERT_NE(dlg, 0);
  // The template's cx and cy describe the client area, so mapping 200 by 100 units must give
  // exactly the client rectangle, without border or caption.
  RECT r{0, 0, 200, 100};
  MapDialogRect(dlg, &r);
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, r.right);
  EXPECT_EQ(client.bottom, r.bottom);
  // OK's template entry 100, 8, 40, 14 written as edges: 100 + 40 = 140 and 8 + 14 = 22.
  RECT ok{100, 8, 140, 22};
  MapDialogRect(dlg, &ok);
  RECT got;
  GetWindowRect(GetDlgItem(dlg, IDOK), &got);
  // GetWindowRect answers in screen coordinates, so the client origin is subtracted before
  // comparing with positions inside the dialog.
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  EXPECT_EQ(got.left - origin.x, ok.left);
  EXPECT_EQ(got.top - origin.y, ok.top);
  EXPECT_EQ(got.right - got.left, ok.right - ok.left);
  EXPECT_EQ(got.bottom - got.top, ok.bottom - ok.top);
  DestroyWindow(dlg);

  // Without a font the system font's units (8 x 16) apply.
  auto plain = Template(kPopup, 0, 0, 100, 40, "Plain", {}, "");
  HWND p = Modeless(plain);
  ASSERT_NE(p, 0);
  // Four units across and eight down make one base unit each way, so the mapped rectangle must
  // equal what GetDialogBaseUnits packs into its low and high words.
  RECT u{0, 0, 4, 8};
  MapDialogRect(p, &u);
  LONG base = GetDialogBaseUnits();
  EXPECT_EQ(u.right, LOWORD(static_cast<DWORD>(base)));
  EXPECT_EQ(u.bottom, HIWORD(static_cast<DWORD>(base)));
  GetClientRect(p, &client);
  // The width is 100 * 8 / 4 = 200 pixels and the height 40 * 16 / 8 = 80.
  EXPECT_EQ(client.right, 100 * 8 / 4);
  EXPECT_EQ(client.bottom, 40 * 16 / 8);
  DestroyWindow(p);
}

TEST_F(DialogManager, ItemTextIntegersAndChecks) {
  HWND dlg = Modeless(WalkTemplate());
  ASSERT_NE(dlg, 0);
  struct Case {
    const char* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  };
  // The limits are those of a 16-bit number: up to 65535 unsigned, and -32768 to 32767 signed.
  // Spaces around the digits are accepted. A sign without isSigned, a trailing letter, a lone
  // minus or an empty text gives 0 with the flag FALSE, which tells a failure from a real zero.
  const Case cases[] = {
      {"123", FALSE, 123, TRUE},     {"  42 ", FALSE, 42, TRUE},  {"-5", TRUE, static_cast<UINT>(-5), TRUE},
      {"-5", FALSE, 0, FALSE},       {"65535", FALSE, 65535, TRUE}, {"65536", FALSE, 0, FALSE},
      {"32767", TRUE, 32767, TRUE},  {"32768", TRUE, 0, FALSE},   {"-32768", TRUE, static_cast<UINT>(-32768), TRUE},
      {"12a", FALSE, 0, FALSE},      {"", FALSE, 0, FALSE},       {"-", TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    SetDlgItemText(dlg, 10, c.text);
    // 7 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails in every row.
    BOOL ok = 7;
    UINT v = GetDlgItemInt(dlg, 10, &ok, c.isSigned);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, 10, static_cast<UINT>(-12), TRUE);
  char buf[16];
  // The count leaves out the terminator: three characters for "-12".
  EXPECT_EQ(GetDlgItemText(dlg, 10, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "-12");
  SetDlgItemInt(dlg, 10, 65000, FALSE);
  GetDlgItemText(dlg, 10, buf, sizeof buf);
  EXPECT_STREQ(buf, "65000");
  // For an unknown id the buffer is still written. It held "65000" before this call and must be
  // empty after it.
  EXPECT_EQ(GetDlgItemText(dlg, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  // Clears what the text helpers above caused, so that the check for commands below covers only
  // the button helpers.
  DRec().seen.clear();
  CheckRadioButton(dlg, 12, 14, 13);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), 1u);
  // The range 12 to 14 names the whole group: 14 is checked and every other button in it is
  // cleared, here 13 from the call before.
  CheckRadioButton(dlg, 12, 14, 14);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 14), 1u);
  CheckDlgButton(dlg, 11, 1);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 11), 1u);
  EXPECT_TRUE(Commands().empty());  // no notifications for programmatic checks
  EXPECT_EQ(SendDlgItemMessage(dlg, 11, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessage(dlg, 999, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, 15)), 15);
  DestroyWindow(dlg);
}

TEST_F(DialogManager, CloseBoxSendsCancelAndDefDlgProcAnswersDefaults) {
  HWND dlg = Modeless(WalkTemplate(WS_VISIBLE));
  ASSERT_NE(dlg, 0);
  DRec().endOnCommand = false;
  SendMessage(dlg, WM_CLOSE, 0, 0);
  // Lets a command that was posted rather than sent reach the procedure before the record is read.
  t::PumpUntilIdle();
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().back().first, IDCANCEL);
  EXPECT_NE(SendMessage(dlg, WM_GETFONT, 0, 0), 0);
  // Nobody has set a default id here; it comes from the template's BS_DEFPUSHBUTTON item.
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  DestroyWindow(dlg);
}

int g_classProcCalls = 0;
LRESULT PrivateDialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  ++g_classProcCalls;
  return DefDlgProc(h, m, w, l);
}

TEST_F(DialogManager, PrivateDialogClassRunsThroughDefDlgProc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PrivateDialogProc;
  // DefDlgProc keeps its per-dialog state in the window's extra bytes, so a private dialog class
  // must reserve at least this much.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = kModule;
  wc.lpszClassName = "PrivDlg";
  ASSERT_NE(RegisterClass(&wc), 0);
  g_classProcCalls = 0;
  auto tmpl = Template(kPopup, 0, 0, 100, 50, "Private",
                       {{8, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, "BUTTON", "OK"}}, "Helv", 8,
                       "PrivDlg");
  t::SetIdleScript({[] { t::KeyPress(VK_RETURN); }});
  EXPECT_EQ(DialogBoxIndirectSized(kModule, tmpl.data(), tmpl.size(), 0, RecordingDlgProc, 0), IDOK);
  // Shows that the window really belongs to the private class; the next line shows that DefDlgProc
  // still passed its messages on to the dialog procedure.
  EXPECT_GT(g_classProcCalls, 0);
  EXPECT_FALSE(DlgMessages({WM_INITDIALOG}).empty());
}

TEST_F(DialogManager, BackgroundAndControlsAskTheProcedureForColours) {
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  std::vector<std::pair<HWND, int>> asked;
  DRec().on[WM_CTLCOLOR] = [&](HWND, UINT, WPARAM, LPARAM l) -> BOOL {
    // The low word of lParam is the window about to be painted and the high word says what kind it
    // is.
    asked.emplace_back(static_cast<HWND>(LOWORD(static_cast<uintptr_t>(l))), HIWORD(static_cast<uintptr_t>(l)));
    return green;
  };
  HWND dlg = Modeless(WalkTemplate(WS_VISIBLE));
  ASSERT_NE(dlg, 0);
  // The questions come with painting, so the queue has to run dry before the answers are examined.
  t::PumpUntilIdle();
  bool dlgAsked = false, staticAsked = false, buttonAsked = false;
  for (auto& [w, type] : asked) {
    dlgAsked |= w == dlg && type == CTLCOLOR_DLG;
    staticAsked |= w == GetDlgItem(dlg, 10) && type == CTLCOLOR_STATIC;
    buttonAsked |= w == GetDlgItem(dlg, 11) && type == CTLCOLOR_BTN;
  }
  EXPECT_TRUE(dlgAsked);
  EXPECT_TRUE(staticAsked);
  EXPECT_TRUE(buttonAsked);
  RECT c;
  GetClientRect(dlg, &c);
  // The controls end at 140 of 200 units across and 74 of 100 down, so a pixel near the lower
  // right corner shows the dialog's own background in the brush the procedure returned.
  EXPECT_EQ(t::WindowPixel(dlg, c.right - 2, c.bottom - 2), 0x00FF00u);
  DestroyWindow(dlg);
  // The brush stays the test's property and is deleted only once the window that paints with it
  // has gone.
  DeleteObject(green);
}

TEST_F(DialogManager, AChildOwnerMeansItsTopLevelWindowIsDisabled) {
  Serve({{100, WalkTemplate()}});
  HWND top = Top();
  HWND child = Child(top, 5, 5, 50, 50);
  bool topEnabled = true;
  t::SetIdleScript({[&] {
    topEnabled = IsWindowEnabled(top);
    t::KeyPress(VK_ESCAPE);
  }});
  // The owner passed is the child, but input has to be blocked for the whole top-level window, and
  // it must be enabled again afterwards.
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), child, RecordingDlgProc, 0), IDCANCEL);
  EXPECT_FALSE(topEnabled);
  EXPECT_TRUE(IsWindowEnabled(top));
  EXPECT_TRUE(IsWindowEnabled(child));
}

TEST_F(DialogManager, ResultSurvivesAProcedureThatDestroysItsDialogAfterEndDialog) {
  Serve({{100, WalkTemplate()}});
  DRec().on[WM_COMMAND] = [](HWND h, UINT, WPARAM w, LPARAM) {
    // The result 5 has to be kept somewhere that outlives the window, because the window is gone
    // before the modal loop gets to read it.
    EndDialog(h, 5);
    DestroyWindow(h);
    return TRUE;
  };
  t::SetIdleScript({Key(VK_RETURN)});
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), 5);
  // Destroyed without EndDialog: -1.
  DRec().on[WM_COMMAND] = [](HWND h, UINT, WPARAM, LPARAM) {
    DestroyWindow(h);
    return TRUE;
  };
  t::SetIdleScript({Key(VK_RETURN)});
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), -1);
}

// A control that runs a message loop of its own while it has the focus (a
// drop-down grid does), until it is told to stop or its window goes.
bool g_looping = false;
LRESULT LooperProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The flag also guards against nesting: messages dispatched below may bring the focus back to
  // this window, and a second loop must not start inside the first.
  if (m == WM_SETFOCUS && !g_looping) {
    g_looping = true;
    MSG msg;
    while (g_looping && IsWindow(h)) {
      if (!GetMessage(&msg, 0, 0, 0)) {
        // This loop has taken a quit that was not meant for it alone, so it posts the quit again
        // for the loop outside.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    g_looping = false;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// The dialog opens with the focus on such a control, and is ended (and in the
// second case destroyed as well) while the control's loop runs: DialogBox still
// answers what EndDialog was given.
TEST_F(DialogManager, ADialogEndedInsideAControlsOwnLoopKeepsItsResult) {
  WNDCLASS wc{};
  wc.lpfnWndProc = LooperProc;
  wc.hInstance = kModule;
  wc.lpszClassName = "Looper";
  RegisterClass(&wc);
  // The Looper item is the first tab stop, so it gets the focus as the dialog opens and its loop
  // is the one that runs the idle script.
  Serve({{100, Template(kPopup, 10, 10, 120, 60, "Loop",
                        {
                            {8, 8, 40, 12, 20, kChild | WS_TABSTOP, "Looper", ""},
                            {60, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, "BUTTON", "OK"},
                        })}});
  for (const bool destroy : {false, true}) {
    bool inside = false;
    t::SetIdleScript({[&] {
      HWND dlg = GetParent(GetFocus());
      inside = g_looping && GetDlgCtrlID(GetFocus()) == 20;
      EndDialog(dlg, 42);
      // The two cases leave the control's loop by its two conditions: the window no longer exists,
      // or the flag is cleared.
      if (destroy)
        DestroyWindow(dlg);
      else
        g_looping = false;
    }});
    EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), 42) << destroy;
    EXPECT_TRUE(inside) << destroy;
    EXPECT_FALSE(g_looping);
    MSG left;  // the quit an ended script leaves behind
    // Emptied in each round, or the leftover quit would end the second dialog's loop before its
    // script has run.
    while (PeekMessage(&left, 0, 0, 0, PM_REMOVE)) {
    }
  }
  UnregisterClass("Looper", kModule);
}

TEST_F(DialogManager, HugeTemplateCoordinatesStayInSixteenBits) {
  // 32767 is the largest signed 16-bit value. With a base width of 8 it would map to 32767 * 8 / 4
  // = 65534 pixels, which no longer fits, and a wrapped result could put the right edge before the
  // left one.
  auto big = Template(kPopup, 30000, 30000, 32767, 32767, "Big",
                      {{32767, 32767, 32767, 32767, 5, kChild | BS_PUSHBUTTON, "BUTTON", "x"}});
  HWND dlg = CreateDialogIndirectSized(kModule, big.data(), big.size(), 0, RecordingDlgProc, 0);
  ASSERT_NE(dlg, 0);
  RECT r;
  GetWindowRect(GetDlgItem(dlg, 5), &r);
  EXPECT_GE(r.right, r.left);
  DestroyWindow(dlg);
}

TEST_F(DialogManager, TemplateMenuIsLoadedAndAMissingOneFailsTheDialog) {
  std::vector<uint8_t> menu;
  // The menu resource opens with two zero words. Its single item follows as flags, id and text.
  Put16(menu, 0);
  Put16(menu, 0);
  Put16(menu, 0x80);  // the last item
  Put16(menu, 300);
  PutStr(menu, "&Go");
  auto withMenu = Template(kPopup, 0, 0, 100, 50, "Menu", {}, "Helv", 8, "", 40);
  // Number 41 is not in the blob, so this template differs from the good one only in the menu it
  // cannot find.
  auto missing = Template(kPopup, 0, 0, 100, 50, "Menu", {}, "Helv", 8, "", 41);
  Serve({{{plat::res::kTypeMenu, 40}, menu}, {{plat::res::kTypeDialog, 100}, withMenu},
         {{plat::res::kTypeDialog, 101}, missing}});
  HWND dlg = CreateDialog(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc);
  ASSERT_NE(dlg, 0);
  HMENU m = GetMenu(dlg);
  EXPECT_NE(m, 0);
  EXPECT_EQ(GetMenuItemID(m, 0), 300u);
  DestroyWindow(dlg);
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(101), 0, RecordingDlgProc, 0), -1);
}

TEST_F(DialogManager, DisabledDefaultOrCancelButtonsTakeNoKeys) {
  Serve({{100, WalkTemplate()}});
  t::SetIdleScript({
      [] {
        HWND d = DialogOf();
        EnableWindow(GetDlgItem(d, IDOK), FALSE);
        EnableWindow(GetDlgItem(d, IDCANCEL), FALSE);
        // Both keys are queued in one step and handled before the next one runs, which can then
        // end the dialog only because neither key did.
        t::KeyPress(VK_RETURN);  // focus on Bold: the disabled default beeps
        t::KeyPress(VK_ESCAPE);  // a disabled Cancel: nothing
      },
      [] { EndDialog(DialogOf(), 9); },  // from outside any message
  });
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), 9);
  EXPECT_TRUE(Commands().empty());
  // One beep for two keys: Enter on a disabled default is answered with a sound, Escape on a
  // disabled Cancel with nothing.
  EXPECT_EQ(t::Events("beep").size(), 1u);
  // The loop ended because of EndDialog, not because a quit message stopped it.
  EXPECT_FALSE(t::QuitReceived());
}

// A field the procedure fills with SetDlgItemText or SetDlgItemInt, in
// WM_INITDIALOG and later, tells it EN_CHANGE as typing does: a dialog that
// marks itself changed on EN_CHANGE tells its own filling apart.
TEST_F(DialogManager, FillingAFieldTellsTheProcedureItChanged) {
  Serve({{100, Template(kPopup, 10, 10, 120, 60, "Fill",
                        {
                            {8, 8, 60, 12, 10, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, "EDIT", ""},
                            {70, 8, 40, 14, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, "BUTTON", "OK"},
                        })}});
  DRec().on[WM_INITDIALOG] = [](HWND h, UINT, WPARAM, LPARAM) {
    // The field is filled before the dialog is shown, and this already counts as the first change.
    SetDlgItemText(h, 10, "first");
    return TRUE;
  };
  t::SetIdleScript({[] {
                      HWND dlg = GetParent(GetFocus());
                      SetDlgItemText(dlg, 10, "second");
                      SetDlgItemInt(dlg, 10, 7, FALSE);
                    },
                    Key(VK_RETURN)});
  EXPECT_EQ(DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0), IDOK);
  const auto commands = Commands();
  // One change comes from WM_INITDIALOG and two from the script. EN_CHANGE is not BN_CLICKED, so
  // the recorder notes these commands without ending the dialog.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), std::pair<int, int>{10, EN_CHANGE}), 3);
}

}  // namespace
