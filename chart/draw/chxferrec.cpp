// Charts in the older presentation file version. Writing: the chart becomes an
// interchange structure and its stream, written as record 5 (frame and text
// count), one record 24 per memory chunk, one record 25 per text (headings,
// legend line 1 of each series, axis titles) and record 10. Reading: the
// presentation reader hands records 5, 24, 25 and 10 of one chart here in file
// order, and record 10 puts the chart on the page being read.
#include "chart/draw/chxferrec.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "app/err.h"
#include "chart/draw/chobjpres.h"
#include "chart/model/chattr.h"
#include "files/drwfile.h"
#include "files/ospio.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pres.h"

namespace {

std::string To850(const char* text) {
  if (text == nullptr) return {};
  std::vector<char> out(std::strlen(text) * 2 + 2);
  const XlateTable* table = nullptr;
  size_t n = 0;
  if (XlateFindTable(CP_ANSI1, CP_850, &table) && table && XlateString(table, text, out.data(), out.size(), &n))
    return out.data();
  return text;
}

void PutI32(uint8_t* p, int32_t v) { OspPut32(p, static_cast<uint32_t>(v)); }

// The structure field of a text slot, and its size; null for slots without one.
char* SlotField(ChartXfer* x, int slot, size_t* size, int* series) {
  *series = 0;
  if (slot >= 0 && slot <= 5) *series = slot + 1;
  else if (slot >= 16 && slot <= 32) *series = slot - 9;
  if (*series) {
    *size = CH_XFER_LEGEND_SIZE;
    return x->series[*series - 1].legend;
  }
  *size = CH_XFER_TEXT_SIZE;
  if (slot >= 9 && slot <= 11) return x->axisTitles[slot - 9].t.text;
  if (slot == 12) return x->heading1.text;
  if (slot == 13) return x->heading2.text;
  return nullptr;
}

}  // namespace

uint16_t ChXferBufferSize() { return static_cast<uint16_t>(sizeof(ChXferState)); }

void ChXferFreeState(ChXferState* state) {
  if (state == nullptr) return;
  for (char*& t : state->texts)
    if (t) MMTempFree(t);
  state->~ChXferState();
  MMTempFree(state);
}

namespace {
ChXferState* NewState() {
  void* block = MMTempAlloc(ChXferBufferSize(), 1);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(ChXferState));
  return new (block) ChXferState{};
}
}  // namespace

int32_t ChWriteXfer(ChartRecord* chart, IOFile* file) {
  if (chart == nullptr) return 0;
  ChartXfer* xfer = ChXferAlloc();
  if (xfer == nullptr) return -1;
  ChXferFromChart(chart, xfer);
  ChXferState* state = NewState();
  if (state == nullptr) {
    ChXferFree(xfer);
    return -1;
  }
  int32_t result = ChXferWriteStream(&state->chunks, xfer);

  RECT box = chart->frame;
  if (chart->group) OogsGetBox(chart->group, &box);
  uint8_t header[CH_XFER_HEADER_SIZE] = {};
  PutI32(header, box.left);
  PutI32(header + 4, box.bottom);
  PutI32(header + 8, box.right);
  PutI32(header + 12, box.top);

  auto keep = [&](int slot, const char* text) {
    if (text == nullptr || *text == 0) return;
    const std::string t = To850(text);
    state->texts[slot] = ChXferCopyText(t.data(), t.size());
  };
  if (ChGetFlag(chart, CH_CLASS_HEADING, 0, 0)) {
    keep(12, ChGetText(chart, CH_CLASS_HEADING, 1, -1));
    keep(13, ChGetText(chart, CH_CLASS_HEADING, 2, -1));
  }
  if (ChGetFlag(chart, CH_CLASS_LEGEND, 0, 0))
    for (int s = 1; s <= CH_XFER_SERIES; ++s) keep(s <= 6 ? s - 1 : s + 9, ChGetText(chart, CH_CLASS_LEGEND, s, 1));
  for (int a = 1; a <= 3; ++a) keep(8 + a, ChGetText(chart, CH_CLASS_AXIS_TITLE, a, 1));
  uint16_t count = 0;
  for (int slot = 0; slot <= 32; ++slot)
    if (state->texts[slot]) ++count;
  OspPut16(header + 34, count);

  // The first failing write ends the chart's records and is the answer, so a
  // failed save is never taken for a good one.
  if (result == 0) result = static_cast<int32_t>(OspIOWriteRec(file, CH_XFER_REC_HEADER, sizeof header, header));
  for (ChXferChunk* c = state->chunks.first; result == 0 && c; c = c->next)
    result = static_cast<int32_t>(OspIOWriteRec(file, CH_XFER_REC_CHUNK, c->size, c->data));
  for (int slot = 0; result == 0 && slot < CH_XFER_TEXT_SLOTS; ++slot) {
    const char* t = state->texts[slot];
    if (t == nullptr) continue;
    std::vector<uint8_t> rec(t, t + std::strlen(t) + 1);
    rec.push_back(static_cast<uint8_t>(slot));
    rec.push_back(static_cast<uint8_t>(slot >> 8));
    result = static_cast<int32_t>(OspIOWriteRec(file, CH_XFER_REC_TEXT, static_cast<uint16_t>(rec.size()), rec.data()));
  }
  if (result == 0) result = static_cast<int32_t>(OspIOWriteRec(file, CH_XFER_REC_END, 0, nullptr));
  ChXferFreeState(state);
  ChXferFree(xfer);
  return result;
}

