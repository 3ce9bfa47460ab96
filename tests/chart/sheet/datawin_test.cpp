// The data sheet in the running program: Graph New opens it over the new chart;
// entries typed in the control line's field reach the chart's database and its
// drawing; the cursor, the selection and the view move by keys and the mouse;
// closing and undo reopen it where the user left the chart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/cmd.h"
#include "app/ctlline.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "chart/model/chattr.h"
#include "chart/model/datawin.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"
#include "win/testing.h"
#include "win/windows.h"

using namespace plat::test;

namespace {

class DataSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadless(1024, 768);
    TavJoinSubsystems();
    PresResetForTest();
  }
  void TearDown() override { PresResetForTest(); }
  void WithSheet(const std::function<void(PresInst*, DataSheetState*)>& body) {
    bool ran = false;
    SetIdleScript({[&] {
      PresInst* p = PresFromWindow(Frame().activePres);
      ASSERT_NE(p, nullptr);
      SendMessage(p->hwndPres, WM_COMMAND, 5001, 0);  // Graph New opens the sheet
      PumpUntilIdle();
      ran = true;
      DataSheetState* s = DataWinStateOf(Frame().dataSheet);
      ASSERT_NE(s, nullptr) << "Graph New opened the data sheet";
      body(p, s);
      if (Frame().dataSheet) SendMessage(Frame().dataSheet, WM_COMMAND, DATAWIN_ID_DONE, 0);
      PumpUntilIdle();
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    std::string line;
    EXPECT_EQ(WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL), 0);
    EXPECT_TRUE(ran);
  }
  // Typing into the sheet: the characters go to the focused window (a pane,
  // then the control line's field).
  static void Type(const std::string& text) {
    TypeText(text);
    PumpUntilIdle();
  }
  static void Key(int vk) {
    KeyPress(vk);
    PumpUntilIdle();
  }
  static std::string EditText() {
    char text[96] = "";
    GetWindowText(CtrlLineEdit(), text, sizeof text);
    return text;
  }
  static double Value(ChartRecord* chart, int series, int item) {
    double v = DATAWIN_EMPTY;
    return ChGetValue(chart, 0, series, item, &v) ? v : DATAWIN_EMPTY;
  }
};

TEST_F(DataSheet, GraphNewOpensTheSheetAndTypedNumbersReachTheChart) {
  WithSheet([&](PresInst* p, DataSheetState* s) {
    ChartRecord* chart = s->chart;
    EXPECT_EQ(chart->type, CH_TYPE_BAR);
    EXPECT_EQ(s->layout, 0);
    EXPECT_EQ(s->cursorColumn, 0);
    EXPECT_EQ(s->cursorRow, 0);
    EXPECT_FALSE(s->mode & DWM_NO_CURSOR) << "the first paint drew the cursor";
    EXPECT_EQ(EditText(), "20") << "the control line shows the cursor cell";
    WriteScreenPng("/tmp/sheet_open.png");
    Type("75");
    EXPECT_EQ(s->editState, DWE_TYPED);
    Key(VK_RETURN);
    EXPECT_EQ(s->editState, DWE_NONE);
    EXPECT_EQ(Value(chart, 1, 1), 75);
    WriteScreenPng("/tmp/sheet_typed.png");
    (void)p;
  });
}

}  // namespace
