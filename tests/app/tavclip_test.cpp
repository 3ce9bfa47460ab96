// The clipboard layer: nesting, the program's own formats kept inside the
// program, delayed rendering on request and at exit, and the debug names.
#include "app/tavclip.h"

#include <cstring>
#include <string>
#include <vector>

#include "controls_fixture.h"

using namespace plat::test;

namespace {

// Drives the clipboard layer through real clipboard calls, with the frame window as owner and a
// second window playing another program. The frame's window procedure hands owner messages to
// ClipRenderMessage, so a request for promised data ends up in Render and an emptied clipboard
// ends up in FreeItem. Both callbacks record their arguments in globals that SetUp clears and the
// tests read afterwards. A copy goes in the order open, empty, set, close, because ClipEmpty is
// the call that hands over the context and the two callbacks for the items that follow.
struct Freed {
  uint32_t context;
  void* item;
  UINT format;
};
std::vector<Freed> g_freed;
std::vector<UINT> g_rendered;
bool g_renderNothing = false;

void FreeItem(uint32_t context, void* item, UINT format) { g_freed.push_back({context, item, format}); }

// The format is recorded before the early return, so a request counts even when nothing is
// delivered. The block has 6 bytes: five letters and the terminating zero that CF_TEXT needs.
HGLOBAL Render(uint32_t, UINT format) {
  g_rendered.push_back(format);
  if (g_renderNothing) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
  std::memcpy(GlobalLock(h), "hello", 6);
  GlobalUnlock(h);
  return h;
}

// Without this routing a promised format would stay unrendered, and private items would outlive an
// EmptyClipboard made by another window.
LRESULT OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_RENDERFORMAT || m == WM_RENDERALLFORMATS || m == WM_DESTROYCLIPBOARD)
    return ClipRenderMessage(w, m, wp, lp);
  return DefWindowProc(w, m, wp, lp);
}

class Clip : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Reset comes before the lists are cleared, so a callback run during the reset could not leave
    // an entry for the test to trip over.
    ClipResetForTest();
    g_freed.clear();
    g_rendered.clear();
    g_renderNothing = false;
    // The owner is the frame: it hands the owner messages to the layer.
    SetWindowLong(App().frame, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "OtherProgram";
    RegisterClass(&wc);
    // A window of the same process can play the other program, because the clipboard is opened and
    // owned by window.
    other = CreateWindow("OtherProgram", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
  }
  // Copies with the layer's calling order: one private item and delayed CF_TEXT.
  void Copy(uint32_t context, void* item) {
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(ClipOpen(), 0);
    ASSERT_EQ(ClipEmpty(context, FreeItem, Render), 0);
    ClipSetPrivate(item, CF_TAV_OBJ);
    // A zero handle promises the format without data; the block is made by Render when somebody
    // asks for it.
    EXPECT_EQ(ClipSetData(0, CF_TEXT), 0);
    ClipClose();
  }
  std::string OtherReadsText() {
    // The two marker texts keep a clipboard that could not be opened apart from a format without
    // data.
    if (!OpenClipboard(other)) return "<busy>";
    HANDLE h = GetClipboardData(CF_TEXT);
    std::string s = h ? static_cast<const char*>(GlobalLock(h)) : "<none>";
    if (h) GlobalUnlock(h);
    CloseClipboard();
    return s;
  }
  HWND other = 0;
};

int g_item1, g_item2;

TEST_F(Clip, NestedOpenAndCloseUseTheClipboardOnce) {
  ASSERT_EQ(ClipOpen(), 0);
  ASSERT_EQ(ClipOpen(), 0);
  EXPECT_EQ(GetOpenClipboardWindow(), App().frame);
  // The count drops from 2 to 1 here, so the frame still holds the clipboard; the next close
  // releases it.
  ClipClose();
  EXPECT_EQ(GetOpenClipboardWindow(), App().frame);
  ClipClose();
  EXPECT_EQ(GetOpenClipboardWindow(), 0);
  ClipClose();  // an extra close at count 0 does nothing
  EXPECT_EQ(ClipView().openCount, 0);
}

