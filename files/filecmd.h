// File commands and the path helpers the application frame calls. Until the
// files subsystem is built, New, Close and Exit work, an existing file can be
// named on the command line (its contents are not read yet), and the other File
// commands report that they are not implemented.
#pragma once

#include <cstdint>

#include "files/iofile.h"
#include "win/windows.h"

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

