// The program's own file dialogs: File Open (16), File Directory (24), File
// Save As (21) with its List Files (23), and the questions asked before a
// modified window closes (18), before the program ends (19) and before an
// existing file is written over (20). One dialog procedure, FileDlgProc, serves
// every dialog that lists files (Open, List Files, Directory, and the Import
// dialogs); they all work on one FileDlgData record that the entry points
// fill, run and copy back.
#pragma once

#include <cstdint>

#include "files/iofile.h"
#include "win/windows.h"

struct PresDocFile;

inline constexpr int FILE_TYPES_MAX = 15;

inline constexpr uint16_t ERR_DLG_NOT_READY = 9592;       // "Drive %s is not ready -- close the drive door and retry"
inline constexpr uint16_t ERR_DLG_NO_DIRECTORY = 9593;    // "Cannot find directory %s"
inline constexpr uint16_t ERR_DLG_DISK = 9594;            // "Disk error"
inline constexpr uint16_t ERR_DLG_NETWORK = 9595;         // "Network path %s is invalid -- reconnect or try a different path"
inline constexpr uint16_t ERR_DLG_FAIL_INT24 = 9922;      // "Fail on INT 24"
inline constexpr uint16_t FILE_DLG_CANCEL = 9585;         // a question was cancelled (never pushed)

// File types a dialog offers: the extension (up to 3 characters, may hold "?")
// and the description shown in the type box; `enabled` marks the types whose
// files are listed.
struct FileTypeList {
  uint16_t enabled[FILE_TYPES_MAX];
  char ext[FILE_TYPES_MAX][4];
  char desc[FILE_TYPES_MAX][33];
};

using FileDlgOptionsProc = void (*)(HWND dialog, uintptr_t data);
// Mode 1: may the type with extension `text` have named graphs (0 yes); mode 0:
// pick them from the file `text` (0 done, which ends the dialog with OK).
using FileDlgNamedGraphsProc = uint32_t (*)(HWND dialog, uint16_t mode, const char* text, uintptr_t data);

// One dialog run.
struct FileDlgData {
  uint16_t browse;       // 1: a typed or double-clicked folder is entered and listed; 0: it is the answer
  uint16_t replaceFile;  // check box 399 "Replace current file"
  FileTypeList types;
  uint16_t optionsKind;  // the type for which an Options button is enabled
  uint16_t selected;     // the chosen type
  uint16_t typeCount;    // types in use; 0 for the Directory dialog
  uint16_t openCount;    // Save As: open presentations
  uint16_t modifiedCount;  // Save As: presentations with unsaved changes
  uint16_t saveScope;    // Save As: 1 current file only, 2 all files
  uint16_t focusId;      // the control that last had the focus; OK acts for it
  char name[IO_PATH_SIZE];      // in: start name; out: the chosen path; meanwhile the folder and pattern
  char dir[IO_PATH_SIZE];       // the folder shown
  char startDir[IO_PATH_SIZE];  // the folder current at opening (Save As: the typed name while "All files" is chosen)
  char title[33];               // caption in place of the template's; empty for none
  uintptr_t callbackData;  // handed to the callbacks as given: a number or a pointer
  FileDlgOptionsProc optionsCallback;
  FileDlgNamedGraphsProc namedGraphsCallback;
};

void FileDlgInitData(FileDlgData* d);
// The dialog procedure of every dialog that lists files; DlgData is the record.
BOOL FileDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Checks a path a user gave and turns its failures into the dialogs' messages
// (pushed with the path); 0 when it may be used.
int FileDlgCheckPath(char* path);
// A folder to show: 0 when it exists and is no device.
int FileDlgCheckDir(const char* directory);
// The folder joined with the typed base and the extensions of the enabled types.
void FileDlgBuildSpec(FileDlgData* d);
// Takes the name typed into field 204 for a save: 1 with `name` set, 0 when the dialog stays.
int FileDlgTakeName(HWND dialog, FileDlgData* d);
// The texts of the file information line for a file's size and write date and time.
void FileDlgFormatInfo(uint32_t size, uint16_t date, uint16_t time, char* sizeText, char* dateText, char* timeText);

