// The name comparison that the link manager, the data-file layer and the DDE
// server share: only A-Z are folded, so names in other scripts or with
// accented letters match only byte for byte.
#include "links/tlmutil.h"

#include <gtest/gtest.h>

namespace {

TEST(TlmSameName, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Excelsior", "EXCELSIOR", true},
      {"book1.xls", "BOOK1.XLS", true},
      {"R1C1", "r1c1", true},
      {"", "", true},
      {"Sheet", "Sheets", false},
      {"Sheets", "Sheet", false},
      {"", "A", false},
      {"[", "{", false},          // 0x5B and 0x7B differ by 32 but are no letters
      {"@", "`", false},
      {"\xE9t\xE9", "\xC9T\xC9", false},  // accented letters are compared as they are
      {"\xE9t\xE9", "\xE9T\xE9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(TlmSameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(TlmSameName, AMissingNameEqualsOnlyAnotherMissingOne) {
  EXPECT_TRUE(TlmSameName(nullptr, nullptr));
  EXPECT_FALSE(TlmSameName(nullptr, ""));
  EXPECT_FALSE(TlmSameName("A", nullptr));
}

}  // namespace
