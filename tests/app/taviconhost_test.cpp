// The icon-bar host with a stand-in library that speaks the bar's protocol, and
// without any library at all.
#include "app/taviconhost.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program/join.h"
#include "app/prefs.h"
#include "controls_fixture.h"
#include "win/mdi.h"

using namespace plat::test;

namespace {

struct StubState {
  std::vector<std::string> log;
  bool bitmapsLoad;
  LRESULT customizeAnswer;
  bool floating, visible;
  int x, y, w, h;
  int frameW, frameH;
  FARPROC callback;
  HWND bar;
  bool frameEnabledWhileCustomizing;
  HWND owner;
};

// Turns an absolute path into the form LoadLibrary is given: "/tmp/a" becomes "C:\tmp\a".
std::string DosPath(const std::string& linux) {
  std::string out = "C:";
  for (char c : linux) out += c == '/' ? '\\' : c;
  return out;
}

class IconHost : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    TavJoinSubsystems();
    // Kept because tests overwrite App().instance; TearDown puts it back before the base class
    // cleans up.
    program = App().instance;
    CLIENTCREATESTRUCT ccs{0, 4096};
    App().mdiClient = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, App().frame, 0,
                                   App().instance, &ccs);
    // A test starts from a floating bar at 0, 0, whatever position was stored before it.
    PrefSetBits(PREF_ICONBAR_POS, ICONBAR_POS_FLOATING);
    PrefSetInt(PREF_ICONBAR_X, 0);
    PrefSetInt(PREF_ICONBAR_Y, 0);
  }
  void TearDown() override {
    // The bar goes before its library is freed, since its window must not outlive the code that
    // serves it. Some tests have destroyed the bar already or never had one, so this call has to
    // work without a bar too.
    IconHostDestroy();
    // LoadLibrary reports failure with values below 32, and the handle is 0 when a test loaded
    // nothing; neither may be freed.
    if (stubHandle >= 32) FreeLibrary(stubHandle);
    App().instance = program;
    App().mdiClient = 0;
    ControlsTest::TearDown();
  }
  // Loads the stand-in and lets the program's folder be its folder.
  void UseStub(bool bitmapsLoad = true) {
    stubHandle = LoadLibrary(DosPath(std::string(ICONBAR_STUB_DIR) + "/VXWINICN.DLL").c_str());
    ASSERT_GE(stubHandle, 32);
    // The reset runs before bitmapsLoad is set, so it cannot undo the value the test asked for.
    FarToProc<void (*)()>(GetProcAddress(stubHandle, "STUBRESET"))();
    stub = FarToProc<StubState* (*)()>(GetProcAddress(stubHandle, "STUBSTATE"))();
    stub->bitmapsLoad = bitmapsLoad;
    App().instance = stubHandle;
  }
  LRESULT ClickIcon(WPARAM command) {
    return FarToProc<LRESULT (*)(WPARAM)>(GetProcAddress(stubHandle, "STUBCLICK"))(command);
  }
  // Copies the log entries from index n on. Take n from log.size() just before the call under
  // test; it must not exceed the current size.
  std::vector<std::string> LogSince(size_t n) { return {stub->log.begin() + static_cast<long>(n), stub->log.end()}; }
  // GetWindowRect answers in screen coordinates, so both corners are converted to the frame's
  // client area, where the expected rectangles are given.
  RECT ClientOfMdi() {
    RECT rc;
    GetWindowRect(App().mdiClient, &rc);
    POINT a{rc.left, rc.top}, b{rc.right, rc.bottom};
    ScreenToClient(App().frame, &a);
    ScreenToClient(App().frame, &b);
    return {a.x, a.y, b.x, b.y};
  }
  HINSTANCE program = 0, stubHandle = 0;
  StubState* stub = nullptr;
};

