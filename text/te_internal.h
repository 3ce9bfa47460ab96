// Records and internal routines of the text engine. Only text/ (and its tests) include this.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/catch.h"
#include "text/te.h"

struct TeLink {
  TeLink* next;
  TeLink* prev;
};
void TeLinkInit(TeLink* head);
void TeLinkAppend(TeLink* head, TeLink* item);  // before the head: at the end
void TeLinkRemove(TeLink* item);
inline bool TeLinkEmpty(const TeLink* head) { return head->next == head; }

// ---- attribute values (one complete set of the 20 attributes) ----
struct TeAttrValues {
  uint32_t checksum;  // 0: not computed
  char* fontName;     // null for the empty string
  uint16_t fontSize;
  uint8_t fontEmphasis;
  int32_t fontColor;
  uint16_t hyphenation;
  uint16_t hyphCount;
  int16_t quadmode;
  int32_t wordspaceShrink;
  int32_t wordspaceStretch;
  int32_t firstIndent;
  int32_t paraIndent;
  int32_t paraLead;
  char* bulletString;
  int16_t bindentStyle;
  int32_t paraRindent;
  int32_t lineLead;
  char* tabSpec;
  uint16_t clientShortOne;
  uint16_t clientShortTwo;
  int32_t bulletColor;
};

// An interned record, shared engine-wide.
struct TeAttrRecord {
  TeLink link;
  TeAttrValues values;
  uint16_t refCount;
  uint16_t tableIndex;
};

// One record used by a story.
struct TeAttrUse {
  TeLink link;
  TeAttrRecord* record;
  uint16_t useCount;
};

// ---- positions and markers ----
struct TePiece;
struct TeSelection;
struct TePosition {
  TePiece* piece;
  uint16_t offset;
};
struct TeMarker {
  TePosition pos;
  TeMarker* next;
  uint16_t staysBefore;
};

// ---- runs and styles ----
struct TeRunAttrs {
  TeStyle* style;
  uint16_t localFlags[TE_ATTR_COUNT];
  TeAttrValues* localValues;  // exists exactly while a flag is set
};
struct TeRun {
  TeRun* nextOfStyle;
  TePiece* firstPiece;
  TeRunAttrs attrs;
};
struct TeText;
struct TeStyle {
  TeStyle* next;
  TeText* text;
  TeRun* runs;
  char* name;  // null for the default style
  TeAttrRecord* record;
};

// ---- layout index ----
struct TeElement;
struct TeLayoutNode {
  TePiece* piece;
  uint16_t offset;
  TeLayoutNode* upper;
  TeLayoutNode* lower;
  TeElement* element;  // slot 0, the only slot
};
// Class table of a composition element, in slot order (slot 0 is empty).
struct TeElementClass {
  void* empty;
  void (*destroy)(uint16_t flags, TeElement* element);
  void (*invalidate)(TeElement* element);
  int16_t (*inserted)(TeElement* element, const TePosition* at, uint16_t count);
  void (*deleted)(TeElement* element, const TePosition* at, uint16_t count);
  void (*attrsChanged)(TeElement* element, const TePosition* at, int32_t count);
  uint16_t (*kind)(TeElement* element);
  TeElement* (*ownerLine)(TeElement* element);
  TeElement* (*nextSegment)(TeElement* element);
  TeElement* (*prevInLine)(TeElement* element);
};
inline constexpr uint8_t TE_ELEMENT_DIRTY = 0x01;
struct TeElement {
  const TeElementClass* cls;
  TeLayoutNode* start;
  uint16_t slot;
  uint8_t flags;
};

// ---- storage ----
enum : uint8_t { TE_PARA_NONE = 0, TE_PARA_END_OF_TEXT = 1, TE_PARA_END = 2, TE_PARA_LINE = 3, TE_PARA_TAB = 4 };
enum : uint8_t { TE_RUN_FIRST = 0x01, TE_RUN_LAST = 0x02 };
struct TePiece {
  TePiece* next;
  TePiece* prev;
  uint32_t offset;
  uint16_t length;
  uint8_t paraEnd;
  uint8_t runFlags;
  TeRun* run;
  TeLayoutNode* layout;
};
inline constexpr uint16_t TE_CHUNK_SIZE = 128;
inline constexpr uint16_t TE_CHUNK_SHIFT = 7;
inline constexpr uint16_t TE_CHUNK_MASK = 127;
inline constexpr uint16_t TE_CHUNK_TABLE_STEP = 10;
struct TeCharBuffer {
  char** chunks;
  uint16_t capacity;
  int16_t index;    // chunk being written, -1 before the first write
  uint16_t offset;  // write offset in it, 128 at creation
};

