// The object clipboard: Edit Copy, Cut, Paste and Paste Link of a presentation.
// The page view copies its selected objects (as one page "Clipboard" of a small
// page list), the sorter its selected pages, and a text being edited (or the
// outline) its selected text. Each copy keeps its data inside the program as a
// private format and offers the desktop's standard formats (a metafile picture,
// a device-independent bitmap, a bitmap, plain text and, for one page, a link to
// it), rendered only when a program asks for them. Paste Link makes a metafile
// object linked to the picture's source.
// Cut and paste of objects and pages are table commands with undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pres/pres.h"
#include "win/windows.h"

struct TeBlock;

inline constexpr uint16_t CMD_CLIP_PASTE_OBJECTS = 1308;
inline constexpr uint16_t CMD_CLIP_PASTE_PAGES = 1309;
inline constexpr uint16_t CMD_CLIP_CUT_OBJECTS = 1310;
inline constexpr uint16_t CMD_CLIP_CUT_PAGES = 1311;
inline constexpr uint16_t ERR_CLIP_NOTHING = 9304;  // "Nothing on clipboard."
inline constexpr uint16_t ERR_LINK_STRING = 9514;   // "Invalid Link String %s"

// What a copy keeps: the presentation that made it and its pages.
struct DrawClipData {
  PresInst* pres;
  GPageList* pages;
};

// Text conversions and the outline's text, which belong to the editing code; it
// installs them at start-up (until then text copies offer no plain text).
struct ClipTextHooks {
  int (*markupToPlain)(std::string& out, std::string_view tagged);
  int (*plainToMarkup)(std::string& out, const char* plain, int translate);
  int (*importPlain)(PresInst* pres, const char* plain, int translate);
  TeBlock* (*outlineText)(PresInst* pres);
  void (*outlineClear)(PresInst* pres);
  void (*outlinePaste)(PresInst* pres, uint16_t sourceKind, const char* tagged, uint32_t length);
};
void ClipSetTextHooks(const ClipTextHooks* hooks);

// A spreadsheet graph on the clipboard, as the chart code reads it: whether it
// can be pasted, and the chart object it makes on the page (null when none).
// Until the chart code installs them the graph format is passed over.
struct ClipGraphHooks {
  int (*canPaste)(PresInst* pres);
  OogsObject* (*paste)(PresInst* pres, GPage* page);
};
void ClipSetGraphHooks(const ClipGraphHooks* hooks);

void DrawClipInit(PresInst* pres);
void DrawClipRelease(PresInst* pres);
void DrawClipCommand(PresInst* pres, uint16_t command);
void DrawClipQueryPaste(PresInst* pres, int* paste, int* pasteLink);
int16_t DrawClipCopy(PresInst* pres, int16_t cut);
void DrawClipPaste(PresInst* pres);
void DrawClipPasteLink(PresInst* pres);
void DrawClipObjectsBox(GPage* page, RECT* out);
// A metafile picture (CF_METAFILEPICT block) of the page's objects: a single
// metafile object gives its own picture. `shared` makes the block shareable.
HGLOBAL DrawClipCopyMetafile(GPage* page, int16_t shared);
// The presentation that made the clipboard's content, or null.
PresInst* DrawClipOwner();

// The largest picture a paste takes from the clipboard, in pixels.
inline constexpr int32_t CLIP_MAX_PICTURE_SIDE = 8192;

int ClipPasteObjectsDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int ClipPasteObjectsUndo(PresInst* pres, int mode, void* undoData);
int ClipPastePagesDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int ClipPastePagesUndo(PresInst* pres, int mode, void* undoData);
int ClipCutObjectsDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);
int ClipCutPagesDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args);

void DrawClipInstall();