int32_t ChSaveXfer(ChartRecord* chart, IOFile* file) {
  if (chart == nullptr) return 0;
  ChDbLock(chart->database);
  const int32_t e = ChWriteXfer(chart, file);
  ChDbUnlock(chart->database);
  return e;
}

void ChXferReadHeader(ChXferState* state, const uint8_t* header, uint16_t length, uint16_t* stringCount) {
  uint8_t h[CH_XFER_HEADER_SIZE] = {};
  if (header) std::memcpy(h, header, std::min<size_t>(length, sizeof h));
  state->frame[0] = static_cast<int16_t>(OspGet32(h));
  state->frame[3] = static_cast<int16_t>(OspGet32(h + 4));
  state->frame[2] = static_cast<int16_t>(OspGet32(h + 8));
  state->frame[1] = static_cast<int16_t>(OspGet32(h + 12));
  if (stringCount) *stringCount = OspGet16(h + 34);
}

int ChXferBegin(const uint8_t* header, uint16_t length, uint16_t* stringCount, ChartXfer** xfer,
                ChXferState** state) {
  *xfer = nullptr;
  *state = NewState();
  if (*state == nullptr) return -1;
  *xfer = ChXferAlloc();
  if (*xfer == nullptr) {
    ChXferFreeState(*state);
    *state = nullptr;
    return -1;
  }
  ChXferReadHeader(*state, header, length, stringCount);
  return 0;
}

int ChXferReadData(uint16_t type, const uint8_t* data, uint16_t length, ChartXfer* xfer) {
  if (xfer == nullptr || data == nullptr) return 0;
  if (type == CH_XFER_REC_CHUNK) {
    ChXferSource source = ChXferSource::FromMemory(data, length);
    ChXferParseStream(xfer, &source);
  } else if (type == CH_XFER_REC_TEXT && length >= 3) {
    // The text, a NUL and the slot number; a record too short for that has neither.
    const int slot = OspGet16(data + length - 2);
    size_t size = 0;
    int series = 0;
    char* field = SlotField(xfer, slot, &size, &series);
    if (field == nullptr) return 0;
    if (series > xfer->lastUsed + 1) return 0;  // a legend of a series without data
    const size_t room = length - 2u;
    size_t n = 0;
    while (n < room && data[n] != 0) ++n;
    n = std::min(n, size - 1);
    std::memcpy(field, data, n);
    field[n] = 0;
  }
  return 0;
}

void ChXferApply(ChartRecord* chart, ChartXfer* xfer, ChXferState* state) {
  ChXferToChart(chart, xfer);
  if (chart && state) {
    const RECT frame{state->frame[0], state->frame[1], state->frame[2], state->frame[3]};
    ChSetFrameRect(chart, &frame);
  }
  ChXferFreeState(state);
  ChXferFree(xfer);
}

