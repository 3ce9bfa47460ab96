// The resource loaders over a compiled test library (tests/tools/data/loader.rc):
// every kind found and read back, string truncation, missing ids, and damaged
// blobs and templates refused without reading outside their bytes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "resource/directory.h"
#include "resource/format.h"
#include "resource/templates.h"
#include "win/windows.h"

namespace {

namespace res = plat::res;

// Runs the resource functions against a blob that a shared library hands out through one exported
// function. The suite opens the library once and keeps the blob's address and size in static
// members; the tests of the fixture then start with that blob attached to the module number below.
// Some tests go through the Windows calls, others hand bytes straight to the parsers. The damage
// tests patch or cut copies and leave the library's own bytes unchanged. Because a test may detach
// or replace the blob, the fixture attaches it afresh for the next one.
constexpr HMODULE kModule = 0x4242;

// readlink writes no terminating NUL, so the string is built from the returned length. If the call
// fails the path is empty, find_last_of gives npos and the result is an empty string. "/a/b/test"
// gives "/a/b", without the slash, which the caller adds.
std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// The blob's address comes from a function inside the library, so the library has to stay loaded
// for as long as a test reads s_blob.
class ResourceLoader : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, rather than in
    // the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global scope, so the
    // lookup below goes through the handle.
    s_library = dlopen((ProgramFolder() + "/libtestres.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_library, nullptr) << dlerror();
    auto fn = reinterpret_cast<res::BlobFunction>(dlsym(s_library, res::kBlobSymbol));
    ASSERT_NE(fn, nullptr);
    // The function returns the address and fills in the size through its argument, so both members
    // are set by this one call.
    s_blob = fn(&s_size);
  }
  void SetUp() override { res::AttachBlob(kModule, s_blob, s_size); }
  // A null blob of size 0 detaches the module, which also ends the resource handles found in it;
  // HandlesDieWithTheirModule relies on the same call.
  void TearDown() override { res::AttachBlob(kModule, nullptr, 0); }

  static void* s_library;
  static const unsigned char* s_blob;
  static size_t s_size;
};
void* ResourceLoader::s_library = nullptr;
const unsigned char* ResourceLoader::s_blob = nullptr;
size_t ResourceLoader::s_size = 0;

TEST_F(ResourceLoader, FindsByNumberTextNumberAndNameInAnyCase) {
  HRSRC byNumber = FindResource(kModule, MAKEINTRESOURCE(574), RT_DIALOG);
  EXPECT_NE(byNumber, 0);
  // "#574" is the number written as text and has to give the very same handle as the number
  // itself, not merely some valid one.
  EXPECT_EQ(FindResource(kModule, "#574", RT_DIALOG), byNumber);
  HRSRC named = FindResource(kModule, "PrintBox", RT_DIALOG);
  EXPECT_NE(named, 0);
  EXPECT_EQ(FindResource(kModule, "printbox", RT_DIALOG), named);
  EXPECT_EQ(FindResource(kModule, "named", RT_MENU), FindResource(kModule, "NAMED", RT_MENU));

  // Near misses, each of which a loose lookup could accept: "#57x" would pass for 57 if parsing
  // stopped at the first letter, and "#70000" does not fit in 16 bits, where it would wrap to
  // 4464.
  struct Missing {
    HINSTANCE module;
    LPCSTR name;
    LPCSTR type;
  } missing[] = {
      {kModule, MAKEINTRESOURCE(575), RT_DIALOG},  // no such id
      {kModule, MAKEINTRESOURCE(574), RT_MENU},    // id of another type
      {kModule, "PrintBo", RT_DIALOG},             // a prefix of a name
      {kModule, "#", RT_DIALOG},
      {kModule, "#70000", RT_DIALOG},
      {kModule, "#57x", RT_DIALOG},
      {kModule, MAKEINTRESOURCE(0), RT_DIALOG},
      {kModule, "", RT_DIALOG},
      {0, MAKEINTRESOURCE(574), RT_DIALOG},  // no module
      {0x4343, MAKEINTRESOURCE(574), RT_DIALOG},
  };
  for (const Missing& m : missing)
    EXPECT_EQ(FindResource(m.module, m.name, m.type), 0);
}

TEST_F(ResourceLoader, LoadLockAndFreeAreCounted) {
  HRSRC found = FindResource(kModule, MAKEINTRESOURCE(7), RT_RCDATA);
  ASSERT_NE(found, 0);
  EXPECT_EQ(SizeofResource(kModule, found), 6u);
  HGLOBAL loaded = LoadResource(kModule, found);
  ASSERT_NE(loaded, 0);
  LPSTR bytes = LockResource(loaded);
  ASSERT_NE(bytes, nullptr);
  // The literal is split before "ab" because a and b are hex digits and would otherwise be taken
  // into the \x12 escape. The length is given since the resource is six raw bytes, not a
  // terminated string.
  EXPECT_EQ(std::string(bytes, 6), std::string("\x01\x02\x34\x12" "ab", 6));
  // A private copy: writing to it does not change the resource.
  bytes[0] = 9;
  // A second load of the same resource returns the same handle and raises its count to 2, so the 9
  // written above is still seen through it.
  EXPECT_EQ(LoadResource(kModule, found), loaded);
  EXPECT_EQ(LockResource(loaded)[0], 9);
  // FALSE means success here. The count goes from 2 to 1, and the bytes can still be locked; the
  // next call takes it to 0 and the handle dies; the third finds nothing to free and returns TRUE.
  EXPECT_EQ(FreeResource(loaded), FALSE);
  EXPECT_NE(LockResource(loaded), nullptr);
  EXPECT_EQ(FreeResource(loaded), FALSE);
  EXPECT_EQ(LockResource(loaded), nullptr);
  EXPECT_EQ(FreeResource(loaded), TRUE);

  HGLOBAL again = LoadResource(kModule, found);
  ASSERT_NE(again, 0);
  // Once the count has reached 0 a new load copies from the resource again, so the first byte is 1
  // and not the 9 written into the old copy.
  EXPECT_EQ(LockResource(again)[0], 1);
  FreeResource(again);

  EXPECT_EQ(LoadResource(kModule, 0), 0);
  // A number that no FindResource call returned must be refused as a handle, just like 0.
  EXPECT_EQ(LoadResource(kModule, 0x1234), 0);
  EXPECT_EQ(SizeofResource(kModule, 0x1234), 0u);
  EXPECT_EQ(LockResource(0), nullptr);
}

TEST_F(ResourceLoader, HandlesDieWithTheirModule) {
  HRSRC found = FindResource(kModule, MAKEINTRESOURCE(2), RT_RCDATA);
  ASSERT_NE(found, 0);
  HGLOBAL loaded = LoadResource(kModule, found);
  ASSERT_NE(loaded, 0);
  res::AttachBlob(kModule, nullptr, 0);
  EXPECT_EQ(SizeofResource(kModule, found), 0u);
  EXPECT_EQ(LoadResource(kModule, found), 0);
  // The loaded copy stays readable until it is freed.
  EXPECT_STREQ(LockResource(loaded), "Default");

  // The module comes back at another address: a new handle, the old one dead.
  std::vector<uint8_t> moved(s_blob, s_blob + s_size);
  res::AttachBlob(kModule, moved.data(), moved.size());
  HRSRC again = FindResource(kModule, MAKEINTRESOURCE(2), RT_RCDATA);
  ASSERT_NE(again, 0);
  // The new handle must differ from the old one, or a caller still holding the old handle would
  // silently reach the newly attached blob.
  EXPECT_NE(again, found);
  EXPECT_EQ(SizeofResource(kModule, found), 0u);
  EXPECT_EQ(SizeofResource(kModule, again), 31u);
  // The load count outlives both the detaching and the new attaching: this one call matches the
  // one load, after which the handle no longer locks.
  EXPECT_EQ(FreeResource(loaded), FALSE);
  EXPECT_EQ(LockResource(loaded), nullptr);
}

TEST_F(ResourceLoader, LoadStringCopiesTruncatesAndTerminates) {
  // size is the whole buffer with its NUL, length the characters returned. Strings are stored in
  // blocks of 16, so id 31 is entry 15 of block 1, and id 9001 is entry 9 of block 562, which
  // exists because 9000 is in it.
  struct Case {
    UINT id;
    int size;
    int length;
    const char* text;
  } cases[] = {
      {65, 80, 21, "Save the current file"},
      {65, 22, 21, "Save the current file"},
      {65, 21, 20, "Save the current fil"},  // size - 1 characters
      {65, 5, 4, "Save"},
      {65, 1, 0, ""},
      {1, 80, 3, "one"},
      {17, 80, 9, "seventeen"},
      {31, 80, 10, "thirty-one"},  // last of its block
      {9000, 11, 10, "0123456789"},
      {8912, 80, 5, "Ready"},
      {2, 80, 0, ""},      // empty entry of a block that exists
      {9001, 80, 0, ""},   // in a block that exists, beyond the written strings
      {12345, 80, 0, ""},  // no block
  };
  for (const Case& c : cases) {
    char buf[100];
    // The filler makes a stray write visible: buf[c.size] is the first byte beyond what LoadString
    // was told it may use. The largest size in the table is 80, so that index stays inside the 100
    // bytes.
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(LoadString(kModule, c.id, buf, c.size), c.length) << c.id << " size " << c.size;
    EXPECT_STREQ(buf, c.text) << c.id << " size " << c.size;
    EXPECT_EQ(buf[c.size], 'z') << "wrote past the buffer for " << c.id;
  }
  char buf[4] = "abc";
  // With size 0 there is no room even for a NUL, so the buffer must keep "abc". With a missing
  // module but a size of 4, further down, the result is also 0 but the buffer becomes an empty
  // string.
  EXPECT_EQ(LoadString(kModule, 65, buf, 0), 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(LoadString(kModule, 65, nullptr, 10), 0);
  EXPECT_EQ(LoadString(0, 65, buf, 4), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(ResourceLoader, MenuTemplate) {
  res::MenuTemplate m;
  ASSERT_TRUE(res::LoadMenuTemplate(kModule, MAKEINTRESOURCE(1), m));
  ASSERT_EQ(m.items.size(), 2u);
  const res::MenuItemTemplate& file = m.items[0];
  EXPECT_TRUE(file.IsPopup());
  EXPECT_EQ(file.text, "&File");
  ASSERT_EQ(file.items.size(), 4u);
  EXPECT_EQ(file.items[0].id, 61);
  EXPECT_TRUE(file.items[1].IsSeparator());
  EXPECT_EQ(file.items[2].text, "&Save\tCtrl+F1");
  // Flags are compared whole and not by mask, so a stray extra bit fails the test too.
  EXPECT_EQ(file.items[2].flags, res::kMenuGrayed);
  // The fourth entry of the File popup is itself a popup, which checks that the parser goes down a
  // level and attaches the item to the right parent.
  ASSERT_EQ(file.items[3].items.size(), 1u);
  EXPECT_EQ(file.items[3].items[0].flags, res::kMenuChecked);
  EXPECT_EQ(m.items[1].flags, res::kMenuHelp);
  EXPECT_TRUE(res::LoadMenuTemplate(kModule, "NAMED", m));
  EXPECT_FALSE(res::LoadMenuTemplate(kModule, MAKEINTRESOURCE(2), m));
}

TEST_F(ResourceLoader, AcceleratorTable) {
  std::vector<res::AccelEntry> a;
  ASSERT_TRUE(res::LoadAccelTable(kModule, MAKEINTRESOURCE(1), a));
  ASSERT_EQ(a.size(), 5u);
  struct Expected {
    uint8_t flags;
    uint16_t key;
    uint16_t command;
  } expected[] = {
      {res::kAccelVirtKey | res::kAccelNoInvert, 0x70, 958},
      {res::kAccelVirtKey | res::kAccelNoInvert | res::kAccelControl, 0x70, 65},
      {res::kAccelVirtKey | res::kAccelShift, 0x2D, 144},
      {res::kAccelAlt, 'a', 300},
      {0, 2, 301},
  };
  // The size was asserted to be 5 above, which is also the number of expected rows, so the index
  // stays inside both arrays.
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].flags, expected[i].flags) << i;
    EXPECT_EQ(a[i].key, expected[i].key) << i;
    EXPECT_EQ(a[i].command, expected[i].command) << i;
  }
}

TEST_F(ResourceLoader, DialogTemplate) {
  res::DialogTemplate d;
  ASSERT_TRUE(res::LoadDialogTemplate(kModule, MAKEINTRESOURCE(574), d));
  // The font bit decides whether a point size and face name are present in the template; the
  // second dialog below lacks the bit.
  EXPECT_EQ(d.style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | res::kDialogSetFont);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.cx, 180);
  EXPECT_EQ(d.cy, 90);
  EXPECT_EQ(d.caption, "About");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.faceName, "Helv");
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[0].className, "STATIC");
  // The id is an unsigned 16-bit value, so an id of -1 in a script reads back as 0xFFFF.
  EXPECT_EQ(d.items[0].id, 0xFFFF);
  EXPECT_EQ(d.items[0].text, "Vexamo Graphics");
  EXPECT_EQ(d.items[0].style, 0x50000001u);
  EXPECT_EQ(d.items[1].className, "BUTTON");
  EXPECT_EQ(d.items[1].style, 0x50000000u | 0x00010000u | 0x00020000u | 1u);
  EXPECT_EQ(d.items[2].className, "TESTCTRL");
  EXPECT_EQ(d.items[2].cx, 20);

  // The same object is loaded again on purpose: the three items of the first dialog must be gone,
  // not kept or added to.
  ASSERT_TRUE(res::LoadDialogTemplate(kModule, "printbox", d));
  EXPECT_EQ(d.caption, "Printing");
  EXPECT_TRUE(d.items.empty());
  EXPECT_EQ(d.style & res::kDialogSetFont, 0u);
}

