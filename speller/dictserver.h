// The spelling program's hidden window and the protocol it answers.
#pragma once

#include <string>
#include <vector>

#include "speller/dictengine.h"
#include "speller/suggest.h"
#include "win/windows.h"

namespace dict {

// The server-wide state: one instance serves every client.
struct DictServer {
  int16_t clients = 0;
  // The programs behind the attaches whose sender is known, one entry per
  // attach: a program that ends without detaching is counted out.
  std::vector<uint64_t> attachedPrograms;
  int openLanguage = 0;
  long openResult = 0;
  std::string userPath;
  HWND pollWindow = 0;
  int pollAnswer = 0;
  HWND window = 0;
  DictAltSlot alternatives[8];
  int alternativeCount = 0;
  DictContext context;
};

DictServer& DictServerState();
// Drops every open file and starts the state afresh (tests).
void DictServerReset();

LRESULT DICTWINDOWPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DictRegisterClass(HINSTANCE instance, const char* className);
HWND DictCreateWindow(HINSTANCE instance, const char* className);
int DictWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);

}  // namespace dict