// 0 on OK with path, type and check box written back; non-zero on Cancel.
int FileDlgOpen(uint16_t typeCount, const FileTypeList* types, uint16_t* selected, uint16_t* replaceFile, char* path);
// File Directory: 0 on OK with the chosen folder; the shown folder is written back also on Cancel.
int FileDlgDirectory(char* path);
// 0 on OK: answer 1 save the bound file under its name, 2 save every
// presentation, 3 save under the new name in `name`; 9591 (shown) when the
// bound file is not reserved; non-zero on Cancel.
int FileDlgSaveAs(uint16_t openCount, uint16_t modifiedCount, uint16_t typeCount, const FileTypeList* types,
                  const PresDocFile* binding, char* name, uint16_t* answer);
// Asks before an existing file is replaced (Replace, Backup or Cancel, as the
// Save setting says) and prepares the binding for writing to the path
// (ToolSaveFile; the caller writes and ends with ToolSaveEnd): 0 with the path
// replaced by the display name, 2 on Cancel, or the error.
int FileDlgSaveConfirm(const char* title, PresDocFile* binding, char* path, HWND owner);
int FileDlgSaveReplace(const char* title, PresDocFile* binding, char* path);
// Lists the current folder's files with the extension into a list box of the
// caller's dialog and selects the one named (else the first); the index selected.
int DrwDlgDirList(HWND dialog, int listBox, const char* name, const char* extension);
// The questions before a modified window closes and before the program ends:
// 0 with answer 1 (or 2 for all windows) save, 4 discard; 9585 on Cancel (not pushed).
int FileDlgCloseQuestion(const char* path, const PresDocFile* binding, uint16_t* answer);
int FileDlgExitQuestion(uint16_t* answer);

// File Import (22): 0 on OK with the path and the chosen type written back. A
// null callback hides "Named Graphs..."; a title replaces the caption.
int FileDlgImport(const char* title, uint16_t typeCount, const FileTypeList* types,
                  FileDlgNamedGraphsProc namedGraphs, uintptr_t callbackData, char* path, uint16_t* selected);
int FileDlgImportOwned(const char* title, uint16_t typeCount, const FileTypeList* types, uint16_t* selected,
                       HWND owner, char* path);
// List Files (23): 0 on OK with the chosen file.
int FileDlgListFiles(const char* title, uint16_t typeCount, const FileTypeList* types, char* path);
int FileDlgListFilesOwned(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path);
// A folder picked through List Files (one type) or File Import (more): 0 on OK
// with the folder of the chosen name; a typed folder is the answer.
int FileDlgPickDir(const char* title, uint16_t typeCount, const FileTypeList* types, char* path);
int FileDlgPickDirOwned(const char* title, uint16_t typeCount, const FileTypeList* types, HWND owner, char* path);
// File Export (25): the name to write and the kind. "Options ..." is offered
// while the kind `optionsKind` is chosen and calls `options` with the dialog
// and `callbackData` (the typed path is then in the record's name). 0 on OK
// with the path and kind written back; non-zero on Cancel.
int FileDlgExport(uint16_t typeCount, const FileTypeList* types, uint16_t optionsKind, FileDlgOptionsProc options,
                  uintptr_t callbackData, char* path, uint16_t* selected);
// The record of the Export dialog being run, for an options callback; null
// outside one.
FileDlgData* FileDlgExportData(HWND dialog);
// A file (pickFile 1) or folder (0) of one type: 1 on OK with the path; a
// chosen folder becomes the current folder.
int DrwFileDialog(const char* extension, const char* description, const char* title, uint16_t pickFile, HWND owner,
                  char* path);