TEST_F(ResourceLoader, CursorAndIconImages) {
  res::CursorImage c;
  // The flag selects the kind: true for a cursor, false for an icon.
  ASSERT_TRUE(res::LoadCursorImage(kModule, MAKEINTRESOURCE(2), true, c));
  EXPECT_EQ(c.width, 32);
  EXPECT_EQ(c.height, 32);
  EXPECT_EQ(c.hotX, 0);
  EXPECT_EQ(c.hotY, 0);
  EXPECT_EQ(c.mask[0], 0);               // the tip is drawn, black
  EXPECT_EQ(c.colors[0], 0x000000u);
  // Mask and colours hold one element per pixel, top row first, at row * 32 + column; this is row
  // 5, column 2. A mask of 0 means the pixel is drawn, and 1 leaves the screen as it is, or
  // inverts it where the colour is white.
  EXPECT_EQ(c.mask[5 * 32 + 2], 0);      // inside the arrow, white
  EXPECT_EQ(c.colors[5 * 32 + 2], 0xFFFFFFu);
  EXPECT_EQ(c.mask[31], 1);              // right of the arrow, clear
  EXPECT_EQ(c.mask[31 * 32 + 31], 1);

  res::CursorImage i;
  ASSERT_TRUE(res::LoadCursorImage(kModule, MAKEINTRESOURCE(199), false, i));
  EXPECT_EQ(i.mask[0], 1);                     // clear corner
  EXPECT_EQ(i.mask[5], 0);
  // Colours here are 0xRRGGBB, with red in the high byte, the opposite order to a COLORREF.
  EXPECT_EQ(i.colors[5], 0x0000FFu);           // colour 12, blue
  EXPECT_EQ(i.colors[10 * 32 + 5], 0xFF0000u);  // colour 9, red
  EXPECT_EQ(i.mask[26 * 32 + 16], 1);           // inverting: mask set, white colour
  EXPECT_EQ(i.colors[26 * 32 + 16], 0xFFFFFFu);

  EXPECT_FALSE(res::LoadCursorImage(kModule, MAKEINTRESOURCE(199), true, c));  // an icon is not a cursor
  EXPECT_FALSE(res::LoadCursorImage(kModule, MAKEINTRESOURCE(3), true, c));
}