// The size test comes first because the subtraction would wrap round for a string shorter than the
// tail. Log entries are matched by their end because the folder in front depends on where the
// tests run.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(IconHost, WithoutTheLibraryThereIsNoBar) {
  // The program's folder holds the library; a module of a folder without one
  // stands for a program installed without it.
  std::string lonely = std::string(std::getenv("HOME")) + "/lonely";
  std::filesystem::create_directories(lonely);
  char self[260] = {};
  GetModuleFileName(program, self, sizeof self);
  std::string bin = self;
  // Drops the drive and the file name: from "C:\out\bin\t.exe" the last backslash is at 10, so 8
  // characters from index 2 give "\out\bin". The loop then turns the backslashes into slashes.
  bin = bin.substr(2, bin.rfind('\\') - 2);
  for (char& c : bin)
    if (c == '\\') c = '/';
  // The folder outlives the run, and without overwrite_existing a second run would throw here.
  std::filesystem::copy_file(bin + "/libvxwibres.so", lonely + "/libvxwibres.so",
                             std::filesystem::copy_options::overwrite_existing);
  stubHandle = LoadLibrary(DosPath(lonely + "/VXWIBRES.DLL").c_str());
  ASSERT_GE(stubHandle, 32);
  App().instance = stubHandle;
  EXPECT_EQ(IconHostCreate(App().instance), 0);
  int thickness = -1;
  EXPECT_EQ(IconHostSide(&thickness), ICONBAR_POS_NONE);
  EXPECT_EQ(thickness, 0);
  // With no bar, each of these calls must simply return.
  IconHostSetPos(705);
  IconHostCustomize();
  IconHostActivate(true);
  IconHostDestroy();
  // SetUp made the client 100 x 100 at 0, 0, so it has to be laid out before its top means
  // anything. With no bar it starts right at the caption, with no thickness added.
  MainWndLayout();
  RECT rc = ClientOfMdi();
  EXPECT_EQ(rc.top, Metrics().captionHeight - 1);
}

TEST_F(IconHost, CreationTellsTheBarWhereItsFilesAre) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  ASSERT_EQ(stub->log.size(), 3u);
  EXPECT_TRUE(EndsWith(stub->log[0], "vxwibres.dll")) << stub->log[0];
  EXPECT_EQ(stub->log[0].rfind("1025 ", 0), 0u);
  EXPECT_EQ(stub->log[1], "1046");
  EXPECT_TRUE(EndsWith(stub->log[2], "vxwicon.ini")) << stub->log[2];
  // The path atoms are gone once the bar has read them.
  EXPECT_EQ(GlobalFindAtom(stub->log[2].substr(5).c_str()), 0);
  EXPECT_EQ(stub->owner, App().frame);
}

// The bar window exists before its bitmaps are loaded, so a failed load has to destroy it again
// and end up as if there were no library.
TEST_F(IconHost, BitmapsThatDoNotLoadLeaveNoBarBehind) {
  UseStub(false);
  EXPECT_EQ(IconHostCreate(App().instance), 0);
  EXPECT_FALSE(IsWindow(stub->bar));
  EXPECT_EQ(IconHostSide(nullptr), ICONBAR_POS_NONE);
}

TEST_F(IconHost, DockingLeavesTheBarsThicknessFree) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  RECT frame;
  GetClientRect(App().frame, &frame);
  const int caption = Metrics().captionHeight;
  struct Case {
    UINT command;
    int side;
    RECT mdi;  // the MDI client in frame client coordinates
  } cases[] = {
      {705, ICONBAR_POS_TOP, {0, static_cast<int16_t>(caption - 1 + 29), frame.right, frame.bottom}},
      {706, ICONBAR_POS_BOTTOM, {0, static_cast<int16_t>(caption - 1), frame.right, static_cast<int16_t>(frame.bottom - 29)}},
      {703, ICONBAR_POS_LEFT, {301, static_cast<int16_t>(caption - 1), frame.right, frame.bottom}},
      {704, ICONBAR_POS_RIGHT, {0, static_cast<int16_t>(caption - 1), static_cast<int16_t>(frame.right - 301), frame.bottom}},
  };
  // The bar moves straight from side to side, so each case also proves that the previous side's
  // space was given back: after top, the bottom case expects the client's top at caption - 1
  // again, and its bottom 29 higher.
  for (const Case& c : cases) {
    IconHostSetPos(c.command);
    int thickness = 0;
    EXPECT_EQ(IconHostSide(&thickness), c.side) << c.command;
    // Relies on the numbering of the sides: top and bottom lie at or below ICONBAR_POS_TOP, left
    // and right above it. A bar lying across takes 29, an upright one 301.
    EXPECT_EQ(thickness, c.side <= ICONBAR_POS_TOP ? 29 : 301);
    RECT mdi = ClientOfMdi();
    EXPECT_EQ(mdi.left, c.mdi.left) << c.command;
    EXPECT_EQ(mdi.top, c.mdi.top) << c.command;
    EXPECT_EQ(mdi.right, c.mdi.right) << c.command;
    EXPECT_EQ(mdi.bottom, c.mdi.bottom) << c.command;
    EXPECT_TRUE(stub->visible);
    EXPECT_FALSE(stub->floating);
  }
  // Choosing the side it already has does nothing.
  size_t n = stub->log.size();
  // 704 was the last case of the loop, so the bar is already on the right.
  IconHostSetPos(704);
  EXPECT_EQ(stub->log.size(), n);
}

