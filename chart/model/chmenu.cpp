// The Graph menu's commands and item states, and the dialog of a double-clicked
// chart element.
#include "chart/model/chmenu.h"

#include <cstdint>

#include "app/prefs.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/chattrdlg.h"
#include "chart/model/chgallery.h"
#include "chart/model/chundo.h"

namespace {

// Runs the commands of the chart menu, sets the menu's items to fit a chart, and picks the dialog
// for a double-clicked element. ChGraphCommand wraps ChDoGraphCommand in a database lock and an
// edit bracket; type commands go on to ChSetTypeByCommand, and commands without a branch of their
// own go to ChRunAttributeDialog. ChGraphMenuState leaves the menu handle in the chart's context,
// where the Enter-key command later finds it to move the check mark.
constexpr int kGalleryTemplate = 293;

HWND OpenSheet(const ChartRecord* chart) { return chart && chart->context ? chart->context->dataSheet : 0; }

void Gray(HMENU menu, UINT id, bool grayed) { EnableMenuItem(menu, id, MF_BYCOMMAND | (grayed ? MF_GRAYED : 0)); }
void GrayAt(HMENU menu, UINT position, bool grayed) {
  EnableMenuItem(menu, position, MF_BYPOSITION | (grayed ? MF_GRAYED : 0));
}
void Check(HMENU menu, UINT id, bool checked) {
  CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

// The lock encloses the edit bracket, and both are undone in reverse order whatever the command
// answered. An early return added between them would leave the edit open and the database locked.
int ChGraphCommand(ChartRecord* chart, int command) {
  if (chart == nullptr) return 0;
  ChDbLock(chart->database);
  ChBeginEdit(chart);
  const int result = ChDoGraphCommand(chart, command);
  ChEndEdit(chart);
  ChDbUnlock(chart->database);
  return result;
}

int ChDoGraphCommand(ChartRecord* chart, int command) {
  if (chart == nullptr) return 0;
  switch (command) {
    case CH_CMD_ALL_TEXT: return ChRunAttributeDialog(chart, command, 0, 1, 1);
    case CH_CMD_GALLERY: return ChGalleryDialog(chart, kGalleryTemplate);
    case CH_CMD_DATE_FILL:
      if (HWND sheet = OpenSheet(chart))
        SendMessage(sheet, WM_CHART_SHEET_CODE, CH_SHEET_DATE_FILL, reinterpret_cast<LPARAM>(chart));
      return 1;
    case CH_CMD_ENTER_DOWN: {
      // The preference is flipped first, then the check mark, then the open sheet is told, so the
      // new value is already stored when the sheet handles the message.
      const int on = PrefGetBool(PREF_ENTER_KEY) ? 0 : 1;
      PrefSetBool(PREF_ENTER_KEY, on);
      if (chart->context && chart->context->graphMenu) Check(chart->context->graphMenu, CH_CMD_ENTER_DOWN, on);
      if (HWND sheet = OpenSheet(chart))
        SendMessage(sheet, WM_CHART_SHEET_CODE, CH_SHEET_ENTER_DOWN, reinterpret_cast<LPARAM>(chart));
      return 1;
    }
    default: break;
  }
  // Both variant ranges fold onto the plain type commands: 5082 - 60 and 5102 - 80 give 5022, 5093
  // - 60 and 5113 - 80 give 5033. Flag 31 is written before the type is set.
  if (command >= CH_CMD_FLAT_FIRST && command <= CH_CMD_FLAT_LAST) {
    ChSetFlag(chart, 0, 0, 31, 0);
    return ChSetTypeByCommand(chart, command - 60);
  }
  if (command >= CH_CMD_DEEP_FIRST && command <= CH_CMD_DEEP_LAST) {
    ChSetFlag(chart, 0, 0, 31, 1);
    return ChSetTypeByCommand(chart, command - 80);
  }
  if (command >= CH_CMD_FIRST_TYPE && command <= CH_CMD_LAST_TYPE) return ChSetTypeByCommand(chart, command);
  return ChRunAttributeDialog(chart, command, 0, 1, 1);
}

int ChSetTypeByCommand(ChartRecord* chart, int command) {
  const int type = ChTypeOfCommand(command);
  if (chart == nullptr || type == 0) return 0;
  // Recorded before ChSetType, while chart->type is still the old type. It travels as a number in
  // the pointer argument, so there is no memory behind it to read or free.
  ChRecordUndo(chart, CH_UNDO_TYPE, reinterpret_cast<void*>(static_cast<uintptr_t>(chart->type)), CH_STR_TYPES);
  ChSetType(chart, type);
  return 1;
}

void ChGraphMenuState(HMENU menu, ChartRecord* chart) {
  if (menu == 0) return;
  const bool table = chart == nullptr || ChFamily(chart) == CH_FAMILY_TABLE;
  char text[40] = "";
  if (App().resources) LoadString(App().resources, table ? CH_STR_TABLE : CH_STR_TABLE_UNDER, text, 33);
  // ModifyMenu with these flags also leaves the item enabled and unchecked, so the text must be
  // set before the graying below.
  if (text[0]) ModifyMenu(menu, CH_CMD_TABLE, MF_BYCOMMAND | MF_STRING, CH_CMD_TABLE, text);
  if (chart == nullptr) {
    Gray(menu, CH_CMD_NEW, false);
    for (int id = CH_CMD_EDIT_DATA; id <= CH_CMD_ALL_TEXT; ++id) Gray(menu, id, true);
    for (int position : {CH_MENU_POS_TYPE, CH_MENU_POS_AXIS, CH_MENU_POS_OPTIONS}) GrayAt(menu, position, true);
    return;
  }
  if (chart->context) chart->context->graphMenu = menu;
  const bool sheet = OpenSheet(chart) != 0;
  const uint32_t flags = chart->typeFlags;
  const int family = ChFamily(chart);
  const bool pie = family == CH_FAMILY_PIE, tableFamily = family == CH_FAMILY_TABLE;
  GrayAt(menu, CH_MENU_POS_TYPE, false);
  for (int id : {CH_CMD_NEW, CH_CMD_EDIT_DATA, CH_CMD_REPLACE_DEFAULTS}) Gray(menu, id, sheet);
  for (int id : {CH_CMD_ATTRIBUTES, CH_CMD_HEADINGS, CH_CMD_BACKGROUND, CH_CMD_ALL_TEXT}) Gray(menu, id, false);
  Gray(menu, CH_CMD_LEGEND, !(flags & CHF_LEGEND));
  Gray(menu, CH_CMD_FRAME, !(flags & CHF_AXES) && !tableFamily);
  Gray(menu, CH_CMD_GRID, !(flags & CHF_AXES) && !tableFamily);
  Gray(menu, CH_CMD_SCALE, !(flags & CHF_AXES));
  Gray(menu, CH_CMD_VALUE_LABELS, !(flags & CHF_VALUE_LABELS));
  Gray(menu, CH_CMD_TABLE, !(flags & CHF_TABLE_UNDER) && !tableFamily);
  Gray(menu, CH_CMD_PIE_TITLES, !pie);
  // All type marks are cleared first, since the menu may still show the type of another chart.
  for (int id = CH_CMD_FIRST_TYPE; id <= CH_CMD_LAST_TYPE; ++id) Check(menu, id, false);
  if (int own = ChTypeCommand(chart->type)) Check(menu, own, true);
  Check(menu, CH_CMD_ENTER_DOWN, PrefGetBool(PREF_ENTER_KEY) != 0);
  GrayAt(menu, CH_MENU_POS_AXIS, !(flags & CHF_AXES));
  // The popup stays open to the user while at least one of the four items set below applies. A pie
  // without an open sheet keeps it, with just the pie options enabled among those four.
  GrayAt(menu, CH_MENU_POS_OPTIONS, !(flags & CHF_NUMERIC_X) && !pie && !sheet);
  Gray(menu, CH_CMD_XY_OPTIONS, !(flags & CHF_NUMERIC_X));
  Gray(menu, CH_CMD_PIE_OPTIONS, !pie);
  Gray(menu, CH_CMD_DATE_FILL, !sheet);
  Gray(menu, CH_CMD_ENTER_DOWN, !sheet);
}

void ChUpdateGraphMenu(ChartRecord* chart, HMENU menu) { ChGraphMenuState(menu, chart); }

int ChElementCommand(ChartRecord* chart, int cls, int functype) {
  if (chart == nullptr) return 0;
  if (ChFamily(chart) == CH_FAMILY_PIE) {
    if (cls == CH_CLASS_AXIS_LABEL) {
      // The option that decides sits at 5 for a single pie and at 4 for the other pies; 0 there
      // leads to the legend dialog.
      const int legendOption = ChGetOption(chart, 0, 0, chart->type == CH_TYPE_SINGLE_PIE ? 5 : 4);
      return legendOption == 0 ? CH_CMD_LEGEND : CH_CMD_PIE_TITLES;
    }
    if (cls == CH_CLASS_LEGEND) return CH_CMD_PIE_TITLES;
  }
  if (functype == CH_FT_TEXT_ATTR && cls == CH_CLASS_SERIES && ChFamily(chart) != CH_FAMILY_TABLE)
    return CH_CMD_TABLE;
  return 0;
}

int ChEditElement(ChartRecord* chart, int cls, int subclass, int item, int functype) {
  if (chart == nullptr) return 0;
  const int command = ChElementCommand(chart, cls, functype);
  ChBeginEdit(chart);
  // A command of 0 is passed on as it is, and the class then selects the dialog.
  const int result = ChRunAttributeDialog(chart, command, cls, subclass, item);
  ChEndEdit(chart);
  return result;
}
