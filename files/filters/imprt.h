// File Import (command 73) and File Import Graph (77): the dialog, the probes
// that decide a file's kind by its content, and the importers of pictures and
// plain text; the kinds' readers are reached through the importer table
// (files/imptab.h). Also the bitmap file dialog of the attribute dialogs.
#pragma once

#include <cstdint>

#include "files/filedlg.h"
#include "win/windows.h"

struct PresInst;
struct IOFile;

inline constexpr UINT CMD_FILE_IMPORT = 73;
inline constexpr UINT CMD_FILE_IMPORT_GRAPH = 77;

// The type lists of the dialogs; each answers its count (9, 5, 3).
uint16_t ImportKindList(FileTypeList* list);
uint16_t ImportGraphKindList(FileTypeList* list);
uint16_t ImportBitmapKindList(FileTypeList* list);

// The whole command: dialog, probes, the reader of the kind. graph 1 for Import Graph.
void ImportCmd(PresInst* pres, int graph);
// The probes and reader part of the command for a path already chosen (File
// Import's path, upper case): the file is opened, probed and read. Answers the
// kind that took it, or -1 when it could not be opened or no kind took it
// (the message pushed).
int ImportFile(PresInst* pres, const char* path, const char* graphName);
// The kind whose probe accepts the open file, in the command's order; -1 for none.
int ImportProbeFile(PresInst* pres, IOFile* file, const char* path);

// The command's own probes (each from the start of the file; a failed read is "no").
int ImportIsDrw(PresInst* pres, IOFile* file, const char* path);
int ImportIsPortfolio(PresInst* pres, IOFile* file, const char* path);
int ImportIsPic(PresInst* pres, IOFile* file, const char* path);
int ImportIsPlaceableWmf(PresInst* pres, IOFile* file, const char* path);
int ImportIsImageFile(PresInst* pres, IOFile* file, const char* path);
int ImportIsPlainText(PresInst* pres, IOFile* file, const char* path);
int ImportIsChartFile(PresInst* pres, IOFile* file, const char* path);
int ImportIsWorksheet(PresInst* pres, IOFile* file, const char* path);

// A picture file placed on the current page and selected: 1 when it was made.
int ImportImageFile(PresInst* pres, const char* path);
// Plain text from the open file into the outline (outliner view) or a new text
// of the current page: 1 when it went in.
int ImportTextFile(PresInst* pres, IOFile* file, const char* path);

// The File Import dialog with the bitmap types, from and to the presentation's
// File Import type: 1 with the chosen path.
int ImportBitmapFileDlg(PresInst* pres, char* path);

// The names Import Graph offers for a worksheet, and the one chosen.
struct NamedGraphChoice {
  uint16_t count;
  char** names;
  char chosen[33];
};
// Lists a worksheet's named graphs: the link code fills it; null until it does
// (Import Graph then offers no names). 0 on success with the names set.
struct ImportGraphHooks {
  int (*listGraphs)(IOFile* file, NamedGraphChoice* choice) = nullptr;
  void (*freeList)(NamedGraphChoice* choice) = nullptr;
};
void ImportSetGraphHooks(const ImportGraphHooks& hooks);
uint32_t ImportNamedGraphsCallback(HWND dialog, uint16_t query, const char* name, uintptr_t data);
BOOL NamedGraphsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Joins the filters into the program (start-up): the command's probes and readers.
void FiltersJoin();