TEST_F(IconHost, HideThenShowRestoresTheSide) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  IconHostSetPos(703);
  // Command 701 toggles: the first one hides the bar and gives the client its left 301 pixels
  // back, the second docks it on the left again.
  IconHostSetPos(701);
  EXPECT_GE(IconHostSide(nullptr), ICONBAR_POS_NONE);
  EXPECT_FALSE(stub->visible);
  RECT mdi = ClientOfMdi();
  EXPECT_EQ(mdi.left, 0);
  IconHostSetPos(701);
  EXPECT_EQ(IconHostSide(nullptr), ICONBAR_POS_LEFT);
  EXPECT_TRUE(stub->visible);
}

TEST_F(IconHost, AFloatingBarKeepsItsRectangleAndFollowsActivation) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  // Docking first matters twice: the bar starts out floating, and choosing its present place does
  // nothing; and leaving the floating state stores its rectangle, which would overwrite the values
  // set below.
  IconHostSetPos(706);
  PrefSetInt(PREF_ICONBAR_X, 120);
  PrefSetInt(PREF_ICONBAR_Y, 80);
  PrefSetInt(PREF_ICONBAR_HEIGHT, 60);
  PrefSetInt(PREF_ICONBAR_WIDTH, 100);
  IconHostSetPos(702);
  EXPECT_TRUE(stub->floating);
  EXPECT_EQ(stub->x, 120);
  EXPECT_EQ(stub->y, 80);
  EXPECT_EQ(stub->log.back(), "1032");
  // The stored height of 60 is passed on as it is, but the stored width of 100 goes out as 302.
  EXPECT_NE(std::find(stub->log.begin(), stub->log.end(), "1033 302 60"), stub->log.end());
  IconHostActivate(false);
  EXPECT_FALSE(stub->visible);
  IconHostActivate(true);
  EXPECT_TRUE(stub->visible);
  // Docking again stores where it floated.
  stub->x = 200;
  stub->y = 150;
  IconHostSetPos(705);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_X), 200);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_Y), 150);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_HEIGHT), 44);
  EXPECT_EQ(PrefGetInt(PREF_ICONBAR_WIDTH), 310);
  IconHostActivate(false);  // a docked bar stays
  EXPECT_TRUE(stub->visible);
}

TEST_F(IconHost, ClicksBecomeCommandsWhileTheFrameIsEnabled) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  ClearMessageLog();
  EnableMessageLog(true);
  EXPECT_EQ(ClickIcon(311), 1);
  EnableWindow(App().frame, FALSE);
  // A click on a disabled frame is still answered with 1, but no command is posted, so 312 must be
  // absent below.
  EXPECT_EQ(ClickIcon(312), 1);
  EnableWindow(App().frame, TRUE);
  EnableMessageLog(false);
  std::vector<WPARAM> posted;
  for (const LoggedMessage& m : MessageLog(App().frame, WM_COMMAND, WM_COMMAND))
    if (m.kind == LoggedMessage::Posted) posted.push_back(m.wParam);
  EXPECT_EQ(posted, std::vector<WPARAM>{311});
  EXPECT_EQ(ICONBARCLICK(App().frame, 0, 1125, 5, 0), 0);  // other messages are not clicks
}

