// A program's own resources, linked into it, are found through its own module handle.
#include <gtest/gtest.h>

#include "resource/templates.h"
#include "win/windows.h"

TEST(ProgramResources, FoundThroughTheProgramsModule) {
  HINSTANCE self = GetModuleHandle(nullptr);
  ASSERT_NE(self, 0);
  char buf[32];
  EXPECT_EQ(LoadString(self, 1, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "own string");
  EXPECT_NE(FindResource(self, "db_prewait", RT_DIALOG), 0);
  plat::res::DialogTemplate d;
  ASSERT_TRUE(plat::res::LoadDialogTemplate(self, "DB_PREWAIT", d));
  EXPECT_EQ(d.caption, "Please wait");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].text, "Copying files...");
}
