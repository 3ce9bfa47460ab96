// Modules: loading our libraries from the program folder only, counted loads,
// start-up and WEP entries, exported names, failure codes.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "kernel/dospath.h"
#include "kernel/module.h"
#include "win/kernel.h"
#include "win/test_core.h"

namespace {

// Tests how libraries are loaded, counted, looked up and released through module handles. A load
// gives a handle of 32 or more, or a failure code below 32. Loading the same library again raises
// its count, and its WEP entry runs when the last load is freed. The entries leave debug events or
// raise counters, from which the tests tell how often they ran. Real resolves links so that paths
// can be compared with those the module layer reports, and gives an empty string when a path
// cannot be resolved.
std::string Real(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// Counts events whose text matches exactly, since the last ClearEvents; each comparison adds 1 or
// 0.
int DebugLines(const std::string& text) {
  int n = 0;
  for (const auto& e : plat::test::Events("debug"))
    n += e.text == text;
  return n;
}

TEST(Modules, LoadsAreCountedAndRunStartUpAndWepOnce) {
  plat::test::ClearEvents();
  HINSTANCE h = LoadLibrary("MODLIBA.DLL");
  ASSERT_GE(h, 32);
  EXPECT_EQ(DebugLines("MODLIBA LIBMAIN"), 1);
  EXPECT_EQ(LoadLibrary("modliba.dll"), h);  // the same library, counted
  EXPECT_EQ(LoadLibrary("MODLIBA"), h);
  EXPECT_EQ(DebugLines("MODLIBA LIBMAIN"), 1);
  EXPECT_EQ(GetModuleHandle("MODLIBA.DLL"), h);
  EXPECT_EQ(GetModuleHandle("modliba"), h);

  FARPROC add = GetProcAddress(h, "ADDTWO");
  ASSERT_NE(add, nullptr);
  // A FARPROC carries no signature, so the cast has to name the one the library function really
  // has. 40 goes in and 42 comes out.
  EXPECT_EQ(FarToProc<int (*)(int)>(add)(40), 42);
  // Names are found in either letter case. An unknown name and a lookup by number both give null.
  EXPECT_EQ(GetProcAddress(h, "addtwo"), add);
  EXPECT_EQ(GetProcAddress(h, "NOSUCHENTRY"), nullptr);
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(MakeProcInstance(add, h), add);
  FreeProcInstance(add);

  auto* marker = static_cast<int*>(plat::ModuleSymbol(h, "modlib_marker"));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(*marker, 7);
  EXPECT_EQ(plat::ModuleLinuxPath(h), Real(plat::ProgramFolder() + "/libmodliba.so"));

  // Three loads were made above, so three frees are needed. After two of them the entries must
  // still resolve; the third runs WEP, and from then on lookups through h give null or an empty
  // path.
  FreeLibrary(h);
  FreeLibrary(h);
  EXPECT_EQ(DebugLines("MODLIBA WEP 0"), 0);
  EXPECT_NE(GetProcAddress(h, "ADDTWO"), nullptr);
  FreeLibrary(h);
  EXPECT_EQ(DebugLines("MODLIBA WEP 0"), 1);
  EXPECT_EQ(GetProcAddress(h, "ADDTWO"), nullptr);
  EXPECT_EQ(GetModuleHandle("MODLIBA"), 0);
  EXPECT_EQ(plat::ModuleSymbol(h, "modlib_marker"), nullptr);
  EXPECT_EQ(plat::ModuleLinuxPath(h), "");
  plat::test::ClearEvents();
  FreeLibrary(h);  // once more: a stale handle, noted and ignored
  EXPECT_EQ(plat::test::Events("contract").size(), 1u);
  EXPECT_EQ(DebugLines("MODLIBA WEP 0"), 0);
}

TEST(Modules, BareNamesNeverComeFromTheCurrentFolder) {
  // libmodlibaway.so exists only outside the program folder.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The library's own folder is made current, so a search there would find it. The result 2 shows
  // that a bare name does not lead there.
  ASSERT_EQ(chdir(MODLIB_ELSEWHERE), 0);
  EXPECT_EQ(LoadLibrary("MODLIBAWAY.DLL"), 2);
  // The current folder belongs to the whole process, so it is put back before the remaining loads.
  ASSERT_EQ(chdir(cwd), 0);
  // Named by its folder it loads.
  std::string dosFolder = plat::dos::FromLinux(MODLIB_ELSEWHERE);
  ASSERT_FALSE(dosFolder.empty());
  HINSTANCE away = LoadLibrary((dosFolder + "\\MODLIBAWAY.DLL").c_str());
  ASSERT_GE(away, 32);
  EXPECT_NE(GetProcAddress(away, "ADDTWO"), nullptr);
  // The copy of modliba out there is another module than the one beside the program.
  HINSTANCE here = LoadLibrary("MODLIBA.DLL");
  // Both files are named libmodliba.so, so the two handles can differ only if modules are told
  // apart by path and not by name.
  HINSTANCE there = LoadLibrary((dosFolder + "\\MODLIBA.DLL").c_str());
  ASSERT_GE(here, 32);
  ASSERT_GE(there, 32);
  EXPECT_NE(here, there);
  EXPECT_EQ(plat::ModuleLinuxPath(there), Real(std::string(MODLIB_ELSEWHERE) + "/libmodliba.so"));
  FreeLibrary(there);
  FreeLibrary(here);
  FreeLibrary(away);
}

TEST(Modules, FailuresGiveCodesBelow32) {
  struct Case {
    const char* name;
    HINSTANCE expected;
  };
  const Case cases[] = {
      {"TOOLHELP.DLL", 2},   // not provided
      {"NOSUCHLIB.DLL", 2},  // no such file
      {"", 2},
      {".DLL", 2},
      {"MODBAD.DLL", 11},    // not a shared library
      {"MODNOEXP.DLL", 11},  // a shared library, but not one of ours
      {"MODREFUSE.DLL", 0},  // its start-up entry refused
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadLibrary(c.name), c.expected) << c.name;
  EXPECT_EQ(LoadLibrary(nullptr), 2);
  // A library that refused to start must not stay findable by its name.
  EXPECT_EQ(GetModuleHandle("MODREFUSE"), 0);
  std::string dosBin = plat::dos::FromLinux(plat::ProgramFolder());
  HINSTANCE missingFolder = LoadLibrary((dosBin + "\\NO_SUCH_FOLDER\\MODLIBA.DLL").c_str());
  // Both file not found and path not found are accepted for a missing folder.
  EXPECT_TRUE(missingFolder == 2 || missingFolder == 3) << missingFolder;
}

// These counters are not reset anywhere, so the test below expects totals counted from the start
// of the program.
int g_builtInStarts = 0;
int g_builtInWeps = 0;
// The first call returns 1, and a non-zero result from a start-up entry means success.
int BuiltInStart(HINSTANCE, WORD, WORD, LPSTR) { return ++g_builtInStarts; }
int BuiltInWep(int) { return ++g_builtInWeps; }
int BuiltInModes() { return 4; }

TEST(Modules, BuiltInModulesNeedNoFile) {
  // Being static, the table keeps its address valid after the test returns. The pair of null
  // pointers marks its end.
  static const EXPORTENTRY table[] = {
      TAV_EXPORT("LIBMAIN", BuiltInStart),
      TAV_EXPORT("WEP", BuiltInWep),
      TAV_EXPORT("DEVICEMODE", BuiltInModes),
      {nullptr, nullptr},
  };
  plat::RegisterBuiltInModule("TESTDRV", table);
  HINSTANCE h = LoadLibrary("TESTDRV.drv");
  ASSERT_GE(h, 32);
  // Extension and letter case are ignored, so this counts as a second load. The start-up entry has
  // still run once, and two frees are needed before WEP runs.
  EXPECT_EQ(LoadLibrary("testdrv.dll"), h);
  EXPECT_EQ(g_builtInStarts, 1);
  EXPECT_EQ(FarToProc<int (*)()>(GetProcAddress(h, "DeviceMode"))(), 4);
  EXPECT_EQ(GetModuleHandle("TESTDRV"), h);
  char buf[64];
  EXPECT_EQ(GetModuleFileName(h, buf, sizeof buf), 0);  // there is no file behind it
  FreeLibrary(h);
  EXPECT_EQ(g_builtInWeps, 0);
  FreeLibrary(h);
  EXPECT_EQ(g_builtInWeps, 1);
  EXPECT_EQ(GetModuleHandle("TESTDRV"), 0);
  // A DOS path is a file, never the built-in module.
  std::string dosBin = plat::dos::FromLinux(plat::ProgramFolder());
  EXPECT_LT(LoadLibrary((dosBin + "\\TESTDRV.DRV").c_str()), 32);
}

TEST(Modules, TheProgramIsAModule) {
  HMODULE self = GetModuleHandle(nullptr);
  ASSERT_GE(self, 32);
  EXPECT_EQ(GetModuleHandle("PLATFORM_KERNEL_MODULE_TEST"), self);
  EXPECT_EQ(GetModuleHandle("PLATFORM_KERNEL_MODULE_TEST.EXE"), self);
  // /proc/self/exe is a link to the running program, so resolving it gives the path expected for
  // this module.
  EXPECT_EQ(plat::ModuleLinuxPath(self), Real("/proc/self/exe"));
  // The program's module answers symbols of the program and of what it links.
  EXPECT_NE(plat::ModuleSymbol(self, "malloc"), nullptr);
  EXPECT_EQ(plat::ModuleSymbol(self, "no_such_symbol_anywhere"), nullptr);
  // Freeing the program's own module has no effect, unlike a library whose last load is freed.
  FreeLibrary(self);  // the program stays
  EXPECT_EQ(GetModuleHandle(nullptr), self);
}

TEST(Modules, FileNamesAreDosPathsCutToTheBuffer) {
  HMODULE self = GetModuleHandle(nullptr);
  std::string expected = plat::dos::FromLinux(Real("/proc/self/exe"));
  ASSERT_FALSE(expected.empty());
  char buf[300];
  int n = GetModuleFileName(self, buf, sizeof buf);
  EXPECT_EQ(n, static_cast<int>(expected.size()));
  EXPECT_EQ(expected, buf);
  EXPECT_EQ(buf[1], ':');
  char small[6] = "*****";
  // A size of 4 leaves room for three characters and the closing zero, and the result counts only
  // the characters. Without that zero the stars after it would show up in the string.
  EXPECT_EQ(GetModuleFileName(self, small, 4), 3);
  EXPECT_EQ(std::string(small), expected.substr(0, 3));
  EXPECT_EQ(GetModuleFileName(self, small, 0), 0);
  // 0x7777 stands for no loaded module, so no name is returned.
  EXPECT_EQ(GetModuleFileName(0x7777, buf, sizeof buf), 0);

  HINSTANCE lib = LoadLibrary("MODLIBA.DLL");
  ASSERT_GE(lib, 32);
  n = GetModuleFileName(lib, buf, sizeof buf);
  // The string is built from the returned length, so a wrong count would fail the comparison too.
  EXPECT_EQ(std::string(buf, n), plat::dos::FromLinux(plat::ModuleLinuxPath(lib)));
  FreeLibrary(lib);
}

}  // namespace
