// For fuzz targets that run inside the whole program: the program starts
// headless with its first presentation, and the fuzzer's loop runs from the
// program's first idle step, inside its message loop, so every input meets the
// presentation, its pages and its windows as a user's file would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_user.h"
#include "win/windows.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));

namespace fuzz_program {

// The program's first presentation, set before the first input runs.
inline PresInst* g_pres = nullptr;

// Removes every object of the page but its background and `keep`.
inline void ClearPage(GPage* page, OogsObject* keep = nullptr) {
  if (page == nullptr) return;
  std::vector<OogsObject*> all;
  for (OogsObject* o = OogsLastObject(page->context); o != nullptr; o = OogsStepObject(o, 1))
    if (o != page->background && o != keep) all.push_back(o);
  for (OogsObject* o : all) GPageRemoveObject(page, o);
}

// Deletes the pages past the first `keep` of a list of the presentation.
inline void TrimPages(GPageList* list, int keep) {
  while (GPageListCount(list) > keep) {
    GPage* page = GPageListNth(list, GPageListCount(list));
    if (g_pres->currentPage == page) GPageMakeCurrent(g_pres, GPageListNth(g_pres->pages, 1));
    for (int i = 1; i <= GPageListCount(g_pres->pages); ++i)
      if (GPageListNth(g_pres->pages, i)->master == page) GPageSetMaster(GPageListNth(g_pres->pages, i), nullptr);
    GPageListUnlink(page);
    GPageDelete(page);
  }
}

// Starts the program and runs the fuzzer inside it; `prepare` runs after the
// subsystems are joined and before the program starts (files, stock answers to
// message boxes). Returns only when the program ended before the fuzzer began.
inline int Run(int argc, char** argv, const char* name, int (*one)(const uint8_t*, size_t),
               void (*prepare)() = nullptr) {
  plat::test::StartHeadless(1024, 768);
  TavJoinSubsystems();
  PresResetForTest();
  if (prepare != nullptr) prepare();
  static int s_argc;
  static char** s_argv;
  static int (*s_one)(const uint8_t*, size_t);
  s_argc = argc;
  s_argv = argv;
  s_one = one;
  plat::test::SetIdleScript({[] {
    g_pres = PresFromWindow(Frame().activePres);
    std::exit(LLVMFuzzerRunDriver(&s_argc, &s_argv, s_one));
  }});
  std::string line;
  const int ended = WinMain(GetModuleHandle(nullptr), 0, line.data(), SW_SHOWNORMAL);
  std::fprintf(stderr, "%s: the program ended (%d) before the fuzzer started\n", name, ended);
  ErrShow();
  return 1;
}

}  // namespace fuzz_program
