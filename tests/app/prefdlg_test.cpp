// The preference dialogs run as a user would: what they show on opening, clicks,
// and what OK and Cancel keep.
#include "app/prefdlg.h"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/tavdlg.h"
#include "controls_fixture.h"

using namespace plat::test;

namespace {

// The active window is the innermost open dialog. With International open on top of User Setup the
// helpers below therefore reach International, and User Setup again once it has closed.
HWND Dialog() { return GetActiveWindow(); }

// Clicks the middle of the control with the simulated mouse. GetWindowRect gives screen
// coordinates, so the point needs no conversion.
void ClickItem(int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(Dialog(), id), &r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool IsChecked(int id) { return IsDlgButtonChecked(Dialog(), id) == BST_CHECKED; }

// Texts longer than 299 characters come back cut, as the buffer keeps room for the terminator.
std::string Text(int id) {
  char t[300] = {};
  GetDlgItemText(Dialog(), id, t, sizeof t);
  return t;
}

class PrefDialogs : public controls_test::ControlsTest {
 protected:
  // The subsystems are joined before the preferences are read, and the reset before PrefRead drops
  // values an earlier test left in memory.
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();
    PrefResetForTest();
    PrefRead();
  }
  // Steps that did not run hold references to locals of a finished test, so the script is emptied
  // before anything else can pump messages.
  void TearDown() override {
    SetIdleScript({});
    PrefResetForTest();
    ControlsTest::TearDown();
  }
  // Stores the steps first and then enters the dialog, which does not return until it is closed.
  // The steps act from inside that call, so one of them has to end the dialog, or Run never comes
  // back.
  int Run(uint16_t id, DlgHandler handler, void* data, std::vector<std::function<void()>> steps) {
    SetIdleScript(std::move(steps));
    return DlgRun(id, handler, data);
  }
};

// Every mnemonic of the User Setup names one control, so Alt and its letter
// reaches that control at once: Alt+F switches the function-key panel.
TEST_F(PrefDialogs, UserSetupMnemonicsAreEachUsedOnce) {
  UserSetupRec rec{1, 1, 0, 1, 0, 1, 0};
  // Starts switched off, so that a checked box after Alt+F can only come from the key.
  PrefSetBool(PREF_FKEY_BAR, 0);
  std::vector<std::string> seen;
  std::string twice;
  bool panel = false;
  Run(DLG_USER_SETUP, UserSetupDlgProc, &rec,
      {[&] {
         // Visits the direct children of the dialog, which are its controls, in window order.
         for (HWND c = GetWindow(Dialog(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
           char t[100] = {};
           GetWindowText(c, t, sizeof t);
           const std::string text = t;
           const size_t amp = text.find('&');
           // Skips captions without a mnemonic, and those where the ampersand is the last
           // character and marks no letter.
           if (amp == std::string::npos || amp + 1 >= text.size()) continue;
           // Mnemonics ignore case, so both cases count as one letter. The cast matters because
           // toupper is undefined for negative char values.
           const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[amp + 1])));
           // An entry is the letter followed by the whole caption, for example "F" and then
           // "&Find" as "F&Find". The first character is compared and substr(1) gives the caption
           // back for the failure text.
           for (const std::string& other : seen)
             if (other[0] == letter) twice += other.substr(1) + " / " + text + "; ";
           seen.push_back(std::string(1, letter) + text);
         }
         // Alt is held down around the letter, as a keyboard would do it. The result is read in
         // the next step, when the dialog has had time to handle the keys.
         KeyDown(VK_MENU);
         KeyPress('F');
         KeyUp(VK_MENU);
       },
       [&] {
         panel = IsChecked(US_FKEY_PANEL);
         KeyPress(VK_ESCAPE);
       }});
  // Without this the check for duplicates would also pass if the loop had found no captions.
  EXPECT_GT(seen.size(), 15u);
  EXPECT_EQ(twice, "");
  EXPECT_TRUE(panel) << "Alt+F did not switch the function-key panel";
}

