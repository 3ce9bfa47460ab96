// The Graph menu and the gallery: the menu's item states for no chart, each
// chart family and an open data sheet; the type commands with their 3D variants
// and undo; the data sheet options; the gallery scripts type by style; and both
// galleries driven in the running program as a user does.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/menugray.h"
#include "app/prefs.h"
#include "app/tavdlg.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/draw/chobjcmd.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chgallery.h"
#include "chart/model/chmenu.h"
#include "chart/model/chundo.h"
#include "graphics/oogs_series.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "tests/chart/draw/draw_fixture.h"
#include "tests/chart/gallery_answer.h"
#include "win/testing.h"

using namespace plat::test;

namespace {

// The Graph popup of the main menu of the resource library.
HMENU GraphPopup(HMENU bar) {
  // The popup is known by its first item, command 5001, and not by its place in the bar, so menus
  // added before it do no harm. Items that open no popup give 0 from GetSubMenu and are passed
  // over.
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    if (HMENU sub = GetSubMenu(bar, i); sub && GetMenuItemID(sub, 0) == 5001) return sub;
  return 0;
}
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
// An item that opens a submenu is reached by position. For such an item GetMenuState also returns
// the number of its entries in the high byte, so the single flag has to be masked out.
bool GrayedAt(HMENU menu, UINT pos) { return (GetMenuState(menu, pos, MF_BYPOSITION) & MF_GRAYED) != 0; }
bool Checked(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
std::string ItemText(HMENU menu, UINT id) {
  // The buffer starts empty, so a lookup that copies nothing compares as an empty string and not
  // as leftover bytes.
  char text[64] = "";
  GetMenuString(menu, id, text, sizeof text, MF_BYCOMMAND);
  return text;
}
// Collects the checked ones among the 13 type commands, in rising order. Comparing the whole list
// with a list of one id catches a missing mark as well as a second one left behind.
std::vector<UINT> CheckedTypes(HMENU menu) {
  std::vector<UINT> out;
  for (UINT id = 5021; id <= 5033; ++id)
    if (Checked(menu, id)) out.push_back(id);
  return out;
}

// A window standing for the data sheet: it keeps the codes of message 1130.
std::vector<std::pair<WPARAM, LPARAM>> g_sheetCodes;
LRESULT SheetProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CHART_SHEET_CODE) g_sheetCodes.emplace_back(wp, lp);
  return DefWindowProc(w, m, wp, lp);
}
HWND MakeSheet() {
  // Each test starts a display of its own, so the class is registered each time.
  WNDCLASS wc{};
  wc.lpfnWndProc = SheetProc;
  wc.lpszClassName = "TestSheet";
  RegisterClass(&wc);
  // The list is global and outlives a test, so codes from an earlier test must not be counted in
  // this one.
  g_sheetCodes.clear();
  // The window has no WS_VISIBLE and is not shown; it is only a target for messages.
  return CreateWindow("TestSheet", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

// Works on a copy of the menu loaded from the resources, not on the menu of a running frame, so
// the state functions can be called directly with any chart or none.
class GraphMenu : public ChartViewTest {
 protected:
  void SetUp() override {
    ChartViewTest::SetUp();
    bar = LoadMenu(App().resources, MAKEINTRESOURCE(1));
    ASSERT_NE(bar, 0);
    menu = GraphPopup(bar);
    ASSERT_NE(menu, 0);
  }
  void TearDown() override {
    // The context lets go of the sheet before the window is destroyed, so it does not keep the
    // handle of a dead window. The base class comes last, since the context is still used here.
    context->dataSheet = 0;
    if (sheet) DestroyWindow(sheet);
    // Destroying the bar destroys its popups too; menu is one of them and must not be destroyed on
    // its own.
    DestroyMenu(bar);
    ChartViewTest::TearDown();
  }
  HMENU bar = 0, menu = 0;
  HWND sheet = 0;
};

// All rows use the same menu and chart one after the other, so a state has to be set in both
// directions: an item grayed by one row must be enabled again by a later one.
TEST_F(GraphMenu, ItemStatesFollowTheChartFamilyAndTheSheet) {
  struct Row {
    int type;  // 0: no chart
    bool sheet;
    // True means enabled, so the checks below compare with the negation. The options popup is
    // enabled in just those rows where one of its own parts is: the XY item, the pie item or, with
    // the sheet open, the two sheet items.
    bool legend, frameGrid, scale, values, table, pieTitles, axisPopup, optionsPopup, xy, pieOptions;
    const char* tableText;
  } rows[] = {
      // type   sheet  leg    fr/gr  scale  values table  pieT   axisP  optP   xy     pie
      {0, false, false, false, false, false, false, false, false, false, false, false, "Ta&ble..."},
      {CH_TYPE_BAR, false, true, true, true, true, true, false, true, false, false, false, "Ta&ble Under Graph..."},
      {CH_TYPE_LINE, false, true, true, true, true, true, false, true, false, false, false, "Ta&ble Under Graph..."},
      {CH_TYPE_AREA, false, true, true, true, false, true, false, true, false, false, false, "Ta&ble Under Graph..."},
      {CH_TYPE_XY, false, true, true, true, true, false, false, true, true, true, false, "Ta&ble Under Graph..."},
      {CH_TYPE_SINGLE_PIE, false, true, false, false, true, false, true, false, true, false, true,
       "Ta&ble Under Graph..."},
      {CH_TYPE_MULTI_PIE, false, true, false, false, true, false, true, false, true, false, true,
       "Ta&ble Under Graph..."},
      {CH_TYPE_TABLE, false, false, true, false, false, true, false, false, false, false, false, "Ta&ble..."},
      {CH_TYPE_BAR, true, true, true, true, true, true, false, true, true, false, false, "Ta&ble Under Graph..."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.type) + (r.sheet ? " with the sheet open" : ""));
    // The sheet is made once, by the first row that needs it, and TearDown destroys it.
    if (r.sheet && !sheet) sheet = MakeSheet();
    context->dataSheet = r.sheet ? sheet : 0;
    if (r.type) ASSERT_TRUE(ChSetType(chart, r.type));
    ChGraphMenuState(menu, r.type ? chart : nullptr);
    const bool none = r.type == 0;
    // With no sheet open 5001 must be enabled, even without a chart. With the sheet open either
    // state passes.
    EXPECT_FALSE(Grayed(menu, 5001) && !r.sheet);
    EXPECT_EQ(Grayed(menu, 5002), none || r.sheet);
    EXPECT_EQ(Grayed(menu, 5015), none || r.sheet);
    for (UINT id : {5004u, 5009u, 5013u, 5016u}) EXPECT_EQ(Grayed(menu, id), none) << id;
    EXPECT_EQ(Grayed(menu, 5005), !r.legend);
    EXPECT_EQ(Grayed(menu, 5006), !r.frameGrid);
    EXPECT_EQ(Grayed(menu, 5007), !r.frameGrid);
    EXPECT_EQ(Grayed(menu, 5008), !r.scale);
    EXPECT_EQ(Grayed(menu, 5010), !r.values);
    EXPECT_EQ(Grayed(menu, 5011), !r.table);
    EXPECT_EQ(Grayed(menu, 5014), !r.pieTitles);
    EXPECT_EQ(GrayedAt(menu, CH_MENU_POS_TYPE), none);
    EXPECT_EQ(GrayedAt(menu, CH_MENU_POS_AXIS), !r.axisPopup);
    EXPECT_EQ(GrayedAt(menu, CH_MENU_POS_OPTIONS), !r.optionsPopup);
    // The text has to change back as well: the Multi Pie row has the long text, the Table row
    // after it the short one, and the last Bar row the long one again.
    EXPECT_EQ(ItemText(menu, 5011), r.tableText);
    // The checks below need a chart: type 0 stands for no chart in this table and has no type
    // command to compare with.
    if (none) continue;
    EXPECT_EQ(Grayed(menu, 5062), !r.xy);
    EXPECT_EQ(Grayed(menu, 5061), !r.pieOptions);
    EXPECT_EQ(Grayed(menu, 5063), !r.sheet);
    EXPECT_EQ(Grayed(menu, 5064), !r.sheet);
    EXPECT_EQ(CheckedTypes(menu), std::vector<UINT>{static_cast<UINT>(ChTypeCommand(r.type))});
    // The state call leaves the menu in the context. A later command can then change a check mark
    // without being given the menu, as 5064 does in the sheet test.
    EXPECT_EQ(context->graphMenu, menu);
  }
}

TEST_F(GraphMenu, ATypeCommandMovesTheCheckMarkAndRecordsTheOldType) {
  // Starts on Single Pie, whose command 5033 is the last of the range, so the mark has to leave
  // one item and appear on another.
  ChSetType(chart, CH_TYPE_SINGLE_PIE);
  ChGraphMenuState(menu, chart);
  EXPECT_EQ(CheckedTypes(menu), std::vector<UINT>{5033});
  EXPECT_EQ(ChGraphCommand(chart, 5022), 1);
  EXPECT_EQ(chart->type, CH_TYPE_BAR);
  ChGraphMenuState(menu, chart);
  EXPECT_EQ(CheckedTypes(menu), std::vector<UINT>{5022}) << "only Bar is checked";
  // The 3D variants set the effect first, then the type.
  struct {
    // The expected effect alternates 1, 0, 1, 0, 1, so each variant after the first has to change
    // the flag the one before it left; a command that set only the type would fail.
    int command, type, deep;
  } variants[] = {{5104, CH_TYPE_MULTI_PIE, 1}, {5083, CH_TYPE_HBAR, 0}, {5113, CH_TYPE_SINGLE_PIE, 1},
                  {5090, CH_TYPE_STACKED_BAR, 0}, {5111, CH_TYPE_HSTACKED_BAR, 1}};
  for (const auto& v : variants) {
    EXPECT_EQ(ChGraphCommand(chart, v.command), 1) << v.command;
    EXPECT_EQ(chart->type, v.type) << v.command;
    EXPECT_EQ(ChGetFlag(chart, 0, 0, 31), v.deep) << v.command;
  }
  EXPECT_EQ(ChGraphCommand(nullptr, 5022), 0) << "no chart, nothing done";
}

TEST_F(GraphMenu, DateFillAndEnterGoesDownSpeakToTheOpenSheetOnly) {
  const int typeBefore = chart->type;
  // With no sheet open the command still returns 1: it counts as handled although the chart stays
  // as it was. Only a missing chart gives 0.
  EXPECT_EQ(ChGraphCommand(chart, 5063), 1);
  EXPECT_EQ(chart->type, typeBefore);
  sheet = MakeSheet();
  ASSERT_NE(sheet, 0);
  EXPECT_TRUE(g_sheetCodes.empty());
  context->dataSheet = sheet;
  // Gives the context this menu, which the check mark of 5064 is read from below.
  ChGraphMenuState(menu, chart);
  // The old value is read first, so the test holds whichever way the preference stands at the
  // start.
  const int before = PrefGetBool(PREF_ENTER_KEY);
  EXPECT_EQ(ChGraphCommand(chart, 5063), 1);
  EXPECT_EQ(ChGraphCommand(chart, 5064), 1);
  EXPECT_EQ(PrefGetBool(PREF_ENTER_KEY), !before);
  EXPECT_EQ(Checked(menu, 5064), !before);
  // Must stop here on a wrong count, since the next lines index the list. The codes arrive in the
  // order of the commands: 7 for 5063, then 8 for 5064, each with the chart's address as the
  // second parameter.
  ASSERT_EQ(g_sheetCodes.size(), 2u);
  EXPECT_EQ(g_sheetCodes[0].first, 7u);
  EXPECT_EQ(g_sheetCodes[1].first, 8u);
  EXPECT_EQ(g_sheetCodes[0].second, reinterpret_cast<LPARAM>(chart));
  // A second toggle shows that the switch works both ways and puts the preference back for
  // whatever runs next. It comes after the count of codes, which it could change.
  ChGraphCommand(chart, 5064);
  EXPECT_EQ(PrefGetBool(PREF_ENTER_KEY), before);
}

TEST_F(GraphMenu, ADoubleClickedElementOpensTheDialogOfItsKind) {
  struct {
    int type, pieOption, cls, functype, command;
  } rows[] = {
      {CH_TYPE_SINGLE_PIE, 0, CH_CLASS_AXIS_LABEL, 6, 5005}, {CH_TYPE_SINGLE_PIE, 1, CH_CLASS_AXIS_LABEL, 6, 5014},
      {CH_TYPE_MULTI_PIE, 0, CH_CLASS_AXIS_LABEL, 6, 5005},  {CH_TYPE_MULTI_PIE, 1, CH_CLASS_LEGEND, 6, 5014},
      {CH_TYPE_BAR, 0, CH_CLASS_SERIES, 6, 5011},            {CH_TYPE_TABLE, 0, CH_CLASS_SERIES, 6, 0},
      {CH_TYPE_BAR, 0, CH_CLASS_SERIES, 0, 0},               {CH_TYPE_BAR, 0, CH_CLASS_LEGEND, 6, 0},
  };
  for (const auto& r : rows) {
    ChSetType(chart, r.type);
    // The pie option lives at index 5 for a single pie and at index 4 for a multi pie. With 0 the
    // legend is shown and the answer is 5005; with 1 the slices carry their labels and it is 5014,
    // even when the class is the legend.
    ChSetOption(chart, 0, 0, r.type == CH_TYPE_SINGLE_PIE ? 5 : 4, r.pieOption);
    EXPECT_EQ(ChElementCommand(chart, r.cls, r.functype), r.command)
        << "type " << r.type << " class " << r.cls << " functype " << r.functype;
  }
}

TEST(ClipCodes, EditCommandsMapToTheirClipboardCodes) {
  // Commands 146 and 141 give 0, the answer for a command that has no clipboard code.
  const std::pair<UINT, int> rows[] = {{143, 1}, {142, 2}, {144, 3}, {147, 4}, {204, 5}, {145, 6}, {146, 0}, {141, 0}};
  for (const auto& [command, code] : rows) EXPECT_EQ(ChObjClipCommandCode(command), code) << command;
}

// ---- Gallery scripts -------------------------------------------------------------------------

using Check = std::function<void(ChartRecord*)>;

class GalleryScripts : public ChartViewTest {};

TEST_F(GalleryScripts, EachTypeAndStyleGivesItsAttributes) {
  struct Row {
    // Both numbers are button ids of the gallery dialog. The types here run from 4 to 19 and the
    // styles from 21 to 26, so style 5 of a type is button 25.
    int typeButton, style;
    int type;
    Check check;
  } rows[] = {
      {4, 21, CH_TYPE_BAR,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetFlag(c, 4, 0, 0), 1);  // legend shown
         EXPECT_EQ(ChGetOption(c, 4, 0, 6), 1);
         EXPECT_EQ(ChGetOption(c, 4, 0, 7), 1);
         EXPECT_EQ(ChGetOption(c, 0, 0, 17), 0);
         for (int axis = 1; axis <= 3; ++axis) EXPECT_EQ(ChGetFlag(c, 8, axis, 2), 0);
         EXPECT_EQ(ChGetFlag(c, 7, 0, 0), 0);
       }},
      {4, 26, CH_TYPE_BAR,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetFlag(c, 4, 0, 0), 0);
         EXPECT_EQ(ChGetOption(c, 0, 0, 17), 1);
         EXPECT_EQ(ChGetFlag(c, 8, 1, 2), 0);
         for (int item : {2, 0, 1}) EXPECT_EQ(ChGetFlag(c, 8, 2, item), 1) << item;
         EXPECT_EQ(ChGetFlag(c, 8, 2, 3), 0);
       }},
      {7, 24, CH_TYPE_HSTACKED_BAR,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetOption(c, 4, 0, 6), 3);
         EXPECT_EQ(ChGetFlag(c, 7, 0, 0), 1);
       }},
      {8, 22, CH_TYPE_LINE,
       [](ChartRecord* c) {
         // The first, a middle and the last of the 26 series are read, which shows that the
         // script's setting reached the whole range and not just series 1.
         for (int s : {1, 13, 26}) {
           EXPECT_EQ(ChGetLineStyle(c, 0, s, -1), 7) << s;
           EXPECT_EQ(ChGetMarker(c, 0, s, -1), s) << "marker 99 is the series' own, " << s;
         }
         EXPECT_EQ(ChGetOption(c, 1, 2, 0), 1);
         EXPECT_EQ(ChGetOption(c, 1, 3, 0), 1);
       }},
      {9, 25, CH_TYPE_SINGLE_PIE,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetOption(c, 0, 0, 5), 1) << "no legend: the slices carry their labels";
         EXPECT_EQ(ChGetFlag(c, 7, 1, 1), 1);
         EXPECT_EQ(ChGetFlag(c, 7, 1, 0), 0);
         EXPECT_EQ(ChGetSliceFlag(c, 0, 1, 1, 0), 1) << "style 5 explodes the first slice";
         // Slice 3 is read to show that the explosion is not applied to the whole pie.
         EXPECT_EQ(ChGetSliceFlag(c, 0, 1, 3, 0), 0);
       }},
      {10, 26, CH_TYPE_MULTI_PIE,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetOption(c, 0, 0, 4), 0) << "legend shown";
         for (int pie = 1; pie <= 4; ++pie) {
           EXPECT_EQ(ChGetFlag(c, 7, pie, 1), 0) << pie;
           EXPECT_NE(ChGetFlag(c, 7, pie, 0), 0) << pie;
           EXPECT_EQ(ChGetSliceFlag(c, 0, pie, 1, 0), 1) << pie;
         }
       }},
      {11, 21, CH_TYPE_XY,
       [](ChartRecord* c) {
         for (int s : {1, 26}) {
           // Option 3 of a series is the kind of curve fit, the same option that ChFitCurve works
           // from.
           EXPECT_EQ(ChGetOption(c, 0, s, 3), 4) << s;
           EXPECT_EQ(ChGetLineStyle(c, 0, s, -1), 8) << s;
         }
       }},
      {12, 23, CH_TYPE_HLCO,
       [](ChartRecord* c) {
         // The first five series are switched on and the other 21 off; both halves matter, since
         // series left on from an earlier type would be drawn too.
         for (int s = 1; s <= 26; ++s) EXPECT_EQ(ChGetFlag(c, 0, s, 0), s <= 5 ? 1 : 0) << s;
       }},
      {14, 25, CH_TYPE_BAR_LINE,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetFlag(c, 0, 0, 31), 1);
         EXPECT_EQ(ChGetOption(c, 0, 0, 8), 315) << "-45 degrees is kept as 315";
       }},
      {15, 22, CH_TYPE_TABLE,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetLineStyle(c, 8, 5, 1), 7);
         EXPECT_EQ(ChGetOption(c, 8, 5, 1), 0);
         EXPECT_EQ(ChGetLineStyle(c, 8, 5, 0), 7);
         EXPECT_EQ(ChGetOption(c, 8, 5, 0), 1);
         EXPECT_EQ(ChGetLineStyle(c, 8, 6, 1), 7);
         EXPECT_EQ(ChGetLineStyle(c, 8, 6, 0), 8);
         EXPECT_EQ(ChGetOption(c, 0, 0, 16), 1);
         EXPECT_EQ(ChGetOption(c, 0, 0, 15), 1);
       }},
      {16, 25, CH_TYPE_HBAR,
       [](ChartRecord* c) {
         // Button 16 covers both directions, so the type depends on the style: style 5 gives
         // horizontal bars at 45 degrees, while style 2 in the next row gives upright bars at 315.
         EXPECT_EQ(ChGetFlag(c, 0, 0, 31), 1);
         EXPECT_EQ(ChGetOption(c, 0, 0, 8), 45);
       }},
      {16, 22, CH_TYPE_BAR, [](ChartRecord* c) { EXPECT_EQ(ChGetOption(c, 0, 0, 8), 315); }},
      {17, 26, CH_TYPE_HSTACKED_BAR, [](ChartRecord* c) { EXPECT_EQ(ChGetFlag(c, 7, 0, 0), 1); }},
      {18, 21, CH_TYPE_3D_BAR,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetOption(c, 9, 0, 2), 0);
         EXPECT_EQ(ChGetFlag(c, 6, 4, 0), 0);
         EXPECT_EQ(ChGetFlag(c, 8, 2, 2), 1);
         // Flag 0 of class 9 switches a wall of the 3D plot. Style 1 shows walls 2 and 3; style 6
         // in the next row turns wall 2 off again on the same chart.
         EXPECT_EQ(ChGetFlag(c, 9, 2, 0), 1);
         EXPECT_EQ(ChGetFlag(c, 9, 3, 0), 1);
       }},
      {18, 26, CH_TYPE_3D_BAR,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetOption(c, 9, 0, 2), 1);
         EXPECT_EQ(ChGetFlag(c, 9, 2, 0), 0);
         EXPECT_EQ(ChGetFlag(c, 8, 4, 0), 1);
       }},
      {19, 24, CH_TYPE_MULTI_PIE,
       [](ChartRecord* c) {
         EXPECT_EQ(ChGetFlag(c, 0, 0, 31), 1);
         EXPECT_EQ(ChGetOption(c, 0, 0, 4), 0);
         EXPECT_EQ(ChGetOption(c, 4, 0, 6), 3);
         for (int pie = 1; pie <= 4; ++pie) EXPECT_EQ(ChGetFlag(c, 7, pie, 1), 1) << pie;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("type button " + std::to_string(r.typeButton) + " style " + std::to_string(r.style));
    // Each row starts from Line, so apart from the Line row itself the expected type can only come
    // from the script, even where two rows in succession expect the same one.
    ChSetType(chart, CH_TYPE_LINE);
    // A new record for each row, so the applied type and style checked below were written by this
    // call and not by the one before.
    ChGalleryData data;
    ChGalleryApply(chart, r.typeButton, r.style, &data);
    EXPECT_EQ(chart->type, r.type);
    EXPECT_EQ(data.appliedType, r.typeButton);
    EXPECT_EQ(data.appliedStyle, r.style);
    r.check(chart);
  }
}

