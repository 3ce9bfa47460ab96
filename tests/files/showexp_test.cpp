// The screen-show export: the run-length packer's records, the planes and change
// masks of a picture, and an export of a presentation with a blank page, read back
// from the index and picture files it wrote.
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "files/showexp.h"
#include "tests/files/files_fixture.h"
#include "tests/files/filter_fixture.h"
#include "win/test_dialog.h"

namespace {

// Records back to bytes; false when a record breaks the packer's rules.
bool Unpack(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  out->clear();
  for (size_t at = 0; at < in.size();) {
    const uint8_t c = in[at++];
    if (c & 0x80) {
      const int n = c & 0x7F;
      if (n < 4 || at >= in.size()) return false;
      out->insert(out->end(), size_t(n), in[at++]);
    } else {
      if (c == 0 && at != in.size()) return false;  // an empty literal only ends the stream
      if (at + c > in.size()) return false;
      out->insert(out->end(), in.begin() + long(at), in.begin() + long(at + c));
      at += c;
    }
  }
  return true;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  Gx2Packer p;
  p.out = &out;
  for (size_t i = 0; i < bytes.size(); ++i) Gx2PackByte(&p, i == 0 || bytes[i] == bytes[i - 1], bytes[i]);
  Gx2PackEnd(&p);
  return out;
}

TEST(Gx2Packer, RunsAndLiteralsHoldTheBytes) {
  struct Case {
    std::vector<uint8_t> bytes, want;
  } cases[] = {
      {std::vector<uint8_t>(200, 7), {0xFF, 7, 0x80 | 73, 7}},
      {{1, 2, 3, 4, 5}, {5, 1, 2, 3, 4, 5}},
      {{1, 2, 2, 2, 2, 2, 3}, {1, 1, 0x85, 2, 1, 3}},
      {{9, 9, 1}, {3, 9, 9, 1}},
      {{}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pack(c.bytes), c.want) << c.bytes.size();
  // Any mix reads back whole, in records within their limits.
  std::mt19937 rng(40);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(rng() % 1000);
    uint8_t b = 0;
    for (uint8_t& v : bytes) v = rng() % 3 == 0 ? b : (b = static_cast<uint8_t>(rng() % 4));
    std::vector<uint8_t> back;
    ASSERT_TRUE(Unpack(Pack(bytes), &back)) << round;
    EXPECT_EQ(back, bytes) << round;
  }
}

// The rows of the four planes from the unpacked stream of a 640-pixel picture.
std::vector<std::vector<uint8_t>> Rows(const std::vector<uint8_t>& stream, int height, std::vector<int>* storedSizes) {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> previous(80, 0);
  size_t at = 0;
  for (int r = 0; r < 4 * height; ++r) {
    std::vector<uint8_t> row = previous;
    const size_t start = at;
    if (r == 0) {
      row.assign(stream.begin(), stream.begin() + 80);
      at = 80;
    } else {
      const std::vector<uint8_t> mask(stream.begin() + long(at), stream.begin() + long(at + 10));
      at += 10;
      for (int i = 0; i < 80; ++i)
        if (mask[size_t(i / 8)] & (0x80 >> (i % 8))) row[size_t(i)] = stream[at++];
    }
    storedSizes->push_back(int(at - start));
    rows.push_back(row);
    previous = row;
  }
  return rows;
}

TEST(Gx2Encode, PlanesOfAOneColourPictureAreMasksOfZeros) {
  const int height = 12;
  const std::vector<uint8_t> bits(320 * height, 0xFF);  // colour 15 everywhere
  std::vector<uint8_t> stream;
  ASSERT_TRUE(Unpack(Gx2EncodeBits(bits.data(), 640, height, 320), &stream));
  std::vector<int> sizes;
  const auto rows = Rows(stream, height, &sizes);
  for (const auto& row : rows) EXPECT_EQ(row, std::vector<uint8_t>(80, 0xFF));
  EXPECT_EQ(sizes[0], 80);
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], 10);
}

TEST(Gx2Encode, ChangedRowsCarryTheirBytesAndPlanesSplitTheColours) {
  const int height = 2;
  std::vector<uint8_t> bits(320 * height, 0x00);
  // The top row (the DIB's last) in colour 5 (planes 0 and 2), the bottom row black.
  std::fill(bits.begin() + 320, bits.end(), 0x55);
  std::vector<uint8_t> stream;
  ASSERT_TRUE(Unpack(Gx2EncodeBits(bits.data(), 640, height, 320), &stream));
  std::vector<int> sizes;
  const auto rows = Rows(stream, height, &sizes);
  const std::vector<uint8_t> ones(80, 0xFF), zeros(80, 0);
  EXPECT_EQ(rows, (std::vector<std::vector<uint8_t>>{ones, zeros, zeros, zeros, ones, zeros, zeros, zeros}));
  EXPECT_EQ(sizes[1], 90);  // every byte changed: a full mask and 80 bytes
  EXPECT_EQ(sizes[2], 10);
}