struct TeText {
  TeStory* story;
  TeBlock* block;
  TeStyle defaultStyle;
  TeLayoutNode root;
  TePiece first;
  TeCharBuffer buffer;
  TePiece* appendPiece;
  TeMarker* markers;
  TeMarker* ownMarker;
};

// ---- engine, story, block ----
struct TeScratch {
  void* data;
  uint32_t size;
};
struct TeEngine {
  TeDeviceParams* device;
  TeErrorHook errorHook;
  TeFrameHook frameHook;
  TeBackgroundHook backgroundHook;
  CatchRecord catchCopy;
  TeEngine** saveSlot;
  TeLink stories;
  TeStory* currentStory;
  TeText* currentText;
  uint16_t useLocalAttrs;
  TeLink attrRecords;
  TeAttrRecord* defaultRecord;
  TeAttrRecord** attrTable;
  uint16_t attrTableCount;
  uint16_t attrTableLoading;
  uint16_t attrTableSaving;
  uint16_t metricsValid;
  uint8_t breakChar;
  int16_t breakWidth;
  int16_t ascent;
  int16_t descent;
  struct TeOffscreen* offscreen;  // the band buffer of the device adapter, made on first use
  uint16_t longestKey;
  TeScratch scratch[4];
};

struct TeHeapHolder {
  MMHeapHandle heap;
};
struct TeStory {
  TeLink link;
  TeEngine* engine;
  TeHeapHolder* heapHolder;
  TeLink blocks;
  TeLink attrUses;
};

// ---- frames (te_block.cpp) ----
struct TeDamageBand {
  TeLink link;
  TeRect rect;  // page coordinates
};
enum TeFrameChangeKind : uint16_t {
  TE_CHANGE_ANCHOR, TE_CHANGE_VERTALIGN, TE_CHANGE_HORZALIGN, TE_CHANGE_WIDTH, TE_CHANGE_HEIGHT, TE_CHANGE_ROTATION,
  TE_CHANGE_FLAG
};
struct TeFrameChange {
  TeFrameChange* next;
  uint16_t kind;
  TePoint point;  // the anchor kind
  int16_t value;  // the other kinds
};
struct TeBlockFrame {
  TeRect rect;  // page coordinates, y up: top >= bottom
  uint16_t horzAlign;  // 0 anchor at the right edge, 1 the left edge, 2 the centre
  uint16_t vertAlign;  // 0 anchor at the top edge, 1 the bottom edge, 2 the centre
  TeLink bands;        // in order of descending top
  TeFrameChange* queue;
  uint8_t flags;  // bit 0: damage tracking on
  int16_t rotation;
  uint16_t frameFlag;
  uint32_t background;
};
inline constexpr uint8_t TE_FRAME_TRACKING = 0x01;

struct TeHighlight {
  TeMarker start;
  TeMarker end;
};
// Attributes given at an insertion point, waiting for what is typed next.
struct TePendingAttrs {
  TeAttrSet set;
  TeAttrValues values;
};

