// Modules: the running program and the libraries of ours it loads with dlopen.
#include "kernel/module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/core.h"
#include "core/handles.h"
#include "kernel/dospath.h"
#include "kernel/mod_names.h"
#include "kernel/str_ansi.h"
#include "win/module.h"

namespace plat {
namespace {

using ExportsFn = const EXPORTENTRY* (*)();

struct Module : HandleObject {
  std::string linuxPath;  // real path of the file
  std::string name;       // module name, upper case: "TAVRES"
  // Null for a built-in module, which has no file either; code that uses it has to test it first.
  void* dl = nullptr;
  const EXPORTENTRY* exports = nullptr;
  // Successful LoadLibrary calls not yet matched by FreeLibrary; the module is removed when this
  // reaches zero.
  unsigned loads = 0;
  bool program = false;
  bool builtIn = false;
};

struct ModuleState {
  HandleTable table{32, 0xFFFE};  // module handles are 32 and above: below are error codes
  HMODULE program = 0;
  std::string programFolder;
  std::map<std::string, const EXPORTENTRY*> builtIns;  // by upper-case module name

  ModuleState() {
    auto m = std::make_unique<Module>();
    m->program = true;
    m->loads = 1;
    char buf[PATH_MAX];
    // readlink adds no NUL, so one byte of the buffer is kept for it. If the call fails, the path
    // and the module name stay empty and the program folder becomes ".".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      buf[n] = '\0';
      m->linuxPath = buf;
    }
    size_t slash = m->linuxPath.rfind('/');
    programFolder = slash == std::string::npos ? "." : m->linuxPath.substr(0, slash);
    // For /opt/tav/main.bin the folder is /opt/tav and the module name MAIN.
    m->name = mod::SplitName(m->linuxPath.substr(slash == std::string::npos ? 0 : slash + 1)).upper;
    m->dl = dlopen(nullptr, RTLD_NOW);
    if (m->dl)
      if (auto fn = reinterpret_cast<ExportsFn>(dlsym(m->dl, "tav_exports")))
        m->exports = fn();
    program = table.Add(HandleKind::Module, std::move(m));
  }
};

ModuleState& State() {
  static ModuleState s;
  return s;
}

// Handle 0 stands for the running program, so callers that must not accept it test for 0
// themselves.
Module* Find(HMODULE h) {
  ModuleState& s = State();
  if (h == 0)
    h = s.program;
  return s.table.Get<Module>(h, HandleKind::Module);
}

FARPROC FindExport(const Module& m, const char* name) {
  if (!m.exports)
    return nullptr;
  // Both sides are upper-cased, so export names match without regard to case, unlike the exact
  // dlsym lookup in ModuleSymbol. The table ends at the entry with a null name.
  std::string want = mod::Upper(name);
  for (const EXPORTENTRY* e = m.exports; e->name; ++e)
    if (mod::Upper(e->name) == want)
      return e->proc;
  return nullptr;
}

// A module error code from a failed stat or path mapping.
HINSTANCE NotFound(int err) { return err == 3 ? 3 : 2; }

}  // namespace

void* ModuleSymbol(HMODULE module, const char* name) {
  Module* m = Find(module);
  if (!m || !m->dl || !name)
    return nullptr;
  return dlsym(m->dl, name);
}

std::string ModuleLinuxPath(HMODULE module) {
  // Zero is tested before Find, which would otherwise turn it into the program and return the
  // program's path.
  Module* m = module ? Find(module) : nullptr;
  return m ? m->linuxPath : std::string();
}

std::string ProgramFolder() { return State().programFolder; }

void RegisterBuiltInModule(const std::string& name, const EXPORTENTRY* exports) {
  // Registering a name again replaces the table for later loads; a module already loaded keeps the
  // one it has.
  State().builtIns[mod::Upper(name)] = exports;
}

namespace {

// Runs the start-up entry of a module just added; false (module removed) when it refuses.
bool StartModule(HMODULE h, Module& m) {
  // The module is already in the table, so its start-up code receives a valid handle. A library
  // without LIBMAIN counts as started.
  auto libMain = FarToProc<LIBMAINPROC>(FindExport(m, "LIBMAIN"));
  if (!libMain)
    return true;
  char empty[1] = {0};
  if (libMain(h, 0, 0, empty) != 0)
    return true;
  // Logged before the removal, because the table owns the module and m must not be used
  // afterwards.
  LogEvent("module", m.name + ": start-up refused the load");
  State().table.Remove(h);
  return false;
}

HINSTANCE LoadBuiltIn(const std::string& name, const EXPORTENTRY* exports) {
  ModuleState& s = State();
  HINSTANCE loaded = 0;
  s.table.ForEach([&](uint16_t h, HandleKind kind, HandleObject* o) {
    auto* m = static_cast<Module*>(o);
    if (kind == HandleKind::Module && m->builtIn && m->name == name)
      loaded = h;
  });
  // A repeated load only raises the count; LIBMAIN does not run again.
  if (loaded) {
    ++Find(loaded)->loads;
    return loaded;
  }
  auto m = std::make_unique<Module>();
  m->name = name;
  m->exports = exports;
  m->loads = 1;
  m->builtIn = true;
  Module* mod = m.get();
  HINSTANCE h = s.table.Add(HandleKind::Module, std::move(m));
  if (h == 0)
    return 8;
  return StartModule(h, *mod) ? h : 0;
}

}  // namespace

}  // namespace plat

using plat::Find;
using plat::Module;
using plat::State;

