// The colour palette: its defaults, its record saved and read back with the
// presentation, the older form with its renumbering of colours, palette files
// (also short and damaged ones) and the output-colours mode.
#include "edit/palette.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/drwfile.h"
#include "files/ospio.h"
#include "files/tool.h"
#include "pres/presfile.h"
#include "tests/edit/edit_fixture.h"

namespace {

using namespace edit_test;

class PaletteTest : public EditFixture {
 protected:
  void SetUp() override {
    EditFixture::SetUp();
    const char* home = std::getenv("HOME");
    dir = std::string(home ? home : "/tmp") + "/palette";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::string Dos(const std::string& name) const {
    std::string p = "C:" + dir + "/" + name;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void With(const std::function<void(PresInst*)>& body) {
    bool ran = false;
    Run({[&] {
      ran = true;
      body(Pres());
      PostMessage(App().frame, WM_CLOSE, 0, 0);
    }});
    EXPECT_TRUE(ran);
  }
  std::string dir;
};

int SaveTo(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolNewFile(path.c_str(), &b, nullptr) != 0) return 0;
  p->file = b;
  int ok = ToolSaveFile(nullptr, 0, b, nullptr) == 0;
  ok = ok && CmdExecute(p, 1294, 0, 0, 0, 0) != 0;
  ok = ToolSaveEnd(b, ok, nullptr) == 0 && ok;
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}
int LoadFrom(PresInst* p, const std::string& path) {
  PresDocFile* kept = p->file;
  PresDocFile* b = nullptr;
  if (ToolOpenFile(path.c_str(), &b, 0, nullptr) != 0) return 0;
  p->file = b;
  const int ok = CmdExecute(p, 1293, 0, 62, 0, 0);
  ToolCloseFile(b);
  p->file = kept;
  return ok;
}

TEST_F(PaletteTest, DefaultsAndLookups) {
  With([](PresInst* p) {
    PaletteInfo* info = PalInfo(p);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->set.name, "Bright.PAL");
    EXPECT_EQ(p->palColors, info->deviceColours);
    struct Row { int slot; COLORREF rgb; const char* name; };
    for (const Row& r : {Row{0, RGB(96, 49, 129), "mauve"}, Row{2, RGB(0, 0, 0), "black"},
                         Row{11, RGB(63, 192, 255), "sky blue"}, Row{13, RGB(64, 64, 64), "75% gray"},
                         Row{17, RGB(143, 143, 143), "44% gray"}}) {
      EXPECT_EQ(PalColor(p, r.slot), r.rgb) << r.slot;
      EXPECT_STREQ(info->colourNames[r.slot], r.name) << r.slot;
    }
    EXPECT_EQ(PalColor(p, 18 + 240), RGB(255, 255, 255));
    EXPECT_EQ(PalColor(p, 18), RGB(127, 96, 79));
    EXPECT_EQ(PalColor(p, 290), 0u);
    EXPECT_EQ(PalColor(p, 0x10000u), 0u);
    // Colour menus find library colour k at entry 18 + k of the names.
    EXPECT_STREQ(PalName(p) + (18 + 0) * PAL_NAME_SIZE, "dark red gray");
    EXPECT_STREQ(PalName(p) + (18 + 255) * PAL_NAME_SIZE, "white");
    EXPECT_EQ(PalNearestIndex(p, RGB(254, 1, 0)), 18u + 113u);
  });
}

TEST_F(PaletteTest, OutputModeOnMonochromeShowsGreys) {
  With([](PresInst* p) {
    p->colourDevice = 0;
    PalSetOutputMode(p, 1);
    EXPECT_EQ(PalDeviceColor(p, 3), RGB(76, 76, 76)) << "pure red";
    EXPECT_EQ(PalDeviceColor(p, 9), RGB(28, 28, 28)) << "pure blue";
    EXPECT_EQ(PalColor(p, 3), RGB(255, 0, 0));
    PalSetOutputMode(p, 0);
    EXPECT_EQ(PalDeviceColor(p, 3), RGB(255, 0, 0));
  });
}

// A changed palette (another library colour in a slot, an edited library colour
// and name) is saved with the presentation and comes back when it is opened.
TEST_F(PaletteTest, SavedAndReadWithThePresentation) {
  With([&](PresInst* p) {
    PaletteInfo* info = PalInfo(p);
    info->set.colourIndex[4] = 200;
    info->library[200] = RGB(1, 2, 3);
    std::snprintf(info->libraryNames[200], PAL_NAME_SIZE, "%s", "my colour");
    std::snprintf(info->set.name, sizeof info->set.name, "%s", "mine.pal");
    PalUpdateColours(p, info);
    ASSERT_EQ(SaveTo(p, Dos("kept.pre")), 1);
    PalInitDefaults(info);
    std::memcpy(info->colours + 18, PalDefaultLibrary(), 256 * sizeof(COLORREF));
    PalUpdateColours(p, info);
    ASSERT_EQ(PalColor(p, 4), RGB(129, 0, 0));
    ASSERT_EQ(LoadFrom(p, Dos("kept.pre")), 1);
    info = PalInfo(p);
    EXPECT_EQ(info->set.colourIndex[4], 200);
    EXPECT_EQ(PalColor(p, 4), RGB(1, 2, 3));
    EXPECT_STREQ(info->colourNames[4], "my colour");
    EXPECT_STREQ(info->set.name, "mine.pal");
    EXPECT_EQ(p->palOldMap, nullptr);
  });
}

// The older form: palette colours as numbers of the 120-colour library, objects'
// library colours renumbered to the nearest older colour on writing and back to
// the nearest library colour on reading.
TEST_F(PaletteTest, OlderFormRenumbersColours) {
  With([&](PresInst* p) {
    std::vector<uint8_t> rec(PalRecordSize(1));
    PalFillRecord(p, rec.data(), 1);
    ASSERT_NE(p->palOldMap, nullptr) << "writing the older form installs the out-map";
    const auto* map = static_cast<const uint16_t*>(p->palOldMap);
    EXPECT_EQ(map[0], 274);
    EXPECT_EQ(PalMapIndexOut(p, 5), 5u) << "palette colours keep their numbers";
    const uint32_t oldBlack = PalMapIndexOut(p, 18 + 15);
    EXPECT_EQ(PalOldLibrary()[oldBlack - 18], RGB(0, 0, 0));
    EXPECT_EQ(OspGet16(rec.data() + 293), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 805 + 14 * 21), "black");
    // Read back: a 138-entry in-map, the palette colours as near as the library has them.
    ASSERT_EQ(PalReadRecord(p, PAL_OLD_RECORD_SIZE, rec.data(), 1), 1);
    map = static_cast<const uint16_t*>(p->palOldMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 138);
    EXPECT_EQ(PalColor(p, 18 + PalMapIndexIn(p, oldBlack) - 18), RGB(0, 0, 0));
    EXPECT_EQ(PalMapIndexIn(p, 200), 200u) << "numbers past the table pass unchanged";
    EXPECT_EQ(PalColor(p, 2), RGB(0, 0, 0));
  });
}