inline constexpr uint8_t TE_BLOCK_LAYOUT_VALID = 0x01;
inline constexpr uint8_t TE_BLOCK_DISPLAYED = 0x02;
struct TeBlock {
  TeLink link;
  TeStory* story;
  TeText* text;
  uint32_t clientValue;
  uint16_t useLocalAttrs;
  uint16_t formatWidth;  // 0: as wide as the longest line
  int16_t heldRotation;  // the client's values; the frame holds 0 while displayed
  uint16_t heldFlag;
  TeSelection* selection;
  TeHighlight* highlight;
  TePendingAttrs* pending;
  TeBlockFrame frame;
  uint16_t lastOp;
  uint8_t flags;
};
void TeFrameInit(TeBlockFrame* f);
void TeFrameDestroy(uint16_t flags, TeBlockFrame* f);
void TeFrameQueue(TeBlockFrame* f, uint16_t kind, int16_t value, const TePoint* point);
void TeFrameApplyChanges(TeBlockFrame* f);  // applies and frees the queue, without the hook
void TeFrameCopy(const TeBlockFrame* src, TeBlockFrame* dst);
TePoint TeFrameAnchor(const TeBlockFrame* f);
int16_t TeFrameApply(uint16_t full, TeRect* update, TeBlock* block);
void TeFrameDamage(const TeRect* blockRect, TeBlockFrame* f);
uint16_t TeFrameIsDamaged(const TeRect* blockRect, const TeBlockFrame* f);
int16_t TeFrameTakeBand(const TeRect* lineRect, TeBlock* block);  // block coordinates
void TeFrameFlushBands(int16_t y, TeBlock* block);
void TeBlockInit(TeBlock* block);  // frame, selection and highlight of a new block
void TeBlockRelease(TeBlock* block);  // what TeBlockInit made, and the saved selections

// ---- call frame and allocation (te_frame.cpp) ----
TeEngine* TeCurrentEngine();
void TeSetCurrentEngine(TeEngine* engine);
void* TeStoryAlloc(uint32_t n);   // zero-filled; throws on failure
void* TeEngineAlloc(uint32_t n);  // zero-filled; throws on failure
void* TeHeapAlloc(MMHeapHandle heap, uint32_t n);  // zero-filled; throws on failure
void TeFree(void* p);
[[noreturn]] void TeAllocFailed();
char* TeStrDup(const char* s);  // engine heap; null for null or empty
void* TeScratchBuffer(int i, uint32_t n);

enum class TeBindKind { Engine, Story, Block, Style };

// Runs body under the interface frame: binding, catch frame, restoring the
// previous engine. Returns 0 when the body finished, else the thrown code.
struct TeBodyRef {
  void (*call)(void* ctx);
  void* ctx;
};
uint16_t TeRunFrame(TeBindKind kind, void* handle, TeBodyRef body);

template <class F>
uint16_t TeFrame(TeBindKind kind, void* handle, F&& f) {
  using Fn = std::remove_reference_t<F>;
  TeBodyRef ref{[](void* c) { (*static_cast<Fn*>(c))(); }, const_cast<void*>(static_cast<const void*>(&f))};
  return TeRunFrame(kind, handle, ref);
}
// An operation with a result: the default for a null handle or an abandoned body.
template <class R, class F>
R TeCall(TeBindKind kind, void* handle, R dflt, F&& f) {
  if (handle == nullptr) return dflt;
  R result = dflt;
  auto body = [&] { result = f(); };
  if (TeFrame(kind, handle, body) != 0) return dflt;
  return result;
}
template <class F>
void TeCallVoid(TeBindKind kind, void* handle, F&& f) {
  if (handle == nullptr) return;
  TeFrame(kind, handle, f);
}

// ---- attribute values and records (te_attr.cpp) ----
struct TeAttrInfo {
  const char* longKey;   // with its "="
  const char* shortKey;  // with its "="
};
const TeAttrInfo& TeAttrDescribe(uint16_t i);
bool TeAttrIsString(uint16_t i);
void TeValuesInitDefaults(TeAttrValues* v);
TeAttrValues* TeValuesCopy(const TeAttrValues* src, TeAttrValues* dst);  // dst null: allocated
void TeValuesRelease(uint16_t flags, TeAttrValues* v);
const void* TeValuesPointer(const TeAttrValues* v, uint16_t i);
void TeValuesSet(TeAttrValues* v, uint16_t i, const void* value);
void TeValuesApplySet(TeAttrValues* v, const TeAttrSet* set, const TeAttrValues* fallback);
void TeValuesFillSet(const TeAttrValues* v, TeAttrSet* set, uint16_t state);
uint32_t TeValuesChecksum(TeAttrValues* v);
bool TeValuesEqual(TeAttrValues* a, TeAttrValues* b);
bool TeValuesEqualAt(const TeAttrValues* a, const TeAttrValues* b, uint16_t i);
uint32_t TeValuesTextLength(const TeAttrValues* v, uint16_t i);
uint32_t TeValuesWrite(const TeAttrValues* v, uint16_t i, char* out);  // short key; no terminator
uint16_t TeValuesParse(TeAttrValues* v, const char* assignment);
uint32_t TeEscapedLength(const char* s);
uint32_t TeEscapeString(const char* s, char* out);
uint32_t TeUnescapeString(const char* s, char* out);  // out may equal s; terminates

