// The system information dialog: live figures from the layer, and the rules of
// the block and heap lists on chosen records.
#include "app/sysinfo.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls_fixture.h"

using namespace plat::test;

namespace {

HWND Dialog() { return GetActiveWindow(); }

std::string Text(int id) {
  char t[100] = {};
  GetDlgItemText(Dialog(), id, t, sizeof t);
  return t;
}

std::vector<std::string> Lines(int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(Dialog(), id);
  LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[120] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

struct Shown {
  std::string used, size, percent, gdiSize, globalFree, globalPercent, localFree, localPercent, appSize;
  std::string userCount;
  std::vector<std::string> app, user, gdi;
};

// Chosen records: modules 0x100 "TAV", 0x200 "TAVRES", 0x300 "TAVERNAX" (a name longer
// than 8 characters cut to 8), task 0x400 of a module "TAV"; blocks of each owner and
// a free block; a USER heap with an item of a type beyond its table and a free item.
struct FakeBlock {
  uint32_t size;
  uint16_t handle, heap, owner, type, datum;
};
const FakeBlock kBlocks[] = {
    {4096, 0x11, 1, 0x100, 1, 0},   {2048, 0x12, 0, 0x200, 5, 14}, {1024, 0x13, 0, 0x300, 3, 2},
    {512, 0x14, 0, 0x400, 2, 0},    {8192, 0x15, 0, 0, 7, 0},      {256, 0x16, 0, 0x500, 2, 0},
    {128, 0x17, 0, 0x100, 12, 0},
};
struct FakeItem {
  uint16_t handle, size, flags, type, heapType;
};
const FakeItem kLocal[] = {{0x20, 300, 1, 0, 0}, {0x22, 100, 2, 0, 0}};
const FakeItem kUser[] = {{0x30, 0x40, 1, 2, 1}, {0x32, 0x10, 1, 30, 1}, {0x34, 0x20, 2, 2, 1}, {0x36, 0x08, 1, 1, 2}};

BOOL FakeHeap(uint8_t* r, uint16_t segment, uint16_t size, uint16_t free) {
  SiPut16(r, 4, free);
  SiPut16(r, 6, size);
  SiPut16(r, 8, size ? free * 100 / size : 0);
  SiPut16(r, 10, segment);
  return TRUE;
}
const char* NameOf(HMODULE m) {
  switch (m) {
    case 0x100: return "TAV";
    case 0x200: return "TAVRES";
    case 0x300: return "TAVERNAXYZ";
    default: return nullptr;
  }
}
BOOL Give(uint8_t* r, size_t i) {
  if (i >= std::size(kBlocks)) return FALSE;
  const FakeBlock& b = kBlocks[i];
  SiPut32(r, 8, b.size);
  SiPut16(r, 12, b.handle);
  SiPut16(r, 18, b.heap);
  SiPut16(r, 20, b.owner);
  SiPut16(r, 22, b.type);
  SiPut16(r, 24, b.datum);
  r[30] = static_cast<uint8_t>(i);
  return TRUE;
}
uint16_t g_walkHeap = 0;
BOOL GiveItem(uint8_t* r, size_t i) {
  const FakeItem* items = g_walkHeap == 0x11 ? kLocal : kUser;
  size_t n = g_walkHeap == 0x11 ? std::size(kLocal) : (g_walkHeap == 0x99 ? std::size(kUser) : 0);
  if (i >= n) return FALSE;
  SiPut16(r, 4, items[i].handle);
  SiPut16(r, 8, items[i].size);
  SiPut16(r, 10, items[i].flags);
  SiPut16(r, 14, items[i].type);
  SiPut16(r, 18, items[i].heapType);
  r[20] = static_cast<uint8_t>(i);
  return TRUE;
}

SysInfoEntries FakeEntries() {
  SysInfoEntries e{};
  e.gdiInfo = [](uint8_t* r) { return FakeHeap(r, 0x98, 0, 0); };  // an empty heap
  e.userInfo = [](uint8_t* r) { return FakeHeap(r, 0x99, 1000, 250); };
  e.memManInfo = [](uint8_t* r) {
    SiPut32(r, 16, 0);  // no linear space: the percentage shows 0
    SiPut16(r, 40, 4096);
    return TRUE;
  };
  e.moduleFindName = [](uint8_t* r, const char* name) -> HMODULE {
    for (HMODULE m : {HMODULE{0x100}, HMODULE{0x200}, HMODULE{0x300}})
      if (std::strcmp(NameOf(m), name) == 0) {
        SiPut16(r, 14, m);
        return m;
      }
    return 0;
  };
  e.moduleFindHandle = [](uint8_t* r, HMODULE m) -> HMODULE {
    const char* n = NameOf(m);
    if (n == nullptr) return 0;
    std::strncpy(reinterpret_cast<char*>(r + 4), n, 10);
    return m;
  };
  e.taskFindHandle = [](uint8_t* r, HTASK t) -> BOOL {
    if (t != 0x400) return FALSE;
    std::strcpy(reinterpret_cast<char*>(r + 26), "TAV");
    return TRUE;
  };
  e.globalFirst = [](uint8_t* r, WORD) { return Give(r, 0); };
  e.globalNext = [](uint8_t* r, WORD) { return Give(r, r[30] + 1u); };
  e.localFirst = [](uint8_t* r, HGLOBAL heap) {
    g_walkHeap = heap;
    return GiveItem(r, 0);
  };
  e.localNext = [](uint8_t* r) { return GiveItem(r, r[20] + 1u); };
  e.localInfo = [](uint8_t* r, HGLOBAL heap) {
    SiPut16(r, 4, heap == 0x99 ? 4 : 0);
    return TRUE;
  };
  return e;
}

class SysInfo : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    SysInfoResetForTest();
  }
  void TearDown() override {
    SetIdleScript({});
    SysInfoUseEntries(nullptr);
    SysInfoResetForTest();
    ControlsTest::TearDown();
  }
  Shown Open(const char* program = "TAV") {
    Shown s;
    SetIdleScript({[&] {
                     s.used = Text(SI_USER_USED);
                     s.size = Text(SI_USER_SIZE);
                     s.percent = Text(SI_USER_FREE);
                     s.gdiSize = Text(SI_GDI_SIZE);
                     s.globalFree = Text(SI_GLOBAL_FREE);
                     s.globalPercent = Text(SI_GLOBAL_PERCENT);
                     s.localFree = Text(SI_LOCAL_FREE);
                     s.localPercent = Text(SI_LOCAL_PERCENT);
                     s.appSize = Text(SI_APP_SIZE);
                     s.userCount = Text(SI_USER_COUNT);
                     s.app = Lines(SI_APP_LIST);
                     s.user = Lines(SI_USER_LIST);
                     s.gdi = Lines(SI_GDI_LIST);
                     SendMessage(Dialog(), WM_COMMAND, IDOK, 0);
                   },
                   [] {}});
    SysInfoRun(App().frame, program, "TAVRES");
    SetIdleScript({});
    return s;
  }
};

