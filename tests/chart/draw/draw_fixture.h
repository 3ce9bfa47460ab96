// A chart on a headless view: the object engine's test view with a font context
// on a 96-pixel-per-inch reference device, a chart context over them, and one
// chart with the default schema attached to the view's context.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/tavapp.h"
#include "app/utils.h"
#include "chart/draw/chlayout.h"
#include "chart/model/chattr.h"
#include "graphics/marker.h"
#include "graphics/oogs_group.h"
#include "tests/graphics/oogs_fixture.h"
#include "text/fm.h"

class ChartViewTest : public oogs_test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    if (App().resources == 0) App().resources = LoadLibrary("TAVRES.DLL");
    ASSERT_NE(App().resources, 0);
    screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_EQ(FMInit(0, heap, screen), 1);
    reference = CreateCompatibleDC(screen);
    markers = MarkerPortCreate(heap, dc, pbc);
    fonts = FMCreateContext(0, pbc, markers, heap, reference, &kIdentity);
    ASSERT_NE(fonts, nullptr);
    context = ChCreateContext(fonts, heap, pbc, nullptr, "", 0);
    ASSERT_NE(context, nullptr);
    RECT nominal{0, 300, 400, 0};
    ChContextSetNominalFrame(context, &nominal);
    ChContextSetExtent(context, 96.0);
    chart = ChCopyChart(context, nullptr);
    ASSERT_NE(chart, nullptr);
    ChDbLock(chart->database);
    RECT frame{10, 290, 390, 10};
    ChSetFrameRect(chart, &frame);
    ASSERT_NE(ChAttachToView(chart, ctx, nullptr), nullptr);
  }
  void TearDown() override {
    if (chart) {
      ChDeleteGenerated(chart, 1);
      ChDbUnlock(chart->database);
      ChDestroyChart(chart);
    }
    ChDestroyContext(context);
    FMDestroyContext(fonts);
    MarkerPortDestroy(markers);
    DeleteDC(reference);
    DeleteDC(screen);
    FMTerminate();
    AtomTableFree();
    Close();
  }
  // The group's children from the front-most to the back-most.
  static std::vector<OogsObject*> Children(OogsObject* group) {
    std::vector<OogsObject*> out;
    for (OogsObject* o = GroupFirstChild(group); o; o = o->next) out.push_back(o);
    return out;
  }

  static constexpr XfMapping kIdentity{0, 0, 1, 1, 0, 0, 1, 1};
  HDC screen = 0, reference = 0;
  MarkerPort* markers = nullptr;
  FMContext* fonts = nullptr;
  ChartContext* context = nullptr;
  ChartRecord* chart = nullptr;
};