TeAttrRecord* TeAttrRecordCreateDefault();
TeAttrRecord* TeAttrRecordCreate(const TeAttrValues* v);
TeAttrRecord* TeAttrIntern(TeAttrValues* v);
void TeAttrRelease(TeAttrRecord* r);
void TeAttrReplaceDefault(TeAttrValues* v);
void TeAttrUseAdd(TeAttrRecord* r);
void TeAttrUseRemove(TeAttrRecord* r);
TeAttrRecord* TeAttrReintern(TeAttrRecord* held, TeAttrValues* changed);
void TeAttrUseDestroy(TeAttrUse* u);

// ---- runs and styles (te_run.cpp) ----
void TeRunAttrsInit(TeRunAttrs* a);
void TeRunAttrsDestroy(TeRunAttrs* a);
void TeRunAttrsApplySet(TeRunAttrs* a, const TeAttrSet* set);
void TeRunAttrsCopyLocal(TeRunAttrs* dst, const TeRunAttrs* src);
void TeRunAttrsCopyAll(TeRunAttrs* dst, const TeRunAttrs* src);
void TeRunAttrsInitFrom(TeRunAttrs* a, const TeRunAttrs* other, TeStyle* style, const TeAttrSet* set);
void TeRunAttrsFillSet(const TeRunAttrs* a, TeAttrSet* set);
bool TeRunAttrsEqual(const TeRunAttrs* a, const TeRunAttrs* b);
const void* TeRunAttrsEffective(const TeRunAttrs* a, uint16_t i);

TeRun* TeRunCreate(TeStyle* style, TePiece* first);
TeRun* TeRunCreateFrom(const TeRun* other, TeStyle* style, const TeAttrSet* set);
void TeRunDestroy(uint16_t flags, TeRun* run);
TeRun* TeRunNext(const TeRun* run);
TeRun* TeRunPrev(const TeRun* run);
void TeRunFirstPieceLeaving(TeRun* run);
void TeRunAbsorbNext(TeRun* run);
void TeRunStartAt(TeRun* run, TePiece* piece);
void TeRunTakeHead(TeRun* run, TeRun* other, TePiece* p);
TeRun* TeRunChangeAttrs(TeRun* run, const TeAttrSet* set, TeStyle* style);
TeRun* TeRunReplaceAttrs(TeRun* run, const TeRunAttrs* src);
uint16_t TeQuadAlignClass(int16_t quadmode);
uint16_t TeQuadNotJustified(int16_t quadmode);

TeStyle* TeStyleMake(TeText* text, const char* name, TeStyle* base, TeStyle* record);
void TeStyleRemove(uint16_t flags, TeStyle* style);
TeStyle* TeStyleFindName(TeText* text, const char* name);
void TeStyleFillSet(const TeStyle* style, TeAttrSet* set);
void TeStyleApplySet(TeStyle* style, const TeAttrSet* set);
void TeStyleTakeAttrs(TeStyle* style, const TeStyle* other);
void TeStyleAddRun(TeStyle* style, TeRun* run);
void TeStyleRemoveRun(TeStyle* style, TeRun* run);

// ---- text storage (te_storage.cpp) ----
void TeCharBufferCreate(TeCharBuffer* b);
void TeCharBufferFree(uint16_t flags, TeCharBuffer* b);
uint32_t TeCharBufferAppend(const char* chars, uint32_t count, TeCharBuffer* b);
void TeCharBufferUnappend(uint32_t count, TeCharBuffer* b);
void TeCharBufferReset(TeCharBuffer* b);
void TeCharBufferRead(char* dst, uint32_t offset, uint32_t count, const TeCharBuffer* b);
uint32_t TeCharBufferWritePos(const TeCharBuffer* b);