TEST_F(GalleryScripts, ButtonsWithoutAPartAndDamagedCommandsDoNothing) {
  ChSetType(chart, CH_TYPE_AREA);
  // The area type and the hidden legend are the marks to watch: a script that ran by mistake would
  // set a type, and many also show the legend.
  ChSetFlag(chart, 4, 0, 0, 0);
  // The style button 21 is a valid one, so it is the type button alone that stops these calls. The
  // data record may be null.
  for (int button : {CH_GAL_DEFAULT, 3, 0, 40}) ChGalleryApply(chart, button, 21, nullptr);
  EXPECT_EQ(chart->type, CH_TYPE_AREA);
  EXPECT_EQ(ChGetFlag(chart, 4, 0, 0), 0);
  // A command cut short or an end byte runs nothing.
  const uint8_t cut[] = {31, 4, 0, 0};
  // Command 31 takes five bytes and only four are given. The result is the number of bytes used,
  // so 0 means that nothing was run.
  EXPECT_EQ(ChGalleryCommand(chart, cut, sizeof cut, nullptr), 0);
  // Three bytes would be enough for an ordinary command, so it is the end byte itself that stops
  // this one, not the length.
  const uint8_t end[] = {0xFE, 0, 1};
  EXPECT_EQ(ChGalleryCommand(chart, end, sizeof end, nullptr), 0);
  const uint8_t type[] = {0, CH_TYPE_BAR};
  // A type command is two bytes long, the command byte 0 and the type, and the result is that
  // length, by which a caller can step to the next command.
  EXPECT_EQ(ChGalleryCommand(chart, type, sizeof type, nullptr), 2);
  EXPECT_EQ(chart->type, CH_TYPE_BAR);
  // Every part of the table walks to its end in whole commands: 16 parts of a
  // common script and six styles each.
  size_t size = 0;
  const uint8_t* t = ChGalleryScripts(&size);
  int parts = 0, styles = 0;
  // The loop has no step of its own; each branch moves by the length of what it found: one byte
  // for a mark, two for a type command, five for command 31 and three for the rest. A wrong length
  // would take operands for commands and upset the counts below.
  for (size_t i = 0; i < size;) {
    if (t[i] == 0xFF) ++parts, ++i;
    else if (t[i] == 0xFE) ++styles, ++i;
    else i += t[i] == 0 ? 2 : t[i] == 31 ? 5 : 3;
  }
  // Fixes the size of the table, so a script that gains or loses a command fails here until the
  // number is changed with it.
  EXPECT_EQ(size, 2466u);
  EXPECT_EQ(parts, 17);  // the last one closes the table
  EXPECT_EQ(styles, 16 * 6);
}

