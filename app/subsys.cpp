// The fallbacks of the subsystem entry table: a program without presentations,
// files, charts, links or ruler.
#include "app/subsys.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "pres/pres.h"  // the message number only

namespace {

// Keeps the live table of subsystem entries and the default functions behind it. The table starts
// as a copy of kFallbacks, so a call through AppSubsystems reaches a real function even before
// anything is installed. AppSubsystemsInstall rebuilds the table from the fallbacks and the
// caller's non-null entries, and a reference obtained earlier sees the change. The path helpers
// here assume output buffers of 256 bytes.
constexpr int kPathSize = 256;

LRESULT PlainWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
LRESULT PlainDocument(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefMDIChildProc(w, m, wp, lp); }
int Ready(HINSTANCE, int, int) { return 1; }
LRESULT NoConversation(HWND, WPARAM, LPARAM) { return 0; }
void NothingToFlush(HWND) {}
int ClassReady(HINSTANCE) { return 1; }
int EngineReady() { return 1; }
int ViewerReady(void*) { return 0; }
HWND NoWindow() { return 0; }
int PrintReady() { return 0; }  // 0: the print module is ready
void NoPrinter(PresInst*, int) {}
HWND NoPresentation(const char*, const char*, PresDocFile*, int, int) { return 0; }
HWND NoFirst(HWND) { return 0; }
HWND NoNext(HWND) { return 0; }
void ReportCommand(HWND, UINT command) { AppReportNotImplemented(command); }
int MayExit() { return 1; }
int SameName(const char* base, char* buffer) {
  std::snprintf(buffer, kPathSize, "%s", base);
  return 0;
}
int NoFile(const char*, PresDocFile**, int, char*) { return 1; }
int CopyPath(const char* text, char* out) {
  // Null, empty and anything of 255 characters or more is refused, so the longest accepted path
  // has 254 characters and the copy is never cut.
  if (text == nullptr || text[0] == 0 || std::strlen(text) >= kPathSize - 1) return 1;
  std::snprintf(out, kPathSize, "%s", text);
  return 0;
}
int StayInDir(const char*) { return 1; }
void KeepName(const char* name, const char*, char* out, int) { std::snprintf(out, kPathSize, "%s", name); }
void Append(char* directory, const char* name) {
  size_t n = std::strlen(directory);
  // "C:\A" and "B" give "C:\A\B"; an empty directory, or one that ends in a backslash, gets no
  // separator. The directory text must be shorter than 256 characters, or the remaining size
  // wraps.
  std::snprintf(directory + n, kPathSize - n, "%s%s", n > 0 && directory[n - 1] != '\\' ? "\\" : "", name);
}
int NoSplit(const char*, char*, char*) { return 1; }
int NoPath(const char*, int* isDirectory) {
  if (isDirectory) *isDirectory = 0;
  return 1;
}
uint16_t NoFontManager(HINSTANCE, MMHeap*, HDC) { return 1; }  // nothing to warn about

// Entries are matched by position and several share a signature, so a swapped pair would still
// compile: keep the field order of AppSubsystemHooks.
constexpr AppSubsystemHooks kFallbacks = {
    PlainDocument, PlainWindow, PlainWindow, PlainWindow, PlainWindow, PlainWindow, PlainWindow, PlainWindow,
    Ready,         NoConversation, NothingToFlush, ClassReady, EngineReady, ViewerReady, NoWindow,
    PrintReady,    NoPrinter,   NoPresentation, NoFirst, NoNext, ReportCommand, MayExit, SameName, NoFile,
    CopyPath,      StayInDir,   KeepName, Append, NoSplit, NoPath, NoFontManager,
};

AppSubsystemHooks g_hooks = kFallbacks;

}  // namespace

void AppSubsystemsInstall(const AppSubsystemHooks* hooks) {
  if (!hooks) {
    g_hooks = kFallbacks;
    return;
  }
  // Every entry is a function pointer of the same size; take each one that is set.
  constexpr size_t count = sizeof(AppSubsystemHooks) / sizeof(void (*)());
  static_assert(sizeof(AppSubsystemHooks) == count * sizeof(void (*)()));
  void (*given[count])();
  void (*result[count])();
  std::memcpy(given, hooks, sizeof given);
  // The base is the fallbacks, not g_hooks: an entry set by an earlier install is dropped when
  // this call leaves it null.
  std::memcpy(result, &kFallbacks, sizeof result);
  for (size_t i = 0; i < count; ++i)
    if (given[i]) result[i] = given[i];
  std::memcpy(&g_hooks, result, sizeof result);
}

const AppSubsystemHooks& AppSubsystems() { return g_hooks; }

void AppReportNotImplemented(UINT command) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", command);
  ErrPush1(ERR_ERROR, ERR_CMD_NOT_IMPLEMENTED, number);
}