inline uint32_t TePieceSize(const TePiece* p) { return uint32_t{p->length} + (p->paraEnd != TE_PARA_NONE ? 1 : 0); }
TePiece* TePieceCreate(TeStyle* style, TeLayoutNode* node, TePiece* p);
TePiece* TePieceCopy(const TePiece* src, TePiece* dst);
void TePieceUnlink(uint16_t flags, TePiece* p);
uint16_t TePieceReaches(const TePiece* target, const TePiece* p);
int32_t TePieceDistance(const TePiece* from, const TePiece* to);
TePiece* TePieceSplit(uint16_t offset, TePiece* p);
void TePieceMergeNext(TePiece* p);
void TePieceSetLayoutRef(TeLayoutNode* node, TePiece* p);
void TeRunChanged(TePiece* p);
void TeRunAssignForward(TeRun* run, TePiece* p);
void TeRunAssignBackward(TeRun* run, TePiece* p);
int16_t TeTextInsert(uint16_t offset, const char* chars, uint16_t count, uint16_t takeFollowing, TePiece* p);
void TeTextInsertParaEnd(uint16_t offset, uint8_t kind, uint16_t atBoundary, TePiece* p);
int16_t TeTextDelete(uint16_t startOffset, TePiece* endPiece, uint16_t endOffset, TePiece* startPiece);
TeText* TePieceText(const TePiece* p);  // the text whose first piece starts the chain

// ---- layout index (te_layout.cpp) ----
TeLayoutNode* TeLayoutRootInit(TePiece* first, TeLayoutNode* node);
TeLayoutNode* TeLayoutNodeInsert(const TePosition* pos, TeLayoutNode* node);
void TeLayoutNodeRemove(uint16_t flags, TeLayoutNode* node);
TeElement* TeLayoutLookup(uint16_t slot, const TePiece* piece, uint16_t offset, TeLayoutNode* start);
TeElement* TeLayoutNextElement(uint16_t slot, TeLayoutNode* node);
TeElement* TeLayoutObjectAt(uint16_t offset, uint16_t slot, const TePiece* piece);
void TeElementInit(uint16_t slot, TeElement* element);
void TeElementInitAt(const TePosition* pos, uint16_t slot, TeElement* element);
TeElement* TeElementNext(TeElement* element);
TeElement* TeElementPrev(TeElement* element);
inline TeLayoutNode* TeElementStart(TeElement* e) { return e->start; }
inline uint16_t TeElementSlot(TeElement* e) { return e->slot; }
TePosition TeElementEnd(TeElement* element);
void TeElementSetEnd(TeElement* next, TeElement* element);
void TeLayoutAssignUp(TeElement* element, uint16_t slot, TeLayoutNode* node);
TeLayoutNode* TeLayoutPieceSplit(TePiece* first, TeLayoutNode* node);
int16_t TeLayoutInserted(TePiece* piece, uint16_t offset, uint16_t count, TeLayoutNode* node);
void TeLayoutPieceMerged(TePiece* removed, TeLayoutNode* node);
TeLayoutNode* TeLayoutDeleted(TePiece* piece, uint16_t offset, uint16_t count, TeLayoutNode* node);
void TeLayoutAttrsChanged(TePiece* piece, int32_t count, TeLayoutNode* node);
void TeLayoutDestroyAll(TeText* text);