TEST_F(SysInfo, TheLayersFiguresAreLive) {
  Shown s = Open();
  EXPECT_EQ(s.globalFree, std::to_string(GetFreeSpace(0) >> 10));
  EXPECT_FALSE(s.app.empty());  // the memory manager's heaps
  for (const std::string& line : s.app) EXPECT_EQ(line.rfind("TAV \tData \t", 0), 0u) << line;
  EXPECT_NE(s.appSize, "0");
  // Every window counts in the USER heap: the frame and this dialog among them.
  EXPECT_GE(std::stoi(s.userCount), 2);
  EXPECT_EQ(s.user.size(), static_cast<size_t>(std::stoi(s.userCount)));
  EXPECT_NE(s.user[0].find("Window"), std::string::npos);
  EXPECT_EQ(s.size, "65535");
  EXPECT_EQ(s.gdiSize, "0");
  EXPECT_TRUE(s.gdi.empty());
  // Opening again reads everything afresh.
  Shown again = Open();
  EXPECT_EQ(again.app.size(), s.app.size());
}

TEST_F(SysInfo, BlockListRules) {
  SysInfoEntries fake = FakeEntries();
  SysInfoUseEntries(&fake);
  Shown s = Open();
  // Free blocks and blocks of other owners are left out; a module name longer than
  // 8 characters is cut to 8 before it is compared; a task of the program's module counts.
  EXPECT_EQ(s.app, (std::vector<std::string>{"TAV \tDGroup \t4096", "TAVRES \tResource 14 \t2048",
                                              "TAV \tData \t512", "TAV \tType 12 \t128"}));
  EXPECT_EQ(s.appSize, std::to_string((4096 + 2048 + 512 + 128) >> 10));
  EXPECT_EQ(s.used, "750");
  EXPECT_EQ(s.size, "1000");
  EXPECT_EQ(s.percent, "25");
  EXPECT_EQ(s.globalPercent, "0");  // no linear space: 0 rather than a division by zero
  // The local heap's free item counts in both sums: 100 of 400 bytes.
  EXPECT_EQ(s.localFree, "100");
  EXPECT_EQ(s.localPercent, "25");
  // The item's own heap type picks the table; a type beyond the USER table is Unknown.
  EXPECT_EQ(s.user, (std::vector<std::string>{"0030\tSz=0040\tWindow", "0032\tSz=0010\tUnknown",
                                               "0034\tSz=0020\tFree", "0036\tSz=0008\tPen"}));
  EXPECT_EQ(s.userCount, "4");
}

TEST_F(SysInfo, AProgramNameLongerThanEightIsCut) {
  SysInfoEntries fake = FakeEntries();
  SysInfoUseEntries(&fake);
  Shown s = Open("TAVERNAXYZ");
  // "TAVERNAX" is found by the cut name, so the blocks owned by module 0x300 are listed.
  bool found = false;
  for (const std::string& line : s.app) found = found || line.rfind("TAVERNAX \tCode 2", 0) == 0;
  EXPECT_TRUE(found);
}

TEST_F(SysInfo, AMissingEntryPointReportsTheLibraryMissing) {
  SysInfoEntries fake = FakeEntries();
  fake.localInfo = nullptr;
  SysInfoUseEntries(&fake);
  ClearEvents();
  bool dialogOpened = false;
  SetIdleScript({[&] {
                   dialogOpened = GetDlgItem(GetActiveWindow(), SI_APP_LIST) != 0;
                   KeyPress(VK_RETURN);
                 },
                 [] {}});
  SysInfoRun(App().frame, "TAV", "TAVRES");
  SetIdleScript({});
  std::vector<Event> boxes = Events("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("System Information|TOOLHELP not installed|", 0), 0u) << boxes[0].text;
  EXPECT_FALSE(dialogOpened);
}

}  // namespace
