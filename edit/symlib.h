// Symbol libraries: native files whose pages hold ready-made drawings, every
// usable object of a library page being one symbol, with a 60 x 40 thumbnail of
// each symbol stored beside the pages. The presentation keeps the state of the
// library it browses; the Add Symbols dialog shows the thumbnails and inserts a
// symbol onto the current page (command 1299); Tools Add to Symbol Library puts
// the selection into a library as a new page.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cmd_seams.h"
#include "files/iofile.h"
#include "graphics/oogs.h"
#include "pres/pagebmp.h"
#include "pres/pres.h"

inline constexpr int SYM_THUMB_WIDTH = 60;
inline constexpr int SYM_THUMB_HEIGHT = 40;
inline constexpr int SYM_THUMB_BITS = 4;
inline constexpr uint32_t SYM_THUMB_SIZE = 1280;  // 40 rows of 32 bytes
inline constexpr uint16_t SYM_HEADER_SIZE = 72;
inline constexpr uint16_t SYM_PATH_SIZE = 255;

inline constexpr uint16_t CMD_ADD_SYMBOL = 1299;
inline constexpr uint16_t CMD_ADD_TO_SYMBOL_LIBRARY = 621;
inline constexpr int SYM_DIALOG = 568;

inline constexpr uint16_t ERR_SYM_NONE_SELECTED = 9308;  // "No objects selected."
inline constexpr uint16_t ERR_SYM_NOT_USABLE = 9369;     // some objects cannot be symbols

// The browsed library of a presentation (its `symbols` field).
struct SymLibState {
  uint16_t count = 0;                     // symbols (thumbnails) of the library
  uint32_t value1 = 0, value2 = 0;        // carried from the thumbnail header
  PageBmpHeader* bitmapInfo = nullptr;    // the thumbnails' header and 16 colours
  char path[SYM_PATH_SIZE + 1] = "";      // the browsed library
  std::vector<std::vector<uint8_t>> thumbs;  // the bits of symbol n (empty: none read)
  GPageList* pages = nullptr;             // the library's pages once read
  uint16_t pagesRead = 0;
  HWND dialog = 0;                        // the Add Symbols dialog while open
  uint16_t first = 0, selected = 0;       // first symbol shown, selected symbol
  char defaultName[SYM_PATH_SIZE + 1] = "";
  uint16_t changed = 0;                   // a library was changed by Add to Symbol Library
  uint16_t loading = 0;                   // the thumbnail records being read are the state's own
};

// A path that names its drive or starts at a root.
inline bool SymIsAbsolute(const char* path) {
  return path[0] == '\\' || path[0] == '/' || (path[0] != 0 && path[1] == ':');
}

// Registers the record writer and readers, the commands and the toolbox hook.
void SymRegister();

// The state, made with its default name and an empty page list on first use
// (null without memory); SymFree frees it with everything it holds.
SymLibState* SymStateOf(PresInst* pres);
int SymInit(PresInst* pres);
void SymFree(PresInst* pres);

// 0 for what cannot be a symbol: a graphic placement block, a master text block,
// a picture, a bitmap image or a chart.
uint16_t SymUsable(OogsObject* object);
// The usable objects of a page list in symbol order: pages in list order, each
// page's objects from the back-most, the background skipped. `unusable` counts
// the others when not null.
std::vector<std::pair<GPage*, OogsObject*>> SymObjects(GPageList* list, int* unusable);
OogsObject* SymFindObject(PresInst* pres, SymLibState* state, int n, GPage** page);

// Records 9 and 8 of a page list's symbols; 1 when done (nothing written without a
// usable object; warning 9369 shown first when some are not usable).
int SymWriteBitmaps(PresInst* pres, IOFile* file, GPageList* list);
// Record 9 for `count` symbols, and one thumbnail record of an object.
uint32_t SymWriteHeader(IOFile* file, uint16_t count, uint32_t value1, uint32_t value2);
int SymWriteThumbnail(PresInst* pres, IOFile* file, GPage* page, OogsObject* object, uint16_t number);
// The readers of records 9 and 8 (a damaged record pushes 9333).
int SymReadBitmapHeader(PresInst* pres, uint16_t length, const uint8_t* record);
int SymReadBitmap(PresInst* pres, uint16_t length, const uint8_t* record);

// The library's thumbnails loaded (name empty: none); its pages read once.
void SymLoadLibrary(PresInst* pres, const char* name);
int SymLoadPages(PresInst* pres, SymLibState* state);
// The bits of symbol n, or null.
const uint8_t* SymThumbnail(SymLibState* state, int n);

// Command 1299: inserts symbol args.w1 onto the current page; undo removes it.
int SymInsertDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int SymInsertUndo(PresInst* pres, int mode, void* undoData);

// Tools Add to Symbol Library, and the append of the selection to a library.
void SymAddToLibraryCmd(PresInst* pres);
int SymAppendToFile(PresInst* pres, const char* path);
// A new library at path: the presentation's information, palette and masters,
// a thumbnail header for no symbols, no pages; 1 on success.
int SymCreateLibrary(PresInst* pres, const char* path);

// The Add Symbols dialog.
void SymBrowseDlg(PresInst* pres);
BOOL SymDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BUTTONSUBCLASSPROC(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
// The first shown after a scroll request (SB_ code, thumb position) for `count`.
int SymScrollResult(int first, int count, int code, int position);