TEST_F(PrefDialogs, UserSetupShowsTheRecordAndThePreferencesAndSavesOnOk) {
  UserSetupRec rec{1, 1, 0, 1, 0, 1, 0};
  // These values differ from those the clicks below choose, so each expected change is visible:
  // save mode goes from 1 to 2, the panel from 1 to 0 and undo from 1 to 0.
  PrefSetBits(PREF_SAVE_MODE, 1);
  PrefSetBool(PREF_FKEY_BAR, 1);
  PrefSetBits(PREF_UNDO, 1);  // undo is read from the preference, not from the record
  std::vector<bool> opened;
  int r = Run(DLG_USER_SETUP, UserSetupDlgProc, &rec,
              {[&] {
                 for (int id : {US_SAVE_BACKUP, US_FKEY_PANEL, US_BORDERS_PRINTABLE, US_CURSOR_SMALL, US_UNDO_DISABLE,
                                US_REPLICATE_OFFSET, US_COORDINATES, US_TOOL_REVERT})
                   opened.push_back(IsChecked(id));
                 opened.push_back(IsChecked(US_OUTPUT_COLORS));
                 // One click in each step lets the dialog react before the next one arrives.
                 ClickItem(US_SAVE_REPLACE);
               },
               [] { ClickItem(US_BORDERS_NONE); },
               [] { ClickItem(US_CURSOR_BIG); },
               [] { ClickItem(US_UNDO_ENABLE); },
               [] { ClickItem(US_TOOL_KEEP); },
               [] { ClickItem(US_FKEY_PANEL); },
               [] { ClickItem(IDOK); }});
  EXPECT_EQ(r, 1);
  // Eight boxes and buttons are on; the false at the end is the output colours box, read after the
  // loop.
  EXPECT_EQ(opened, (std::vector<bool>{true, true, true, true, true, true, true, true, false}));
  // Each choice has to arrive twice, in the caller's record and in the preferences.
  EXPECT_EQ(rec.pageBorders, 2);
  EXPECT_EQ(rec.cursorSize, 0);
  EXPECT_EQ(rec.undo, 0);
  EXPECT_EQ(rec.keepTool, 1);
  EXPECT_EQ(PrefGetBits(PREF_SAVE_MODE), 2);
  EXPECT_EQ(PrefGetBool(PREF_FKEY_BAR), 0);
  EXPECT_EQ(PrefGetBits(PREF_PAGE_BORDERS), 2);
  EXPECT_EQ(PrefGetBits(PREF_UNDO), 0);
  EXPECT_EQ(PrefGetBool(PREF_KEEP_TOOL), 1);
}

TEST_F(PrefDialogs, CancelKeepsEverythingButWhatTheInternationalDialogStored) {
  UserSetupRec rec{0, 0, 0, 0, 0, 0, 0};
  PrefSetBits(PREF_DATE_ORDER, 0);
  // The second step opens International on top of User Setup. The year-month-day choice and the OK
  // go to that inner dialog, and the last Cancel to the outer one, so the date order is stored and
  // the borders click is lost.
  int r = Run(DLG_USER_SETUP, UserSetupDlgProc, &rec,
              {[] { ClickItem(US_BORDERS_NONE); },
               [] { ClickItem(US_INTERNATIONAL); },
               [] { ClickItem(INTL_YMD); },
               [] { ClickItem(IDOK); },
               [] { ClickItem(IDCANCEL); }});
  EXPECT_EQ(r, 0);
  EXPECT_EQ(rec.pageBorders, 0);
  EXPECT_EQ(PrefGetBits(PREF_DATE_ORDER), 2);
}

TEST_F(PrefDialogs, InternationalSettingsRoundTrip) {
  PrefSetInt(PREF_FILE_XLATE_CP, 850);
  PrefSetSeparator(PREF_DATE_SEP, '/');
  PrefSetString(PREF_AM, "am");
  std::string dateSep, am, selected;
  int r = Run(DLG_INTERNATIONAL, IntlDlgProc, nullptr,
              {[&] {
                 // The values seen on opening are taken before the same step starts to change
                 // fields.
                 dateSep = Text(INTL_DATE_SEP);
                 am = Text(INTL_AM);
                 char name[40] = {};
                 HWND combo = GetDlgItem(Dialog(), INTL_CODE_PAGE);
                 // The inner call gives the index of the selected entry, the outer one its text.
                 SendMessage(combo, CB_GETLBTEXT, SendMessage(combo, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(name));
                 selected = name;
                 // An emptied separator field stores no separator.
                 SetDlgItemText(Dialog(), INTL_THOUSANDS, "");
                 SetDlgItemText(Dialog(), INTL_PM, "p.m.");
                 // CB_SETCURSEL sends no selection-change notice, so the 100 expected below must
                 // come from the selection as OK finds it. Entry 5 is the one that stands for 100.
                 SendDlgItemMessage(Dialog(), INTL_CODE_PAGE, CB_SETCURSEL, 5, 0);
                 ClickItem(INTL_24H);
               },
               [] { ClickItem(IDOK); }});
  EXPECT_EQ(r, 1);
  EXPECT_EQ(dateSep, "/");
  EXPECT_EQ(am, "am");
  EXPECT_EQ(selected, "Code Page 850");
  EXPECT_EQ(PrefGetSeparator(PREF_THOUSANDS_SEP), 0);
  EXPECT_STREQ(PrefGetString(PREF_PM), "p.m.");
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 100);
  EXPECT_EQ(PrefGetBits(PREF_TIME_24H), 1);
  // No step touches this setting, and it comes out of OK with 1.
  EXPECT_EQ(PrefGetBits(PREF_INTL_75), 1);
}

