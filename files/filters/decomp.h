// Breaking a chart into plain objects. A chart is a group carrying the chart
// property; besides ordinary objects and groups it holds series objects (rows
// of bars, ticks and labels) that only the object engine understands. Here
// they become rectangles and four-sided polylines, short lines with markers
// and text objects: for Ungroup, on the page, and for the exporters, handed
// one by one to a callback.
#pragma once

#include <functional>

struct PresInst;
struct OogsContext;
struct OogsObject;

// (object, made, last): made 1 for a piece made for the occasion, which the
// callback owns and deletes after use; 0 for a member of the chart, which it
// leaves in place. last 1 for the final object of the walk.
using DecomposeProc = std::function<void(OogsObject* object, int made, int last)>;

// Replaces the chart on the current page by its members and the pieces of its
// series, all selected, in the chart's place in the drawing order. 1.
int ExplodeUngroup(PresInst* pres, OogsContext* context, OogsObject* chart);
// Hands every member and piece of the chart to the callback, back to front.
void ChartDecompose(PresInst* pres, OogsObject* chart, const DecomposeProc& callback);
// The pieces of one series object, made in the current page's context: each
// handed to the callback, or (without one) left in the context. The last
// piece made, or null when the object is no series or made none.
OogsObject* SeriesDecompose(PresInst* pres, OogsContext* context, OogsObject* series, const DecomposeProc* callback,
                            int lastLeaf);