HINSTANCE LoadLibrary(LPCSTR name) {
  // The integer test comes before *name, since a small integer passed as a name must not be read
  // as a pointer. Failures return values below 32: 2, 3, 8, 11, or 0 when start-up refuses.
  if (!name || IS_INTRESOURCE(name) || !*name)
    return 2;
  plat::mod::Name n = plat::mod::SplitName(name);
  // Dropping the extension can leave only dots: ".." becomes ".".
  if (n.lower.empty() || n.lower == "." || n.lower == "..")
    return 2;
  if (n.upper == "TOOLHELP")
    return 2;  // the system-information library is not provided
  // A built-in wins over a file of the same name, but only for a bare name; one with a folder
  // always goes to disk.
  if (n.folder.empty())
    if (auto it = State().builtIns.find(n.upper); it != State().builtIns.end())
      return plat::LoadBuiltIn(n.upper, it->second);
  std::string file = "lib" + n.lower + ".so";
  std::string path;
  if (n.folder.empty()) {
    path = plat::ProgramFolder() + "/" + file;
  } else if (int err = plat::dos::ToLinux(n.folder + file, path); err != 0) {
    return plat::NotFound(err);
  }
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return plat::NotFound(errno == ENOTDIR ? 3 : 2);
  if (!S_ISREG(st.st_mode))
    return 11;
  char real[PATH_MAX];
  // Resolving links gives each file one spelling, so the comparison with linuxPath below finds a
  // library already loaded through another path.
  if (!realpath(path.c_str(), real))
    return 2;

  plat::ModuleState& s = State();
  HINSTANCE loaded = 0;
  s.table.ForEach([&](uint16_t h, plat::HandleKind kind, plat::HandleObject* o) {
    auto* m = static_cast<Module*>(o);
    if (kind == plat::HandleKind::Module && !m->program && !m->builtIn && m->linuxPath == real)
      loaded = h;
  });
  if (loaded) {
    ++Find(loaded)->loads;
    return loaded;
  }

  // RTLD_NOW makes unresolved functions fail here instead of at their first call. RTLD_LOCAL keeps
  // the library's symbols, tav_exports among them, out of the lookups of libraries loaded later.
  void* dl = dlopen(real, RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    const char* why = dlerror();
    plat::LogEvent("module", std::string("cannot load ") + real + ": " + (why ? why : "?"));
    return 11;
  }
  auto fn = reinterpret_cast<plat::ExportsFn>(dlsym(dl, "tav_exports"));
  const EXPORTENTRY* exports = fn ? fn() : nullptr;
  if (!exports) {
    plat::LogEvent("module", std::string(real) + " has no name table");
    dlclose(dl);
    return 11;
  }
  auto m = std::make_unique<Module>();
  m->linuxPath = real;
  m->name = n.upper;
  m->dl = dl;
  m->exports = exports;
  m->loads = 1;
  Module* mod = m.get();
  HINSTANCE h = s.table.Add(plat::HandleKind::Module, std::move(m));
  // Module does not close dl itself, so each failure after dlopen has to do it here.
  if (h == 0) {
    dlclose(dl);
    return 8;
  }
  if (!plat::StartModule(h, *mod)) {
    dlclose(dl);
    return 0;
  }
  return h;
}

void FreeLibrary(HINSTANCE module) {
  Module* m = Find(module);
  // Find maps 0 to the program, so 0 needs its own test to be reported as a bad handle.
  if (!m || module == 0) {
    plat::ContractNote("FreeLibrary of a handle that is not a loaded library: " + std::to_string(module));
    return;
  }
  // The program is tested first, so its count never drops. A library loaded twice goes from 2 to 1
  // here and stays.
  if (m->program || --m->loads != 0)
    return;
  // WEP runs while the code is still mapped and the handle still valid.
  if (auto wep = FarToProc<WEPPROC>(plat::FindExport(*m, "WEP")))
    wep(WEP_FREE_DLL);
  // Copied out because Remove destroys the module. The library is unmapped last, after nothing in
  // the table refers to its exports.
  void* dl = m->dl;
  State().table.Remove(module);
  if (dl)
    dlclose(dl);
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR name) {
  Module* m = Find(module);
  // Lookup by ordinal is not supported: an integer in place of a name gives null. Module 0
  // searches the program's own table.
  if (!m || !name || IS_INTRESOURCE(name))
    return nullptr;
  return plat::FindExport(*m, name);
}

HMODULE GetModuleHandle(LPCSTR name) {
  plat::ModuleState& s = State();
  if (!name)
    return s.program;
  if (IS_INTRESOURCE(name))
    return 0;
  // Folder and extension are ignored, so "C:\TAV\TAVRES.DLL" and "tavres" find the same module.
  // The load count is not raised.
  std::string want = plat::mod::SplitName(name).upper;
  HMODULE found = 0;
  s.table.ForEach([&](uint16_t h, plat::HandleKind kind, plat::HandleObject* o) {
    if (!found && kind == plat::HandleKind::Module && static_cast<Module*>(o)->name == want)
      found = h;
  });
  return found;
}

int GetModuleFileName(HINSTANCE module, LPSTR buffer, int size) {
  Module* m = Find(module);
  if (!m || !buffer || size <= 0 || m->linuxPath.empty())
    return 0;
  std::string dos = plat::dos::FromLinux(m->linuxPath);
  if (dos.empty())
    return 0;
  // One byte is kept for the NUL, which the result does not count: a 20-character path with size
  // 10 copies 9 and returns 9.
  size_t n = std::min(dos.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, dos.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The procedure itself serves as its instance, so FreeProcInstance has nothing to release.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(FARPROC) {}