// ---- In the running program --------------------------------------------------------------------

class GalleryInProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display and the subsystems must be in place before WinMain is entered, which Run does
    // later.
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
  }
  void TearDown() override { PresResetForTest(); }
  // Runs the body in the program's first presentation; later steps (each run
  // from the innermost message loop when it idles) answer the dialogs.
  void Run(std::vector<std::function<void(PresInst*)>> steps) {
    std::vector<std::function<void()>> script;
    for (auto& s : steps)
      script.push_back([this, s] {
        // The presentation is looked up when the step runs, not when the script is built, because
        // it does not exist until WinMain has started. A failed ASSERT leaves only this step; the
        // later ones, with the one that closes the program, still run.
        PresInst* p = PresFromWindow(Frame().activePres);
        ASSERT_NE(p, nullptr);
        s(p);
      });
    // The last step closes the frame, which lets WinMain return. The message is posted, so the
    // step itself is over before the closing begins.
    script.push_back([] { PostMessage(App().frame, WM_CLOSE, 0, 0); });
    SetIdleScript(script);
    std::string line;
    // Does not return until the program has ended, and the page and its charts should not be read
    // after that. The tests therefore copy what they need into locals inside the steps and check
    // them after Run.
    WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  }
  // Returns the first object of the page that carries a chart, or null when there is none, which
  // is how a test sees that a cancelled gallery left the page empty.
  static OogsObject* ChartObject(GPage* page) {
    for (OogsObject* o = OogsFirstObject(page->context); o; o = OogsStepObject(o, 0))
      if (ObjPropHas(o, PROP_CHART)) return o;
    return nullptr;
  }
  static ChartRecord* ChartOn(PresInst* p) {
    OogsObject* o = ChartObject(p->currentPage);
    return o ? reinterpret_cast<ChartRecord*>(ObjPropGet(o, PROP_CHART)) : nullptr;
  }
  // SendMessage returns only when the command is done, including any modal dialog it opens.
  // Whatever answers that dialog has to be in the idle script before this is called.
  static void Command(PresInst* p, UINT command) { SendMessage(p->hwndPres, WM_COMMAND, command, 0); }
  // Graph New opens the data sheet of the new chart; its Done button closes it.
  static void CloseSheet() {
    // Pumps before looking, so that a sheet still on its way is there to be closed, and again
    // afterwards, so that its closing is finished. With no sheet open nothing is sent.
    PumpUntilIdle();
    if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, 8, 0);
    PumpUntilIdle();
  }
  static HWND ActiveDialog() {
    for (const WindowInfo& w : WindowTree())
      if (w.depth == 0 && w.visible && w.title.rfind("Graph", 0) == 0) return w.hwnd;
    return 0;
  }
  static std::string Title(HWND w) {
    char text[80] = "";
    GetWindowText(w, text, sizeof text);
    return text;
  }
  static std::string UndoText(PresInst* p) {
    HMENU bar = GetMenu(App().frame), parent = 0;
    int at = -1;
    // No user opens the menu here, so the step that runs when a popup opens is called by hand
    // before the text is read. The popup is found by command 140, one of its items.
    if (MenuGrayFindPopup(bar, 140, &parent, &at)) MenuGrayInitPopup(p, GetSubMenu(parent, at));
    char text[96] = "";
    GetMenuString(bar, CMD_UNDO, text, sizeof text, MF_BYCOMMAND);
    return text;
  }
  static HMENU FramePopup(PresInst* p) {
    HMENU popup = GraphPopup(GetMenu(App().frame));
    // Runs the opening step on the frame's own menu, so the states read from it are those a user
    // would see at this moment.
    MenuGrayInitPopup(p, popup);
    return popup;
  }
};