ChartRecord* ChXferEnd(ChartContext* context, ChartXfer* xfer, ChXferState* state) {
  ChartRecord* chart = context && xfer ? ChCreateFromTemplate(context, nullptr) : nullptr;
  ChXferApply(chart, xfer, state);
  if (chart) ChDbUnlock(chart->database);
  return chart;
}

// ---- The presentation's records ---------------------------------------------------------------

namespace {

struct Reading {
  ChartXfer* xfer = nullptr;
  ChXferState* state = nullptr;
};
std::map<const DrwReadState*, Reading>& Reads() {
  static std::map<const DrwReadState*, Reading> reads;
  return reads;
}
void Drop(Reading& r) {
  ChXferFreeState(r.state);
  ChXferFree(r.xfer);
  r = Reading{};
}

uint32_t (*g_nextReadEnd)(DrwReadState*, uint32_t) = nullptr;

uint32_t ReadHeader(DrwReadState* s, uint16_t, const uint8_t* data, uint16_t length) {
  Reading& r = Reads()[s];
  Drop(r);  // a chart without its closing record is left out
  uint16_t count = 0;
  ChXferBegin(data, length, &count, &r.xfer, &r.state);
  return 0;
}

uint32_t ReadData(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  auto it = Reads().find(s);
  if (it != Reads().end() && it->second.xfer) ChXferReadData(tag, data, length, it->second.xfer);
  return 0;
}

uint32_t ReadEnd(DrwReadState* s, uint16_t, const uint8_t*, uint16_t) {
  auto it = Reads().find(s);
  if (it == Reads().end() || it->second.xfer == nullptr) return 0;
  Reading r = it->second;
  Reads().erase(it);
  ChartRecord* chart = ChXferEnd(static_cast<ChartContext*>(s->pres->chartContext), r.xfer, r.state);
  if (chart == nullptr) return 0;
  auto* page = s->currentPage ? static_cast<GPage*>(s->currentPage(s)) : nullptr;
  if (page == nullptr) {
    // A chart of no page is the presentation's default chart.
    if (s->pres->defaultChart) ChDestroyChart(static_cast<ChartRecord*>(s->pres->defaultChart));
    s->pres->defaultChart = chart;
    return 0;
  }
  OogsObject* group = ChObjAttach(s->pres, page, chart, 0);
  if (group == nullptr) return 0;
  // The page reader's join starts the object's properties afresh: the chart's
  // property is given again after it.
  ObjPropRemove(group, PROP_CHART);
  const uint32_t e = s->joinObject ? s->joinObject(s, group) : 0;
  if (!ObjPropSet(page, group, PROP_CHART, reinterpret_cast<uintptr_t>(chart))) {
    OogsDeleteObject(group);
    ChDestroyChart(chart);
  }
  return e;
}

uint32_t ReadLoopEnd(DrwReadState* s, uint32_t result) {
  auto it = Reads().find(s);
  if (it != Reads().end()) {
    Drop(it->second);
    Reads().erase(it);
  }
  return g_nextReadEnd ? g_nextReadEnd(s, result) : result;
}

}  // namespace

uint32_t ChXferSaveObject(ChartRecord* chart, IOFile* file) {
  const int32_t e = ChSaveXfer(chart, file);
  if (e == -1 || e == ChXferErrNoMemory) {
    // The structure or a chunk could not be had: the save fails as out of memory.
    ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
    return ERR_INSUFFICIENT_MEMORY;
  }
  return static_cast<uint32_t>(e);
}

void ChXferJoinRecords() {
  DrwRecordTable& t = DrwRecords();
  if (t.readers[CH_XFER_REC_HEADER] == ReadHeader) return;
  t.readers[CH_XFER_REC_HEADER] = ReadHeader;
  t.readers[CH_XFER_REC_CHUNK] = ReadData;
  t.readers[CH_XFER_REC_TEXT] = ReadData;
  t.readers[CH_XFER_REC_END] = ReadEnd;
  g_nextReadEnd = t.readEnd;
  t.readEnd = ReadLoopEnd;
}
