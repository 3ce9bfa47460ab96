// Shared set-up of the data-file tests: the memory manager, the resource library
// (the drivers' names), the driver table, a scratch folder with DOS paths, and
// builders of the foreign files the readers take.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "app/err.h"
#include "app/mm.h"
#include "app/prefs.h"
#include "app/tavapp.h"
#include "files/iofile.h"
#include "links/datafile.h"
#include "win/test_user.h"
#include "win/windows.h"

namespace dftest {

// What a callback received: one entry per message.
struct Got {
  UINT message;
  uintptr_t context;
  int column = 0, row = 0, sheet = 0;
  DataFileRange range{};
  uint32_t sequence = 0;
  int16_t kind = 0;
  std::string text;  // texts, names, and numbers printed with %g
  double number = 0;
};

inline std::vector<Got>& Log() {
  static std::vector<Got> log;
  return log;
}

inline Got FromCell(UINT message, const void* context, const TlmCell* c) {
  Got g{message, reinterpret_cast<uintptr_t>(context)};
  if (c == nullptr) return g;
  g.column = c->column;
  g.row = c->row;
  g.sheet = c->sheet;
  g.range = c->range;
  g.sequence = c->sequence;
  g.kind = c->kind;
  if (c->kind == TLM_CELL_INT) g.number = *static_cast<const int16_t*>(c->value);
  if (c->kind == TLM_CELL_DOUBLE) g.number = *static_cast<const double*>(c->value);
  if (c->kind == TLM_CELL_TEXT || c->kind == TLM_CELL_NAME) {
    g.text = static_cast<const char*>(c->value);
  } else {
    char b[64];
    std::snprintf(b, sizeof b, "%g", g.number);
    g.text = b;
  }
  return g;
}

// A client callback that records every message and answers `stopAfter`'s rule.
inline uint32_t Record(UINT message, void* context, uint16_t, const void* data) {
  Log().push_back(FromCell(message, context, static_cast<const TlmCell*>(data)));
  return 0;
}

// A reader callback collecting cells.
inline int Collect(void* context, TlmCell* cell) {
  static_cast<std::vector<Got>*>(context)->push_back(FromCell(TLM_MSG_DATA_CELL, nullptr, cell));
  return 0;
}

// A client context that stands for a number.
inline void* Ctx(uintptr_t n) { return reinterpret_cast<void*>(n); }

inline DWORD NewestError() {
  DWORD id = 0;
  const int n = ErrCount(0, nullptr, nullptr);
  if (n > 0) ErrCount(n - 1, nullptr, &id);
  return id;
}

inline DataFileRange Range(int c0, int c1, int r0, int r1, int s0 = 0, int s1 = 0) {
  return DataFileRange{static_cast<uint16_t>(c0), static_cast<uint16_t>(c1), static_cast<uint16_t>(r0),
                       static_cast<uint16_t>(r1), static_cast<uint16_t>(s0), static_cast<uint16_t>(s1)};
}

// Little-endian byte builder.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(int v) {
    U8(v & 0xFF);
    return U8((v >> 8) & 0xFF);
  }
  Bytes& U32(uint32_t v) {
    U16(static_cast<int>(v & 0xFFFF));
    return U16(static_cast<int>(v >> 16));
  }
  Bytes& F64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) U8(static_cast<int>((bits >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& Text(const std::string& s, size_t pad = 0) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    for (size_t i = s.size(); i < pad; ++i) U8(0);
    return *this;
  }
  Bytes& Append(const Bytes& more) {
    b.insert(b.end(), more.b.begin(), more.b.end());
    return *this;
  }
  // A worksheet record: type, length, body.
  Bytes& Rec(int type, const Bytes& body) {
    U16(type);
    U16(static_cast<int>(body.b.size()));
    b.insert(b.end(), body.b.begin(), body.b.end());
    return *this;
  }
};

class DataFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plat::test::StartHeadless(640, 480);
    if (!MMIsInitialised()) ASSERT_EQ(MMInit("/tmp"), 0);
    App().resources = LoadLibrary("TAVRES.DLL");
    ASSERT_GE(App().resources, 32);
    DataFileInitDrivers();
  }
  void SetUp() override {
    ErrClear();
    Log().clear();
    PrefSetSeparator(PREF_DATE_SEP, '-');
    const char* home = std::getenv("HOME");
    dir = std::string(home != nullptr ? home : "/tmp") + "/datafile_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    MMTestFailAllocAfter(-1);
    ErrClear();
  }
  std::string Linux(const std::string& name) const { return dir + "/" + name; }

 public:
  static std::string Dos(const std::string& linux) {
    std::string p = "C:" + linux;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Writes the bytes as a file of the folder; its DOS path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Linux(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Dos(Linux(name));
  }

 protected:
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Opens the file by its DOS path (application "" probes every driver).
  DataFileSource* Open(const std::string& path, const char* application = "") {
    DataFileSource* s = nullptr;
    EXPECT_EQ(DataFileOpen(application, path.c_str(), &s), 0) << path;
    return s;
  }
  // Reads the range (or the whole file) through the source; the cells delivered.
  std::vector<Got> Cells(DataFileSource* s, const DataFileRange* range) {
    Log().clear();
    EXPECT_EQ(DataFileReadRange(s, range, Ctx(7)), 0);
    EXPECT_EQ(DataFileDeliver(s, Record, nullptr), 0);
    std::vector<Got> cells;
    for (const Got& g : Log())
      if (g.message == TLM_MSG_DATA_CELL) cells.push_back(g);
    return cells;
  }
  std::vector<Got> ReadFile(const std::string& path, const DataFileRange* range, const char* application = "") {
    DataFileSource* s = Open(path, application);
    if (s == nullptr) return {};
    std::vector<Got> cells = Cells(s, range);
    DataFileClose(s);
    return cells;
  }
  std::string dir;
};

// "col,row=text" of each cell, joined by "|".
inline std::string Show(const std::vector<Got>& cells) {
  std::string out;
  for (const Got& g : cells) {
    if (!out.empty()) out += "|";
    out += std::to_string(g.column) + "," + std::to_string(g.row);
    if (g.sheet != 0) out += "," + std::to_string(g.sheet);
    out += "=" + g.text;
  }
  return out;
}

}  // namespace dftest
