// Runs File Import's probes and the reader they choose on any bytes, under
// each of the extensions that steer it (a picture, a worksheet, none); the page
// is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/filters/dosdrw.h"
#include "files/filters/imprt.h"
#include "files/filters/portfol.h"
#include "files/iofile.h"
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "graphics/oogs.h"
#include "pres/gpage.h"
#include "pres/pres.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

int OneInput(const uint8_t* data, size_t size) {
  if (g_pres == nullptr || fuzz_input::g_exiting) return 0;
  static const char* const exts[] = {".drw", ".bmp", ".pcx", ".tif", ".wk1", ".txt"};
  if (size == 0) return 0;
  // The first byte only picks the extension and is not written: 8 % 6 = 2 gives ".pcx", and a
  // one-byte input makes an empty file.
  const char* ext = exts[data[0] % 6];
  const std::string dos = fuzz_input::Write(data + 1, size - 1);
  if (dos.empty()) return 0;
  // The four characters cut here are the ".bin" that main passes to Initialize; an extension of
  // another length there would spoil both names.
  const std::string named = dos.substr(0, dos.size() - 4) + ext;
  std::string unixPath = fuzz_input::g_file.substr(0, fuzz_input::g_file.size() - 4) + ext;
  std::rename(fuzz_input::g_file.c_str(), unixPath.c_str());
  // Counted before the import, so TrimPages below deletes only pages past these counts.
  const int pages = GPageListCount(g_pres->pages), masters = GPageListCount(g_pres->masters);
  char upper[IO_PATH_SIZE];
  if (IOParsePath(named.c_str(), upper) == 0) ImportFile(g_pres, upper, "");
  // The old name must return, because the exit handler removes only g_file.
  std::rename(unixPath.c_str(), fuzz_input::g_file.c_str());
  ErrClear();
  fuzz_program::TrimPages(g_pres->pages, pages);
  fuzz_program::TrimPages(g_pres->masters, masters);
  // Read after the trimming, which can switch currentPage to the first page.
  if (g_pres->currentPage != nullptr) fuzz_program::ClearPage(g_pres->currentPage);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  // This lambda runs before WinMain, so the file name and stock answer are set before the first
  // input.
  return fuzz_program::Run(argc, argv, "import_probe_fuzz", OneInput, [] {
    fuzz_input::Initialize("import_probe_fuzz", ".bin");
    plat::test::AnswerMessageBox("", IDNO, false);
  });
}
