// The command table, its executor and the undo ring of each presentation. Every
// change the user can undo runs as a command of the one fixed table: the
// do-handler makes the change and hands back undo data, the executor records it
// in a ring of ten and marks the presentation changed; Undo hands the data to
// the entry's undo-handler and frees it through the free-handler.
#pragma once

#include <cstdint>

#include "app/cmd_seams.h"

inline constexpr int CMD_TABLE_SIZE = 60;  // entry 0 is empty: index 0 means "not found"
inline constexpr int UNDO_RING_SIZE = 10;
inline constexpr uint16_t UNDO_NAME_LIST = 3;  // RCDATA list of the undo action names

// View mask bits and the view modes they stand for.
inline constexpr uint16_t VIEW_PAGE = 0x1;
inline constexpr uint16_t VIEW_SORTER = 0x2;
inline constexpr uint16_t VIEW_OUTLINER = 0x4;
inline constexpr uint16_t VIEW_ALL = 0x7;
inline constexpr int VIEWMODE_PAGE = 0;
inline constexpr int VIEWMODE_OUTLINER = 1;
inline constexpr int VIEWMODE_SORTER = 2;

// Recording byte.
inline constexpr uint8_t CMD_RECORD = 0;
inline constexpr uint8_t CMD_NEVER = 1;
inline constexpr uint8_t CMD_CLEARS = 2;
// Change marks.
inline constexpr uint8_t CMD_MARK_DATA = 0x1;
inline constexpr uint8_t CMD_MARK_PAGE = 0x2;

// Do-handler modes.
inline constexpr int CMD_MODE_RUN = 2;
inline constexpr int CMD_MODE_RECORD = 3;

inline constexpr uint16_t CMD_UNDO = 141;
inline constexpr uint16_t CMD_CHART_UNDO = 1322;
inline constexpr uint16_t CMD_MOVE_KEYBOARD = 1319;

struct CmdTableEntry {
  CmdDoHandler doHandler;
  CmdUndoHandler undoHandler;
  CmdFreeHandler freeHandler;
  uint16_t id;
  uint16_t viewMask;
  uint8_t recording;
  uint8_t marks;
};

struct UndoRecord {
  uint16_t index;
  void* data;
  uint16_t level;
  CmdViewState view;
  uint16_t command;
};

struct UndoListNode {
  UndoListNode* next;
  GPageList* list;
};

struct UndoState {
  UndoRecord records[UNDO_RING_SIZE];
  uint16_t newest;
  uint16_t oldest;
  uint16_t count;
  uint16_t level;
  uint16_t recording;
  GPage* undoPage;
  int32_t dataChanged;
  uint32_t undoBytes;
  UndoListNode* lists;
  uint16_t extraPages;
  int32_t masterEdits;
  uint16_t namesLoaded;  // this state holds a reference to list 3
};

// The head of an undo object buffer; one u16 position per saved object follows.
struct UndoObjBuf {
  void* first;
  uint16_t count;
  uint32_t flags;
  void* cursor;
  uint16_t restored;
  uint16_t positions[1];
};

const CmdTableEntry* CmdTable();  // CMD_TABLE_SIZE entries

int CmdViewAllowed(int viewMode, uint16_t mask);
int CmdLookup(uint16_t id, int viewMode);
int CmdInTable(PresInst* pres, uint16_t id);
int CmdAllowed(PresInst* pres, uint16_t id);
int CmdIsHelp(uint16_t id);
int CmdExecute(PresInst* pres, uint16_t id, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4);
// The same with the arguments as the handler gets them (words and an object).
int CmdExecuteWith(PresInst* pres, uint16_t id, const CmdArgs& args);
int CmdUndo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);

int UndoInit(PresInst* pres);
void UndoTerm(PresInst* pres);
void UndoEnable(PresInst* pres, int on);
int UndoIsEnabled(PresInst* pres);
int UndoAvailable(PresInst* pres);
// The Edit menu's Undo text ("&Undo <name>\tAlt+BkSp") into a buffer of `size` bytes.
char* UndoMenuText(PresInst* pres, char* buffer, int size = 80);
void UndoDiscardAll(PresInst* pres);
void UndoDropCommand(PresInst* pres, uint16_t id);
uint16_t UndoPeekCommand(PresInst* pres);
void* UndoPeekData(PresInst* pres);
void UndoReplaceTop(PresInst* pres, void* data);
void UndoAdjustPlaceholder(PresInst* pres, int up);
int UndoCount(PresInst* pres);  // records in the ring
UndoState* UndoStateOf(PresInst* pres);

void UndoDataChanged(PresInst* pres, int32_t delta, int alsoMaster);
int UndoIsDataChanged(PresInst* pres);
void UndoMasterEditCount(PresInst* pres, int32_t delta);
int UndoMasterEdited(PresInst* pres);

GPage* UndoPageCreate(PresInst* pres);
void UndoPageDelete(PresInst* pres, GPage* page);

void* UndoBufAlloc(PresInst* pres, uint16_t size);
void UndoBufFree(PresInst* pres, void* buffer);
uint16_t UndoBufCount(const void* buffer);
GPageList* UndoListPush(PresInst* pres);
void FreeUndoGPLST(PresInst* pres, GPageList* list);

// Object copies kept on the hidden undo page, listed in an undo object buffer.
void* UndoCopySelection(PresInst* pres, GPage* page);
void* UndoCopyObjects(PresInst* pres, GPage* page, uint32_t flags);
void* UndoCopyPageObjects(PresInst* pres, GPage* page, uint32_t flags);
void* UndoRestoreNext(PresInst* pres, void* buffer, GPage* page, uint16_t* position);
// The generic object undo's restore: the copy takes the place of the object now
// at its saved position of the page.
void* UndoRestoreNextBlock(PresInst* pres, GPage* page, void* buffer, uint16_t* position);
int UndoFindSaved(PresInst* pres, void* buffer, uint16_t position);
void UndoBufFreeObjects(PresInst* pres, void* buffer);
void UndoBufRewind(void* buffer);

