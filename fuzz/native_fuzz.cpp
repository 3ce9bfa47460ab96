// Reads any bytes as a native document file: first record by record (the
// binding's header check, the opening check, every logical record to the end or
// the first error), then into a live presentation of the headless program, as
// File Open loads it and as a Looksheet set is applied to it. The program runs
// its message loop; the fuzzer's loop runs inside it, from the first idle step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cmd.h"
#include "app/err.h"
#include "app/program/join.h"
#include "app/tavapp.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "fuzz/in_program.h"
#include "fuzz/input_file.h"
#include "pres/pres.h"
#include "pres/presfile.h"
#include "win/test_dialog.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace {

using fuzz_program::g_pres;

void ReadRecords(const std::string& dos) {
  PresDocFile* b = nullptr;
  uint32_t version = 0;
  if (OspIOOpenFile(dos.c_str(), &b, &version, 1) != 0) return;
  static std::vector<uint8_t> buffer(OSP_MAX_LOGICAL);
  IOFile* file = ToolFileRecHandle(b);
  uint16_t tag = 0, length = 0;
  for (int i = 0; i < 100000; ++i) {
    if (OspIOReadRec(file, &tag, &length, buffer.data()) != 0 || tag == IO_END_RECORD) break;
    if (tag == OSP_TAG_PRESINFO) {
      uint8_t info[OSP_PRESINFO_SIZE] = {};
      DrwReadPresInfo(info, length, buffer.data(), version);
    }
  }
  ToolCloseFile(b);
}

// The presentation reads the file as its document, then takes its Looksheets.
void ReadIntoPresentation(const std::string& dos) {
  PresDocFile* kept = g_pres->file;
  PresDocFile* b = nullptr;
  if (ToolOpenFile(dos.c_str(), &b, 0, nullptr) == 0) {
    g_pres->file = b;
    CmdExecute(g_pres, 1293, 0, 62, 0, 0);
    ToolCloseFile(b);
    g_pres->file = kept;
  }
  ErrClear();
  DrwReadFileByName(g_pres, dos.c_str(), 1303, 0, 0);
}

// The file's extension chooses what a load reads (older presentations and
// symbol libraries read other records): the input's last byte picks one.
int OneInput(const uint8_t* data, size_t size) {
  std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  static const char* const kExtensions[] = {".pre", ".prs", ".sym"};
  const char* ext = kExtensions[size > 0 ? data[size - 1] % 3 : 0];
  std::string file = fuzz_input::g_file;
  if (std::string(ext) != ".pre") {
    const std::string renamed = file.substr(0, file.size() - 4) + ext;
    if (std::rename(file.c_str(), renamed.c_str()) == 0) {
      file = renamed;
      dos = dos.substr(0, dos.size() - 4) + ext;
    }
  }
  ReadRecords(dos);
  ErrClear();
  if (g_pres != nullptr) ReadIntoPresentation(dos);
  ErrClear();
  if (file != fuzz_input::g_file) std::remove(file.c_str());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return OneInput(data, size); }

int main(int argc, char** argv) {
  return fuzz_program::Run(argc, argv, "native_fuzz", OneInput, [] {
    fuzz_input::Initialize("native_fuzz", ".pre");
    // Every question a damaged Looksheet set raises is answered Yes.
    plat::test::AnswerMessageBox("", IDYES, false);
  });
}
