// Layout records: allocation by type from the chart context's heap, the line
// arrays of text records, and freeing a record with everything it owns.
#include "chart/draw/chlayout.h"

#include "app/mm.h"
#include "chart/draw/chtable.h"

namespace {

// Zero stands for an unknown record type, and ChLayoutNew turns it into a null result instead of
// allocating.
uint16_t SizeOf(int type) {
  switch (type) {
    case CH_LAY_ROOT: return sizeof(ChLayoutRoot);
    case CH_LAY_PLOT: return sizeof(ChPlotArea);
    case CH_LAY_TEXT: return sizeof(ChTextBlock);
    case CH_LAY_LEGEND: return sizeof(ChLegendBlock);
    case CH_LAY_AXIS: return sizeof(ChAxis);
    case CH_LAY_TITLE: return sizeof(ChAxisTitle);
    case CH_LAY_DEPTH: return sizeof(ChDepthGeometry);
    default: return 0;
  }
}

// Clears both pointers after freeing, so the head no longer refers to blocks given back to the
// heap.
void FreeArrays(ChTextHead* head) {
  MMHeapSBlkFree(head->widths);
  MMHeapSBlkFree(head->positions);
  head->widths = nullptr;
  head->positions = nullptr;
}

}  // namespace

void* ChLayoutNew(ChartRecord* chart, int type) {
  const uint16_t size = SizeOf(type);
  if (size == 0 || chart == nullptr) return nullptr;
  return MMHeapSBlkAlloc(chart->context->heap, size, 1);
}

void* ChLayoutAlloc(ChartRecord* chart, uint32_t bytes) {
  // The limit is tested on the full 32-bit count because the heap call takes 16 bits, and the cast
  // below would silently cut a larger count down.
  if (chart == nullptr || bytes > MM_MAX_ALLOC) return nullptr;
  return MMHeapSBlkAlloc(chart->context->heap, static_cast<uint16_t>(bytes), 1);
}

void ChLayoutRelease(ChartRecord*, void* block) {
  if (block) MMHeapSBlkFree(block);
}

// Allocates both arrays or neither; the record itself stays with the caller on failure. A count of
// zero or less succeeds and leaves the head untouched. For n = 26 the widths take 52 bytes and the
// (x, y) pairs 104.
int ChBlockAllocLines(ChartRecord* chart, ChTextHead* head, int n) {
  if (n <= 0) return 1;
  head->widths = static_cast<int16_t*>(ChLayoutAlloc(chart, 2u * static_cast<uint32_t>(n)));
  if (head->widths == nullptr) return 0;
  head->positions = static_cast<int16_t*>(ChLayoutAlloc(chart, 4u * static_cast<uint32_t>(n)));
  if (head->positions == nullptr) {
    ChLayoutRelease(chart, head->widths);
    // Without this reset, a later ChLayoutFree of the record would free the widths a second time.
    head->widths = nullptr;
    return 0;
  }
  head->lineCount = static_cast<int16_t>(n);
  return 1;
}

int ChBlockAllocWidths(ChartRecord* chart, ChTextHead* head, int n) {
  if (n <= 0) return 1;
  head->widths = static_cast<int16_t*>(ChLayoutAlloc(chart, 2u * static_cast<uint32_t>(n)));
  if (head->widths == nullptr) return 0;
  head->lineCount = static_cast<int16_t>(n);
  return 1;
}

// Frees what a record owns before the record itself, recursing by type. The type must match the
// record, since it alone selects the cast. Null returns at once, so optional children are passed
// on unchecked.
void ChLayoutFree(ChartRecord* chart, void* record, int type) {
  if (record == nullptr) return;
  switch (type) {
    case CH_LAY_ROOT: {
      auto* root = static_cast<ChLayoutRoot*>(record);
      ChLayoutFree(chart, root->plot, CH_LAY_PLOT);
      ChLayoutFree(chart, root->secondPlot, CH_LAY_PLOT);
      ChLayoutFree(chart, root->legend, CH_LAY_LEGEND);
      ChLayoutFree(chart, root->headings, CH_LAY_TEXT);
      ChLayoutFree(chart, root->notes, CH_LAY_TEXT);
      // A table the drawing never took over goes with the tree, label series and all.
      ChTableLayoutFree(chart, root->table);
      root->table = nullptr;
      // The chart lets go of its layout only if it is this tree; another layout hung there stays
      // attached.
      if (chart && chart->layout == root) chart->layout = nullptr;
      break;
    }
    case CH_LAY_PLOT: {
      auto* area = static_cast<ChPlotArea*>(record);
      for (ChAxis* axis : {area->xAxis, area->yAxis, area->y2Axis, area->depthAxis})
        ChLayoutFree(chart, axis, CH_LAY_AXIS);
      ChLayoutFree(chart, area->depth, CH_LAY_DEPTH);
      break;
    }
    case CH_LAY_AXIS: {
      auto* axis = static_cast<ChAxis*>(record);
      ChLayoutFree(chart, axis->title, CH_LAY_TITLE);
      FreeArrays(&axis->head);
      break;
    }
    case CH_LAY_TEXT:
    case CH_LAY_LEGEND:
    // One cast serves all three types because each has its ChTextHead as first member; moving the
    // head would break it.
    case CH_LAY_TITLE: FreeArrays(static_cast<ChTextHead*>(record)); break;
    default: break;
  }
  MMHeapSBlkFree(record);
}