// Every cut of a good template, and of the blob, is refused without reading past the cut.
TEST_F(ResourceLoader, CutDataIsRefused) {
  struct Kind {
    uint16_t type;
    LPCSTR name;
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can
    // drive parsers with different result types.
    bool (*parse)(const uint8_t*, size_t);
  } kinds[] = {
      {res::kTypeMenu, MAKEINTRESOURCE(1),
       [](const uint8_t* p, size_t n) {
         res::MenuTemplate m;
         return res::ParseMenuTemplate(p, n, m);
       }},
      {res::kTypeAccelerator, MAKEINTRESOURCE(1),
       [](const uint8_t* p, size_t n) {
         std::vector<res::AccelEntry> a;
         return res::ParseAccelTable(p, n, a);
       }},
      {res::kTypeDialog, MAKEINTRESOURCE(574),
       [](const uint8_t* p, size_t n) {
         res::DialogTemplate d;
         return res::ParseDialogTemplate(p, n, d);
       }},
      {res::kTypeCursor, MAKEINTRESOURCE(1),
       [](const uint8_t* p, size_t n) {
         res::CursorImage c;
         return res::ParseCursorImage(p, n, true, c);
       }},
      {res::kTypeIcon, MAKEINTRESOURCE(1),
       [](const uint8_t* p, size_t n) {
         res::CursorImage c;
         return res::ParseCursorImage(p, n, false, c);
       }},
  };
  for (const Kind& k : kinds) {
    const uint8_t* data;
    size_t size;
    ASSERT_TRUE(res::FindBytes(kModule, MAKEINTRESOURCE(k.type), k.name, data, size)) << k.type;
    // The whole template has to parse first; otherwise the refusals below would prove nothing
    // about the cuts.
    EXPECT_TRUE(k.parse(data, size)) << k.type;
    for (size_t cut = 0; cut < size; ++cut) {
      // A copy of exactly `cut` bytes, so the sanitizer sees any read beyond it.
      std::vector<uint8_t> part(data, data + cut);
      // The empty cut is passed as a null pointer with length 0, so the parsers are also checked
      // to refuse that pair.
      EXPECT_FALSE(k.parse(part.empty() ? nullptr : part.data(), cut)) << "type " << k.type << " cut " << cut;
    }
  }
  res::Directory d;
  ASSERT_TRUE(d.Parse(s_blob, s_size));
  // The furthest end of any entry's data. Bytes of the blob beyond it belong to no entry, so a cut
  // there need not be refused and is not tried.
  size_t needed = 0;
  for (const res::Entry& e : d.Entries())
    needed = std::max(needed, static_cast<size_t>(e.data - s_blob) + e.size);
  // Steps of 7 keep the run short, then single steps take over near the end so that the last byte
  // is tested. If needed were 100, the cuts would be 0, 7, up to 98, and then 99.
  for (size_t cut = 0; cut < needed; cut += (cut + 7 < needed ? 7 : 1)) {
    std::vector<uint8_t> part(s_blob, s_blob + cut);
    // A blob cut inside its entries or data is refused whole.
    EXPECT_FALSE(d.Parse(part.data(), cut)) << cut;
  }
  // The same object has just failed many times; it must still accept the whole blob, so a refusal
  // leaves nothing behind that spoils the next parse.
  EXPECT_TRUE(d.Parse(s_blob, s_size));
}

