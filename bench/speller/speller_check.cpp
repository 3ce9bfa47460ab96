// speller_check TEXT LANGUAGE [DICTIONARY]: checks every word of a text file through
// the spelling protocol and prints each refused word on a line of its own, then a
// last line with the words per second. The same text is checked by `hunspell -l`
// in the same run, when it is installed, as the figure to compare with.
//
// The spelling program runs as a process of its own, started by the client
// and reached through the session's broker as the main program reaches it;
// without a broker its window runs in this process instead. Timing is Google
// Benchmark's (one iteration each, wall clock).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ipc/client.h"
#include "kernel/dospath.h"
#include "speller/dictserver.h"
#include "speller/spellclient.h"
#include "win/atoms.h"
#include "win/testing.h"

namespace {

std::vector<std::string> g_words;  // the text's blank-separated words, in code page 850
std::string g_textPath, g_dictPath;
int g_language = 1;
std::vector<std::string> g_refused;
double g_ownRate = 0, g_peerRate = 0;
size_t g_peerRefused = 0;

std::string ProgramFolder() {
  char buf[512] = {};
  GetModuleFileName(0, buf, sizeof buf);
  std::string p = buf;
  return p.substr(0, p.find_last_of('\\'));
}

const char* KeyOf(int language) {
  static const char* keys[] = {"",        "american", "british", "french",  "french",    "italian",
                               "spanish", "german",   "dutch",   "norwegian", "swedish", "danish",
                               "portuguese", "",      "brazilian", "american"};
  return language > 0 && language < 16 ? keys[language] : "";
}

spell::SpellClient g_client;

void BM_Oxelspell(benchmark::State& state) {
  spell::SpellClient& c = g_client;
  HWND server = c.server;
  SendMessage(server, dict::WM_DICT_ATTACH, 0, 0);
  ATOM m = GlobalAddAtom(g_dictPath.c_str());
  LRESULT r = SendMessage(server, dict::WM_DICT_OPEN, static_cast<WPARAM>(g_language + dict::kOptSplit),
                          static_cast<LPARAM>(m));
  GlobalDeleteAtom(m);
  if (r < 0) {
    state.SkipWithError("the dictionary does not open");
    return;
  }
  for (auto _ : state) {
    g_refused.clear();
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& w : g_words) {
      std::snprintf(c.text, dict::kShareBufferSize, "%.64s", w.c_str());
      int v = static_cast<int16_t>(SendMessage(server, dict::WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(c.text)));
      if (v < 0) {
        uint32_t span = static_cast<uint32_t>(SendMessage(server, dict::WM_DICT_WORDSPAN, 0, 0));
        size_t off = span >> 16, len = span & 0xFFFF;
        g_refused.push_back(off < w.size() ? w.substr(off, len) : w);
      }
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_ownRate = g_words.size() / s;
  }
  state.counters["words_per_s"] = g_ownRate;
}

void BM_HunspellL(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "hunspell -d en_US -l < '" + g_textPath + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("hunspell does not start");
      return;
    }
    size_t n = 0;
    char line[512];
    while (std::fgets(line, sizeof line, p)) ++n;
    if (pclose(p) != 0 && n == 0) {
      state.SkipWithError("hunspell is not installed");
      return;
    }
    g_peerRefused = n;
    g_peerRate = g_words.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["words_per_s"] = g_peerRate;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: speller_check TEXT LANGUAGE [DICTIONARY]\n");
    return 2;
  }
  g_textPath = argv[1];
  g_language = std::atoi(argv[2]);
  std::ifstream in(g_textPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "speller_check: %s cannot be read\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (size_t p = 0; p < text.size();) {
    size_t s = text.find_first_not_of(" \t\r\n\f\v", p);
    if (s == std::string::npos) break;
    size_t e = text.find_first_of(" \t\r\n\f\v", s);
    if (e == std::string::npos) e = text.size();
    g_words.push_back(text.substr(s, e - s));
    p = e;
  }
  g_dictPath = argc > 3 ? plat::dos::FromLinux(argv[3]) : ProgramFolder() + "\\" + KeyOf(g_language) + ".dic";
  const bool separate = plat::ipc::Connect();
  if (!separate) {
    plat::test::StartHeadless();
    dict::DictRegisterClass(GetModuleHandle(nullptr), dict::kClassName);
    dict::DictCreateWindow(GetModuleHandle(nullptr), dict::kClassName);
  }
  if (spell::SpellStartServer(g_client, ProgramFolder().c_str()) != 0) {
    std::fprintf(stderr, "speller_check: the spelling program does not start\n");
    return 1;
  }
  std::fprintf(stderr, "speller_check: the spelling program runs %s\n",
               separate ? "as a process of its own" : "inside this program (no broker)");

  int bargc = 1;
  char* bargv[] = {argv[0], nullptr};
  benchmark::Initialize(&bargc, bargv);
  benchmark::RegisterBenchmark("oxelspell_protocol", BM_Oxelspell)->Iterations(1)->Unit(benchmark::kMillisecond);
  if (g_language == 1 || g_language == 14 || g_language == 15)
    benchmark::RegisterBenchmark("hunspell_l", BM_HunspellL)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  spell::SpellClose(g_client);
  for (const std::string& w : g_refused) std::printf("%s\n", w.c_str());
  std::printf("hunspell -l refused %zu words at %.0f words per second\n", g_peerRefused, g_peerRate);
  std::printf("%zu words, %zu refused, %.0f words per second\n", g_words.size(), g_refused.size(), g_ownRate);
  return 0;
}