class ShwExportTest : public filter_test::FilterFixture {};

TEST_F(ShwExportTest, BlankPagesAreLeftOutOfTheIndexAndPictures) {
  // The player takes paths of at most 66 characters: a short folder.
  const std::string dir = "/tmp/tavshw" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string shw = dir + "/show.shw";
  uint16_t first = 0, again = 0;
  std::vector<std::string> asked;
  Go([&] {
    PresInst* pres = edit_test::Pres();
    edit_test::Rect(1000, 4000, 4000, 1000, 1, 4);
    SendMessage(Frame().activePres, WM_COMMAND, 247, 0);  // two more pages
    SendMessage(Frame().activePres, WM_COMMAND, 247, 0);
    ASSERT_EQ(GPageListCount(pres->pages), 3);
    GPage* third = GPageListNth(pres->pages, 3);
    const RECT box{2000, 3000, 3000, 2000};
    RectStyle s = edit_test::Style();
    ASSERT_NE(RectCreate(third->context, &box, &s), nullptr);
    ASSERT_EQ(PageIsBlank(GPageListNth(pres->pages, 2)), GPageListNth(pres->pages, 2)->master ? 0 : 1);
    plat::test::AnswerMessageBox("Some of your presentation pages are blank", IDYES, false);
    first = ShwExport(pres, ("C:" + shw).c_str());
    again = ShwExport(pres, ("C:" + shw).c_str());
  });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(again, 1);
  const std::vector<uint8_t> index = filetest::ReadAll(shw);
  ASSERT_GE(index.size(), 42u);
  EXPECT_EQ(index[0], 0x7B);
  EXPECT_EQ(index[1], 3);
  const int entries = index[2] + 1;
  EXPECT_EQ(index.size(), 42u + 85u * size_t(entries));  // the second export started a new index
  ASSERT_GE(entries, 2);
  // The pictures keep the case the index's name was typed in.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&index[42 + 67])), "show.GX2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&index[42 + 85 + 67])), "show1.GX2");
  EXPECT_EQ(index[42], 0);
  EXPECT_EQ(index[42 + 82], 2);
  EXPECT_EQ(index[42 + 83] | index[42 + 84] << 8, 30);
  const std::vector<uint8_t> gx2 = filetest::ReadAll(dir + "/show.GX2");
  ASSERT_GT(gx2.size(), 76u);
  EXPECT_EQ(std::string(gx2.begin(), gx2.begin() + 3), "GX2");
  EXPECT_EQ(gx2[7] | gx2[8] << 8, 640);
  EXPECT_EQ(gx2[9] | gx2[10] << 8, 480);
  EXPECT_EQ(gx2[22], 14);
  std::filesystem::remove_all(dir);
  std::vector<uint8_t> stream;
  ASSERT_TRUE(Unpack(std::vector<uint8_t>(gx2.begin() + 76, gx2.end()), &stream));
  std::vector<int> sizes;
  const auto rows = Rows(stream, 480, &sizes);
  EXPECT_EQ(rows.size(), 4u * 480);
}

// "Run Screen Show directly from DOS" copies the player from the program's own
// folder beside the pictures.
TEST_F(ShwExportTest, ThePlayerIsCopiedFromTheProgramsFolder) {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "SHOW.EXE";
  const std::string player = "the DOS player " + std::to_string(getpid());
  ASSERT_FALSE(std::filesystem::exists(program));
  filetest::WriteAll(program.string(), std::vector<uint8_t>(player.begin(), player.end()));
  const std::string dir = "/tmp/tavshwp" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  uint16_t r = 0;
  std::vector<DWORD> errors;
  Go([&] {
    PresInst* pres = edit_test::Pres();
    edit_test::Rect(1000, 4000, 4000, 1000, 1, 4);
    ShwExportOptions options;
    options.runFromDos = 1;
    ErrClear();
    r = ShwExport(pres, ("C:" + dir + "/deck.shw").c_str(), &options);
    errors = edit_test::TakeErrors();
  });
  std::filesystem::remove(program);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // A name typed in capitals is kept in small letters, as DOS names are.
  const std::vector<uint8_t> copied = filetest::ReadAll(dir + "/show.exe");
  EXPECT_EQ(std::string(copied.begin(), copied.end()), player);
  std::filesystem::remove_all(dir);
}

TEST_F(ShwExportTest, APresentationWithoutContentWritesNothing) {
  const std::string dir = std::string(std::getenv("HOME")) + "/shw_empty";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  uint16_t r = 1;
  Go([&] {
    if (!PageIsBlank(edit_test::Page())) GTEST_SKIP() << "the default presentation's pages hold objects";
    ErrClear();
    r = ShwExport(edit_test::Pres(), ("C:" + dir + "/none.shw").c_str());
  });
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