// ---- positions and markers (te_position.cpp) ----
TePosition* TePositionAtStart(TePosition* rec);
TePosition* TePositionCopy(const TePosition* src, TePosition* rec);
TePosition* TePositionMake(TePiece* piece, uint16_t offset, TePosition* rec);
TeMarker* TeMarkerCreate(TeMarker* rec);
TeMarker* TeMarkerCreateAt(const TePosition* pos, TeMarker* rec);
void TeMarkerDestroy(uint16_t flags, TeMarker* marker);
void TeMarkerOnSplit(TeMarker* m, TePiece* p);
void TeMarkerOnInsert(TeMarker* m, TePiece* p, uint16_t offset, uint16_t count);
void TeMarkerOnMerge(TeMarker* m, TePiece* q);
void TeMarkerOnDelete(TeMarker* m, TePiece* p, uint16_t start, uint16_t count);
void TeTextBroadcastSplit(TeText* t, TePiece* p);
void TeTextBroadcastInsert(TeText* t, TePiece* p, uint16_t offset, uint16_t count);
void TeTextBroadcastMerge(TeText* t, TePiece* q);
void TeTextBroadcastDelete(TeText* t, TePiece* p, uint16_t start, uint16_t count);
void TeTextRegisterMarker(TeText* t, TeMarker* m);
void TeTextUnregisterMarker(TeText* t, TeMarker* m);
TePosition TeTextFinalPosition(const TeText* t);
int TePositionCompare(const TePosition* a, const TePosition* b);
bool TePositionIsFinal(const TePosition* p);
uint16_t TePositionSetOffset(TePosition* pos, int32_t offset);
uint16_t TePositionAdd(TePosition* pos, int32_t distance);
uint16_t TePositionNextParaEnd(TePosition* pos, uint16_t kind);
uint16_t TePositionParaStart(TePosition* pos, uint16_t kind);
uint16_t TePositionRunStart(TePosition* pos);
uint16_t TePositionPrevRunStart(TePosition* pos);
uint16_t TePositionNextRunStart(TePosition* pos);
TeRunAttrs* TePositionRunAttrs(const TePosition* pos);
int32_t TeParseDecimal(const char* text);
char* TeFormatNumber(uint16_t radix, char* buffer, int32_t value);
TePoint* TePointMake(int16_t x, int16_t y, TePoint* rec);
TePoint* TePointCopy(const TePoint* src, TePoint* rec);
TeRect* TeRectMake(int16_t l, int16_t t, int16_t r, int16_t b, TeRect* rec);
TeRect* TeRectFromPoints(const TePoint* tl, const TePoint* br, TeRect* rec);
TeRect* TeRectCopy(const TeRect* src, TeRect* rec);
void TeRectAssign(const TeRect* src, TeRect* dst);
uint16_t TeRectEqual(const TeRect* a, const TeRect* b);
uint16_t TeRectDiffers(const TeRect* a, const TeRect* b);

// A marker that lives in a call frame: registered with the current text while the
// frame lives, unregistered when it ends, also when the frame is abandoned.
class TeFrameMarker {
 public:
  TeFrameMarker();
  explicit TeFrameMarker(const TePosition& pos);
  ~TeFrameMarker();
  TeFrameMarker(const TeFrameMarker&) = delete;
  TeFrameMarker& operator=(const TeFrameMarker&) = delete;
  TeMarker* get() { return &m_marker; }
  TePosition& pos() { return m_marker.pos; }
  const TePosition& pos() const { return m_marker.pos; }

 private:
  TeMarker m_marker{};
  TeText* m_text = nullptr;
};

// ---- text forms (te_forms.cpp) ----
void TeReportError(uint16_t subCode);  // to the client's error hook; the operation goes on
uint32_t TeStyleSheetSize(const TeText* t);
uint32_t TeStyleSheetWrite(const TeText* t, char* out);
void TeStyleSheetRead(TeText* t, const char* text, uint32_t length);
uint32_t TeRunTagLength(const TeRunAttrs* a);
uint32_t TeRunTagWrite(const TeRunAttrs* a, char* out);
TeAttrRecord* TeAttrTableLookup(uint16_t index);  // null: reported, nothing to copy

// ---- range editing and tagged text (te_range.cpp) ----
TePosition TePositionNormal(const TePosition& pos);  // past a piece's end: the next piece's start
void TeInsertBreak(uint16_t type, uint16_t atBoundary, const TePosition* pos);
void TeRangeDelete(const TePosition* end, const TePosition* start);
uint16_t TeRangeApplyAttributes(const TePosition* end, TeStyle* style, const TeAttrSet* set, const TePosition* start);
uint32_t TeRangeTaggedSize(const TePosition* end, uint16_t plain, const TePosition* start);
uint32_t TeRangeWriteTagged(const TePosition* end, char* buffer, uint16_t plain, const TePosition* start);
// Reads tagged text in at *pos (mode 0 styles by name, 1 no styles, 2 no tags);
// *pos ends after what was read.
void TeInsertTagged(const char* text, uint32_t length, uint16_t mode, uint16_t takeFollowing, TePosition* pos);