// Graph New, a type command from the menu, its 3D variant and undo; the menu
// follows; Cancel in the New Gallery leaves the page as it was and says nothing.
TEST_F(GalleryInProgram, GraphNewThenTypeCommandsAndUndo) {
  std::vector<UINT> checkedNone, checkedBar, checkedHBar;
  // The starting values differ from the expected ones, so a body that stops early fails the checks
  // after Run and cannot pass by accident.
  bool typeGrayedWithoutChart = false, cancelledEmpty = false;
  int typeAfterH = 0, typeAfter3D = 0, deepAfter3D = -1, typeUndone = 0, deepUndone = -1, typeUndoneTwice = 0;
  std::string undoText;
  Run({[&](PresInst* p) {
         ClearMessageBoxLog();
         HMENU m = FramePopup(p);
         typeGrayedWithoutChart = GrayedAt(m, CH_MENU_POS_TYPE);
         checkedNone = CheckedTypes(m);
         // The call stays inside the gallery's message loop until the next script step, run when
         // that loop idles, presses Cancel. The page is looked at only after that.
         Command(p, 5001);  // answered by Cancel in the next step
         cancelledEmpty = ChartObject(p->currentPage) == nullptr;
         Command(p, 5001);  // answered by OK
         CloseSheet();
         ChartRecord* chart = ChartOn(p);
         ASSERT_NE(chart, nullptr);
         checkedBar = CheckedTypes(FramePopup(p));
         Command(p, 5023);
         typeAfterH = chart->type;
         checkedHBar = CheckedTypes(FramePopup(p));
         // Back to Bar by a command of its own, so that the two undos below have two different
         // types to return to.
         Command(p, 5022);
         Command(p, 5104);
         typeAfter3D = chart->type;
         deepAfter3D = ChGetFlag(chart, 0, 0, 31);
         undoText = UndoText(p);
         // The steps so far are Bar to Horizontal Bar, back to Bar, then Bar to 3D Multi Pie. The
         // first undo therefore gives Bar and the second Horizontal Bar.
         Command(p, CMD_UNDO);
         typeUndone = chart->type;
         deepUndone = ChGetFlag(chart, 0, 0, 31);
         Command(p, CMD_UNDO);
         typeUndoneTwice = chart->type;
       },
       [](PresInst*) { gallery_test::PressGallery(IDCANCEL); },
       [](PresInst*) { gallery_test::PressGallery(IDOK); }});
  EXPECT_TRUE(typeGrayedWithoutChart);
  EXPECT_TRUE(cancelledEmpty);
  // The text after the check is worked out only when the check fails, that is when the log has a
  // first entry, so the index is valid.
  EXPECT_TRUE(MessageBoxLog().empty()) << MessageBoxLog()[0].text;
  EXPECT_EQ(checkedBar, std::vector<UINT>{5022});
  EXPECT_EQ(typeAfterH, CH_TYPE_HBAR);
  EXPECT_EQ(checkedHBar, std::vector<UINT>{5023});
  EXPECT_EQ(typeAfter3D, CH_TYPE_MULTI_PIE);
  EXPECT_EQ(deepAfter3D, 1);
  EXPECT_NE(undoText.find("Graph Types"), std::string::npos) << undoText;
  EXPECT_EQ(typeUndone, CH_TYPE_BAR) << "undo gives back the type";
  EXPECT_EQ(deepUndone, 1) << "and leaves the 3D effect as the command set it";
  EXPECT_EQ(typeUndoneTwice, CH_TYPE_HBAR);
}

