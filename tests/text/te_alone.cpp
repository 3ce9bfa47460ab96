// The text library on its own, linked without the graphics engine: the font manager
// measures and draws text before any drawing hooks are installed, leaves out what
// only the graphics engine draws (bullets), and does not turn the start point.
#include <gtest/gtest.h>

#include <string>

#include "app/mm.h"
#include "text/fm.h"
#include "win/test_gdi.h"
#include "win/testing.h"

namespace {

TEST(TextAlone, DrawsTextWithoutTheGraphicsEngine) {
  plat::test::StartHeadless(320, 200);
  ASSERT_EQ(MMInit("/tmp"), 0);
  FMInstallDrawHooks(nullptr);
  MMHeapHandle heap = MMHeapCreate("Tav FMGR", 8192, 4096, 0);
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_EQ(FMInit(0, heap, screen), 1);
  HDC reference = CreateCompatibleDC(screen);
  HDC output = plat::test::CreateRecordingDC();
  static constexpr XfMapping kIdentity{0, 0, 1, 1, 0, 0, 1, 1};
  FMContext* fonts = FMCreateContext(0, nullptr, nullptr, heap, reference, &kIdentity);
  ASSERT_NE(fonts, nullptr);
  FMAttachDC(fonts, output, 0);
  FMSelectFont(fonts, "Helvetica", 20, 0, 0);
  FMSetAngle(fonts, 900);
  FMPoint at{100, 100};
  FMTextRun run{2, "up"};
  EXPECT_NE(FMTextOutAt(fonts, &run, &at), 0);
  bool drawn = false;
  for (const std::string& s : plat::test::GdiTrace(output)) drawn |= s.rfind("ExtTextOut(", 0) == 0;
  EXPECT_TRUE(drawn);
  EXPECT_EQ(FMDrawBullet(fonts, "\\3", 0), 0) << "bullets need the graphics engine";
  FMDestroyContext(fonts);
  DeleteDC(output);
  DeleteDC(reference);
  DeleteDC(screen);
  FMTerminate();
  MMTerminate();
}

}  // namespace
