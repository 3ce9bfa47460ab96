// The harness shared by the data-file fuzz targets: each input is written to a
// file and read by one driver's reader without a range, for a small range and
// for its names, then opened as a data file of that driver and delivered for a
// whole-file request and a range, with its names looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/err.h"
#include "files/iofile.h"
#include "fuzz/input_file.h"
#include "links/datafile.h"
#include "win/test_dialog.h"
#include "win/test_user.h"

namespace datafile_fuzz {

inline int Cell(void* context, TlmCell* cell) {
  // Touch the value as a client would.
  size_t* sum = static_cast<size_t*>(context);
  if (cell->kind == TLM_CELL_TEXT && cell->value != nullptr) *sum += std::strlen(static_cast<const char*>(cell->value));
  if (cell->kind == TLM_CELL_DOUBLE) *sum += *static_cast<const double*>(cell->value) > 0 ? 1 : 0;
  if (cell->kind == TLM_CELL_INT) *sum += static_cast<size_t>(*static_cast<const int16_t*>(cell->value) & 1);
  return 0;
}

inline uint32_t Client(UINT message, void*, uint16_t, const void* data) {
  static size_t sum = 0;
  if (message == TLM_MSG_DATA_CELL && data != nullptr) Cell(&sum, static_cast<TlmCell*>(const_cast<void*>(data)));
  return 0;
}

// `ext` holds the dot, as ".wk1". The input file lives in a folder of its own:
// the DOS layer matches names without regard to case, so a path in a crowded
// folder costs a walk of that folder on every open.
inline int Initialize(const char* stem, const char* ext) {
  fuzz_input::Initialize(stem, ext);
  const std::string folder = "/tmp/" + std::string(stem) + "_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  fuzz_input::g_file = folder + "/input" + ext;
  std::atexit([] {
    const std::string file = fuzz_input::g_file;
    std::remove(file.c_str());
    rmdir(file.substr(0, file.rfind('/')).c_str());
  });
  plat::test::StartHeadless(320, 240);
  plat::test::AnswerMessageBox("", 1, false);  // the reader's report of a damaged file
  DataFileInitDrivers();
  return 0;
}

inline int TestOneInput(int driver, const uint8_t* data, size_t size) {
  const std::string dos = fuzz_input::Write(data, size);
  if (dos.empty()) return 0;
  const DataFileDriver& d = DataFileDrivers()[driver];
  IOFile* file = nullptr;
  if (IOOpen(dos.c_str(), IO_STREAM_READ, &file) == 0) {
    size_t sum = 0;
    const DataFileRange range{1, 3, 0, 5, 0, 1};
    d.probe(file);
    d.read(file, nullptr, Cell, &sum);
    d.read(file, &range, Cell, &sum);
    d.enumNames(file, Cell, &sum);
    IOClose(file, 1);
  }
  ErrClear();
  // The same bytes through the layer: the driver table picks whichever reader takes them.
  DataFileSource* source = nullptr;
  if (DataFileOpen("", dos.c_str(), &source) == 0) {
    DataFileRange range{};
    DataFileReadRange(source, nullptr, nullptr);
    if (DataFileLookupRange(source, "B2..D9", &range) == 0) DataFileReadRange(source, &range, &range);
    DataFileDeliver(source, Client, nullptr);
    DataFileEnumNames(source, Client, nullptr);
    DataFileClose(source);
  }
  ErrClear();
  return 0;
}

}  // namespace datafile_fuzz
