// The running program with one untitled presentation, for the filters of foreign
// formats: a body runs on the current page inside the message loop, and the test
// fails when the program never got that far.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/edit/edit_fixture.h"

namespace filter_test {

class FilterFixture : public edit_test::EditFixture {
 protected:
  void Go(std::function<void()> body) {
    bool ran = false;
    Run({[&] {
      ran = true;
      body();
      PostQuitMessage(0);
    }});
    ASSERT_TRUE(ran) << "the program did not start (is the resource library built?)";
  }
};

inline std::vector<uint8_t> DataFile(const std::string& name) {
  const char* dir = std::getenv("TAV_TEST_DATA");
  std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace filter_test
