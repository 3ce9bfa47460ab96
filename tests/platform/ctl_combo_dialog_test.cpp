// An edit field, a drop-down list and a list box in a dialog from a template,
// walked with the keyboard through the dialog manager's modal loop.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "dialog_fixture.h"

namespace t = plat::test;
using namespace dlgtest;

namespace {

// Runs a modal dialog built from an in-memory template and drives it with simulated keys, then
// checks focus, text and WM_COMMAND notifications. The fixture registers the control classes
// before a template names them. The test installs an idle script first and then enters
// DialogBoxParam, whose modal loop runs the steps. The steps store what they see in captured
// locals, and the checks follow once the dialog has returned.
class ControlsInDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    plat::controls::RegisterSystemClasses();
  }
};

// The order of the items is the tab order, so Tab leads from 10 to 11 to 12. IDOK is the default
// button, which Enter reaches from the list box.
std::vector<uint8_t> FormTemplate() {
  return Template(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 10, 10, 200, 120, "Form",
                  {
                      {5, 5, 100, 12, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, "EDIT", ""},
                      {5, 25, 100, 60, 11, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                       "COMBOBOX", ""},
                      {110, 5, 80, 60, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY, "LISTBOX", ""},
                      {110, 90, 40, 14, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "BUTTON", "OK"},
                  });
}

// Gives 0 when no window has the focus, a value that matches none of the template's ids.
int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

TEST_F(ControlsInDialog, TabEnterAndTheDropDownWalkedByKeys) {
  Serve({{100, FormTemplate()}});
  DRec().on[WM_INITDIALOG] = [](HWND d, UINT, WPARAM, LPARAM) -> BOOL {
    SetDlgItemText(d, 10, "hello");
    for (const char* s : {"one", "two", "three"}) {
      SendDlgItemMessage(d, 11, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      SendDlgItemMessage(d, 12, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    return TRUE;
  };
  std::vector<int> focus;
  LRESULT selOnEntry = 0;
  std::string typed, chosen;
  // Both flags start at the value that fails its check, so a step that did not run cannot pass by
  // accident.
  bool droppedAfterF4 = false, droppedAfterEnter = true;
  // Works at each step because the focused window is a direct child of the dialog: the drop-down
  // list kind has no inner edit field that could hold the focus.
  auto dlg = [] { return GetParent(GetFocus()); };
  // A step reads the effect of the key sent by the step before it, so reading and sending the next
  // key must stay in this order.
  t::SetIdleScript({
      [&] {
        focus.push_back(FocusId());
        selOnEntry = SendMessage(GetFocus(), EM_GETSEL, 0, 0);
        t::TypeText("x");
      },
      [&] {
        char buf[32] = {0};
        GetDlgItemText(dlg(), 10, buf, sizeof buf);
        typed = buf;
        t::KeyPress(VK_TAB);
      },
      [&] { focus.push_back(FocusId()); t::KeyPress(VK_F4); },
      [&] {
        droppedAfterF4 = SendDlgItemMessage(dlg(), 11, CB_GETDROPPEDSTATE, 0, 0) != 0;
        t::KeyPress(VK_DOWN);
      },
      [&] { t::KeyPress(VK_DOWN); },
      [&] { t::KeyPress(VK_RETURN); },  // closes the list, not the dialog
      [&] {
        droppedAfterEnter = SendDlgItemMessage(dlg(), 11, CB_GETDROPPEDSTATE, 0, 0) != 0;
        char buf[32] = {0};
        GetDlgItemText(dlg(), 11, buf, sizeof buf);
        chosen = buf;
        t::KeyPress(VK_TAB);
      },
      [&] { focus.push_back(FocusId()); t::KeyPress(VK_DOWN); },
      [&] { t::KeyPress(VK_RETURN); },  // now the default button
  });
  int r = DialogBoxParam(kModule, MAKEINTRESOURCE(100), 0, RecordingDlgProc, 0);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(focus, (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(selOnEntry, MAKELONG(0, 5));  // the dialog manager selects a field it enters
  // "hello" was selected on entry, so the typed character replaced it instead of giving "hellox".
  EXPECT_EQ(typed, "x");
  EXPECT_TRUE(droppedAfterF4);
  EXPECT_FALSE(droppedAfterEnter);
  EXPECT_EQ(chosen, "two");  // the second Down
  std::vector<std::pair<int, int>> cmds = Commands();
  auto has = [&](int id, int code) {
    return std::find(cmds.begin(), cmds.end(), std::pair<int, int>{id, code}) != cmds.end();
  };
  EXPECT_TRUE(has(10, EN_SETFOCUS));
  EXPECT_TRUE(has(10, EN_CHANGE));
  EXPECT_TRUE(has(10, EN_KILLFOCUS));
  EXPECT_TRUE(has(11, CBN_DROPDOWN));
  EXPECT_TRUE(has(11, CBN_SELCHANGE));
  EXPECT_TRUE(has(12, LBN_SELCHANGE));
  auto ok = std::find(cmds.begin(), cmds.end(), std::pair<int, int>{IDOK, BN_CLICKED});
  auto lastSel = std::find(cmds.rbegin(), cmds.rend(), std::pair<int, int>{12, LBN_SELCHANGE});
  // Both searches must succeed before the distance below is computed, since stepping from an end
  // iterator has no meaning.
  ASSERT_NE(ok, cmds.end());
  ASSERT_NE(lastSel, cmds.rend());
  // base() points one past the element found from the back, so minus one gives its forward index.
  // The last list selection must come before the button's click.
  EXPECT_LT(lastSel.base() - 1 - cmds.begin(), ok - cmds.begin());
}

}  // namespace