TEST_F(ResourceLoader, DamagedBlobsOfferNothing) {
  std::vector<uint8_t> good(s_blob, s_blob + s_size);
  // Returns a fresh copy of the good blob with one 32-bit field overwritten, low byte first, so
  // that each case has a single fault. 0x10000000 is written as 00 00 00 10.
  auto damaged = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k)
      b[at + k] = static_cast<uint8_t>(value >> (8 * k));
    return b;
  };
  // Start of the first entry. In it the name or id is at offset 4, the data offset at 8 and the
  // data size at 12. A size of 0xFFFFFFF0 added to an offset of 0x100 gives 0xF0 in 32 bits, which
  // would look as if it lay inside the blob.
  const size_t entry0 = res::kBlobHeaderSize;
  std::vector<std::vector<uint8_t>> cases = {
      damaged(0, 0x41564154),                        // magic
      damaged(8, 0x10000000),                        // entry count beyond the blob
      damaged(12, static_cast<uint32_t>(s_size)),    // name pool outside
      damaged(entry0 + 8, static_cast<uint32_t>(s_size)),  // data offset at the end, size not 0
      damaged(entry0 + 12, 0xFFFFFFF0u),             // data size wraps
      damaged(entry0 + 4, res::kNameFlag | 0xFFFFu),  // name beyond the pool
      damaged(entry0 + 4, 0),                        // id 0
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    res::AttachBlob(kModule, cases[i].data(), cases[i].size());
    // One bad field makes the whole directory unavailable, not just the entry it is in, so the
    // string and the menu below cannot be found either.
    EXPECT_EQ(res::ModuleDirectory(kModule), nullptr) << i;
    char buf[8];
    EXPECT_EQ(LoadString(kModule, 65, buf, sizeof buf), 0) << i;
    EXPECT_EQ(FindResource(kModule, MAKEINTRESOURCE(1), RT_MENU), 0) << i;
  }
}

