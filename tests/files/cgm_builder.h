// Hand-made binary metafiles for the reader's tests: elements by class and id with
// words, bytes and strings as parameters, in short or long form, with any split
// into partitions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cgmtest {

struct Params {
  std::vector<uint8_t> b;
  Params& W(int v) {
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    return *this;
  }
  Params& Ws(std::initializer_list<int> vs) {
    for (int v : vs) W(v);
    return *this;
  }
  Params& B(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Params& S(const std::string& s) {
    if (s.size() < 255) {
      B(static_cast<int>(s.size()));
    } else {
      B(255);
      W(static_cast<int>(s.size()));
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

class Cgm {
 public:
  // Short form when it fits, else one long-form partition.
  Cgm& E(int cls, int id, const Params& p = {}) {
    const size_t n = p.b.size();
    if (n <= 30) {
      Word(cls << 12 | id << 5 | static_cast<int>(n));
    } else {
      Word(cls << 12 | id << 5 | 31);
      Word(static_cast<int>(n));
    }
    bytes.insert(bytes.end(), p.b.begin(), p.b.end());
    if (n % 2) bytes.push_back(0);
    return *this;
  }
  Cgm& E(int cls, int id, std::initializer_list<int> words) {
    Params p;
    p.Ws(words);
    return E(cls, id, p);
  }
  // Long form in the given partition sizes.
  Cgm& Parts(int cls, int id, const Params& p, std::initializer_list<size_t> sizes) {
    Word(cls << 12 | id << 5 | 31);
    size_t at = 0, k = 0;
    for (size_t s : sizes) {
      const bool more = ++k < sizes.size();
      Word((more ? 0x8000 : 0) | static_cast<int>(s));
      bytes.insert(bytes.end(), p.b.begin() + static_cast<long>(at), p.b.begin() + static_cast<long>(at + s));
      at += s;
    }
    if (p.b.size() % 2) bytes.push_back(0);
    return *this;
  }
  Cgm& Begin() { return E(0, 1, Params().S("T")); }
  Cgm& End() { return E(0, 2); }
  std::vector<uint8_t> bytes;

 private:
  void Word(int v) {
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
};

}  // namespace cgmtest