// The gallery on a chart: it opens on the chart's type and style 1; Preview then
// Cancel gives everything back; OK without a change runs no script but is undone
// as a gallery step; 3D Bar style 5 is a deep horizontal bar chart.
TEST_F(GalleryInProgram, GalleryPreviewCancelOkAndUndo) {
  bool barLineChecked = false, styleOneSelected = false;
  std::string firstStyleCaption;
  int typeAfterCancel = 0, legendAfterCancel = -1, gridAfterCancel = -1;
  int legendBefore = -1, gridBefore = -1, angleBefore = -1;
  int previewType = 0, okType = 0, deep = -1, angle = -1, undoneType = 0, undoneAngle = -1;
  std::string undoText;
  int typeAfterPlainOk = 0;
  Run({[&](PresInst* p) {
         gallery_test::GraphNewAccepted(p->hwndPres);
         CloseSheet();
         ChartRecord* chart = ChartOn(p);
         ASSERT_NE(chart, nullptr);
         Command(p, 5029);  // Bar-Line
         legendBefore = ChGetFlag(chart, 4, 0, 0);
         gridBefore = ChGetFlag(chart, 8, 2, 2);
         // 30 is an angle the last gallery step does not set, so the change to 45 and the return
         // by undo can both be seen. It is set directly and adds no undo step, as the three undos
         // at the end show.
         ChSetOption(chart, 0, 0, 8, 30);
         angleBefore = ChGetOption(chart, 0, 0, 8);
         // Opens on Bar-Line; Preview of Area style 6, then Cancel.
         SetIdleScript({[&] {
                          // Runs inside the dialog that the 5039 command below opens, so it must
                          // be in place before that command is sent.
                          HWND d = gallery_test::OpenGallery();
                          barLineChecked = IsDlgButtonChecked(d, 14) == BST_CHECKED;
                          char text[16] = "";
                          GetDlgItemText(d, 21, text, sizeof text);
                          firstStyleCaption = text;
                          auto* data = static_cast<ChGalleryData*>(DlgData(d));
                          styleOneSelected = data && data->style == 21;
                          gallery_test::PressGallery(13);
                          gallery_test::PressGallery(26);
                          gallery_test::PressGallery(CH_GAL_PREVIEW);
                          // Read while the dialog is still open: Preview has already changed the
                          // chart itself, and Cancel has to undo that.
                          previewType = chart->type;
                          gallery_test::PressGallery(IDCANCEL);
                        },
                        [] {}});
         Command(p, 5039);
         typeAfterCancel = chart->type;
         legendAfterCancel = ChGetFlag(chart, 4, 0, 0);
         gridAfterCancel = ChGetFlag(chart, 8, 2, 2);
         // OK without a change.
         SetIdleScript({[] { gallery_test::PressGallery(IDOK); }, [] {}});
         Command(p, 5039);
         typeAfterPlainOk = chart->type;
         // 3D Bar, style 5, OK.
         SetIdleScript({[] {
                          // Type button 16 with style button 25, the pair whose script gives a
                          // horizontal bar chart with the 3D effect at 45 degrees.
                          gallery_test::PressGallery(16);
                          gallery_test::PressGallery(25);
                          gallery_test::PressGallery(IDOK);
                        },
                        [] {}});
         Command(p, 5039);
         okType = chart->type;
         deep = ChGetFlag(chart, 0, 0, 31);
         angle = ChGetOption(chart, 0, 0, 8);
         undoText = UndoText(p);
         Command(p, CMD_UNDO);
         undoneType = chart->type;
         // A gallery step gives back the angle along with the type, unlike a type command, whose
         // undo leaves the 3D effect as it was set.
         undoneAngle = ChGetOption(chart, 0, 0, 8);
         Command(p, CMD_UNDO);  // the plain OK's step: the type stays Bar-Line
         EXPECT_EQ(chart->type, CH_TYPE_BAR_LINE);
         Command(p, CMD_UNDO);  // Bar-Line's type command
         EXPECT_EQ(chart->type, CH_TYPE_BAR);
       }});
  EXPECT_TRUE(barLineChecked);
  EXPECT_TRUE(styleOneSelected);
  // The first style button's text is a number that follows from the type button: 487 + 6 × 14 =
  // 571 for Bar-Line, six styles to a type.
  EXPECT_EQ(firstStyleCaption, std::to_string(487 + 6 * 14));
  EXPECT_EQ(previewType, CH_TYPE_AREA);
  EXPECT_EQ(typeAfterCancel, CH_TYPE_BAR_LINE);
  EXPECT_EQ(legendAfterCancel, legendBefore);
  EXPECT_EQ(gridAfterCancel, gridBefore);
  EXPECT_EQ(typeAfterPlainOk, CH_TYPE_BAR_LINE);
  EXPECT_EQ(okType, CH_TYPE_HBAR);
  EXPECT_EQ(deep, 1);
  EXPECT_EQ(angle, 45);
  EXPECT_NE(undoText.find("Graph Gallery"), std::string::npos) << undoText;
  EXPECT_EQ(undoneType, CH_TYPE_BAR_LINE);
  EXPECT_EQ(undoneAngle, angleBefore);
}

