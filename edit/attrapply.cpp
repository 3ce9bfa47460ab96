// Default attributes on new objects, attribute lists applied to a page's
// selection with undo (command 1282), and the face records written.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app/cmd.h"
#include "app/dbg.h"
#include "app/err.h"
#include "app/mm.h"
#include "files/drwfile.h"
#include "edit/attrtab.h"
#include "edit/sellike.h"
#include "edit/spell.h"
#include "edit/symlib.h"
#include "edit/attrdlg.h"
#include "edit/ruler.h"
#include "edit/unitsgrid.h"
#include "pres/gpage.h"
#include "pres/objprop.h"
#include "pres/pagebmp.h"
#include "pres/presedit.h"

namespace {

// Applies attribute lists to objects, records the old values so that they can be put back, and
// connects the attribute code to hooks, commands and file records. AttrUndoCreate sizes a record
// for the current selection, AttrApplyToSelection fills it while changing the objects, and
// AttrUndoRestore finds the objects again by their index in a page walk that goes into groups. The
// selection must therefore stay the same between creating the record and applying through it, and
// the page order until it is restored. The command itself just takes over a filled record.
// EditJoinPres performs the registrations.
constexpr uint16_t ERR_NO_MEMORY = 9367;
constexpr int kUndoHeap = 2;

// A chart is a group too, but it counts as one object. CountTree, FindByIndex and ApplyRecorded
// share this test so that they agree on which groups are entered.
bool TakesMembers(OogsObject* o) { return OogsGetType(o) == OOGS_GROUP && !ObjPropHas(o, PROP_CHART); }

// A group's members from back to front.
std::vector<OogsObject*> MembersBackToFront(OogsObject* group) {
  std::vector<OogsObject*> out;
  // The class data starts with a pointer to the front member and next leads towards the back, so
  // inserting at the start turns the order round.
  auto* front = group && group->classData ? *static_cast<OogsObject**>(group->classData) : nullptr;
  for (OogsObject* m = front; m; m = m->next) out.insert(out.begin(), m);
  return out;
}

// The object itself plus its members at each depth: a group of two plain objects counts 3.
int CountTree(OogsObject* o) {
  int n = 1;
  if (TakesMembers(o))
    for (OogsObject* m : MembersBackToFront(o)) n += CountTree(m);
  return n;
}

int CountSelected(GPage* page) {
  int n = 0;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (OogsIsSelected(o)) n += CountTree(o);
  return n;
}

// The object at walk index `index`, or null.
OogsObject* FindByIndex(OogsObject* o, int* left) {
  // Counts down with a group ahead of its members. If the walk starts with a group holding a and
  // b, index 0 is the group, 1 is a and 2 is b.
  if ((*left)-- == 0) return o;
  if (TakesMembers(o))
    for (OogsObject* m : MembersBackToFront(o))
      if (OogsObject* hit = FindByIndex(m, left)) return hit;
  return nullptr;
}
OogsObject* AttrFindByIndex(GPage* page, int index) {
  // One counter runs across the whole page, so each top-level object goes on from where the one
  // before it ended.
  int left = index;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1))
    if (OogsObject* hit = FindByIndex(o, &left)) return hit;
  return nullptr;
}

// State of one pass over the page, shared by the recursive calls so that both counters run on
// through nested groups.
struct ApplyWalk {
  GPage* page;
  AttrUndoRecord* undo;
  // 0 takes in objects of different kinds; another value limits the change to that kind.
  int16_t kind;
  int count;
  // ids and values run in parallel and are count long.
  const uint16_t* ids;
  const uint32_t* values;
  // s counts the objects visited within the selection and picks the undo entry; n counts objects
  // in the page walk and gives the index stored in that entry.
  int s = 0, n = 0;
};

bool InList(const uint16_t* list, int count, uint16_t id) {
  for (int i = 0; i < count; ++i)
    if (list[i] == id) return true;
  return false;
}

bool KindHas(int16_t kind, uint16_t id) {
  // Kind lists end with a 0 id.
  const uint16_t* list = AttrKindList(kind);
  for (; *list; ++list)
    if (*list == id) return true;
  return false;
}

