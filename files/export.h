// File Export: the current page or the whole presentation written as a file of
// another kind (DOS drawing, CGM, portfolio, Windows metafile, screen show).
// The writers of the kinds plug into the export table at start-up; a kind
// whose writer is not there is refused with a message.
#pragma once

#include <cstdint>

#include "files/filedlg.h"
#include "win/windows.h"

struct PresInst;

inline constexpr uint16_t EXPORT_KIND_COUNT = 5;
inline constexpr uint16_t EXPORT_KIND_DRW = 0, EXPORT_KIND_CGM = 1, EXPORT_KIND_PFL = 2, EXPORT_KIND_WMF = 3,
                          EXPORT_KIND_SHW = 4;
inline constexpr uint16_t EXPORT_OPTIONS_KIND = EXPORT_KIND_SHW;
inline constexpr uint16_t EXPORT_OPTIONS_DIALOG = 540;
inline constexpr uint16_t ERR_EXPORT_ONE_PAGE = 9425;     // "You can only export one page at a time."
inline constexpr uint16_t ERR_EXPORT_UNKNOWN_TYPE = 9303;  // "%s, unknown file type."
inline constexpr uint16_t ERR_EXPORT_NO_WRITER = 9426;     // "%s cannot be exported as this kind yet."

// The screen-show export options of a presentation, stored with it.
struct ShowExportOptions {
  uint16_t automatic;
  uint16_t delay;  // tenths of a second
  uint16_t vga;
  uint16_t runFromDos;
  uint16_t pageCount;
};

// A writer: 1 when the file was written, 0 after it reported its failure.
using ExportWriter = uint32_t (*)(PresInst* pres, const char* path);

// What the File Export dialog gets and gives back.
struct ExportDialogArgs {
  const FileTypeList* kinds;
  uint16_t count;
  uint16_t optionsKind;
  FileDlgOptionsProc options;
  uintptr_t optionsData;  // the ShowExportOptions, handed back to `options` as given
  char* name;            // in: the default name; out: the path chosen
  uint16_t* kind;        // in: the kind offered; out: the kind chosen
};
// 0 on OK, non-zero on Cancel.
using ExportDialogProc = int (*)(const ExportDialogArgs* args);

struct ExportTable {
  ExportWriter writers[EXPORT_KIND_COUNT] = {};
  ExportDialogProc dialog = nullptr;                      // null: the command's own dialog
  int (*sorterSelectedCount)(PresInst* pres) = nullptr;  // pages selected in the sorter
};
ExportTable& Exporters();

// Fills the kind list (extensions and the texts of "&Export as:"); answers 5.
uint16_t ExportKindList(FileTypeList* out);
// File Export (command 75).
void ExportCmd(PresInst* pres);
// The options callback of the File Export dialog: dialog 540 on the options.
void ExportOptionsDlg(HWND owner, uintptr_t options);
BOOL ExportOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The default name: the bound file's (or "PRES") with the kind's extension, as a full path.
void ExportDefaultName(PresInst* pres, uint16_t kind, char* out);
// The options a new presentation starts with.
void ExportDefaultOptions(ShowExportOptions* options);