// Two charts selected: the Graph commands act on none and the menu is grayed.
TEST_F(GalleryInProgram, TwoSelectedChartsAreNoChart) {
  bool typeGrayed = false;
  int typeA = 0, typeB = 0;
  Run({[&](PresInst* p) {
         gallery_test::GraphNewAccepted(p->hwndPres);
         CloseSheet();
         gallery_test::GraphNewAccepted(p->hwndPres);
         CloseSheet();
         OogsContext* c = p->currentPage->context;
         std::vector<OogsObject*> charts;
         for (OogsObject* o = OogsFirstObject(c); o; o = OogsStepObject(o, 0))
           if (ObjPropHas(o, PROP_CHART)) charts.push_back(o);
         ASSERT_EQ(charts.size(), 2u);
         // Both are selected explicitly, so the result does not depend on what Graph New left
         // selected.
         for (OogsObject* o : charts) OogsSelect(o);
         typeGrayed = GrayedAt(FramePopup(p), CH_MENU_POS_TYPE);
         Command(p, 5023);
         // Each chart is read through its own object, since ChartOn would give the first one
         // twice. The command 5023 would have made either a horizontal bar chart.
         typeA = reinterpret_cast<ChartRecord*>(ObjPropGet(charts[0], PROP_CHART))->type;
         typeB = reinterpret_cast<ChartRecord*>(ObjPropGet(charts[1], PROP_CHART))->type;
       }});
  EXPECT_TRUE(typeGrayed);
  EXPECT_EQ(typeA, CH_TYPE_BAR);
  EXPECT_EQ(typeB, CH_TYPE_BAR);
}

