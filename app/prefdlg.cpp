// The preference dialogs.
#include "app/prefdlg.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/err.h"
#include "app/subsys.h"
#include "app/tavapp.h"
#include "app/tavdlg.h"

namespace {

// Only the first count entries of ids are valid. A group of two leaves the third at 0, and count
// keeps that 0 from being matched.
struct RadioGroup {
  int first, last;
  int ids[3];
  int count;
};
// CheckInGroup stops at the first match, so an id may belong to one group only.
constexpr RadioGroup kUserSetupGroups[] = {
    {US_SAVE_REPLACE, US_SAVE_CONFIRM, {US_SAVE_REPLACE, US_SAVE_BACKUP, US_SAVE_CONFIRM}, 3},
    {US_BORDERS_MARGINS, US_BORDERS_NONE, {US_BORDERS_MARGINS, US_BORDERS_PRINTABLE, US_BORDERS_NONE}, 3},
    {US_CURSOR_BIG, US_CURSOR_SMALL, {US_CURSOR_BIG, US_CURSOR_SMALL}, 2},
    {US_UNDO_ENABLE, US_UNDO_DISABLE, {US_UNDO_ENABLE, US_UNDO_DISABLE}, 2},
    {US_REPLICATE_PLACE, US_REPLICATE_OFFSET, {US_REPLICATE_PLACE, US_REPLICATE_OFFSET}, 2},
    {US_TOOL_KEEP, US_TOOL_REVERT, {US_TOOL_KEEP, US_TOOL_REVERT}, 2},
};

// The file translation code pages of dialog 66, in list order, with their names.
struct CodePageRow {
  int codePage;
  UINT name;
};
// The position in the combo box is the index into this table, both when the dialog is filled and
// in IntlSave. The combo box must therefore not sort its entries.
constexpr CodePageRow kCodePages[] = {{437, 8924}, {850, 8925}, {860, 8926}, {863, 8927}, {865, 8928}, {100, 8929}};

// The directories dialog's fields and the settings they hold.
struct DirField {
  int control;
  int pref;
};
// DirsSave walks this table with a fixed count of 3 and an array of the same size, so a new row
// needs both changed.
constexpr DirField kDirs[] = {
    {DIRS_WORKING, PREF_WORK_DIR}, {DIRS_LOOKSHEETS, PREF_TEMPLATE_DIR}, {DIRS_BACKUP, PREF_BACKUP_DIR}};

// Radio buttons here are checked by hand: a click checks its button in its group.
bool CheckInGroup(HWND dialog, int id) {
  for (const RadioGroup& g : kUserSetupGroups)
    for (int i = 0; i < g.count; ++i)
      if (g.ids[i] == id) {
        for (int j = 0; j < g.count; ++j) CheckDlgButton(dialog, g.ids[j], g.ids[j] == id ? BST_CHECKED : BST_UNCHECKED);
        return true;
      }
  return false;
}

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void SetChar(HWND dialog, int id, int prefId) {
  char text[2] = {static_cast<char>(PrefGetSeparator(prefId)), 0};
  // The cast makes the comparison unsigned, since a plain char above 127 may be negative and would
  // then never equal the marker. A setting without a separator shows as an empty field.
  if (static_cast<uint8_t>(text[0]) == PREF_NO_SEPARATOR) text[0] = 0;
  SetDlgItemText(dialog, id, text);
}

// The first character of a field (read up to 7 characters); 0 when it is empty.
char FirstChar(HWND dialog, int id) {
  char text[8] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text[0];
}

// The parent is disabled while the nested dialog runs, so the two can't be used at once. It must
// be enabled again before SetFocus, because a disabled window can't take the focus.
void RunNested(HWND dialog, uint16_t id, DlgHandler handler) {
  EnableWindow(dialog, FALSE);
  DlgRunOwned(id, handler, nullptr, dialog);
  EnableWindow(dialog, TRUE);
  SetFocus(dialog);
}

// Null when the dialog was started without a record; callers must test for it.
UserSetupRec* Record(HWND dialog) { return static_cast<UserSetupRec*>(DlgData(dialog)); }

}  // namespace