TEST_F(PaletteTest, DamagedRecordsAreRefusedOrMended) {
  With([&](PresInst* p) {
    std::vector<uint8_t> rec(PalRecordSize(0));
    PalFillRecord(p, rec.data(), 0);
    // Lengths other than the two forms are not taken.
    for (uint16_t n : {0, 100, 3324, 3326, 6724})
      EXPECT_EQ(PalReadRecord(p, n, rec.data(), 1), 0) << n;
    // A library index past 255 takes the default colour; names lose nothing past their slot.
    OspPut16(rec.data() + 2 * 3, 0xFFFF);
    std::memset(rec.data() + 36, 'x', 254);
    std::memset(rec.data() + 1349, 'y', 5376);
    ASSERT_EQ(PalReadRecord(p, PAL_RECORD_SIZE, rec.data(), 1), 1);
    EXPECT_EQ(PalInfo(p)->set.colourIndex[3], 113);
    EXPECT_EQ(PalColor(p, 3), RGB(255, 0, 0));
    EXPECT_EQ(std::strlen(PalInfo(p)->set.name), 253u);
    EXPECT_EQ(std::strlen(PalInfo(p)->libraryNames[7]), 20u);
    // The older form: a colour number past the older library keeps the slot's colour.
    std::vector<uint8_t> old(PalRecordSize(1));
    PalFillRecord(p, old.data(), 1);
    OspPut16(old.data() + 2 * 5, 500);
    ASSERT_EQ(PalReadRecord(p, PAL_OLD_RECORD_SIZE, old.data(), 1), 1);
    EXPECT_EQ(PalInfo(p)->set.colourIndex[5], 146);
  });
}

