/*
 * Runs user commands through a fixed table and keeps a ring of undo records for each presentation.
 * CmdExecuteWith finds the row for the current view, runs its do-handler, then pushes onto,
 * empties or leaves the ring; CmdUndo pops the newest record, returns to its view and calls the
 * row's undo- and free-handlers. The object functions further down build data for such records:
 * copies on a hidden undo page plus the positions they came from. Page, view and heap work goes
 * through the CmdSeams hooks. UndoInit must run before anything can be recorded, and UndoTerm
 * empties the ring before it frees the state.
 */
#include "app/cmd.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/dbg.h"
#include "app/err.h"
#include "app/loadres.h"
#include "app/tavapp.h"

namespace {

// CMD_RECORD is 0, so a row that records undo has to be recognised by comparison with the
// constant, not by testing the byte for truth.
constexpr uint8_t Y = CMD_RECORD, N = CMD_NEVER, C = CMD_CLEARS;
constexpr uint8_t D = CMD_MARK_DATA, DP = CMD_MARK_DATA | CMD_MARK_PAGE;
// CmdViewAllowed tests these masks against the view mode. PS is 0x1 | 0x2 = 0x3, so such a row is
// found in page and sorter view but not in the outliner.
constexpr uint16_t P = VIEW_PAGE, S = VIEW_SORTER, PS = VIEW_PAGE | VIEW_SORTER, A = VIEW_ALL;

// All three handlers carry the row's own number. Rows that borrow the undo and free of another
// number are written out in full, and their do-handler must produce data in the form those
// borrowed handlers expect.
#define SEAM3(n) SeamDo<n>, SeamUndo<n>, SeamFree<n>
// Undo and free are shared by these rows and go to the single SEAM_ARR_UNDO registration, whatever
// the row's number.
#define ARR(n) SeamDo<n>, ArrUndoRestore, ArrFreeUndo
// The data of these rows must come from UndoBufAlloc, because UndoBufFree steps back over the size
// prefix to find the start of the block.
#define BUF(n) SeamDo<n>, SeamUndo<n>, UndoBufFree

// The rows follow the undo action names of list 3, index for index.
const CmdTableEntry kTable[CMD_TABLE_SIZE] = {
    {nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {CmdUndo, nullptr, nullptr, 141, A, N, 0},
    {SeamDo<1300>, SeamUndo<1300>, ArrFreeUndo, 1300, P, Y, DP},  // Delete Objects
    {SeamDo<561>, nullptr, nullptr, 561, P, N, DP},                // Add Points
    {SEAM3(207), 207, P, Y, DP},                                   // Delete Points
    {SEAM3(1281), 1281, P, Y, D},                                  // Add Object
    {SEAM3(1282), 1282, P, Y, DP},                                 // Set Attributes
    {SEAM3(1285), 1285, P, Y, D},                                  // Stretch
    {SeamDo<1318>, SeamUndo<1285>, SeamFree<1285>, 1318, P, Y, D}, // Add Point (reshape)
    {SeamDo<504>, SeamUndo<1285>, SeamFree<1285>, 504, P, Y, D},   // Rotate
    {ARR(541), 541, P, Y, DP},                                     // Flip Horizontal
    {ARR(542), 542, P, Y, DP},                                     // Flip Vertical
    {ARR(503), 503, P, Y, DP},                                     // Align
    {ARR(1325), 1325, P, Y, DP},
    {ARR(1326), 1326, P, Y, DP},
    {ARR(1327), 1327, P, Y, DP},
    {ARR(1328), 1328, P, Y, DP},
    {SEAM3(1286), 1286, P, Y, D},  // Move
    {ARR(1319), 1319, P, Y, D},    // Move by the keyboard
    {SEAM3(505), 505, P, Y, DP},   // Connect
    {BUF(1287), 1287, PS, Y, 0},   // Change Page
    {BUF(1289), 1289, PS, Y, D},   // Add Page
    {SEAM3(1290), 1290, PS, Y, D}, // Delete Page(s)
    {BUF(1314), 1314, PS, Y, D},   // Duplicate Page(s)
    {BUF(1297), 1297, S, Y, 0},    // Scroll
    {BUF(1315), 1315, S, Y, 0},    // Change Page
    {SeamDo<1316>, SeamUndo<1315>, UndoBufFree, 1316, S, Y, 0},
    {SeamDo<1293>, nullptr, nullptr, 1293, A, C, 0},  // Read File
    {SeamDo<1294>, nullptr, nullptr, 1294, A, C, 0},  // Save File
    {BUF(1295), 1295, A, Y, 0},    // Switch Views
    {SEAM3(1296), 1296, S, Y, 0},  // Move Page
    {BUF(507), 507, P, Y, 0},      // Points Mode
    {BUF(225), 225, PS, Y, 0},     // View Looksheets
    {BUF(226), 226, PS, Y, 0},     // View Presentation Pages
    {SEAM3(146), 146, P, Y, DP},   // Replicate
    {BUF(1299), 1299, P, Y, DP},   // Add Symbol
    {SEAM3(1283), 1283, PS, Y, D}, // Assign Looksheet
    {SEAM3(1313), 1313, PS, Y, D}, // Unlink Looksheet
    {BUF(250), 250, PS, Y, D},     // Change Background
    {SEAM3(581), 581, P, Y, DP},   // Convert to Lines
    {SeamDo<582>, SeamUndo<581>, SeamFree<581>, 582, P, Y, DP},
    {SEAM3(501), 501, P, Y, DP},   // Group Objects
    {SEAM3(502), 502, P, Y, DP},   // Ungroup Objects
    {SeamDo<521>, SeamUndo<521>, SeamFree<521>, 521, P, Y, DP},  // drawing order
    {SeamDo<521>, SeamUndo<521>, SeamFree<521>, 522, P, Y, DP},
    {SeamDo<521>, SeamUndo<521>, SeamFree<521>, 524, P, Y, DP},
    {SeamDo<521>, SeamUndo<521>, SeamFree<521>, 523, P, Y, DP},
    {SeamDo<1303>, nullptr, nullptr, 1303, PS, C, D},  // Switch Looksheet Set
    {SEAM3(562), 562, P, Y, DP},                         // Break
    {nullptr, nullptr, nullptr, 1307, A, C, 0},          // Combine File
    {SEAM3(1308), 1308, P, Y, DP},                       // Paste
    {SEAM3(1309), 1309, S, Y, D},                        // Paste Pages
    {SeamDo<1310>, SeamUndo<1300>, ArrFreeUndo, 1310, P, Y, DP},     // Cut
    {SeamDo<1311>, SeamUndo<1290>, SeamFree<1290>, 1311, S, Y, D},   // Cut Pages
    {SeamDo<1312>, SeamUndo<1312>, ArrFreeUndo, 1312, P, Y, D},      // Text Edit
    {SEAM3(264), 264, A, Y, DP},                                     // Switch Palettes
    {SeamDo<264>, SeamUndo<264>, SeamFree<264>, 267, A, Y, DP},      // Edit Palette
    {ChObjUndoDo, ChObjUndoUndo, ChObjUndoFree, 1322, A, Y, DP},
    {SEAM3(1323), 1323, A, Y, DP},  // Open Graph Data
    {SEAM3(1324), 1324, A, Y, DP},  // Close Graph Data
};

#undef SEAM3
#undef ARR
#undef BUF

// Commands outside the table whose views the gate still checks.
struct ViewPair {
  uint16_t id;
  uint16_t mask;
};
// CmdAllowed searches kTable first, so an entry here counts only for a number without a row there.
// A number in neither list is not limited by view.
const ViewPair kPairs[] = {
    {142, A}, {143, A}, {144, A}, {61, A},  {62, A},  {69, A},   {70, A},   {65, A},  {145, A},
    {444, P}, {443, P}, {442, P}, {221, P}, {71, PS}, {147, PS}, {165, PS}, {227, P}, {231, A},
    {241, A}, {243, PS}, {263, PS}, {304, P}, {5002, P}, {5039, P}, {643, A}, {661, A}, {662, A},
    {958, A}, {951, P}, {523, P}, {953, P}, {954, P}, {524, P}, {957, PS},
};
// Pins the length of the list: adding or removing a pair means changing this number too.
static_assert(sizeof kPairs / sizeof kPairs[0] == 34);

// A null presentation counts as page view, so lookups also work when there is none.
int ViewOf(PresInst* pres) { return pres ? pres->viewMode : VIEWMODE_PAGE; }

// Without a heap for the slot the block is allocated on its own. This file uses slot 0 for the
// undo state and list nodes, slot 2 for undo buffers.
void* Alloc(PresInst* pres, int slot, uint16_t size) {
  MMHeapHandle heap = CmdSeams().heap(pres, slot);
  return heap ? MMHeapSBlkAlloc(heap, size, 1) : MMBlkAlloc(size, 1);
}

// The block does not say how it was allocated; the heap hook is asked again. It must therefore
// answer for this slot as it did in Alloc, or the wrong release function gets the block.
void Free(PresInst* pres, int slot, void* block) {
  if (!block) return;
  if (CmdSeams().heap(pres, slot)) {
    MMHeapSBlkFree(block);
  } else {
    MMBlkFree(block);
  }
}

// Goes by the stored row index rather than a new lookup, so the data can be freed whatever view is
// showing now. Index 0 and indexes past the table are ignored.
void FreeRecordData(PresInst* pres, const UndoRecord& r) {
  if (r.index == 0 || r.index >= CMD_TABLE_SIZE) return;
  const CmdTableEntry& e = kTable[r.index];
  if (e.freeHandler) e.freeHandler(pres, r.data);
}

// Takes over the record's data. With ten records in slots 0 to 9, newest 9 and oldest 0, the next
// push wraps newest to 0, raises count to 11, frees the data in slot 0, moves oldest to 1 and sets
// count back to 10.
void UndoPush(PresInst* pres, UndoState* u, const UndoRecord& r) {
  // An empty ring starts again at slot 0, so the positions left behind by earlier pops do not
  // matter.
  if (u->count == 0) {
    u->newest = 0;
    u->oldest = 0;
  } else {
    u->newest = static_cast<uint16_t>((u->newest + 1) % UNDO_RING_SIZE);
  }
  ++u->count;
  if (u->count > UNDO_RING_SIZE) {
    // The newest slot is the oldest record's: free its data before it is overwritten.
    FreeRecordData(pres, u->records[u->oldest]);
    u->oldest = static_cast<uint16_t>((u->oldest + 1) % UNDO_RING_SIZE);
    u->count = UNDO_RING_SIZE;
  }
  u->records[u->newest] = r;
}

// Ownership of the data passes to the caller, who must free it or push it back. Returns 0 and
// leaves the output alone when the ring is empty.
int UndoPop(UndoState* u, UndoRecord* out) {
  if (u->count == 0) return 0;
  *out = u->records[u->newest];
  // Stepping back from slot 0 leads to slot 9; plain subtraction would leave the ring.
  u->newest = static_cast<uint16_t>(u->newest == 0 ? UNDO_RING_SIZE - 1 : u->newest - 1);
  --u->count;
  return 1;
}

// A command that changed the current page: its cached picture goes and the DDE
// clients hear of the change.
void PageChanged(PresInst* pres) {
  CmdSeams().currentPageChanged(pres);
  CmdSeams().announceChange(pres);
}

}  // namespace

const CmdTableEntry* CmdTable() { return kTable; }

// A view mode outside the three known ones is not restricted.
int CmdViewAllowed(int viewMode, uint16_t mask) {
  switch (viewMode) {
    case VIEWMODE_PAGE: return (mask & VIEW_PAGE) != 0;
    case VIEWMODE_OUTLINER: return (mask & VIEW_OUTLINER) != 0;
    case VIEWMODE_SORTER: return (mask & VIEW_SORTER) != 0;
    default: return 1;
  }
}

// The search starts at 1 because 0 is the "not found" answer. A row whose mask excludes the view
// is passed over: 1286 gives its index in page view and 0 in the sorter.
int CmdLookup(uint16_t id, int viewMode) {
  for (int i = 1; i < CMD_TABLE_SIZE; ++i) {
    if (kTable[i].id == id && CmdViewAllowed(viewMode, kTable[i].viewMask)) return i;
  }
  return 0;
}

int CmdInTable(PresInst* pres, uint16_t id) { return CmdLookup(id, ViewOf(pres)) != 0; }

// 682 lies between the accepted numbers but is not one of them.
int CmdIsHelp(uint16_t id) { return id == 681 || (id >= 683 && id <= 689); }

// The order of the tests matters: help commands pass before anything else, and an open data sheet
// decides alone, without looking at the view or the tables.
int CmdAllowed(PresInst* pres, uint16_t id) {
  if (CmdIsHelp(id)) return 1;
  if (CmdSeams().dataSheet()) {
    if (id >= 5000 && id <= 5999) return id != 5001 && id != 5002;
    if (id >= 141 && id <= 145) return 1;
    return id == 147 || id == 202 || (id >= 204 && id <= 206) || id == 951 || id == 959 || id == 960;
  }
  // 960 is accepted only by the data sheet branch above, so here it is refused in every view.
  if (id == 960) return 0;
  if (id == 165 && pres && CmdSeams().textEditObject(pres)) return 0;
  // The first row with this number settles the answer, also when its mask refuses the view;
  // CmdLookup would go on searching.
  for (int i = 1; i < CMD_TABLE_SIZE; ++i) {
    if (kTable[i].id == id) return CmdViewAllowed(ViewOf(pres), kTable[i].viewMask);
  }
  for (const ViewPair& p : kPairs) {
    if (p.id == id) return CmdViewAllowed(ViewOf(pres), p.mask);
  }
  return 1;
}

UndoState* UndoStateOf(PresInst* pres) { return pres ? CmdSeamUndoSlot(pres) : nullptr; }

int CmdExecute(PresInst* pres, uint16_t id, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4) {
  CmdArgs args;
  args.w1 = w1;
  args.w2 = w2;
  args.w3 = w3;
  args.w4 = w4;
  return CmdExecuteWith(pres, id, args);
}

// The do-handler's data pointer starts as null and passes to the ring when the command succeeds
// while recording. Returns the handler's result, or 0 when there is no presentation, row or
// do-handler.
int CmdExecuteWith(PresInst* pres, uint16_t id, const CmdArgs& args) {
  if (!pres) return 0;
  UndoState* u = UndoStateOf(pres);
  int index = CmdLookup(id, ViewOf(pres));
  // A number without a row for this view costs the user the undo history: asking for 1286 in the
  // sorter empties the ring.
  if (index == 0) {
    UndoDiscardAll(pres);
    return 0;
  }
  const CmdTableEntry& e = kTable[index];
  // Unlike the case above, a row without a do-handler, such as 1307, leaves the ring as it is.
  if (!e.doHandler) {
    MessageBox(CmdSeams().frame(), "Function not yet implemented.", "", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  // Read before the handler runs, so that the decision to push agrees with the mode the handler
  // was given even if it switches recording on or off.
  const bool recording = u && u->recording;
  const int mode = recording && e.recording == CMD_RECORD ? CMD_MODE_RECORD : CMD_MODE_RUN;
  // Counts nesting: a recording command started from inside another's handler gets level 2 in its
  // record, the outer one level 1.
  if (u && e.recording == CMD_RECORD) ++u->level;
  UndoRecord r{};
  r.index = static_cast<uint16_t>(index);
  r.data = nullptr;
  r.level = u ? u->level : 0;
  // Has to be taken before the handler runs, as the handler may move the view and CmdUndo goes
  // back to the one seen here.
  CmdSeams().getViewState(pres, &r.view);
  r.command = id;
  int result = e.doHandler(pres, mode, &r.data, args);
  if (u && e.recording == CMD_RECORD) --u->level;
  if (!result && r.data) {
    // A handler that made its undo data and then failed: nothing will undo it.
    if (e.freeHandler) e.freeHandler(pres, r.data);
    r.data = nullptr;
  }
  CmdSeams().statusShowSelection(pres);
  // Marks are handled whether or not undo is recording, so the change count also rises for
  // unrecorded changes.
  if (result && e.marks) {
    UndoDataChanged(pres, 1, 1);
    if (e.marks & CMD_MARK_PAGE) PageChanged(pres);
  }
  if (!recording || !result) return result;
  switch (e.recording) {
    case CMD_RECORD:
      // A recordable command that succeeded without giving data cannot be undone. The older
      // records describe the state before it, so they are dropped too.
      if (r.data) {
        UndoPush(pres, u, r);
      } else {
        UndoDiscardAll(pres);
      }
      break;
    case CMD_CLEARS: UndoDiscardAll(pres); break;
    default: break;
  }
  return result;
}

// Runs as row 1, which is neither recorded nor marked, so the executor leaves the ring and the
// change count to this function. It returns 1 even when nothing was undone.
int CmdUndo(PresInst* pres, int, void**, const CmdArgs&) {
  UndoState* u = UndoStateOf(pres);
  UndoRecord r{};
  if (!u || !UndoPop(u, &r)) return 1;
  // The view is restored before the objects, and only in page view. A different scale needs the
  // whole view applied; with equal scale a changed origin, fit or mapping is met by scrolling.
  if (pres->viewMode == VIEWMODE_PAGE) {
    CmdViewState now{};
    CmdSeams().getViewState(pres, &now);
    if (now.scale != r.view.scale) {
      CmdSeams().applyView(pres, &r.view);
    } else if (now.fitPage != r.view.fitPage || now.originX != r.view.originX ||
               now.originY != r.view.originY || std::memcmp(&now.mapping, &r.view.mapping, sizeof now.mapping)) {
      CmdSeams().scrollTo(pres, &r.view);
    }
  }
  const CmdTableEntry& e = kTable[r.index];
  // A row without an undo-handler counts as a failed undo. The data is freed in either case, since
  // the pop has already taken it out of the ring.
  int ok = e.undoHandler ? e.undoHandler(pres, CMD_MODE_RUN, r.data) : 0;
  if (e.freeHandler) e.freeHandler(pres, r.data);
  if (e.marks) {
    PageChanged(pres);
    if (ok) {
      if (u->dataChanged == 0) DbgReport("CmdUndo() DataChangedCount going negative");
      UndoDataChanged(pres, -1, 1);
      if (e.marks & CMD_MARK_PAGE) PageChanged(pres);
    }
  }
  // After a failed undo the page is not in the state the remaining records were made for, so they
  // are thrown away.
  if (!ok) UndoDiscardAll(pres);
  return 1;
}

// The result tells whether the name list loaded, not whether the state exists: on a 0 from that
// step the state stays installed and UndoTerm still has to release it.
int UndoInit(PresInst* pres) {
  if (!pres) return 0;
  auto* u = static_cast<UndoState*>(Alloc(pres, 0, sizeof(UndoState)));
  if (!u) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return 0;
  }
  // The allocator returns raw memory; constructing the state here zeroes the counters and pointers
  // that the ring and the lists rely on.
  u = new (u) UndoState{};
  u->recording = 1;
  CmdSeamUndoSlot(pres) = u;
  u->undoPage = CmdSeams().undoPageCreate(pres);
  // Without the hidden page object copies have nowhere to go, so recording starts switched off.
  if (!u->undoPage) u->recording = 0;
  u->namesLoaded = LoadResTable(CmdSeams().resources(), UNDO_NAME_LIST, CMD_TABLE_SIZE) ? 1 : 0;
  return u->namesLoaded;
}

// The ring is emptied first, because free-handlers may still need the undo page and the byte count
// in the state. The slot is cleared last, after which UndoStateOf returns null.
void UndoTerm(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  if (!u) return;
  UndoDiscardAll(pres);
  if (u->undoPage) CmdSeams().pageDelete(u->undoPage);
  if (u->namesLoaded) LoadResTableRelease(UNDO_NAME_LIST);
  Free(pres, 0, u);
  CmdSeamForget(pres);
}

// Switching off discards the history and replaces the undo page with a fresh one. The charts are
// told the value really reached, which can be 0 although 1 was asked for.
void UndoEnable(PresInst* pres, int on) {
  UndoState* u = UndoStateOf(pres);
  if (!u) return;
  if (!on && u->recording) {
    UndoDiscardAll(pres);
    if (u->undoPage) CmdSeams().pageDelete(u->undoPage);
    u->undoPage = CmdSeams().undoPageCreate(pres);
    if (!u->undoPage) on = 0;
  }
  // Recording copies objects onto the hidden undo page: without one it stays off.
  if (on && !u->undoPage && !(u->undoPage = CmdSeams().undoPageCreate(pres))) on = 0;
  u->recording = on ? 1 : 0;
  CmdSeams().chartSetUndoEnabled(pres, u->recording);
}

int UndoIsEnabled(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->recording;
}

int UndoAvailable(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->count > 0;
}

int UndoCount(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u ? u->count : 0;
}

// Joins the format string, the name of the newest action and the tail. With an empty ring the name
// is empty. A size of zero or less leaves the buffer untouched.
char* UndoMenuText(PresInst* pres, char* buffer, int size) {
  if (size <= 0) return buffer;
  char name[80] = "";
  UndoState* u = UndoStateOf(pres);
  if (u && u->count > 0) {
    const UndoRecord& r = u->records[u->newest];
    // Chart actions share one row, so their name comes from the record's data instead of the name
    // list.
    if (r.command == CMD_CHART_UNDO) {
      ChObjUndoName(pres, r.data, name);
      name[sizeof name - 1] = 0;
    } else {
      LoadResStringCopy(UNDO_NAME_LIST, r.index, sizeof name, name);
    }
  }
  char format[64];
  char tail[32];
  LoadResStringCopy(APP_STRING_LIST, 101, sizeof format, format);
  LoadResStringCopy(APP_STRING_LIST, 102, sizeof tail, tail);
  if (!format[0]) std::strcpy(format, "&Undo %s");
  // Only the one "%s" of the text is a conversion; the name is never a format.
  const char* args[1] = {name};
  ErrFormat(buffer, size, format, 1, args);
  size_t used = std::strlen(buffer);
  // Appends behind the text already there, within the space that remains; a tail that does not fit
  // is cut.
  std::snprintf(buffer + used, size - used, "%s", tail);
  return buffer;
}

// Popping removes a record before its data is freed, so a free-handler that looks at the ring does
// not meet it. The change count is not touched.
void UndoDiscardAll(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  if (!u) return;
  UndoRecord r{};
  while (UndoPop(u, &r)) FreeRecordData(pres, r);
}

// Drops the newest record without undoing it, and only if it belongs to this command. One marked
// change is taken off the count.
void UndoDropCommand(PresInst* pres, uint16_t id) {
  UndoState* u = UndoStateOf(pres);
  if (!u || u->count == 0 || u->records[u->newest].command != id) return;
  UndoRecord r{};
  UndoPop(u, &r);
  FreeRecordData(pres, r);
  if (kTable[r.index].marks) UndoDataChanged(pres, -1, 0);
}

uint16_t UndoPeekCommand(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->count ? u->records[u->newest].command : 0;
}

// The ring still owns the returned data; the caller must not free it.
void* UndoPeekData(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->count ? u->records[u->newest].data : nullptr;
}

// The old data is not freed, so the caller must keep or release it. Popping first makes room,
// which means the push cannot push out the oldest record.
void UndoReplaceTop(PresInst* pres, void* data) {
  UndoState* u = UndoStateOf(pres);
  UndoRecord r{};
  if (!u || !UndoPop(u, &r)) return;
  r.data = data;
  UndoPush(pres, u, r);
}

// Shifts the first saved position of a keyboard move by one place: 4 becomes 5 going up and 3
// going down. Other commands on top are left alone.
void UndoAdjustPlaceholder(PresInst* pres, int up) {
  if (UndoPeekCommand(pres) != CMD_MOVE_KEYBOARD) return;
  auto* buf = static_cast<UndoObjBuf*>(UndoPeekData(pres));
  if (!buf || buf->count == 0) return;
  // The back-most place is 0: there is nothing below it to move down to.
  if (!up && buf->positions[0] == 0) return;
  buf->positions[0] = static_cast<uint16_t>(buf->positions[0] + (up ? 1 : -1));
  UndoReplaceTop(pres, buf);
}

// A delta of 0 resets the count instead of adding nothing. Two changes and one undo give 1 + 1 - 1
// = 1, still changed.
void UndoDataChanged(PresInst* pres, int32_t delta, int alsoMaster) {
  UndoState* u = UndoStateOf(pres);
  if (!u) return;
  u->dataChanged = delta == 0 ? 0 : u->dataChanged + delta;
  if (alsoMaster && CmdSeams().masterShown(pres)) UndoMasterEditCount(pres, delta);
}

int UndoIsDataChanged(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->dataChanged != 0;
}

void UndoMasterEditCount(PresInst* pres, int32_t delta) {
  UndoState* u = UndoStateOf(pres);
  if (u) u->masterEdits = delta == 0 ? 0 : u->masterEdits + delta;
}

int UndoMasterEdited(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  return u && u->masterEdits != 0;
}

GPage* UndoPageCreate(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  GPage* page = CmdSeams().undoPageCreate(pres);
  if (!page) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  if (u) ++u->extraPages;
  return page;
}

// The counter stops at zero, so an unmatched delete cannot wrap the unsigned value.
void UndoPageDelete(PresInst* pres, GPage* page) {
  UndoState* u = UndoStateOf(pres);
  if (u && u->extraPages) --u->extraPages;
  if (page) CmdSeams().pageDelete(page);
}

// The size prefix holds the block's total in its first 16 bits; it takes eight
// bytes so that the pointers that undo data keeps stay aligned.
constexpr uint16_t kUndoBufPrefix = 8;

// Returns zeroed memory behind the prefix. For a size of 30 the block takes 38 bytes, 38 is stored
// at its start, the pointer lies 8 bytes in and undoBytes grows by 30.
void* UndoBufAlloc(PresInst* pres, uint16_t size) {
  UndoState* u = UndoStateOf(pres);
  // Checked before the addition, so the total fits the block limit.
  if (size > MM_MAX_ALLOC - kUndoBufPrefix) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  const uint16_t total = static_cast<uint16_t>(size + kUndoBufPrefix);
  auto* block = static_cast<uint8_t*>(Alloc(pres, 2, total));
  if (!block) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  std::memset(block, 0, total);
  std::memcpy(block, &total, 2);
  if (u) u->undoBytes += size;
  return block + kUndoBufPrefix;
}

// Takes just the pointer that UndoBufAlloc returned. The stored total gives back what was counted:
// 38 - 8 = 30.
void UndoBufFree(PresInst* pres, void* buffer) {
  if (!buffer) return;
  uint8_t* block = static_cast<uint8_t*>(buffer) - kUndoBufPrefix;
  uint16_t total = 0;
  std::memcpy(&total, block, 2);
  UndoState* u = UndoStateOf(pres);
  if (u && total >= kUndoBufPrefix) u->undoBytes -= total - kUndoBufPrefix;
  Free(pres, 2, block);
}

uint16_t UndoBufCount(const void* buffer) {
  return buffer ? static_cast<const UndoObjBuf*>(buffer)->count : 0;
}

// Makes the saved objects available for another round of restoring; the copies themselves are not
// touched.
void UndoBufRewind(void* buffer) {
  if (!buffer) return;
  auto* b = static_cast<UndoObjBuf*>(buffer);
  b->cursor = b->first;
  b->restored = 0;
}

// The new list goes to the head of the state's chain and must be given back through FreeUndoGPLST.
// If the node or the state is missing, both allocations are released again.
GPageList* UndoListPush(PresInst* pres) {
  UndoState* u = UndoStateOf(pres);
  GPageList* list = CmdSeams().pageListCreate(pres);
  if (!list) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  auto* node = static_cast<UndoListNode*>(Alloc(pres, 0, sizeof(UndoListNode)));
  if (!node || !u) {
    Free(pres, 0, node);
    CmdSeams().pageListFree(list);
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  node->list = list;
  node->next = u->lists;
  u->lists = node;
  return list;
}

// Walks the address of each link, so the head and inner nodes are unlinked the same way. The list
// is freed even if no node names it.
void FreeUndoGPLST(PresInst* pres, GPageList* list) {
  UndoState* u = UndoStateOf(pres);
  UndoListNode** p = u ? &u->lists : nullptr;
  if (!p || !*p) {
    DbgReport("FreeUndoGPLST that is not in list");
  } else {
    while (*p && (*p)->list != list) p = &(*p)->next;
    if (*p) {
      UndoListNode* node = *p;
      *p = node->next;
      Free(pres, 0, node);
    }
  }
  if (list) CmdSeams().pageListFree(list);
}

namespace {

// Room for one position per object plus one spare: three objects need the header and 2 * 3 + 2 = 8
// bytes.
uint16_t ObjBufSize(int objects) {
  return static_cast<uint16_t>(offsetof(UndoObjBuf, positions) + 2u * static_cast<unsigned>(objects) + 2u);
}

// The saved copies are consecutive on the undo page: the k-th follows the first.
void* CopyAt(const UndoObjBuf* b, int k) {
  void* c = b->first;
  for (int i = 0; c && i < k; ++i) c = CmdSeams().nextObject(c);
  return c;
}

// The index is found from the cursor, not from the number restored, because UndoFindSaved can move
// the cursor to another copy. Returns -1 for a cursor outside the saved run.
int IndexOfCursor(const UndoObjBuf* b) {
  void* c = b->first;
  for (int i = 0; c && i < b->count; ++i, c = CmdSeams().nextObject(c))
    if (c == b->cursor) return i;
  return -1;
}

// Walks the page from the back and copies the chosen objects to the undo page. Positions count
// passed-over objects too: with the second and fourth of five selected, they are 1 and 3. The
// result belongs to the caller; nothing matching gives an empty buffer, not null.
void* CopyMatching(PresInst* pres, GPage* page, uint32_t flags, int count, bool orphans) {
  // Keeps the buffer size within one allocation and within 16 bits.
  if (count < 0 || count > (MM_MAX_ALLOC - 64) / 2) count = (MM_MAX_ALLOC - 64) / 2;
  auto* b = static_cast<UndoObjBuf*>(UndoBufAlloc(pres, ObjBufSize(count)));
  if (!b) return nullptr;
  UndoState* u = UndoStateOf(pres);
  GPage* undoPage = u ? u->undoPage : nullptr;
  const CmdSeamHooks& h = CmdSeams();
  uint16_t saved = 0;
  bool failed = false;
  uint16_t position = 0;
  for (void* o = h.backMost(page); o; o = h.nextObject(o), ++position) {
    const bool take = orphans ? h.isOrphan(page, o) != 0 : h.isSelected(o) != 0;
    if (!take) continue;
    if (saved >= count) break;  // more than counted: keep what the buffer holds
    void* copy = h.copyForUndo(pres, page, undoPage, o);
    if (!copy) {
      ErrPush(ERR_ERROR, ERR_INSUFFICIENT_MEMORY);
      failed = true;
      break;
    }
    if (!b->first) {
      b->first = copy;
      b->cursor = copy;
    }
    b->positions[saved++] = position;
  }
  // Must be set before the failure path, because UndoBufFreeObjects uses it to know how many
  // copies to delete.
  b->count = saved;
  b->flags = flags;
  if (failed) {
    UndoBufFreeObjects(pres, b);
    return nullptr;
  }
  h.linksSetInactive(pres);
  return b;
}

}  // namespace

void* UndoCopyObjects(PresInst* pres, GPage* page, uint32_t flags) {
  return CopyMatching(pres, page, flags, CmdSeams().pageSelectedCount(page), false);
}

void* UndoCopySelection(PresInst* pres, GPage* page) { return UndoCopyObjects(pres, page, 1); }

void* UndoCopyPageObjects(PresInst* pres, GPage* page, uint32_t flags) {
  return CopyMatching(pres, page, flags, CmdSeams().pageOrphanCount(page), true);
}

// Gives back one object per call, from the cursor onward, and null once as many as were saved have
// been handled. The copy stays on the undo page, since the cursor still steps on from it and
// UndoBufFreeObjects deletes it later.
void* UndoRestoreNext(PresInst* pres, void* buffer, GPage* page, uint16_t* position) {
  auto* b = static_cast<UndoObjBuf*>(buffer);
  if (!b || !b->cursor || b->restored >= b->count) {
    if (position) *position = 0;
    return nullptr;
  }
  const int k = IndexOfCursor(b);
  if (k < 0) {
    if (position) *position = 0;
    return nullptr;
  }
  void* restored = CmdSeams().restoreCopy(pres, page, b->cursor, b->flags);
  if (position) *position = b->positions[k];
  b->cursor = k + 1 < b->count ? CmdSeams().nextObject(b->cursor) : nullptr;
  ++b->restored;
  return restored;
}

// Moves the cursor only; the restored count keeps running. If the position is not in the buffer,
// the cursor stays where it was.
int UndoFindSaved(PresInst*, void* buffer, uint16_t position) {
  auto* b = static_cast<UndoObjBuf*>(buffer);
  if (!b) return 0;
  for (int k = 0; k < b->count; ++k) {
    if (b->positions[k] == position) {
      b->cursor = CopyAt(b, k);
      return 1;
    }
  }
  return 0;
}

void UndoBufFreeObjects(PresInst* pres, void* buffer) {
  auto* b = static_cast<UndoObjBuf*>(buffer);
  if (!b) return;
  UndoState* u = UndoStateOf(pres);
  void* c = b->first;
  for (int k = 0; c && k < b->count; ++k) {
    // Fetched before the delete, as the copy can no longer be asked for its neighbour afterwards.
    void* next = CmdSeams().nextObject(c);
    CmdSeams().deleteCopy(u ? u->undoPage : nullptr, c);
    c = next;
  }
  UndoBufFree(pres, b);
}

// Advances through the buffer like UndoRestoreNext. The position reported is the one finally used,
// which can be one lower than the one saved.
void* UndoRestoreNextBlock(PresInst* pres, GPage* page, void* buffer, uint16_t* position) {
  auto* b = static_cast<UndoObjBuf*>(buffer);
  const int k = b && b->cursor && b->restored < b->count ? IndexOfCursor(b) : -1;
  if (k < 0) {
    if (position) *position = 0;
    return nullptr;
  }
  const CmdSeamHooks& h = CmdSeams();
  int pos = b->positions[k];
  void* noted = h.objectAt(page, pos);
  void* restored = h.restoreReplacing(pres, page, b->cursor, b->flags, noted);
  if (restored) {
    const int block = h.textBlockNumber(restored);
    if (block && !h.isPrompt(restored)) {
      const int notedBlock = noted ? h.textBlockNumber(noted) : 0;
      // A text block that does not meet its own block at the saved place goes one lower: saved
      // position 4 becomes 3, while 0 stays 0.
      if ((notedBlock == 0 || notedBlock != block) && pos > 0) --pos;
    }
    void* neighbour = h.objectAt(page, pos);
    if (neighbour && neighbour != restored)
      h.reorder(page, restored, neighbour, h.isReferenceObject(page, neighbour) ? 1 : 2);
    // The object found at the start is removed only if it still stands at the target place after
    // the reorder and is not the restored object itself.
    if (noted && noted != restored && h.objectAt(page, pos) == noted) h.removeObject(page, noted);
    h.applyBlockTags(page, restored);
  }
  if (position) *position = static_cast<uint16_t>(pos);
  b->cursor = k + 1 < b->count ? h.nextObject(b->cursor) : nullptr;
  ++b->restored;
  return restored;
}