BOOL UserSetupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      int save = PrefGetBits(PREF_SAVE_MODE);
      // 2 is replace and 1 is backup; any other value shows as confirm. UserSetupSaveGlobal maps
      // the buttons back the same way.
      CheckInGroup(dialog, save == 2 ? US_SAVE_REPLACE : save == 1 ? US_SAVE_BACKUP : US_SAVE_CONFIRM);
      // Only a positive value checks the box, so zero and negative results both show as off.
      Check(dialog, US_FKEY_PANEL, PrefGetBool(PREF_FKEY_BAR) > 0);
      // Without a record these controls keep the state the template gave them.
      if (const UserSetupRec* r = Record(dialog)) {
        CheckInGroup(dialog, r->pageBorders == 0   ? US_BORDERS_MARGINS
                             : r->pageBorders == 1 ? US_BORDERS_PRINTABLE
                                                   : US_BORDERS_NONE);
        CheckInGroup(dialog, r->cursorSize != 0 ? US_CURSOR_SMALL : US_CURSOR_BIG);
        CheckInGroup(dialog, r->replicate != 0 ? US_REPLICATE_OFFSET : US_REPLICATE_PLACE);
        Check(dialog, US_OUTPUT_COLORS, r->outputColours != 0);
        Check(dialog, US_COORDINATES, r->coordinates != 0);
        CheckInGroup(dialog, r->keepTool != 0 ? US_TOOL_KEEP : US_TOOL_REVERT);
      }
      // Undo comes from the preference, not from the record.
      CheckInGroup(dialog, PrefGetBits(PREF_UNDO) == 1 ? US_UNDO_DISABLE : US_UNDO_ENABLE);
      Check(dialog, US_COLOR_LIBRARY, PrefGetBool(PREF_COLOR_LIBRARY) > 0);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // Radio clicks are dealt with first, so the switch below sees only the other controls.
      if (CheckInGroup(dialog, id)) return TRUE;
      switch (id) {
        // The nested dialogs store their settings on their own OK, so Cancel in this dialog does
        // not take those back.
        case US_INTERNATIONAL: RunNested(dialog, DLG_INTERNATIONAL, IntlDlgProc); return TRUE;
        case US_DIRECTORIES: RunNested(dialog, DLG_DIRECTORIES, DirsDlgProc); return TRUE;
        case IDOK:
          // Both functions read the controls, so they have to run before the dialog ends.
          UserSetupSaveGlobal(dialog);
          UserSetupSave(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

void UserSetupSaveGlobal(HWND dialog) {
  int save = Checked(dialog, US_SAVE_REPLACE) ? 2 : Checked(dialog, US_SAVE_BACKUP) ? 1 : 0;
  PrefSetBits(PREF_SAVE_MODE, save);
  PrefSetBool(PREF_FKEY_BAR, Checked(dialog, US_FKEY_PANEL) ? 1 : 0);
}

void UserSetupSave(HWND dialog) {
  UserSetupRec scratch{};
  // With no record the values go to a scratch copy, so the preferences below are still written
  // from one place.
  UserSetupRec* r = Record(dialog) != nullptr ? Record(dialog) : &scratch;
  // The tests fall through to the last choice: with neither of the first two buttons checked, 2 is
  // stored, which stands for no borders.
  r->pageBorders = static_cast<int16_t>(Checked(dialog, US_BORDERS_MARGINS) ? 0 : Checked(dialog, US_BORDERS_PRINTABLE) ? 1 : 2);
  r->cursorSize = static_cast<int16_t>(Checked(dialog, US_CURSOR_BIG) ? 0 : 1);
  r->undo = static_cast<int16_t>(Checked(dialog, US_UNDO_DISABLE) ? 1 : 0);
  r->replicate = static_cast<int16_t>(Checked(dialog, US_REPLICATE_PLACE) ? 0 : 1);
  r->outputColours = static_cast<int16_t>(Checked(dialog, US_OUTPUT_COLORS) ? 1 : 0);
  r->coordinates = static_cast<int16_t>(Checked(dialog, US_COORDINATES) ? 1 : 0);
  r->keepTool = static_cast<int16_t>(Checked(dialog, US_TOOL_KEEP) ? 1 : 0);
  PrefSetBits(PREF_PAGE_BORDERS, r->pageBorders);
  PrefSetBits(PREF_CURSOR_SIZE, r->cursorSize);
  PrefSetBits(PREF_UNDO, r->undo);
  PrefSetBits(PREF_REPLICATE, r->replicate);
  // This setting has no field in the record and goes from the check box straight to the
  // preference.
  PrefSetBool(PREF_COLOR_LIBRARY, Checked(dialog, US_COLOR_LIBRARY) ? 1 : 0);
  PrefSetBool(PREF_OUTPUT_COLORS, r->outputColours);
  PrefSetBool(PREF_COORDINATES, r->coordinates);
  PrefSetBool(PREF_KEEP_TOOL, r->keepTool);
}

// Gives 1 only when the dialog ended through OK; Cancel and every other result give 0. The record
// is handed over as the dialog's data, and UserSetupSave writes into it directly.
int UserSetupRunDialog(void*, UserSetupRec* rec) { return DlgRun(DLG_USER_SETUP, UserSetupDlgProc, rec) == 1 ? 1 : 0; }

BOOL IntlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const char* country = PrefGetString(PREF_COUNTRY);
      SetDlgItemText(dialog, INTL_COUNTRY, country != nullptr ? country : "");
      int order = PrefGetBits(PREF_DATE_ORDER);
      // CheckRadioButton clears the whole range of ids between the two ends, so the three buttons
      // need consecutive ids. Values other than 1 and 2 show as month first.
      CheckRadioButton(dialog, INTL_MDY, INTL_YMD, order == 1 ? INTL_DMY : order == 2 ? INTL_YMD : INTL_MDY);
      SetChar(dialog, INTL_DATE_SEP, PREF_DATE_SEP);
      SetChar(dialog, INTL_TIME_SEP, PREF_TIME_SEP);
      SetChar(dialog, INTL_THOUSANDS, PREF_THOUSANDS_SEP);
      SetChar(dialog, INTL_DECIMAL, PREF_DECIMAL_SEP);
      CheckRadioButton(dialog, INTL_12H, INTL_24H, PrefGetBits(PREF_TIME_24H) != 0 ? INTL_24H : INTL_12H);
      CheckRadioButton(dialog, INTL_SYMBOL, INTL_HMS, PrefGetBits(PREF_TIME_STYLE) != 0 ? INTL_HMS : INTL_SYMBOL);
      const char* am = PrefGetString(PREF_AM);
      const char* pm = PrefGetString(PREF_PM);
      const char* currency = PrefGetString(PREF_CURRENCY);
      SetDlgItemText(dialog, INTL_AM, am != nullptr ? am : "");
      SetDlgItemText(dialog, INTL_PM, pm != nullptr ? pm : "");
      int third = PrefGetBits(PREF_INTL_67);
      CheckRadioButton(dialog, INTL_67_A, INTL_67_C, third == 1 ? INTL_67_B : third == 2 ? INTL_67_C : INTL_67_A);
      SetDlgItemText(dialog, INTL_CURRENCY, currency != nullptr ? currency : "");
      CheckRadioButton(dialog, INTL_PREFIX, INTL_SUFFIX,
                       PrefGetBits(PREF_CURRENCY_PREFIX) != 0 ? INTL_PREFIX : INTL_SUFFIX);
      CheckRadioButton(dialog, INTL_PARENTHESES, INTL_SIGN,
                       PrefGetBits(PREF_NEGATIVE_SIGN) != 0 ? INTL_SIGN : INTL_PARENTHESES);
      HWND combo = GetDlgItem(dialog, INTL_CODE_PAGE);
      // Stays -1 when the stored code page is not in the table. CB_SETCURSEL then clears the
      // selection, and IntlSave leaves the preference as it was unless the user picks an entry.
      int selected = -1;
      int current = PrefGetInt(PREF_FILE_XLATE_CP);
      for (int i = 0; i < static_cast<int>(std::size(kCodePages)); ++i) {
        char name[40] = {};
        LoadString(App().resources, kCodePages[i].name, name, sizeof name);
        // The entry is added even if its name could not be loaded, which keeps list positions and
        // table rows in step.
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (kCodePages[i].codePage == current) selected = i;
      }
      SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        IntlSave(dialog);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Writes back what the WM_INITDIALOG branch showed, with the same numbers for each choice. It
// reads the controls, so it must be called while the dialog still exists.
void IntlSave(HWND dialog) {
  PrefSetBits(PREF_DATE_ORDER, Checked(dialog, INTL_DMY) ? 1 : Checked(dialog, INTL_YMD) ? 2 : 0);
  // An empty field passes 0 as the separator.
  PrefSetSeparator(PREF_DATE_SEP, FirstChar(dialog, INTL_DATE_SEP));
  PrefSetBits(PREF_TIME_24H, Checked(dialog, INTL_12H) ? 0 : 1);
  PrefSetBits(PREF_TIME_STYLE, Checked(dialog, INTL_SYMBOL) ? 0 : 1);
  // One buffer is reused for the AM, PM and currency texts, so each has to be stored before the
  // next is read. Each is cut to 7 characters.
  char text[8] = {};
  GetDlgItemText(dialog, INTL_AM, text, sizeof text);
  PrefSetString(PREF_AM, text);
  GetDlgItemText(dialog, INTL_PM, text, sizeof text);
  PrefSetString(PREF_PM, text);
  PrefSetSeparator(PREF_TIME_SEP, FirstChar(dialog, INTL_TIME_SEP));
  PrefSetBits(PREF_INTL_67, Checked(dialog, INTL_67_B) ? 1 : Checked(dialog, INTL_67_C) ? 2 : 0);
  PrefSetSeparator(PREF_THOUSANDS_SEP, FirstChar(dialog, INTL_THOUSANDS));
  PrefSetSeparator(PREF_DECIMAL_SEP, FirstChar(dialog, INTL_DECIMAL));
  GetDlgItemText(dialog, INTL_CURRENCY, text, sizeof text);
  PrefSetString(PREF_CURRENCY, text);
  PrefSetBits(PREF_CURRENCY_PREFIX, Checked(dialog, INTL_SUFFIX) ? 0 : 1);
  PrefSetBits(PREF_NEGATIVE_SIGN, Checked(dialog, INTL_PARENTHESES) ? 0 : 1);
  PrefSetBits(PREF_INTL_75, 1);  // no control of its own
  LRESULT at = SendDlgItemMessage(dialog, INTL_CODE_PAGE, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives CB_ERR, which is negative, when nothing is selected; the stored code page
  // is then kept.
  if (at >= 0 && at < static_cast<LRESULT>(std::size(kCodePages))) PrefSetInt(PREF_FILE_XLATE_CP, kCodePages[at].codePage);
}

BOOL DirsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      for (const auto& d : kDirs) {
        SendDlgItemMessage(dialog, d.control, EM_LIMITTEXT, 255, 0);
        const char* value = PrefGetString(d.pref);
        if (value != nullptr && value[0] != 0) SetDlgItemText(dialog, d.control, value);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // When a path is refused the dialog stays open with the typed text intact, and the command
        // still counts as handled.
        if (DirsSave(dialog)) EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

int DirsSave(HWND dialog) {
  // Every field is checked before any is stored, and each must name a directory
  // that exists: a file or a half-stored set would point later saves nowhere.
  char paths[3][APP_PATH_SIZE] = {};
  for (int i = 0; i < 3; ++i) {
    char text[APP_PATH_SIZE] = {};
    GetDlgItemText(dialog, kDirs[i].control, text, 255);
    // The entry in paths stays empty and is stored as such, so clearing a field clears its
    // setting.
    if (text[0] == 0) continue;  // no directory of that kind
    int isDirectory = 0;
    // Both calls give 0 for success. The check runs on the parsed path and only if parsing worked.
    // isDirectory starts at 0 for each field, so one field's answer can't carry over to the next.
    bool ok = AppSubsystems().ioParsePath(text, paths[i]) == 0 &&
              AppSubsystems().ioCheckPath(paths[i], &isDirectory) == 0 && isDirectory;
    if (!ok) {
      // Earlier errors are dropped so that this one stands alone. It quotes the text as typed, and
      // the focus goes to the field at fault.
      ErrClear();
      ErrPush1(ERR_ERROR, ERR_NO_DIRECTORY, text);
      if (HWND field = GetDlgItem(dialog, kDirs[i].control)) SetFocus(field);
      return 0;
    }
  }
  // Reached only when all three fields passed: if the second is refused, the first keeps its old
  // setting too.
  for (int i = 0; i < 3; ++i) PrefSetString(kDirs[i].pref, paths[i]);
  return 1;
}