TEST_F(Clip, AFailedOpenReportsAndTheNextOpenTriesAgain) {
  ASSERT_TRUE(OpenClipboard(other));
  // A failed open leaves the count at 0, so no ClipClose is owed for it.
  EXPECT_NE(ClipOpen(), 0);
  EXPECT_EQ(ClipView().openCount, 0);
  uint16_t flags = 0;
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, &flags, &id), 1);
  EXPECT_EQ(id, ERR_CLIP_OPEN);
  CloseClipboard();
  EXPECT_EQ(ClipOpen(), 0);
  ClipClose();
}

TEST_F(Clip, PrivateItemsStayInsideAndAreFreedByTheirCopysProcedure) {
  Copy(1, &g_item1);
  ASSERT_EQ(ClipOpen(), 0);
  EXPECT_EQ(ClipIsAvailable(CF_TAV_OBJ), 1);
  EXPECT_EQ(ClipGetPrivate(CF_TAV_OBJ), &g_item1);
  EXPECT_EQ(ClipIsAvailable(CF_TAV_PAGES), 0);
  ClipClose();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TAV_OBJ));  // nothing of it was given away
  // The second copy empties the first. FreeItem must get context 1, which belongs to the copy that
  // made the item, and not the 2 of the copy replacing it.
  Copy(2, &g_item2);
  ASSERT_EQ(g_freed.size(), 1u);
  EXPECT_EQ(g_freed[0].context, 1u);
  EXPECT_EQ(g_freed[0].item, &g_item1);
  EXPECT_EQ(g_freed[0].format, CF_TAV_OBJ);
}

TEST_F(Clip, AnotherProgramEmptyingTheClipboardDropsOurItems) {
  Copy(1, &g_item1);
  ASSERT_TRUE(OpenClipboard(other));
  // Emptying sends WM_DESTROYCLIPBOARD to the owning frame, which is how the layer learns that its
  // items are stale.
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(g_freed.size(), 1u);
  EXPECT_EQ(ClipIsAvailable(CF_TAV_OBJ), 0);
  EXPECT_EQ(ClipGetPrivate(CF_TAV_OBJ), nullptr);
  EXPECT_EQ(ClipView().owner, 0);
}

TEST_F(Clip, DelayedFormatsRenderWhenAskedAndAtExit) {
  Copy(7, &g_item1);
  EXPECT_TRUE(g_rendered.empty());
  EXPECT_EQ(OtherReadsText(), "hello");
  EXPECT_EQ(g_rendered, std::vector<UINT>{CF_TEXT});

  // A fresh copy, then the program ends: what was copied stays for other programs.
  Copy(8, &g_item2);
  // Cleared after the copy, so the list shows just what destroying the window renders.
  g_rendered.clear();
  // Windows sends WM_RENDERALLFORMATS to an owner that is destroyed with promised formats
  // outstanding.
  DestroyWindow(App().frame);
  App().frame = 0;
  EXPECT_EQ(g_rendered, std::vector<UINT>{CF_TEXT});
  EXPECT_EQ(OtherReadsText(), "hello");
}

TEST_F(Clip, ARenderProcedureGivingNothingLeavesTheFormatEmpty) {
  g_renderNothing = true;
  Copy(1, &g_item1);
  EXPECT_EQ(OtherReadsText(), "<none>");
}

TEST_F(Clip, EnumerationGivesOwnItemsFirstThenTheClipboardsFormats) {
  ASSERT_EQ(ClipOpen(), 0);
  ASSERT_EQ(ClipEmpty(1, FreeItem, Render), 0);
  ClipSetPrivate(&g_item1, CF_TAV_OBJ);
  ClipSetPrivate(&g_item2, CF_TAV_TEXT);
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 2);
  HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(ClipSetData(text, CF_TEXT), 0);
  EXPECT_EQ(ClipSetData(pict, CF_METAFILEPICT), 0);
  std::vector<UINT> seen;
  // Each call takes the format before it, and 0 both starts and ends the walk. The limit of 20
  // stops an enumeration that goes round in circles.
  for (UINT f = ClipEnumFormats(0); f != 0 && seen.size() < 20; f = ClipEnumFormats(f)) seen.push_back(f);
  ClipClose();
  // At least four, because a clipboard may also list formats it can convert from the ones that
  // were set.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], CF_TAV_OBJ);
  EXPECT_EQ(seen[1], CF_TAV_TEXT);
  EXPECT_EQ(seen[2], static_cast<UINT>(CF_TEXT));
  EXPECT_EQ(seen[3], static_cast<UINT>(CF_METAFILEPICT));
  // 512 to 767 is the system's range for private formats; from it just the two items set above may
  // appear.
  for (UINT f : seen) EXPECT_FALSE(f >= 512 && f <= 767 && f != CF_TAV_OBJ && f != CF_TAV_TEXT);
}

