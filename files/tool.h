// Bindings of document windows to their files: the path, the record file the
// document is read from, and the reservation, a second open for writing that
// keeps other programs from writing the file while this window holds it.
// Saving goes through a temporary file in the same folder, which replaces the
// document only once it is written whole.
#pragma once

#include <cstdint>

#include "files/iofile.h"

inline constexpr uint16_t ERR_TOOL_BAD_STATE = 9577;   // "(Internal error) Bad reservation state detected in %s"
inline constexpr uint16_t ERR_TOOL_BAD_MODE = 9578;    // "(Internal error) Bad reservation mode detected in %s"
inline constexpr uint16_t ERR_TOOL_CHANGED = 9580;     // "File on disk is different from the file in the window"
inline constexpr uint16_t ERR_TOOL_NO_FILE = 9581;     // "Cannot find file %s"
inline constexpr uint16_t ERR_TOOL_BAD_NAME = 9582;    // "File name %s is invalid"
inline constexpr uint16_t ERR_TOOL_DELETE = 9583;      // "(Internal error) Cannot delete file %s"
inline constexpr uint16_t ERR_TOOL_CANT_OPEN = 9584;   // "Cannot open file %s"
inline constexpr uint16_t ERR_TOOL_CANT_CLOSE = 9585;  // "(Internal error) Cannot close file"
inline constexpr uint16_t ERR_TOOL_CLOSE_DELETE = 9586; // "(Internal error) Cannot delete file %s", on closing
inline constexpr uint16_t ERR_TOOL_BAD_WINDOW = 9589;  // "(Internal error) Invalid window name %s"
inline constexpr uint16_t ERR_TOOL_NO_BACKUP = 9590;   // "Cannot save the backup file"
inline constexpr uint16_t ERR_TOOL_NOT_RESERVED = 9591; // "Cannot save file %s -- you do not have the reservation"
inline constexpr uint16_t ERR_TOOL_SAVE_FAILED = 9597; // "The file %s was not saved; the copy on disk is unchanged."
inline constexpr uint16_t ERR_TOOL_FILE_READ_ONLY = 9611;   // "Cannot save file %s -- the file is read-only"
inline constexpr uint16_t ERR_TOOL_DISK_READ_ONLY = 9612;   // "Cannot save file %s -- its disk is write-protected"
inline constexpr uint16_t ERR_TOOL_FOLDER_READ_ONLY = 9613; // "Cannot save file %s -- you may not write in its folder"

// Binding flags.
inline constexpr uint16_t TOOL_CREATED = 0x02;   // created by this binding, holds no saved document yet
inline constexpr uint16_t TOOL_NEW = 0x04;       // new file, never saved
inline constexpr uint16_t TOOL_RES_MADE = 0x08;  // the reservation created the file

// The binding of a window to its file.
struct PresDocFile {
  char path[IO_PATH_SIZE];  // full normalised path, ANSI
  IOFile* file;             // the record file the document is read from
  uint16_t resOpenMode;     // 0x12 existing file or 0x18 new file
  uint16_t resMode;         // 1 automatic, 0 manual
  uint16_t resState;        // 1 reserved
  IOFindRecord stamp;       // directory entry when last opened, reserved, released or saved
  uint16_t flags;
  uint16_t reserveTag;
  uint16_t fileIsReserved;  // 1 when file is the reserved object
  IOFile* resFile;          // the reserved record file, open for read and write
  // A save in progress: the temporary file the document is written to.
  IOFile* saveFile;
  char saveTemp[IO_PATH_SIZE];  // its path, OEM
  PresDocFile* saveOld;         // Save As: the binding as it was, until the save ends
  uint16_t saveDone;            // the temporary file has replaced the document
};

int ToolOpenFile(const char* path, PresDocFile** binding, int mode, char* displayName);
int ToolNewFile(const char* path, PresDocFile** binding, char* displayName);
// Prepares a save to path (null: the binding's own): backup, reservation of a
// new target, and the temporary file that ToolFileRecHandle hands out until
// ToolSaveEnd. A file that someone else holds reserved is not written (9591).
int ToolSaveFile(const char* path, uint16_t backup, PresDocFile* binding, char* displayName);
// Ends the save ToolSaveFile began. written = 1: the temporary file is
// flushed and put in the document's place, and only then does the binding take
// the new name; any failure keeps the previous file whole and is reported.
// written = 0: everything is undone and the binding is as before.
int ToolSaveEnd(PresDocFile* binding, int written, char* displayName);
// Flushes the temporary file of a save in progress and puts it in the
// document's place, so that what depends on the document being on disk (the
// end of the undo history) can wait for it; ToolSaveEnd then only rebinds.
// 0 also when no save is in progress; a failure ends the save as ToolSaveEnd does.
int ToolSaveCommit(PresDocFile* binding);
int ToolCloseFile(PresDocFile* binding);
IOFile* ToolFileRecHandle(PresDocFile* binding);
int ToolFileName(const PresDocFile* binding, char* out);
uint16_t ToolCheckNewFile(const PresDocFile* binding);
int ToolResStateQuery(const PresDocFile* binding, uint16_t* state);
int ToolResStateSet(PresDocFile* binding, uint16_t state);
int ToolResModeQuery(const PresDocFile* binding, uint16_t* mode);
int ToolResModeSet(PresDocFile* binding, uint16_t mode);
// Runs dialog 17; 1 when the reservation state was changed.
int ToolNetworkOptions(PresDocFile* binding, HWND owner);
void ToolDisplayName(const PresDocFile* binding, char* out);
