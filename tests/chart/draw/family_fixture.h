// A chart of 8000 by 6000 page units drawn by the chart rebuild, with helpers
// that fill series and read back what the plot groups hold: polylines and
// polygons with their vertices, tick rows, bar rows and label rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/draw/chplot.h"
#include "draw_fixture.h"
#include "graphics/oogs_poly.h"
#include "graphics/oogs_series.h"

class ChFamilyTest : public ChartViewTest {
 protected:
  void SetUp() override {
    ChartViewTest::SetUp();
    RECT frame{0, 6000, 8000, 0};
    ChSetFrameRect(chart, &frame);
    ChContextSetNominalFrame(context, &frame);
    ChDrawJoin();
  }
  void TearDown() override {
    ChSetRenderer(nullptr);
    ChartViewTest::TearDown();
  }
  void Series(int s, std::vector<double> values) {
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(ChSetValue(chart, 0, s, static_cast<int>(i + 1), values[i]), 1);
  }
  int Rebuild() {
    ChFlagRebuild(chart);
    return ChRender(chart);
  }
  // The plot groups of the chart, the main one first.
  std::vector<OogsObject*> PlotGroups() {
    std::vector<OogsObject*> out;
    for (OogsObject* o : Children(chart->group))
      if (OogsGetType(o) == OOGS_GROUP) out.insert(out.begin(), o);
    return out;
  }
  // The objects of a type in the plot group, from the back-most (drawn first).
  std::vector<OogsObject*> Drawn(uint8_t type, int plot = 0) {
    std::vector<OogsObject*> out;
    const auto groups = PlotGroups();
    if (plot >= static_cast<int>(groups.size())) return out;
    for (OogsObject* o : Children(groups[static_cast<size_t>(plot)]))
      if (OogsGetType(o) == type) out.insert(out.begin(), o);
    return out;
  }
  // The vertices of a poly (control points of curves left out; a polygon's
  // closing vertex back at its start too).
  static std::vector<POINT> Vertices(OogsObject* o) {
    const PolyData* d = PolyDataOf(o);
    std::vector<POINT> out;
    for (uint16_t v = 0; v <= d->n; ++v) out.push_back(PolyVertex(d, v));
    if ((d->shape & POLY_CLOSED) && out.size() > 1 && out.back().x == out.front().x &&
        out.back().y == out.front().y)
      out.pop_back();
    return out;
  }
  static bool Closed(OogsObject* o) { return (PolyDataOf(o)->shape & POLY_CLOSED) != 0; }
  static uint32_t Element(OogsObject* o) { return OogsGetClientData(o); }
  static std::vector<std::string> Labels(OogsObject* o) {
    std::vector<std::string> out;
    const auto* d = static_cast<const LabelSeriesData*>(o->classData);
    for (uint16_t i = 0; i < d->count; ++i) {
      const char* t = LabelSeriesGetString(o, i);
      out.emplace_back(t ? t : "");
    }
    return out;
  }
  static const TickSeriesData* Ticks(OogsObject* o) { return static_cast<const TickSeriesData*>(o->classData); }
  static const BarSeriesData* Bars(OogsObject* o) { return static_cast<const BarSeriesData*>(o->classData); }
  static const LabelSeriesData* LabelData(OogsObject* o) { return static_cast<const LabelSeriesData*>(o->classData); }
  // Where label i of a row stands on the page (x, y), from its place along the
  // row's axis and across it.
  static std::pair<int, int> LabelPlace(OogsObject* o, int i) {
    const LabelSeriesData* d = LabelData(o);
    int along = d->start;
    if (d->gaps)
      for (int k = 0; k < i; ++k) along += d->gaps[k];
    else if (d->count > 1)
      along = d->start + (d->end - d->start) * i / (d->count - 1);
    const int cross = d->cross ? d->cross[(d->flags & LABEL_CROSS_PER_ELEMENT) ? i : 0] : 0;
    if (d->flags & SERIES_AXIS_Y) return {cross, along};
    return {along, cross};
  }
};
