// Style Choose Looksheet Set: dialog 533 lists the Looksheet-set files (MAS) of
// the template folder, previews their master pages two at a time from the
// thumbnails stored in each file, and command 1303 reads the chosen set into
// the presentation in place of its master pages.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresInst;
struct CmdArgs;

inline constexpr uint16_t MASTERSET_DIALOG = 533;
inline constexpr int MASTERSET_NAME_SIZE = 80;

// One master's thumbnail as the set file stores it.
struct MasterSetImage {
  uint8_t* bits = nullptr;
  uint16_t size = 0;
};

// The chooser's record, for one run of the command.
struct MasterSetChooser {
  PresInst* pres = nullptr;
  HWND dialog = 0;
  uint16_t count = 0;            // master thumbnails of the browsed file
  char path[256] = {};           // the browsed file; empty when none
  uint8_t* header = nullptr;     // 60 bytes: a core bitmap header and 16 colours (blue, green, red)
  MasterSetImage* images = nullptr;
  char (*names)[MASTERSET_NAME_SIZE] = nullptr;
  uint16_t first = 0;            // first master shown, even
  uint16_t headerRead = 0;
};

// Command 263.
void MasterSetChooseCmd(PresInst* pres);
// Do handler of table command 1303: the object is the path of the set file.
int MasterSetLoadDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
BOOL MasterSetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

int MasterSetReadFile(MasterSetChooser* c);
void MasterSetBrowse(MasterSetChooser* c, const char* name);
void MasterSetDirectory(MasterSetChooser* c);
void MasterSetScroll(MasterSetChooser* c, HWND dialog, int code, int position);
void MasterSetDrawItem(MasterSetChooser* c, const DRAWITEMSTRUCT* item);
void MasterSetRepaint(MasterSetChooser* c);
void MasterSetFreeImages(MasterSetChooser* c);

// Registers command 1303's handler.
void MasterSetInit();