TEST_F(IconHost, CustomizingSavesAChangedLayoutWithTheFrameDisabled) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  size_t n = stub->log.size();
  // With answer 0 only the customize request itself is logged; with answer 1 the layout file's
  // path and 1032 follow it.
  stub->customizeAnswer = 0;
  IconHostCustomize();
  ASSERT_EQ(LogSince(n).size(), 1u);
  stub->customizeAnswer = 1;
  n = stub->log.size();
  IconHostCustomize();
  std::vector<std::string> after = LogSince(n);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].rfind("1027 ", 0), 0u);
  EXPECT_TRUE(EndsWith(after[1], "vxwicon.ini"));
  EXPECT_EQ(after[2], "1032");
  EXPECT_FALSE(stub->frameEnabledWhileCustomizing);
  EXPECT_TRUE(IsWindowEnabled(App().frame));
}

TEST_F(IconHost, DestroyingHidesAndForgetsTheBar) {
  UseStub();
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  // Taken beforehand, so the check does not depend on what the library leaves in its state.
  HWND bar = stub->bar;
  IconHostDestroy();
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(IconHostSide(nullptr), ICONBAR_POS_NONE);
}

}  // namespace

namespace {

// The real icon-bar library and icon bitmap library of the program's folder.
TEST_F(IconHost, TheRealBarShowsItsDefaultIconsOnEachSideAndClicksBecomeCommands) {
  ASSERT_EQ(IconHostCreate(App().instance), 1);
  HWND drawing = 0;
  for (const WindowInfo& w : WindowTree())
    if (w.className == "PaintWindow") drawing = w.hwnd;
  ASSERT_NE(drawing, 0);
  for (UINT side : {705u, 703u, 704u, 706u}) {
    IconHostSetPos(side);
    PumpUntilIdle();
    // Looked up again after each move, so the test does not rely on the window surviving a change
    // of side.
    for (const WindowInfo& w : WindowTree())
      if (w.className == "PaintWindow") drawing = w.hwnd;
    ASSERT_TRUE(IsWindowVisible(drawing)) << side;
    // The bar lies beside the MDI client, not under it.
    RECT bar{}, mdi{}, overlap{};
    GetWindowRect(drawing, &bar);
    GetWindowRect(App().mdiClient, &mdi);
    // Shrunk by a pixel on each edge, so a shared border line does not count as overlap.
    InflateRect(&bar, -1, -1);
    EXPECT_FALSE(IntersectRect(&overlap, &bar, &mdi)) << side;
    RECT rc{};
    GetClientRect(drawing, &rc);
    bool across = side == 705u || side == 706u;
    EXPECT_EQ(across ? rc.bottom - rc.top : rc.right - rc.left, 24) << side;
  }
  IconHostSetPos(705);
  PumpUntilIdle();
  for (const WindowInfo& w : WindowTree())
    if (w.className == "PaintWindow") drawing = w.hwnd;
  ClearMessageLog();
  EnableMessageLog(true);
  // The default layout begins with New, Open and Save.
  for (int i : {0, 2}) {
    // Icons are 24 wide, so 0 and 2 are clicked at x = 12 and x = 60, the middles of the first and
    // third.
    POINT p = ClientPoint(drawing, i * 24 + 12, 12);
    Click(p.x, p.y);
    PumpUntilIdle();
  }
  EnableMessageLog(false);
  std::vector<WPARAM> posted;
  for (const LoggedMessage& m : MessageLog(App().frame, WM_COMMAND, WM_COMMAND))
    if (m.kind == LoggedMessage::Posted) posted.push_back(m.wParam);
  EXPECT_EQ(posted, (std::vector<WPARAM>{61, 65}));
  IconHostSetPos(702);
  PumpUntilIdle();
  // A floating bar is a top-level window, hence depth 0.
  for (const WindowInfo& w : WindowTree())
    if (w.className == "PaintWindow" && w.depth == 0) drawing = w.hwnd;
  EXPECT_TRUE(IsWindowVisible(drawing)) << "floating";
}

}  // namespace