// Saves the old values of one object, sets the new ones, then goes on to its members. A 0 result
// means that something could not be recorded and stops the pass. An object of another kind than
// the one asked for still gets its index, and its members are still visited.
int ApplyRecorded(ApplyWalk& w, OogsObject* object, bool recording) {
  int result = recording ? 1 : 0;
  ++w.s;
  ++w.n;
  // An object that is neither stretchable nor a graphic block is left alone and counts as success,
  // so the rest of the selection still gets the change.
  if (!(OogsGetAttrByte(object) & OA_STRETCHABLE) && ObjPropGet(object, PROP_GRAPHIC_BLOCK) == 0) return 1;
  AttrUndoEntry* entry = nullptr;
  if (recording) {
    // More objects than entries means that the selection is not the one AttrUndoCreate counted.
    // entry then stays null and the object is not changed.
    if (w.undo->entryCount < w.s) {
      DbgReport("Selected count does not match previous");
    } else {
      entry = &w.undo->entries[w.s - 1];
      entry->objectIndex = static_cast<uint16_t>(w.n - 1);
    }
  }
  const int16_t kind = AttrObjectKind(nullptr, object);
  const bool passes = w.kind == 0 ? true : kind == w.kind;
  if (entry && passes) {
    std::vector<uint16_t> applying;
    for (int i = 0; i < w.count; ++i) {
      const uint16_t id = w.ids[i];
      if (w.kind == 0 && !KindHas(kind, id)) continue;
      // An id already saved keeps its first old value. If a dialog applies 3 and then 5 over an
      // original 1, the second pass must not save the 3, or undo would stop there.
      if (!InList(entry->ids, entry->savedCount, id)) applying.push_back(id);
    }
    const uint16_t saved = entry->savedCount;
    const size_t total = saved + applying.size();
    if (total * sizeof(uint32_t) > MM_MAX_ALLOC) return 0;
    // The first save allocates and later ones resize. The sizes carry one spare element, which
    // also keeps them above zero: one saved id and two new ones take 3 * 2 + 2 = 8 bytes for ids
    // and 3 * 4 + 4 = 16 for values.
    auto* ids = static_cast<uint16_t*>(saved == 0 ? MMHeapSBlkAlloc(MMBlockHeap(w.undo), static_cast<uint16_t>(total * 2 + 2), 0)
                                                  : MMHeapSBlkResize(entry->ids, static_cast<uint16_t>(total * 2 + 2), 0));
    // Stored at once because a resize may move the block; if the values then fail, the entry still
    // points at a live block.
    if (ids) entry->ids = ids;
    auto* values = ids ? static_cast<uint32_t*>(saved == 0 ? MMHeapSBlkAlloc(MMBlockHeap(w.undo), static_cast<uint16_t>(total * 4 + 4), 0)
                                                           : MMHeapSBlkResize(entry->values, static_cast<uint16_t>(total * 4 + 4), 0))
                       : nullptr;
    if (values) entry->values = values;
    // Without room to record the old values the object is left as it is: a
    // change that cannot be undone is not made.
    if (ids == nullptr || values == nullptr) {
      ErrPush(ERR_ERROR, ERR_NO_MEMORY);
      return 0;
    }
    // The old values are read before the first new one is set, so a change to one attribute cannot
    // show up in the saved value of another.
    for (uint16_t id : applying) {
      uint32_t old = 0;
      AttrReadFromObject(object, id, &old);
      entry->ids[entry->savedCount] = id;
      entry->values[entry->savedCount] = old;
      ++entry->savedCount;
    }
    for (int i = 0; i < w.count; ++i) {
      const uint16_t id = w.ids[i];
      if (w.kind == 0 && !KindHas(kind, id)) continue;
      // Later steps work with the object this returns, not with the one passed in.
      object = AttrSetOnObject(object, id, w.values[i]);
    }
    GPageObjectsMoved(w.page, object, 0, 4);
  }
  if (TakesMembers(object))
    for (OogsObject* m : MembersBackToFront(object)) {
      if (result != 1) break;
      if (!ApplyRecorded(w, m, entry != nullptr)) result = 0;
    }
  return result;
}

// Unlike ApplyRecorded, this sets nothing on a group itself, only on the objects inside it, down
// to the innermost.
void ApplyListTo(GPage* page, OogsObject* object, int count, const uint16_t* ids, const uint32_t* values) {
  if (!TakesMembers(object)) {
    for (int i = 0; i < count; ++i) object = AttrSetOnObject(object, ids[i], values[i]);
    GPageObjectsMoved(page, object, 0, 4);
    return;
  }
  for (OogsObject* m : MembersBackToFront(object)) ApplyListTo(page, m, count, ids, values);
}

}  // namespace

AttrTable* AttrTableOf(PresInst* pres) { return pres ? static_cast<AttrTable*>(pres->attributes) : nullptr; }

