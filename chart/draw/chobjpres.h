// Charts on pages: what the presentation does with chart objects, installed into
// the presentation's seams at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chart/model/chart.h"

struct PresInst;
struct GPage;
struct IOFile;
struct OogsHitReport;

// The chart as a group object on the page (property 6), rebuilt; null when the
// group cannot be made (the chart is then destroyed).
OogsObject* ChObjAttach(PresInst* pres, GPage* page, ChartRecord* chart, int defaultFrame);
// Graph New: a chart from the default chart (without one, a bar chart of three
// series) given its type and style in the New Gallery, on the current page,
// selected; null when the gallery is cancelled.
OogsObject* ChObjGraphNew(PresInst* pres);
// File Import of a chart file (kind 2: a DOS chart file): the chart on the
// current page in the default frame, selected; null, with the error reported,
// when no chart came in.
OogsObject* ChObjImportChartFile(PresInst* pres, const char* path, int kind, const char* extra);
// The chart of a DOS drawing (its 198-byte header and its records) on the page
// whose object context is being read; null when no chart results.
OogsObject* ChObjImportDosDrawingChart(PresInst* pres, OogsContext* context, const uint8_t* header,
                                       const uint8_t* records, size_t length);
OogsObject* ChObjFindSelected(PresInst* pres);
void ChObjRebuild(GPage* page, OogsObject* object);
void ChObjSyncFrame(GPage* page, OogsObject* object, int16_t a, int16_t b);
int ChObjElementName(OogsObject* object, char* buffer, int size);
// A click (or double-click) inside a chart object: selects the element the hit
// names, or opens it; a double-click on nothing to edit opens the data sheet.
int ChObjSelectElement(PresInst* pres, OogsObject* object, const OogsHitReport* hit, int doubleClick);
uint32_t ChObjSaveChart(PresInst* pres, OogsObject* object, IOFile* file, uint32_t flags);
// A copy of a chart object on another page (the undo copier's copies): a chart
// of its own with the source's frame and its other properties; null on failure.
OogsObject* ChObjCopyChart(PresInst* pres, GPage* target, OogsObject* source);
// The same, the source's other properties copied only when asked (a page's
// copy keeps them with the original, as for every other object).
OogsObject* ChObjCopyChartOn(PresInst* pres, GPage* target, OogsObject* source, int withProperties);
// The undo copier's hooks for chart objects (part of the join step).
void ChObjJoinCopies();
// The join step: rebuild, seams, undo and the native file's chart records.
void ChObjJoinPres();