TEST_F(ResourceLoader, AccessResourceReadsTheBytes) {
  HRSRC found = FindResource(kModule, MAKEINTRESOURCE(2), RT_RCDATA);
  ASSERT_NE(found, 0);
  DWORD size = SizeofResource(kModule, found);
  // The text has NULs inside, so its length is passed explicitly; without it the string would end
  // after "Default".
  ASSERT_EQ(size, std::string("Default\0\0Vexamo Graphics\0L030\0\xFF", 31).size());
  HFILE file = AccessResource(kModule, found);
  ASSERT_NE(file, HFILE_ERROR);
  char buf[64] = {};
  // Two reads show that the file position moves on: the first takes 5 bytes, the second asks for
  // 59 and gets the 26 that remain. The third is at the end and returns 0, leaving buf whole for
  // the comparison below.
  EXPECT_EQ(_lread(file, buf, 5), 5u);
  EXPECT_EQ(_lread(file, buf + 5, sizeof buf - 5), size - 5);
  EXPECT_EQ(_lread(file, buf, 1), 0u);
  _lclose(file);
  EXPECT_EQ(std::string(buf, size), std::string("Default\0\0Vexamo Graphics\0L030\0\xFF", 31));
  EXPECT_EQ(AccessResource(kModule, 0), HFILE_ERROR);
}

