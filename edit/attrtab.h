// The attribute table: the presentation's default attributes per kind of object,
// the static description of which attribute ids each kind has, the translation
// between attribute ids and the object engine's attribute codes, attribute sets
// (defaults, the values gathered from a selection, a dialog's working copy) and the
// two file records that keep the defaults.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

// Attribute kinds.
inline constexpr int16_t ATTR_KIND_MIXED = 0;
inline constexpr int16_t ATTR_KIND_RECT = 1;
inline constexpr int16_t ATTR_KIND_LINE = 2;
inline constexpr int16_t ATTR_KIND_POLYGON = 3;
inline constexpr int16_t ATTR_KIND_ARC = 4;
inline constexpr int16_t ATTR_KIND_DEFAULT = 5;  // reserved: no object, no attributes
inline constexpr int16_t ATTR_KIND_TEXT = 6;
inline constexpr int16_t ATTR_KIND_ELLIPSE = 7;
inline constexpr int16_t ATTR_KIND_BITMAP = 8;
inline constexpr int16_t ATTR_KIND_NONE = 9;  // the object takes no attributes
inline constexpr int ATTR_KIND_COUNT = 9;
inline constexpr int ATTR_SLOTS = 50;  // ids per kind, a 0 ends the list

// Entry states.
inline constexpr uint8_t ATTR_PRESENT = 0x04;
inline constexpr uint8_t ATTR_MIXED = 0x01;    // gathered objects differ
inline constexpr uint8_t ATTR_CHANGED = 0x02;  // changed in a dialog, still to be applied

inline constexpr int16_t ATTR_REC_TABLE = 13;  // file record of the defaults
inline constexpr int16_t ATTR_REC_FACE = 31;   // file record of one face name
inline constexpr int ATTR_FACE_MAX = 32;       // characters of a stored face name

struct AttrEntry {
  uint8_t state;
  uint32_t value;
};

struct AttrSet {
  AttrEntry entries[ATTR_KIND_COUNT][ATTR_SLOTS];  // entry i: the i-th id of the kind's list
  uint32_t kindMask;                               // bit k: kind k present
};

struct AttrTable {
  AttrSet selection;  // gathered from the selection by the attribute dialogs
  AttrSet defaults;   // the presentation's defaults; kind mask all ones
};

// One row of the static descriptor table.
struct AttrDescriptor {
  uint16_t control;  // dialog control id, 0 none
  uint32_t kinds;    // bit k: kind k
  uint16_t id;       // attribute id, 0 none
  uint32_t value;    // default
};
const AttrDescriptor* AttrDescriptors(int* count);

// The module-wide lists of ids per kind (built by AttrTableInit), each ending with 0.
const uint16_t* AttrKindList(int16_t kind);
int16_t AttrKindCount(int16_t kind);
// The text shown for a face that differs among the selected objects.
const char* AttrMixedText();

// Fills a zero-filled table: the module lists, the defaults from the descriptor
// table and the Text Frame overrides (faces as atoms of "Arial MT").
void AttrTableInit(AttrTable* table);

int16_t AttrGetValue(int16_t kind, const AttrEntry* part, uint16_t id, uint32_t* value, uint8_t* state);
int16_t AttrSetValue(int16_t kind, AttrEntry* part, uint16_t id, uint32_t value, int16_t replace);

// Records 13 and 31.
int16_t AttrTableSize();
int16_t AttrFillTable(const AttrTable* table, uint8_t* buffer);
int16_t AttrReadTable(AttrTable* table, uint32_t length, const uint8_t* data);
void AttrReadFaceName(AttrTable* table, uint32_t length, const uint8_t* data);
// The face record of one of the ids 77-79 from the defaults: writes at most
// ATTR_FACE_MAX + 6 bytes and answers the record's length.
int AttrFaceRecord(const AttrTable* table, uint16_t id, uint8_t* out);

// Objects.
int16_t AttrObjectKind(const void* context, OogsObject* object);
int16_t AttrReadFromObject(OogsObject* object, uint16_t id, uint32_t* value);
// Answers the object, which id 201 may replace by a converted one.
OogsObject* AttrSetOnObject(OogsObject* object, uint16_t id, uint32_t value);

// The placeholder conversions behind ids 201 and 202; until the placeholder blocks
// are built they change nothing.
struct AttrBlockHooks {
  OogsObject* (*graphicBlock)(OogsObject* object, int on);  // the converted object, or the same
  void (*textBlock)(OogsObject* object, int on);
};
void AttrSetBlockHooks(const AttrBlockHooks* hooks);

// ---------------------------------------------------------------------------
// The presentation's table and attributes applied to page objects with undo.
#include "pres/pres.h"

inline constexpr uint16_t CMD_SET_ATTRIBUTES = 1282;

struct AttrUndoEntry {
  uint16_t objectIndex;  // position in the page's walk order
  uint16_t savedCount;
  uint16_t* ids;
  uint32_t* values;  // the values before the change
};

struct AttrUndoRecord {
  uint16_t pageNumber;  // 1-based in its list
  uint16_t entryCount;
  AttrUndoEntry* entries;
};

int16_t AttrInstInit(PresInst* pres);
AttrTable* AttrTableOf(PresInst* pres);
void AttrApplyDefaults(PresInst* pres, GPage* page, OogsObject* object);
OogsObject* AttrApplyList(PresInst* pres, GPage* page, OogsObject* object, int count, const uint16_t* ids,
                          const uint32_t* values);
AttrUndoRecord* AttrUndoCreate(PresInst* pres, GPage* page);
int16_t AttrApplyToSelection(GPage* page, AttrUndoRecord* undo, int16_t kind, int count, const uint16_t* ids,
                             const uint32_t* values);
int16_t AttrUndoRestore(GPage* page, AttrUndoRecord* undo);
void AttrUndoFree(AttrUndoRecord* undo);
// Command 1282: the record travels as the command's object.
int AttrCmdDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int AttrCmdUndo(PresInst* pres, int mode, void* undoData);
void AttrCmdFree(PresInst* pres, void* undoData);
// Records 31 through a record writer; answers 0 or the writer's error (9367 without memory).
using AttrRecordWriter = int (*)(void* file, int16_t type, const uint8_t* data, uint16_t length);
int32_t AttrWriteFaceNames(PresInst* pres, void* file, int16_t type, AttrRecordWriter write);

// Installs the editing entries the presentation calls (start-up).
void EditJoinPres();