// ---- unit cursors (te_unit.cpp) ----
// A cursor at the start (atStart 1) or the end of a unit of one kind, by unit code:
// 0 character, 1 and 2 line, 3 word, 4 sentence, 5 paragraph, 6 run, 7 whole text.
// It lives in a call frame, so its marker goes however the frame ends.
struct TeUnit {
  TeUnit(const TePosition& at, uint16_t unit);  // at the unit boundary at or before `at`
  TeUnit(const TeUnit& other);
  TeUnit& operator=(const TeUnit&) = delete;
  TeFrameMarker marker;
  uint16_t atStart = 1;
  uint16_t kind;
  uint16_t emptyLast = 0;  // line and paragraph: the start of an empty last unit
};
uint16_t TeCharClass(const TePosition& pos);
bool TePositionSame(const TePosition& a, const TePosition& b);
int TePositionOrder(const TePosition& a, const TePosition& b);  // -1, 0, 1 in text order
uint16_t TeUnitStep(TeUnit* u, uint16_t backward);
uint16_t TeUnitToStart(TeUnit* u);
uint16_t TeUnitToEnd(TeUnit* u);
uint16_t TeUnitNext(TeUnit* u);
uint16_t TeUnitPrev(TeUnit* u);
TePosition TeUnitNextStartOf(TeUnit* u);
TePosition TeUnitStartOf(TeUnit* u);
TePosition TeUnitEndOf(TeUnit* u);
uint16_t TeUnitSeparatorAt(const TePosition& pos, const TeUnit* u);

// ---- selection (te_select.cpp) ----
struct TeSelection {
  TeMarker active;
  TeMarker anchor;
  TeSelection* saved;   // the stack of saved copies
  int16_t rememberedX;  // -1 none, 0x7FFF after a move to a line's end
  uint16_t insert;      // 1 insert, 0 overtype
};
inline constexpr int16_t TE_X_NONE = -1;
inline constexpr int16_t TE_X_LINE_END = 0x7FFF;
TeSelection* TeSelectionCreate();
void TeSelectionDestroy(uint16_t flags, TeSelection* sel);
TeSelection* TeSelectionCopy(TeSelection* sel);  // pushes a copy; the current one stays current
TeSelection* TeSelectionPop(TeSelection* sel);   // the selection current afterwards
TeSelection* TeSelectionSwap(TeSelection* sel);
struct TeLine;
void TeSelectionClickPlace(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel);
void TeSelectionClickExtend(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel);
void TeSelectionDragTo(TeLine* line, int16_t x, uint16_t unit, TeSelection* sel);
void TeSelectionMove(uint16_t unit, uint16_t forward, uint16_t set, TeSelection* sel);
void TeSelectionAdjust(uint16_t mode, TeSelection* sel);
void TeSelectionWholeUnits(uint16_t unit, uint16_t atEnd, TeSelection* sel);
void TeSelectionWidenToUnits(uint16_t unit, TeSelection* sel);
uint16_t TeSelectionSelectUnit(uint16_t unit, uint16_t where, uint16_t mode, TeSelection* sel);
uint16_t TeSelectionIsAtUnitStart(uint16_t unit, TeSelection* sel);
uint16_t TeSelectionIsAtUnitEdge(uint16_t unit, uint16_t which, TeSelection* sel);
uint32_t TeSelectionCountUnits(uint16_t unit, TeSelection* sel);
// The selection's range in text order, widened by one position in overtype mode.
void TeSelectionRange(const TeSelection* sel, TePosition* start, TePosition* end);

// ---- engine, story and text records (te_engine.cpp) ----
TeText* TeTextCreate(TeBlock* block);
void TeTextDestroy(uint16_t flags, TeText* text);
void TeStoryRelease(TeStory* story);
void TeStoryFree(uint16_t flags, TeStory* story);
void TeBlockFree(TeBlock* block);