// Reads one pixel through a temporary memory DC. The old bitmap is selected back before the DC
// goes, because the caller deletes the bitmap afterwards and GDI does not delete one that is still
// selected.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

TEST_F(ResourceLoader, BitmapsFromTheModuleAndTheSystem) {
  HBITMAP bm = LoadBitmap(kModule, MAKEINTRESOURCE(100));
  ASSERT_NE(bm, 0);
  BITMAP info{};
  ASSERT_NE(GetObject(bm, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  // tiny.pix: "01234" / "56789" / "ABCDF", top row first.
  EXPECT_EQ(PixelOf(bm, 0, 0), RGB(0, 0, 0));
  // Each character of the picture is a colour index in hex: column 1 of row 0 is '1', dark red;
  // column 2 of row 1 is '7', light grey; column 4 of row 2 is 'F', white.
  EXPECT_EQ(PixelOf(bm, 1, 0), RGB(128, 0, 0));
  EXPECT_EQ(PixelOf(bm, 2, 1), RGB(192, 192, 192));
  EXPECT_EQ(PixelOf(bm, 4, 2), RGB(255, 255, 255));
  DeleteObject(bm);
  EXPECT_EQ(LoadBitmap(kModule, MAKEINTRESOURCE(2)), 0);  // no bitmap of that id
  EXPECT_EQ(LoadBitmap(0, MAKEINTRESOURCE(100)), 0);

  // Module 0 stands for the system's own bitmaps, so OBM_COMBO is found there while id 100, which
  // belongs to the test module, was refused just above.
  HBITMAP combo = LoadBitmap(0, MAKEINTRESOURCE(OBM_COMBO));
  ASSERT_NE(combo, 0);
  ASSERT_NE(GetObject(combo, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 16);
  EXPECT_EQ(PixelOf(combo, 0, 0), RGB(192, 192, 192));
  EXPECT_EQ(PixelOf(combo, 7, 9), RGB(0, 0, 0));
  DeleteObject(combo);
}

TEST_F(ResourceLoader, DamagedBitmapsAreRefused) {
  const res::Directory* d = res::ModuleDirectory(kModule);
  ASSERT_NE(d, nullptr);
  const res::Entry* e = d->Find(res::kTypeBitmap, 100);
  ASSERT_NE(e, nullptr);
  // The entry points into the attached blob, so the difference is the place of the bitmap's
  // header, and the same offset can be patched in any copy.
  size_t at = static_cast<size_t>(e->data - s_blob);
  struct Case {
    const char* what;
    size_t field;  // offset in the header
    uint32_t value;
    // Planes and bits per pixel are 16-bit neighbours at 12 and 14. Writing four bytes at 12 would
    // overwrite the bit count as well, and the case would no longer test the planes alone.
    int width;     // bytes written
  } cases[] = {
      {"header size beyond the data", 0, 0x10000, 4},
      {"no width", 4, 0, 4},
      {"huge height", 8, 0x7FFFFFFF, 4},
      {"two planes", 12, 2, 2},
      {"3 bits per pixel", 14, 3, 2},
      {"compressed", 16, 2, 4},
      {"more colours than the bits allow", 32, 17, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> blob(s_blob, s_blob + s_size);
    for (int k = 0; k < c.width; ++k)
      blob[at + c.field + k] = static_cast<uint8_t>(c.value >> (8 * k));
    res::AttachBlob(kModule, blob.data(), blob.size());
    EXPECT_EQ(LoadBitmap(kModule, MAKEINTRESOURCE(100)), 0) << c.what;
  }
  // Rows cut short: a bitmap of 5 x 4 in the room of 5 x 3.
  std::vector<uint8_t> blob(s_blob, s_blob + s_size);
  // Only the low byte of the height changes, from 3 to 4; the other bytes are already zero. The
  // header remains plausible, so the refusal has to come from comparing the rows with the data
  // present.
  blob[at + 8] = 4;
  res::AttachBlob(kModule, blob.data(), blob.size());
  EXPECT_EQ(LoadBitmap(kModule, MAKEINTRESOURCE(100)), 0);
}

TEST(ResourceTemplates, HostileTemplatesAreRefused) {
  // A menu whose popups nest without end.
  std::vector<uint8_t> deep = {0, 0, 0, 0};
  // Each round opens a popup inside the one before: two bytes of flags, then the text "a" with its
  // NUL. A popup carries no id, and none of these is ever closed.
  for (int i = 0; i < 100; ++i) {
    deep.push_back(res::kMenuPopup);
    deep.push_back(0);
    deep.push_back('a');
    deep.push_back(0);
  }
  res::MenuTemplate m;
  EXPECT_FALSE(res::ParseMenuTemplate(deep.data(), deep.size(), m));
  // A menu text without its NUL.
  const uint8_t unterminated[] = {0, 0, 0, 0, res::kMenuEnd, 0, 5, 0, 'a', 'b'};
  // The flags, the id 5 and the letters are all there, but the data stops exactly where the NUL
  // should be, so a scan for it without a bound would run off the array.
  EXPECT_FALSE(res::ParseMenuTemplate(unterminated, sizeof unterminated, m));
  // A dialog item with an unknown one-byte class and one whose extra bytes run past the end.
  std::vector<uint8_t> dlg = {0, 0, 0, 0x80, 1, 0, 0, 0, 0, 10, 0, 10, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x50, 0x86, 0, 0};
  res::DialogTemplate d;
  EXPECT_FALSE(res::ParseDialogTemplate(dlg.data(), dlg.size(), d));
  // Byte 30 is the item's class: 0x86 is refused and 0x80 accepted. The 16 bytes before the item
  // are the dialog header with empty menu, class and caption.
  dlg[30] = 0x80;
  dlg.back() = 0;
  EXPECT_TRUE(res::ParseDialogTemplate(dlg.data(), dlg.size(), d));
  // The last byte counts the extra bytes that follow the item. It now promises 5 where none are
  // left, while the rest is the template just accepted.
  dlg.back() = 5;
  EXPECT_FALSE(res::ParseDialogTemplate(dlg.data(), dlg.size(), d));
}

}  // namespace
