// File commands and the path helpers the application frame calls. Until the
// files subsystem is built, New, Close and Exit work, an existing file can be
// named on the command line (its contents are not read yet), and the other File
// commands report that they are not implemented.
#pragma once

#include <cstdint>

#include "win/windows.h"

inline constexpr uint16_t ERR_BAD_PATH = 9573;        // the text is no usable path
inline constexpr uint16_t ERR_PATH_NOT_FOUND = 9574;  // no such file or directory
inline constexpr uint16_t ERR_FILE_NOT_FOUND = 9841;  // DOS error 2
inline constexpr int IO_PATH_SIZE = 256;

// An opened document file.
struct PresDocFile {
  HFILE handle;
  char path[IO_PATH_SIZE];
};

struct AppSubsystemHooks;  // app/subsys.h
// Fills the frame's entries of the File commands and paths (the join step at start-up).
void FilesJoinApp(AppSubsystemHooks* hooks);

void FileCmdDispatch(HWND window, UINT command);
int FileCmdQueryExit();
int FileCmdCanCloseAll();
void FileCmdCloseAll();
int FileCmdNewWindowName(const char* base, char* buffer);
int ToolOpenFile(const char* path, PresDocFile** file, int mode, char* windowName);
// Closes a document file ToolOpenFile gave.
void ToolCloseFile(PresDocFile* file);

int IOParsePath(const char* text, char* out);
int IOCheckPath(const char* path, int* isDirectory);
int IOSetCurDir(const char* path);
// Adds ".ext" when the name has no extension (or always with force); out holds IO_PATH_SIZE bytes.
void IOChangeExt(const char* name, const char* ext, char* out, int force);
void IOAppendPath(char* directory, const char* name);
int IOSplitPath(const char* path, char* directory, char* name);
