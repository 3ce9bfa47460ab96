// The status line names what the graphics engine has selected on a page: the
// front-most selected object of a real object context.
#include "app/ctlline.h"
#include "app/loadres.h"
#include "app/program/join.h"
#include "app/statline.h"
#include "app/tavapp.h"
#include "tests/graphics/oogs_fixture.h"

namespace {

struct Page {
  OogsContext* context;
};

class StatusOfTheEngine : public oogs_test::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    TavJoinSubsystems();  // the engine's side of the status line
    App().resources = LoadLibrary("TAVRES.DLL");
    ASSERT_TRUE(LoadResTable(App().resources, APP_STRING_LIST, APP_STRING_LIST_COUNT));
    page.context = ctx;
    StatusPresHooks h{};
    h.pageContext = [](void* p) -> void* { return static_cast<Page*>(p)->context; };
    StatusSetPresHooks(&h);
  }
  void TearDown() override {
    StatusSetPresHooks(nullptr);
    LoadResTableRelease(APP_STRING_LIST);
    FreeLibrary(App().resources);
    App().resources = 0;
    ViewFixture::TearDown();
  }
  std::string Shown() {
    StatusShowSelection(&page);
    return CtrlLineFieldText(0);
  }
  Page page{};
};

TEST_F(StatusOfTheEngine, FieldZeroFollowsTheSelection) {
  RECT a{10, 60, 60, 10}, b{100, 160, 160, 100};
  OogsObject* rect = RectCreate(ctx, &a, nullptr);
  OogsObject* ellipse = EllipseCreate(ctx, &b, nullptr);
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(Shown(), "No Selection");
  OogsSelect(rect);
  EXPECT_EQ(Shown(), "Rectangle");
  OogsSelect(ellipse);
  EXPECT_EQ(Shown(), "Collection");
  OogsDeselect(rect);
  EXPECT_EQ(Shown(), "Circle/Ellipse");
  page.context = nullptr;  // a presentation without a page keeps what was shown
  EXPECT_EQ(Shown(), "Circle/Ellipse");
}

}  // namespace
