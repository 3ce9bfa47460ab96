// The program's own file dialogs: File Open (16), File Save As (21) and the
// question before an existing file is overwritten (20). They list the files of
// the shown folder that match the chosen type and its folders, and hand back a
// full path.
#pragma once

#include <cstdint>

#include "files/iofile.h"
#include "win/windows.h"

struct PresDocFile;

inline constexpr int FILE_TYPES_MAX = 15;

struct FileTypeList {
  uint16_t enabled[FILE_TYPES_MAX];
  char ext[FILE_TYPES_MAX][4];
  char desc[FILE_TYPES_MAX][33];
};

// 0 on OK with path, type and check box written back; non-zero on Cancel.
int FileDlgOpen(uint16_t typeCount, const FileTypeList* types, uint16_t* selected, uint16_t* replaceFile, char* path);
// File Directory: 0 on OK with the chosen folder; the shown folder is written back also on Cancel.
int FileDlgDirectory(char* path);
// 0 on OK: answer 1 save the bound file under its name, 3 under the new name in `name`.
int FileDlgSaveAs(uint16_t typeCount, const FileTypeList* types, const PresDocFile* binding, char* name,
                  uint16_t* answer);
// Asks before an existing file is replaced (Replace, Backup, Cancel) and prepares
// the binding for the path: 0 with the path replaced by the display name, 2 on
// Cancel, or the error.
// The questions before a modified window closes and before the program ends:
// 0 with answer 1 (or 2 for all windows) save, 4 discard; 9585 on Cancel (not pushed).
int FileDlgCloseQuestion(const char* path, const PresDocFile* binding, uint16_t* answer);
int FileDlgExitQuestion(uint16_t* answer);
int FileDlgSaveConfirm(const PresDocFile* binding, PresDocFile* target, char* path, HWND owner);