TEST_F(PrefDialogs, AnUnlistedCodePageOpensWithoutSelectionAndStaysOnOk) {
  // A code page the list has no entry for.
  PrefSetInt(PREF_FILE_XLATE_CP, 1252);
  LRESULT selection = 0;
  Run(DLG_INTERNATIONAL, IntlDlgProc, nullptr,
      {[&] {
         selection = SendDlgItemMessage(Dialog(), INTL_CODE_PAGE, CB_GETCURSEL, 0, 0);
         ClickItem(IDOK);
       }});
  EXPECT_EQ(selection, CB_ERR);
  // With nothing selected, OK leaves the stored number alone instead of replacing it with an entry
  // of the list.
  EXPECT_EQ(PrefGetInt(PREF_FILE_XLATE_CP), 1252);
}

TEST_F(PrefDialogs, DirectoriesMustExistAndAreStoredTogether) {
  std::string dir = ::testing::TempDir();
  // Turns the host's temporary folder into a DOS path: "/tmp/" becomes "C:\tmp". The backslash at
  // the end is dropped so that a file name can be joined with exactly one.
  std::string dos = "C:";
  for (char c : dir) dos += c == '/' ? '\\' : c;
  while (!dos.empty() && dos.back() == '\\') dos.pop_back();
  std::string file = dos + "\\tav_prefdlg_file.txt";
  // The file is made under its host name and entered in the dialog under its DOS name; it has to
  // exist, so that it is refused for being a file.
  FILE* f = std::fopen((dir + "/tav_prefdlg_file.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  PrefSetString(PREF_WORK_DIR, "");
  PrefSetString(PREF_BACKUP_DIR, "");
  int r = Run(DLG_DIRECTORIES, DirsDlgProc, nullptr,
              {[&] {
                 // A good directory stands before the bad one, so the check meets a valid field
                 // first.
                 SetDlgItemText(Dialog(), DIRS_WORKING, dos.c_str());
                 SetDlgItemText(Dialog(), DIRS_LOOKSHEETS, file.c_str());  // a file is no directory
                 ClickItem(IDOK);
               },
               [&] {
                 // The refused OK leaves the dialog open and puts the focus on the field at fault.
                 EXPECT_EQ(GetFocus(), GetDlgItem(Dialog(), DIRS_LOOKSHEETS));
                 SetDlgItemText(Dialog(), DIRS_LOOKSHEETS, dos.c_str());
                 // An empty directory is accepted and stored as empty, unlike one that cannot be
                 // found.
                 SetDlgItemText(Dialog(), DIRS_BACKUP, "");
               },
               [] {},
               [] { ClickItem(IDOK); }});
  EXPECT_EQ(r, 1);
  // The refused OK stored nothing, not even the working directory before it.
  ASSERT_EQ(controls_test::ShownErrors().size(), 1u);
  EXPECT_EQ(controls_test::ShownErrors()[0].id, ERR_NO_DIRECTORY);
  EXPECT_EQ(controls_test::ShownErrors()[0].text, "Cannot find directory " + file);
  // DOS names ignore case, so the comparison does too. The look sheets field is kept under the
  // template directory preference.
  EXPECT_STRCASEEQ(PrefGetString(PREF_WORK_DIR), dos.c_str());
  EXPECT_STRCASEEQ(PrefGetString(PREF_TEMPLATE_DIR), dos.c_str());
  EXPECT_STREQ(PrefGetString(PREF_BACKUP_DIR), "");
  std::remove((dir + "/tav_prefdlg_file.txt").c_str());
}

}  // namespace