int16_t AttrInstInit(PresInst* pres) {
  if (pres == nullptr) return 0;
  auto* table = static_cast<AttrTable*>(PresHeapAllocZero(pres, 0, sizeof(AttrTable)));
  if (table == nullptr) return 0;
  AttrTableInit(table);
  pres->attributes = table;
  return 1;
}

void AttrApplyDefaults(PresInst* pres, GPage* page, OogsObject* object) {
  AttrTable* table = AttrTableOf(pres);
  if (table == nullptr || object == nullptr) return;
  const int16_t tool = pres->currentTool;
  if (OogsGetType(object) != OOGS_TEXT) {
    if (tool == 5) OogsSetAttr(object, 47, 1);
    if (tool == 7 || tool == 8 || tool == 9 || tool == 10) OogsSetAttr(object, 47, 0);
    OogsSetAttr(object, 42, 0);
  }
  const int16_t kind = AttrObjectKind(nullptr, object);
  if (kind == ATTR_KIND_NONE) return;
  const uint16_t* list = AttrKindList(kind);
  // Entry i of a kind belongs to id i of that kind's list, so one index serves both.
  for (int i = 0; list[i]; ++i) object = AttrSetOnObject(object, list[i], table->defaults.entries[kind][i].value);
  // These settings must follow the loop, since the loop may just have set the same ids from the
  // defaults.
  if (tool == 8) {
    OogsSetAttr(object, 16, 0);
    OogsSetAttr(object, 17, 1);
  } else if (kind == ATTR_KIND_LINE) {
    OogsSetAttr(object, 17, 0);
  }
  (void)page;
}

OogsObject* AttrApplyList(PresInst*, GPage* page, OogsObject* object, int count, const uint16_t* ids,
                          const uint32_t* values) {
  if (object) ApplyListTo(page, object, count, ids, values);
  return object;
}

// Returns a zeroed record with an entry for each selected object and for the members inside it, or
// null when memory or the MM_MAX_ALLOC limit does not allow it. With nothing selected the record
// is still valid but has no entries. The caller owns it until it is handed to the command.
AttrUndoRecord* AttrUndoCreate(PresInst* pres, GPage* page) {
  if (pres == nullptr || page == nullptr) return nullptr;
  auto* r = static_cast<AttrUndoRecord*>(PresHeapAllocZero(pres, kUndoHeap, sizeof(AttrUndoRecord)));
  if (r == nullptr) return nullptr;
  r->pageNumber = static_cast<uint16_t>(GPageListIndexOf(page->list, page));
  const int count = CountSelected(page);
  r->entryCount = static_cast<uint16_t>(count);
  if (count > 0) {
    if (static_cast<size_t>(count) * sizeof(AttrUndoEntry) > MM_MAX_ALLOC) {
      PresHeapFree(r);
      return nullptr;
    }
    r->entries = static_cast<AttrUndoEntry*>(
        PresHeapAllocZero(pres, kUndoHeap, static_cast<uint16_t>(count * sizeof(AttrUndoEntry))));
    if (r->entries == nullptr) {
      PresHeapFree(r);
      return nullptr;
    }
  }
  return r;
}

int16_t AttrApplyToSelection(GPage* page, AttrUndoRecord* undo, int16_t kind, int count, const uint16_t* ids,
                             const uint32_t* values) {
  if (page == nullptr || undo == nullptr) return 0;
  ApplyWalk w{page, undo, kind, count, ids, values};
  int ok = 1;
  bool visited = false;
  for (OogsObject* o = OogsLastObject(page->context); o; o = OogsStepObject(o, 1)) {
    if (!OogsIsSelected(o)) {
      // A skipped object still moves the page index on by its whole tree. After an unselected
      // group with two members, the first selected rectangle has index 3 but uses entry 0.
      w.n += CountTree(o);
      continue;
    }
    visited = true;
    // After a failure no further object is changed, but those already done stay changed and
    // recorded.
    if (ok) ok = ApplyRecorded(w, o, true);
  }
  // The page bitmap goes even after a failure, as some objects may already look different.
  if (visited && count != 0) PageBmpDrop(page);
  return static_cast<int16_t>(ok);
}

int16_t AttrUndoRestore(GPage* page, AttrUndoRecord* undo) {
  if (undo == nullptr || page == nullptr) return 0;
  // Restoring by index on another page would write old values onto unrelated
  // objects: a record of another page changes nothing.
  if (GPageListIndexOf(page->list, page) != undo->pageNumber) {
    DbgReport("Wrong page number when restoring page attributes");
    return 0;
  }
  for (int i = 0; i < undo->entryCount; ++i) {
    const AttrUndoEntry& e = undo->entries[i];
    // An entry that the pass never reached holds index 0, which is the place of a real object, so
    // the saved count has to decide.
    if (e.savedCount == 0) continue;
    if (OogsObject* o = AttrFindByIndex(page, e.objectIndex))
      AttrApplyList(page->pres, page, o, e.savedCount, e.ids, e.values);
  }
  if (undo->entryCount > 0) PageBmpDrop(page);
  return 1;
}