// Palette files: written with the palette record only and read into a copy; a
// file that is short, holds a record of a wrong size or no palette gives nothing.
TEST_F(PaletteTest, PaletteFiles) {
  With([&](PresInst* p) {
    PaletteInfo* info = PalInfo(p);
    info->set.colourIndex[0] = 113;
    PalUpdateColours(p, info);
    ASSERT_EQ(DrwWriteNamedFile(p, Dos("Red.PAL").c_str(), DRW_PALETTE), 1);
    info->set.colourIndex[0] = 11;
    PalUpdateColours(p, info);
    auto* copy = new PaletteInfo;
    PalCopy(copy, info);
    ASSERT_EQ(PalReadFile(p, Dos("Red.PAL").c_str(), copy), 1);
    EXPECT_EQ(copy->colours[0], RGB(255, 0, 0));
    EXPECT_STREQ(copy->set.name, "Red.PAL");
    EXPECT_EQ(PalColor(p, 0), RGB(96, 49, 129)) << "the presentation keeps its palette";
    EXPECT_EQ(p->palOldMap, nullptr);

    const std::string path = dir + "/Red.PAL";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    auto write = [&](const std::string& name, const std::vector<uint8_t>& b) {
      std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    };
    // Cut short inside the palette record.
    write("short.pal", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    write("empty.pal", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    write("none.pal", {});
    for (const char* name : {"short.pal", "empty.pal", "none.pal", "missing.pal"}) {
      PalCopy(copy, info);
      EXPECT_EQ(PalReadFile(p, Dos(name).c_str(), copy), 0) << name;
      EXPECT_EQ(copy->colours[0], RGB(96, 49, 129)) << name;
    }
    EXPECT_EQ(PalReadFile(p, Dos("").c_str(), copy), 0) << "a path without a file name";
    delete copy;
  });
}

// A palette file of the right frame but a record of the wrong size is skipped.
TEST_F(PaletteTest, PaletteRecordOfWrongSizeIsSkipped) {
  With([&](PresInst* p) {
    DrwRecordTable& t = DrwRecords();
    const auto kept = t.steps[DRW_STEP_PALETTE];
    t.steps[DRW_STEP_PALETTE] = [](PresInst*, IOFile* file, uint32_t) {
      std::vector<uint8_t> rec(5000, 0);
      return OspIOWriteRec(file, OSP_TAG_PALETTE, uint16_t(rec.size()), rec.data());
    };
    const int wrote = DrwWriteNamedFile(p, Dos("odd.pal").c_str(), DRW_PALETTE);
    t.steps[DRW_STEP_PALETTE] = kept;
    ASSERT_EQ(wrote, 1);
    auto* copy = new PaletteInfo;
    PalCopy(copy, PalInfo(p));
    EXPECT_EQ(PalReadFile(p, Dos("odd.pal").c_str(), copy), 0);
    delete copy;
  });
}

}  // namespace
