// speller_suggest [COUNT] [LIST]: alternatives for COUNT (1,000) misspelt words
// through the spelling protocol, and `hunspell -a` (en_US) asked for the same
// words in the same run as the figure to compare with. The words are made from
// the English word list (every so many of its small-letter words of 5 to 12
// letters, one letter dropped, two swapped, one doubled or one changed; words
// that are listed themselves left out). Prints each one's rate and the share of
// words whose intended form is the first suggestion (and among the first three).
//
// The spelling program runs as a process of its own, started by the client and
// reached through the session's broker as the main program reaches it; without
// a broker its window runs in this process instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ipc/client.h"
#include "speller/dictserver.h"
#include "speller/spellclient.h"
#include "win/atoms.h"
#include "win/testing.h"

namespace {

struct Miss {
  std::string wrong, right;
  bool early = false;  // the change is in the first two letters
};
std::vector<Miss> g_misses;

struct Score {
  double rate = 0;
  size_t first = 0, top3 = 0, none = 0;
  size_t earlyFirst = 0, earlyTop3 = 0;  // of the words changed in their first two letters
};
Score g_own, g_peer;
spell::SpellClient g_client;

std::string ProgramFolder() {
  char buf[512] = {};
  GetModuleFileName(0, buf, sizeof buf);
  std::string p = buf;
  return p.substr(0, p.find_last_of('\\'));
}

void Tally(Score& s, const Miss& m, const std::vector<std::string>& alt) {
  if (alt.empty()) ++s.none;
  for (size_t i = 0; i < alt.size() && i < 3; ++i)
    if (alt[i] == m.right) {
      if (i == 0) ++s.first;
      ++s.top3;
      if (m.early) {
        if (i == 0) ++s.earlyFirst;
        ++s.earlyTop3;
      }
      break;
    }
}

void BM_Oxelspell(benchmark::State& state) {
  spell::SpellClient& c = g_client;
  HWND server = c.server;
  SendMessage(server, dict::WM_DICT_ATTACH, 0, 0);
  std::string path = ProgramFolder() + "\\american.dic";
  ATOM m = GlobalAddAtom(path.c_str());
  LRESULT r = SendMessage(server, dict::WM_DICT_OPEN, static_cast<WPARAM>(1 + dict::kOptSplit), static_cast<LPARAM>(m));
  GlobalDeleteAtom(m);
  if (r < 0) {
    state.SkipWithError("the dictionary does not open");
    return;
  }
  for (auto _ : state) {
    g_own = Score{};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> alt;
    for (const Miss& w : g_misses) {
      std::snprintf(c.text, dict::kShareBufferSize, "%s", w.wrong.c_str());
      SendMessage(server, dict::WM_DICT_CHECKWORD, 0, reinterpret_cast<LPARAM>(c.text));
      SendMessage(server, dict::WM_DICT_SUGGEST, 0, 0);
      alt.clear();
      for (int i = 0; i < 10; ++i) {
        c.text[0] = 0;
        SendMessage(server, dict::WM_DICT_GETALT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(c.text));
        if (!c.text[0]) break;
        alt.emplace_back(c.text);
      }
      Tally(g_own, w, alt);
    }
    g_own.rate = g_misses.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["words_per_s"] = g_own.rate;
}

void BM_HunspellA(benchmark::State& state) {
  const std::string in = "/tmp/speller_suggest_words.txt";
  {
    std::ofstream f(in, std::ios::trunc);
    for (const Miss& m : g_misses) f << "^" << m.wrong << "\n";  // "^": the line is text, never a command
  }
  for (auto _ : state) {
    g_peer = Score{};
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "hunspell -d en_US -a < '" + in + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("hunspell does not start");
      return;
    }
    size_t k = 0, lines = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
      ++lines;
      if (lines == 1) continue;  // the version line
      std::string s = line;
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (s.empty()) {
        ++k;  // one blank line closes the answer for one input line
        continue;
      }
      if (k >= g_misses.size()) continue;
      std::vector<std::string> alt;
      if (s[0] == '&') {
        size_t colon = s.find(": ");
        for (size_t at = colon == std::string::npos ? s.size() : colon + 2; at < s.size();) {
          size_t e = s.find(", ", at);
          if (e == std::string::npos) e = s.size();
          alt.push_back(s.substr(at, e - at));
          at = e + 2;
        }
      }
      if (s[0] == '&' || s[0] == '#') Tally(g_peer, g_misses[k], alt);
    }
    if (pclose(p) != 0 && lines == 0) {
      state.SkipWithError("hunspell is not installed");
      return;
    }
    g_peer.rate = g_misses.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["words_per_s"] = g_peer.rate;
}

// Misspellings of the list's words, made the same way on every run.
void MakeMisses(const std::string& list, size_t want) {
  std::ifstream in(list);
  std::vector<std::string> plain;
  std::unordered_set<std::string> all;
  for (std::string w; std::getline(in, w);) {
    all.insert(w);
    bool small = w.size() >= 5 && w.size() <= 12;
    for (char ch : w) small = small && ch >= 'a' && ch <= 'z';
    if (small) plain.push_back(w);
  }
  if (plain.empty()) return;
  const size_t step = std::max<size_t>(1, plain.size() / (want + want / 4));
  for (size_t i = 0, n = 0; i < plain.size() && g_misses.size() < want; i += step, ++n) {
    const std::string& w = plain[i];
    const size_t at = n % (w.size() - 1);  // any letter, the first ones too
    std::string x = w;
    switch (n % 4) {
      case 0: x.erase(at, 1); break;
      case 1: std::swap(x[at], x[at + 1]); break;
      case 2: x.insert(at, 1, x[at]); break;
      default: x[at] = x[at] == 'e' ? 'a' : 'e'; break;
    }
    if (x == w || all.count(x)) continue;
    g_misses.push_back({x, w, at < 2});
  }
}

void Report(const char* who, const Score& s) {
  const double n = static_cast<double>(g_misses.size());
  size_t early = 0;
  for (const Miss& m : g_misses) early += m.early;
  const double e = static_cast<double>(std::max<size_t>(early, 1));
  std::printf("%-10s %8.0f words per second; intended word first %5.1f %%, among the first three %5.1f %%, "
              "no alternative %5.1f %%; of the %zu changed in their first two letters: first %5.1f %%, "
              "among the first three %5.1f %%\n",
              who, s.rate, 100.0 * s.first / n, 100.0 * s.top3 / n, 100.0 * s.none / n, early,
              100.0 * s.earlyFirst / e, 100.0 * s.earlyTop3 / e);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 1000;
  MakeMisses(argc > 2 ? argv[2] : "/usr/share/dict/american-english", count);
  if (g_misses.empty()) {
    std::fprintf(stderr, "speller_suggest: the word list cannot be read\n");
    return 1;
  }
  const bool separate = plat::ipc::Connect();
  if (!separate) {
    plat::test::StartHeadless();
    dict::DictRegisterClass(GetModuleHandle(nullptr), dict::kClassName);
    dict::DictCreateWindow(GetModuleHandle(nullptr), dict::kClassName);
  }
  if (spell::SpellStartServer(g_client, ProgramFolder().c_str()) != 0) {
    std::fprintf(stderr, "speller_suggest: the spelling program does not start\n");
    return 1;
  }
  std::fprintf(stderr, "speller_suggest: %zu misspelt words; the spelling program runs %s\n", g_misses.size(),
               separate ? "as a process of its own" : "inside this program (no broker)");
  int bargc = 1;
  char* bargv[] = {argv[0], nullptr};
  benchmark::Initialize(&bargc, bargv);
  benchmark::RegisterBenchmark("oxelspell_suggest", BM_Oxelspell)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("hunspell_a", BM_HunspellA)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  spell::SpellClose(g_client);
  Report("oxelspell", g_own);
  Report("hunspell", g_peer);
  return 0;
}