void AttrUndoFree(AttrUndoRecord* undo) {
  if (undo == nullptr) return;
  for (int i = 0; i < undo->entryCount; ++i) {
    AttrUndoEntry& e = undo->entries[i];
    // The count alone is not enough: ids may have been allocated before the values failed, and
    // that block must go too.
    if (e.savedCount == 0 && e.ids == nullptr) continue;
    if (e.ids) MMHeapSBlkFree(e.ids);
    if (e.values) MMHeapSBlkFree(e.values);
  }
  if (undo->entries) PresHeapFree(undo->entries);
  PresHeapFree(undo);
}

// The new values are already on the objects when the command runs, so it only takes ownership of
// the record: mode bit 1 keeps it as undo data, otherwise it is freed. The caller must not use or
// free it afterwards.
int AttrCmdDo(PresInst*, int mode, void** undoData, const CmdArgs& args) {
  auto* record = static_cast<AttrUndoRecord*>(args.object);
  if (mode & 1) {
    if (undoData) *undoData = record;
  } else {
    AttrUndoFree(record);
  }
  return 1;
}

int AttrCmdUndo(PresInst* pres, int mode, void* undoData) {
  if (pres == nullptr) return 0;
  const int16_t r = AttrUndoRestore(pres->currentPage, static_cast<AttrUndoRecord*>(undoData));
  if (r && (mode & 2) && pres->currentContext) {
    OogsInvalidateObject(pres->currentContext, nullptr);
    if (pres->hwndDraw) UpdateWindow(pres->hwndDraw);
  }
  return r;
}

void AttrCmdFree(PresInst*, void* undoData) { AttrUndoFree(static_cast<AttrUndoRecord*>(undoData)); }

int32_t AttrWriteFaceNames(PresInst* pres, void* file, int16_t type, AttrRecordWriter write) {
  AttrTable* table = AttrTableOf(pres);
  if (table == nullptr || write == nullptr) return 0;
  auto* buffer = static_cast<uint8_t*>(MMTempAlloc(ATTR_FACE_MAX + 6, 0));
  if (buffer == nullptr) return ERR_NO_MEMORY;
  int32_t error = 0;
  // Ids 77 to 79 are the faces of the three outline levels, one record each. The first write error
  // ends the loop and is returned.
  for (uint16_t id = 77; id <= 79 && error == 0; ++id) {
    const int n = AttrFaceRecord(table, id, buffer);
    error = write(file, type, buffer, static_cast<uint16_t>(n));
  }
  MMTempFree(buffer);
  return error;
}

void ArrRegisterCommands();

