// A chart laid out and drawn on a page-sized frame with its layout tree kept, so
// that the drawn objects can be checked against the places the layout gave.
#pragma once

#include <string>
#include <vector>

#include "chart/draw/chlay.h"
#include "chart/draw/chplot.h"
#include "chart/draw/chstyle.h"
#include "draw_fixture.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"

class ChDrawnTest : public ChartViewTest {
 protected:
  void SetUp() override {
    ChartViewTest::SetUp();
    RECT frame{0, 6000, 8000, 0};
    ChSetFrameRect(chart, &frame);
    ChContextSetNominalFrame(context, &frame);  // text at its own size
  }
  void TearDown() override {
    Free();
    ChartViewTest::TearDown();
  }
  void Free() {
    if (chart && chart->layout) ChLayoutFree(chart, chart->layout, CH_LAY_ROOT);
  }
  void Series(int s, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(ChSetValue(chart, 0, s, static_cast<int>(i + 1), values[i]), 1);
  }
  // Lays the chart out (and draws it); the tree stays alive until the next one.
  ChLayoutRoot* Layout() {
    Free();
    ChDeleteGenerated(chart, 0);
    if (!ChLayout(chart, ChScaleFactor(chart))) return nullptr;
    return chart->layout;
  }
  ChLayoutRoot* Draw() { return DrawLaidOut(Layout()); }
  ChLayoutRoot* DrawLaidOut(ChLayoutRoot* root) {
    if (root) ChPlot(root);
    return root;
  }
  // The generated objects tagged with the element, front-most first, plot groups included.
  std::vector<OogsObject*> With(uint32_t element) {
    std::vector<OogsObject*> out;
    for (OogsObject* o : Children(chart->group)) {
      if (OogsGetClientData(o) == element) out.push_back(o);
      if (OogsGetType(o) == OOGS_GROUP)
        for (OogsObject* m : Children(o))
          if (OogsGetClientData(m) == element) out.push_back(m);
    }
    return out;
  }
  template <typename T>
  const T* One(uint32_t element) {
    const auto found = With(element);
    EXPECT_EQ(found.size(), 1u) << std::hex << element;
    return found.size() == 1 ? static_cast<const T*>(found[0]->classData) : nullptr;
  }
  const LabelSeriesData* Labels(uint32_t element) { return One<LabelSeriesData>(element); }
  const TickSeriesData* Ticks(uint32_t element) { return One<TickSeriesData>(element); }
  static std::string Text(OogsObject* series, int i) {
    const char* t = LabelSeriesGetString(series, static_cast<uint16_t>(i));
    return t ? t : "";
  }
  // The anchors of a label series's labels, in order.
  static std::vector<POINT> Anchors(const LabelSeriesData* d) {
    std::vector<POINT> out;
    int along = d->start;
    for (int i = 0; i < d->count; ++i) {
      if (d->gaps == nullptr && d->count > 1) along = d->start + (d->end - d->start) * i / (d->count - 1);
      const int16_t cross = d->cross ? d->cross[(d->flags & LABEL_CROSS_PER_ELEMENT) ? i : 0] : 0;
      const auto a = static_cast<int16_t>(along);
      out.push_back((d->flags & SERIES_AXIS_Y) ? POINT{cross, a} : POINT{a, cross});
      if (d->gaps && i + 1 < d->count) along += d->gaps[i];
    }
    return out;
  }
  static std::vector<POINT> Points(OogsObject* poly) {
    const PolyData* d = PolyDataOf(poly);
    std::vector<POINT> out;
    for (uint16_t v = 0; v <= d->n; ++v) out.push_back(PolyVertex(d, v));
    return out;
  }
  static RECT Box(OogsObject* o) {
    RECT b;
    OogsGetBox(o, &b);
    return b;
  }
  static constexpr uint32_t Id(int cls, int sub, int kind, int item = CH_ITEM_ALL) {
    return ChElementId(cls, sub, kind, item);
  }
};