// A double-click on a bar opens the dialog of its series (Cancel opens no
// sheet); one that hits no element opens the data sheet.
TEST_F(GalleryInProgram, ADoubleClickOpensTheElementsDialogOrTheSheet) {
  std::string title;
  // Each starts as the opposite of what is expected, so a body that stops early fails.
  bool sheetAfterBar = true, sheetAfterBackground = false;
  Run({[&](PresInst* p) {
    gallery_test::GraphNewAccepted(p->hwndPres);
    CloseSheet();
    OogsObject* group = ChartObject(p->currentPage);
    ASSERT_NE(group, nullptr);
    const BarSeriesData* bar = nullptr;
    // The bars lie two levels down: a group inside the chart's group holds the bar series. The
    // search ends with the first group that has one.
    for (OogsObject* o = GroupFirstChild(group); o && !bar; o = o->next)
      if (OogsGetType(o) == OOGS_GROUP)
        for (OogsObject* b = GroupFirstChild(o); b; b = b->next)
          if (OogsGetType(b) == OOGS_BARSERIES) bar = static_cast<BarSeriesData*>(b->classData);
    ASSERT_NE(bar, nullptr);
    // The span is divided by the three categories and the third bar is taken: with a start of 100,
    // an end of 400 and a thickness of 60 the step is 100 and the middle of the bar is 100 + 200 +
    // 30 = 330. Half the length from the base is inside the bar whichever way it points.
    const int step = (bar->end - bar->start) / 3;
    POINT c{static_cast<int16_t>(bar->start + 2 * step + bar->thickness / 2),
            static_cast<int16_t>(bar->bases[0] + bar->lengths[2] / 2)};
    // The bar's place is in the page's coordinates; it has to go through the view and then the
    // drawing window before the mouse functions can use it.
    OogsToDevice(p->view, &c, 1);
    const POINT at = ClientPoint(p->hwndDraw, c.x, c.y);
    Click(at.x, at.y);  // the chart first, then its element
    PumpUntilIdle();
    // The script is set before the double-click, because the dialog runs a message loop of its own
    // and has to be cancelled from within it.
    SetIdleScript({[&] {
                     HWND d = ActiveDialog();
                     title = Title(d);
                     if (d) SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                   },
                   [] {}});
    DoubleClick(at.x, at.y);
    PumpUntilIdle();
    sheetAfterBar = Frame().dataSheet != 0;
    // A double-click that hits no element of the chart.
    OogsHitReport none{};
    // The handler is called directly with an empty report, so no point that misses every element
    // has to be found on the page.
    ChObjSelectElement(p, group, &none, 1);
    PumpUntilIdle();
    sheetAfterBackground = Frame().dataSheet != 0;
    // The sheet just opened is closed here, before the last step of the script closes the program.
    CloseSheet();
  }});
  EXPECT_EQ(title, "Graph Attributes Bar");
  EXPECT_FALSE(sheetAfterBar);
  EXPECT_TRUE(sheetAfterBackground);
}

}  // namespace