namespace {
void ApplyDefaultsHook(PresInst* pres, GPage* page, OogsObject* object) { AttrApplyDefaults(pres, page, object); }
int InitHook(PresInst* pres) { return AttrInstInit(pres) && SelLikeInit(pres); }
int MenuHook(PresInst* pres, int command) {
  if (command == CMD_ADD_TO_SYMBOL_LIBRARY) {
    SymAddToLibraryCmd(pres);
    return 1;
  }
  // The first handler to return nonzero takes the command, and the later ones are not asked.
  return SelLikeCmd(pres, command) || AttrMenuCommand(pres, command) || SpellMenuCommand(pres, command);
}
// The page view and the toolbox ask (defaults flag, tool, level); the Text menu
// and the ruler ask (3, level, 0) for the text dialog and (2, 0, 0) for the frame.
void DialogHook(PresInst* pres, int first, int second, int third) {
  if (first == 2) {
    AttrFrameCmd(pres);
  } else if (first == 3) {
    AttrDlgCmd(pres, 0, 3, second);
  } else {
    AttrDlgCmd(pres, first, second, third);
  }
}

int WriteFaceRecord(void* file, int16_t type, const uint8_t* data, uint16_t length) {
  return static_cast<int>(OspIOWriteRec(static_cast<IOFile*>(file), static_cast<uint16_t>(type), length, data));
}

// Record 13 (the defaults in one record) and the three face records 31.
uint32_t WriteAttributeRecords(PresInst* pres, IOFile* file, uint32_t) {
  AttrTable* table = AttrTableOf(pres);
  if (table == nullptr) return 0;
  const int16_t size = AttrTableSize();
  auto* block = static_cast<uint8_t*>(MMTempAlloc(size > 0 ? size : 1, 0));
  if (block == nullptr) {
    ErrPush(ERR_ERROR, ERR_NO_MEMORY);
    return ERR_NO_MEMORY;
  }
  AttrFillTable(table, block);
  uint32_t e = OspIOWriteRec(file, OSP_TAG_ATTRIBUTES, static_cast<uint16_t>(size), block);
  MMTempFree(block);
  // The face records follow only when the defaults record was written without an error.
  if (e == 0) e = static_cast<uint32_t>(AttrWriteFaceNames(pres, file, OSP_TAG_ATTR_FACE, WriteFaceRecord));
  return e;
}

// Registered for two tags, so a tag other than OSP_TAG_ATTRIBUTES means a face record. Without a
// table the record is passed over and 0 is still returned.
uint32_t ReadAttributeRecord(DrwReadState* s, uint16_t tag, const uint8_t* data, uint16_t length) {
  AttrTable* table = AttrTableOf(s->pres);
  if (table == nullptr) return 0;
  if (tag == OSP_TAG_ATTRIBUTES)
    AttrReadTable(table, length, data);
  else
    AttrReadFaceName(table, length, data);
  return 0;
}
// The defaults as records 13 and 31 hold them, kept while a file is read: a
// load that fails puts them back, so a damaged file changes no defaults.
struct KeptAttributes {
  std::vector<uint8_t> table;
  std::vector<uint8_t> faces[3];
};

void* KeepAttributes(PresInst* pres) {
  AttrTable* table = AttrTableOf(pres);
  if (table == nullptr) return nullptr;
  auto* kept = new (std::nothrow) KeptAttributes;
  if (kept == nullptr) return nullptr;
  kept->table.resize(static_cast<size_t>(std::max<int16_t>(AttrTableSize(), 1)));
  AttrFillTable(table, kept->table.data());
  for (uint16_t id = 77; id <= 79; ++id) {
    std::vector<uint8_t>& face = kept->faces[id - 77];
    face.resize(ATTR_FACE_MAX + 6);
    // The buffer is first grown to the largest face record and then cut to the length
    // AttrFaceRecord reports, since that length is handed to AttrReadFaceName later.
    face.resize(static_cast<size_t>(AttrFaceRecord(table, id, face.data())));
  }
  return kept;
}

// Takes the result of KeepAttributes, null included, and frees it whether or not the load worked.
// The kept defaults are read back only when loaded is 0.
void EndAttributes(PresInst* pres, void* keptState, int loaded) {
  auto* kept = static_cast<KeptAttributes*>(keptState);
  AttrTable* table = AttrTableOf(pres);
  if (kept != nullptr && table != nullptr && !loaded) {
    // The table goes in before the faces, the same order in which they are written to a file.
    AttrReadTable(table, static_cast<uint32_t>(kept->table.size()), kept->table.data());
    for (const std::vector<uint8_t>& face : kept->faces)
      AttrReadFaceName(table, static_cast<uint32_t>(face.size()), face.data());
  }
  delete kept;
}
}  // namespace

void EditJoinPres() {
  PresEditHooks hooks{};
  hooks.attrInstInit = InitHook;
  hooks.attrApplyDefaults = ApplyDefaultsHook;
  hooks.unitsGridCmd = UnitsGridCmd;
  hooks.unitsGridApplyView = UnitsGridApplyView;
  hooks.textEditBegin = TRBeginTextEdit;
  hooks.textEditEnd = TREndTextEdit;
  hooks.rulerUpdate = TRUpdate;
  hooks.menuCommand = MenuHook;
  hooks.attrDlgCmd = DialogHook;
  PresSetEditHooks(&hooks);
  TRRegister();
  CmdSeamRegister(CMD_SET_ATTRIBUTES, AttrCmdDo, AttrCmdUndo, AttrCmdFree);
  DrwRecordTable& records = DrwRecords();
  records.steps[DRW_STEP_ATTRIBUTES] = WriteAttributeRecords;
  records.readers[OSP_TAG_ATTRIBUTES] = ReadAttributeRecord;
  records.readers[OSP_TAG_ATTR_FACE] = ReadAttributeRecord;
  // These two belong together: what keepState returns is owned by endState, which deletes it.
  records.keepState = KeepAttributes;
  records.endState = EndAttributes;
  ArrRegisterCommands();
  SymRegister();
  SpellRegister();
}
