// Chart data links: contexts, the cell callback that stores linked data in the
// chart's database, the commands over all links of a chart, copying, finding and
// the stored form in the chart's native records.
#include "chart/model/chlink.h"

#include <cstring>

#include "app/mm.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chobj.h"
#include "chart/model/chold.h"
#include "chart/model/datacell.h"
#include "chart/model/datawin.h"
#include "files/ospio.h"
#include "links/tlmcell.h"

namespace {

// Stored in a numeric series for a cell whose text does not parse: NumberOf returns it in place of
// a value.
constexpr double kNotANumber = -1e308;
constexpr uint16_t kPaletteColours = 290;
constexpr int kTopicSize = 256;  // a link's topic or item, NUL included

// Worksheet colour codes 1-8 as old chart colour numbers; other codes count as 1
// (the table has no entries for them).
constexpr uint8_t kSheetColours[9] = {12, 12, 4, 3, 2, 9, 10, 8, 7};

int SheetColour(const ChartRecord* chart, int code) { return ChLinkSheetColour(chart, code); }
int SheetPattern(int code) { return ChLinkSheetPattern(code); }

HWND OwnerOf(const ChartRecord* chart) { return chart && chart->context ? chart->context->presWindow : 0; }

// The link's context when the link is a cell link of the chart's owner that feeds the chart.
ChLinkContext* ContextOf(ChartRecord* chart, TlmLink* link) {
  // Format and callback are tested before the client context is cast, because another kind of link
  // may keep a pointer of a different type there. A link whose client context was cleared gives
  // null too, and so drops out of the walks over the chart's links.
  if (TlmQueryFormat(link) != TLM_FORMAT_CELLS || TlmQueryCallback(link) != ChLinkCallback) return nullptr;
  auto* c = static_cast<ChLinkContext*>(TlmQueryClientContext(link));
  return c != nullptr && c->chart == chart ? c : nullptr;
}

// The chart's next data link after `previous` (null to start).
TlmLink* NextOfChart(ChartRecord* chart, TlmLink* previous) {
  const HWND owner = OwnerOf(chart);
  // Charts of one context share the owner window, so the enumeration can meet links of other
  // charts and each is tested by ContextOf. The previous link must still exist when it is passed
  // in: a caller that ends links has to fetch the next one first.
  for (TlmLink* l = TlmNextLink(owner, previous); l; l = TlmNextLink(owner, l))
    if (ContextOf(chart, l)) return l;
  return nullptr;
}

// Only the start of a range is compared, not its direction, limit or mode. When several links
// match, ChLinkFindLink returns the first one enumerated.
bool SameRange(const ChTextSlot& a, int cls, int subclass, int item) {
  if (a.cls != cls) return false;
  return cls == CH_CLASS_LEGEND ? a.item == item : a.subclass == subclass;
}

// The address of the n-th cell of the slot; false when it runs past the limit or
// the slot runs neither over series nor over points.
bool CellAddress(const ChTextSlot& s, uint32_t n, int* subclass, int* item) {
  *subclass = s.subclass;
  *item = s.item;
  // The sequence number is added to the slot's own position: with item 0 and limit 10, cell 1 goes
  // to item 1, cell 10 to item 10, and cell 11 is refused. The sum is made in 64 bits so that a
  // large sequence cannot wrap round and pass the limit test.
  if (s.runsOver == CH_SLOT_SUBCLASSES) {
    if (s.subclass + static_cast<int64_t>(n) > s.limit) return false;
    *subclass = s.subclass + static_cast<int>(n);
    return true;
  }
  if (s.runsOver == CH_SLOT_ITEMS) {
    if (s.item + static_cast<int64_t>(n) > s.limit) return false;
    *item = s.item + static_cast<int>(n);
    return true;
  }
  return false;
}

// A cell that CellAddress refuses is dropped without an error, here and in PutText, so a source
// larger than the slot fills it up to the limit and no further.
void PutValue(ChLinkContext* c, uint32_t n, double value) {
  int subclass, item;
  if (CellAddress(c->slot, n, &subclass, &item)) ChSetValue(c->chart, c->slot.cls, subclass, item, value);
}

void PutText(ChLinkContext* c, uint32_t n, const char* text) {
  int subclass, item;
  if (CellAddress(c->slot, n, &subclass, &item)) ChSetText(text, c->chart, c->slot.cls, subclass, item);
}

double NumberOf(const char* text) {
  char clean[256];
  const char* use = ChCleanNumberText(text, clean, sizeof clean) ? clean : text;
  double v = 0;
  return StrToReal(use, &v) ? v : kNotANumber;
}

double CellNumber(const TlmCell* cell) {
  if (cell->kind == TLM_CELL_INT) return *static_cast<const int16_t*>(cell->value);
  return *static_cast<const double*>(cell->value);
}

// The low byte of the cell's value: an integer's own, a double truncated.
int LowByte(const TlmCell* cell) {
  if (cell->kind == TLM_CELL_INT) return *static_cast<const int16_t*>(cell->value) & 0xFF;
  const double d = *static_cast<const double*>(cell->value);
  // Casting a double outside the 32-bit range is undefined, so such values give 0. The negated
  // test catches NaN as well, since comparisons with it are false. In range, 259.7 is cut to 259
  // and gives 3, and -3.0 gives 253.
  if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
  return static_cast<int>(static_cast<int32_t>(d) & 0xFF);
}

void PutColour(ChLinkContext* c, const TlmCell* cell) {
  ChartRecord* chart = c->chart;
  const ChTextSlot& s = c->slot;
  const uint32_t n = cell->sequence;
  // The byte is read as signed, so codes run from -128 to 127. On a single pie the code also
  // carries a slice flag: -3 becomes colour code 3 with the flag call (64, 0), 105 becomes code 5
  // with (0, 1), and a plain 3 leaves the flags alone.
  int code = static_cast<int8_t>(LowByte(cell));
  const int item = s.item == -1 ? -1 : s.item + static_cast<int>(n);
  if (ChGetType(chart) == CH_TYPE_SINGLE_PIE) {
    if (s.item + static_cast<int64_t>(n) > s.limit) return;
    if (code < 0) {
      code = -code;
      ChSetSliceFlag(chart, s.cls, s.subclass, s.item + static_cast<int>(n), 64, 0);
    } else if (code > 100) {
      code -= 100;
      ChSetSliceFlag(chart, s.cls, s.subclass, s.item + static_cast<int>(n), 0, 1);
    }
  } else if (n > 1) {
    // Outside a single pie one colour serves the whole range, so cells after sequence 1 are
    // ignored.
    return;
  }
  ChSetColor(chart, s.cls, s.subclass, item, 0, SheetColour(chart, code));
}

void PutPattern(ChLinkContext* c, const TlmCell* cell) {
  ChartRecord* chart = c->chart;
  const ChTextSlot& s = c->slot;
  const uint32_t n = cell->sequence;
  // Item -1 means one pattern for the whole set, so later cells are ignored. With a real item,
  // each cell sets the pattern of its own item up to the limit, whatever the chart type.
  if (s.item == -1 && n > 1) return;
  if (s.item != -1 && s.item + static_cast<int64_t>(n) > s.limit) return;
  int code = LowByte(cell);
  // Here the byte stays unsigned, and a code above 100 carries the slice flag: 103 sets the flag
  // and leaves pattern code 3.
  if (code > 100) {
    code -= 100;
    ChSetSliceFlag(chart, s.cls, s.subclass, s.item + static_cast<int>(n), 0, 1);
  }
  ChSetPattern(chart, s.cls, s.subclass, s.item == -1 ? -1 : s.item + static_cast<int>(n), 0, SheetPattern(code));
}

void StoreCell(ChLinkContext* c, uint16_t format, const void* data) {
  const ChTextSlot& s = c->slot;
  // Format 1 brings a single text instead of cells, so it goes to the slot's own address with no
  // sequence offset.
  if (format == 1) {
    if (data) ChSetText(static_cast<const char*>(data), c->chart, s.cls, s.subclass, s.item);
    return;
  }
  if (format != TLM_FORMAT_CELLS || data == nullptr) return;
  const auto* cell = static_cast<const TlmCell*>(data);
  // Noted before the value is checked, so a cell without a value still updates the kind while the
  // chart's data stays as it was.
  c->lastKind = cell->kind;
  // This is a range test, so it depends on the text classes having adjoining numbers from heading
  // to axis label.
  const bool textClass = s.cls >= CH_CLASS_HEADING && s.cls <= CH_CLASS_AXIS_LABEL;
  if (cell->value == nullptr) return;
  if (cell->kind == TLM_CELL_TEXT) {
    const auto* text = static_cast<const char*>(cell->value);
    if (s.cls == CH_CLASS_SERIES) {
      // A series of kind 6 keeps the text itself. Other series hold numbers, so the text is parsed
      // first.
      if (ChSeriesKind(c->chart, s.subclass) == 6)
        PutText(c, cell->sequence, text);
      else
        PutValue(c, cell->sequence, NumberOf(text));
    } else if (textClass) {
      PutText(c, cell->sequence, text);
    }
    return;
  }
  if (cell->kind != TLM_CELL_INT && cell->kind != TLM_CELL_DOUBLE) return;
  if (s.cls == CH_CLASS_SERIES) {
    switch (s.mode) {
      case CH_LINK_TARGET_VALUES: PutValue(c, cell->sequence, CellNumber(cell)); break;
      case CH_LINK_TARGET_COLOURS: PutColour(c, cell); break;
      case CH_LINK_TARGET_PATTERNS: PutPattern(c, cell); break;
      default: break;
    }
  } else if (textClass) {
    char text[REAL_TEXT_SIZE];
    RealToStrFixed(CellNumber(cell), 16, text);
    PutText(c, cell->sequence, text);
  }
}

// The unlock balances the lock taken at TLM_MSG_DATA_BEGIN and comes before the data sheet is told
// and the chart redrawn. After an import delivery the context has been freed, so the caller must
// not touch it once this returns.
void EndDelivery(ChLinkContext* c) {
  ChartRecord* chart = c->chart;
  ChDbUnlock(chart->database);
  const DataSheetState* sheet = DataWinStateOfChart(chart);
  if (sheet != nullptr && sheet->chart == chart && sheet->mainWindow) {
    // The low byte holds the class and the next byte the subclass: class 5 with subclass 2 gives
    // 0x0205.
    const WPARAM w = static_cast<WPARAM>((c->slot.subclass & 0xFF) << 8 | (c->slot.cls & 0xFF));
    SendMessage(sheet->mainWindow, WM_CHART_LINKED_DATA, w, reinterpret_cast<LPARAM>(chart));
  }
  ChRedrawIfNeeded(chart);
  if (c->oneShot == CH_LINK_IMPORT) {
    TlmLink* link = c->link;
    // Link and context are parted before the link is terminated, so a callback made during
    // termination gets a null context and ChLinkCallback returns at once.
    c->link = nullptr;
    TlmSetClientContext(link, nullptr);
    TlmTerminateLink(link);
    ChLinkFreeContext(c);
  }
}

// ---- Finders for the text walk and the data sheet

void* FindForSlot(ChartRecord* chart, const ChTextSlot* slot) { return ChLinkFindLink(chart, slot); }

// The link feeding one cell of the sheet: a link whose run covers the cell.
void* FindForCell(ChartRecord* chart, int cls, int subclass, int item, int functype) {
  for (TlmLink* l = NextOfChart(chart, nullptr); l; l = NextOfChart(chart, l)) {
    const ChTextSlot& s = ContextOf(chart, l)->slot;
    if (s.cls != cls) continue;
    const int target = functype == CH_FT_COLOR     ? CH_LINK_TARGET_COLOURS
                       : functype == CH_FT_PATTERN ? CH_LINK_TARGET_PATTERNS
                                                   : CH_LINK_TARGET_VALUES;
    // Several links can feed one series, for its values, colours and patterns, so the mode must
    // match what the sheet's cell shows. For other classes the mode is not compared.
    if (cls == CH_CLASS_SERIES && s.mode != target) continue;
    // The comparison with the start is strict because the first delivered cell lands one past the
    // slot's own position. A run over items from 0 with limit 5 covers items 1 to 5.
    if (s.runsOver == CH_SLOT_SUBCLASSES && item == s.item && subclass > s.subclass && subclass <= s.limit) return l;
    if (s.runsOver == CH_SLOT_ITEMS && subclass == s.subclass && item > s.item && item <= s.limit) return l;
  }
  return nullptr;
}

void TerminateOne(ChartRecord* chart, void* link) {
  // The lookup gives null for a handle that is no longer a link or belongs to another chart, and
  // nothing is ended then.
  ChLinkContext* c = ChLinkContextOf(chart, static_cast<TlmLink*>(link));
  if (c == nullptr) return;
  TlmSetClientContext(c->link, nullptr);
  TlmTerminateLink(c->link);
  ChLinkFreeContext(c);
}

void TerminateAll(ChartRecord* chart) { ChLinkApply(chart, CH_LINK_TERMINATE, 0); }

void PutSlot(uint8_t* p, const ChTextSlot& s) {
  // The order of these eight 16-bit fields is the stored form. GetSlot reads them back by position
  // into ChTextSlot, so this list, that initializer and the struct's field order must change
  // together.
  const int16_t f[8] = {s.cls, s.subclass, s.item, s.runsOver, s.limit, s.textLength, s.caption, s.mode};
  for (int k = 0; k < 8; ++k) OspPut16(p + 2 * k, static_cast<uint16_t>(f[k]));
}

ChTextSlot GetSlot(const uint8_t* p) {
  int16_t f[8];
  for (int k = 0; k < 8; ++k) f[k] = static_cast<int16_t>(OspGet16(p + 2 * k));
  return ChTextSlot{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

}  // namespace

int ChLinkSheetColour(const ChartRecord* chart, int code) {
  if (code < 1 || code > 8) code = 1;
  // Without a context there is no palette, and the colour count passed on is then 0 to match the
  // null pointer.
  const COLORREF* palette = chart && chart->context ? chart->context->paletteColours : nullptr;
  return ChMapOldColor(palette, palette ? kPaletteColours : 0, kSheetColours[code]);
}

int ChLinkSheetPattern(int code) { return ChMapOldPattern(code < 1 || code > 8 ? 1 : code); }

ChLinkContext* ChLinkNewContext(ChartRecord* chart, const ChTextSlot* slot, int16_t oneShot) {
  if (chart == nullptr || chart->context == nullptr) return nullptr;
  auto* c = static_cast<ChLinkContext*>(MMHeapSBlkAlloc(chart->context->heap, sizeof(ChLinkContext), 1));
  if (c == nullptr) return nullptr;
  // Zeroing leaves the link null until the caller stores the one it creates, and leaves an
  // all-zero slot when none was passed.
  std::memset(c, 0, sizeof *c);
  c->owner = OwnerOf(chart);
  c->chart = chart;
  c->oneShot = oneShot;
  if (slot) c->slot = *slot;
  return c;
}

// Frees the memory only. A live link still holding this pointer must have its client context
// cleared first, or its next callback would use freed memory.
void ChLinkFreeContext(ChLinkContext* context) {
  if (context) MMHeapSBlkFree(context);
}

uint32_t ChLinkCallback(UINT message, void* context, uint16_t format, const void* data) {
  auto* c = static_cast<ChLinkContext*>(context);
  // Code that ends a link clears its client context first, so late messages arrive with null and
  // stop here.
  if (c == nullptr || c->chart == nullptr) return 0;
  switch (message) {
    case TLM_MSG_DATA_BEGIN:
      // The lock is held across the whole delivery and released in EndDelivery, so each begin
      // needs its matching end message.
      ChDbLock(c->chart->database);
      // A run down one set refills that set from its start. A run over series
      // puts one point into each series after the slot's own, so no set is
      // emptied: the slot's own series is not one the link feeds.
      if (c->slot.cls != CH_CLASS_SERIES || c->slot.runsOver != CH_SLOT_SUBCLASSES)
        ChEnsureSet(c->chart, c->slot.cls, c->slot.subclass, c->slot.item);
      break;
    case TLM_MSG_DATA_CELL: StoreCell(c, format, data); break;
    case TLM_MSG_DATA_END: EndDelivery(c); break;
    case TLM_MSG_OPEN_SOURCE:
      // A file link's source is shown in the import-data viewer, on its file and range.
      if (c->link && TlmIsLink(c->link)) {
        char file[kTopicSize] = "", range[kTopicSize] = "";
        TlmQueryString(c->link, 3, file, sizeof file);
        TlmQueryString(c->link, 4, range, sizeof range);
        ChOpenImportViewerOnLink(c->chart, file, range);
      }
      break;
    default: break;
  }
  return 0;
}

int ChLinkApply(ChartRecord* chart, int action, int automatic) {
  if (chart == nullptr) return -1;
  int result = 0;
  TlmLink* next = nullptr;
  for (TlmLink* l = NextOfChart(chart, nullptr); l; l = next) {
    next = NextOfChart(chart, l);  // before the link may go
    switch (action) {
      case CH_LINK_TERMINATE: {
        // The context is fetched while the link still points to it. Once the client context is
        // cleared, ContextOf returns null and the memory could no longer be freed.
        ChLinkContext* c = ContextOf(chart, l);
        TlmSetClientContext(l, nullptr);
        result = TlmTerminateLink(l);
        ChLinkFreeContext(c);
        break;
      }
      case CH_LINK_UPDATE: result = TlmQueueLinkUpdate(l); break;
      case CH_LINK_MODE: result = TlmSetLinkAutomatic(l, automatic); break;
      default: break;
    }
  }
  return result;
}

int ChLinkCopyLinks(ChartRecord* chart, ChartRecord* copy) {
  if (chart == nullptr || copy == nullptr) return -1;
  int count = 0;
  // The new links may join the same owner's enumeration while it is being walked. Their contexts
  // name the copy, so NextOfChart passes over them.
  for (TlmLink* l = NextOfChart(chart, nullptr); l; l = NextOfChart(chart, l)) {
    const ChLinkContext* from = ContextOf(chart, l);
    char text[TLM_LINK_RECORD_SIZE];
    // A link that cannot be described or made again is skipped and the rest are still copied, so
    // the count can be lower than the chart's number of links.
    if (TlmQueryString(l, 1, text, sizeof text) != 0) continue;
    ChLinkContext* c = ChLinkNewContext(copy, &from->slot, from->oneShot);
    if (c == nullptr) continue;
    c->lastKind = from->lastKind;
    c->link = TlmCreateLink(c->owner, TlmQueryFormat(l), text, ChLinkCallback, c);
    if (c->link == nullptr) {
      ChLinkFreeContext(c);
      continue;
    }
    ++count;
  }
  return count;
}

int ChLinkWrite(ChartRecord* chart, IOFile* file, uint8_t* buffer) {
  if (chart == nullptr || buffer == nullptr) return -1;
  int result = 0;
  for (TlmLink* l = NextOfChart(chart, nullptr); l; l = NextOfChart(chart, l)) {
    // The record holds the tag at byte 0, the slot at bytes 1 to 16 and the stored link from byte
    // 17 on. The buffer is reused for each link.
    buffer[0] = CH_LINK_TAG;
    PutSlot(buffer + 1, ContextOf(chart, l)->slot);
    if (TlmGetLinkRecord(l, buffer + 1 + CH_LINK_SLOT_BYTES, TLM_LINK_RECORD_SIZE) != 0) continue;
    result = static_cast<int>(OspIOWriteRec(file, 502, CH_LINK_RECORD_BYTES, buffer));
    // A failed write ends the loop at once, whereas a link that yields no stored record is merely
    // left out.
    if (result != 0) return result;
  }
  return result;
}

int ChLinkRead(ChartRecord* chart, uint16_t length, const uint8_t* data) {
  if (chart == nullptr || data == nullptr || length != CH_LINK_RECORD_BYTES - 1) return -1;
  const ChTextSlot slot = GetSlot(data);
  // The one-shot setting is not part of the record, so a link read back is made as one that stays.
  ChLinkContext* c = ChLinkNewContext(chart, &slot, CH_LINK_KEEP);
  if (c == nullptr) return -1;
  c->link = TlmCreateLinkFromRecord(c->owner, data + CH_LINK_SLOT_BYTES, TLM_LINK_RECORD_SIZE, ChLinkCallback, c);
  // The format comes out of the stored record, so it can be checked only once the link exists. A
  // link of another format would be passed over by ContextOf, and the chart could neither find nor
  // end it.
  if (c->link == nullptr || TlmQueryFormat(c->link) != TLM_FORMAT_CELLS) {
    if (c->link) TlmTerminateLink(c->link);
    ChLinkFreeContext(c);
    return -1;
  }
  return 0;
}

TlmLink* ChLinkFindLink(ChartRecord* chart, const ChTextSlot* slot) {
  if (chart == nullptr || slot == nullptr) return nullptr;
  for (TlmLink* l = NextOfChart(chart, nullptr); l; l = NextOfChart(chart, l))
    if (SameRange(ContextOf(chart, l)->slot, slot->cls, slot->subclass, slot->item)) return l;
  return nullptr;
}

int ChLinkFindByRange(ChartRecord* chart, int cls, int subclass, int item, TlmLink** link) {
  // The other fields can stay zero, because ChLinkFindLink compares only class, subclass and item.
  ChTextSlot s{};
  s.cls = static_cast<int16_t>(cls);
  s.subclass = static_cast<int16_t>(subclass);
  s.item = static_cast<int16_t>(item);
  TlmLink* found = ChLinkFindLink(chart, &s);
  // The caller's pointer is optional, and it is set to null when no link is found.
  if (link) *link = found;
  return found != nullptr ? 1 : 0;
}

ChLinkContext* ChLinkContextOf(ChartRecord* chart, TlmLink* link) {
  // The handle is checked first because ContextOf queries the link without testing it.
  if (chart == nullptr || !TlmIsLink(link)) return nullptr;
  return ContextOf(chart, link);
}

void ChLinkInstall() {
  ChSetLinkFinder(FindForSlot);
  const DataWinLinkHooks hooks{FindForCell, TerminateOne, TerminateAll};
  DataWinSetLinkHooks(&hooks);
}

namespace {
// A single handler serves all charts. Setting another replaces it, and setting null returns
// ChLinkRunCommand to answering 0.
ChLinkCommandFn g_command = nullptr;
}  // namespace

void ChSetLinkCommand(ChLinkCommandFn command) { g_command = command; }
int ChLinkRunCommand(ChartRecord* chart, int command, int import) {
  return g_command ? g_command(chart, command, import) : 0;
}