TEST_F(Clip, DataTheClipboardRefusesFailsTheCopy) {
  // Not open: the clipboard takes nothing, and the copy must not look successful.
  EXPECT_NE(ClipSetData(GlobalAlloc(GMEM_MOVEABLE, 4), CF_TEXT), 0);
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, nullptr, &id), 1);
  EXPECT_EQ(id, ERR_CLIP_EMPTY);
}

TEST_F(Clip, GettingMissingDataReports) {
  ASSERT_EQ(ClipOpen(), 0);
  EXPECT_EQ(ClipGetData(CF_DIB), 0);
  ClipClose();
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, nullptr, &id), 1);
  EXPECT_EQ(id, ERR_CLIP_GET);
}

TEST_F(Clip, FormatNames) {
  UINT rtf = ClipRegisteredFormat(2);
  ASSERT_GE(rtf, 0xC000u);
  EXPECT_EQ(ClipRegisteredFormat(2), rtf);
  // A number without a name comes out in hexadecimal: 600 is 0x258, and 517 is 0x205 although its
  // neighbours 514 and 516 have names.
  struct Case {
    UINT format;
    const char* name;
  } cases[] = {{0, ""},           {1, "CF_TEXT"},         {9, "CF_PALETTE"},     {129, "CF_DSPTEXT"},
               {514, "CF_TAV_TEXT"}, {516, "CF_TAV_FVLINK"}, {600, "0x258"},       {517, "0x205"},
               {rtf, "Rich Text Format"}};
  for (const Case& c : cases) {
    char buffer[32];
    ClipFormatName(c.format, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.name) << c.format;
  }
  // Four bytes hold three characters and the terminating zero, so the name is cut to fit.
  char small[4];
  ClipFormatName(CF_METAFILEPICT, small, sizeof small);
  EXPECT_STREQ(small, "CF_");
}

TEST_F(Clip, GlobalBlocksGrowAndKeepTheirContents) {
  auto* p = static_cast<char*>(GMemAllocShared(4, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[3], 0);
  std::memcpy(p, "abc", 4);
  HGLOBAL h = GMemHandle(p);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DDESHARE);
  // Growing may move the block, so the returned pointer replaces the old one. The added bytes must
  // read as zero.
  p = static_cast<char*>(GMemReAlloc(p, 100000, 1));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(p[99999], 0);
  GMemUnlock(p);
  // The handle was taken before the block grew and must still lead to it.
  EXPECT_EQ(GMemLock(h), p);
  GMemUnlock(p);
  GlobalFree(h);
}

}  // namespace

namespace {

TEST_F(Clip, ARequestWithoutARenderProcedureIsReported) {
  ASSERT_EQ(ClipOpen(), 0);
  // Even with null callbacks the frame becomes the owner, so render requests can still reach it.
  ASSERT_EQ(ClipEmpty(1, nullptr, nullptr), 0);  // an empty clipboard with nothing of ours
  ClipClose();
  ClearEvents();
  EXPECT_EQ(ClipRenderMessage(App().frame, WM_RENDERFORMAT, CF_TEXT, 0), 0);
  bool reported = false;
  for (const Event& e : Events("msgbox")) reported = reported || e.text.find("WM_RENDERFORMAT with no RenderProc") != std::string::npos;
  EXPECT_TRUE(reported);
  // A request that could not be met leaves ownership alone; it ends with WM_DESTROYCLIPBOARD.
  EXPECT_EQ(ClipView().owner, 1);
  ClipRenderMessage(App().frame, WM_DESTROYCLIPBOARD, 0, 0);
  EXPECT_EQ(ClipView().owner, 0);
}

}  // namespace
