// The data-file layer: range texts both ways, the driver table and its probing
// order, sources and their request queue fed from one pass, names, stamps and
// the failures a caller sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "links/datafile.h"
#include "datafile_fixture.h"

using namespace dftest;

namespace {

// Tests the data-file layer from range texts up to whole sources. The plain tests call the parsing
// and formatting functions directly, while those on DataFileTest write small files and open them
// through the driver table. A source is used in a fixed order: open it, queue ranges, deliver them
// to a callback, close it. The callback Record appends each message to a log that all tests share,
// and failures are read from an equally shared error stack, so both are cleared before the step
// being measured.
TEST(DataFileRangeText, ParsesTheFormsItAccepts) {
  // Texts count rows from 1 and columns and sheets from A, while ranges count all three from 0.
  // The corners come back sorted, so B3..A1 gives columns 0 to 1 and rows 0 to 2. Letters work as
  // digits from 1 to 26: ZA is 26 * 26 + 1 - 1 = 676.
  const struct {
    const char* text;
    DataFileRange want;
  } cases[] = {
      {"b3", Range(1, 1, 2, 2)},
      {"A1.", Range(0, 0, 0, 0)},
      {"C7..", Range(2, 2, 6, 6)},
      {"B3..A1", Range(0, 1, 0, 2)},
      {"A1...B5", Range(0, 1, 0, 4)},
      {" a 1 . . b\t5 ", Range(0, 1, 0, 4)},
      {"A:B2..C:D4", Range(1, 3, 1, 3, 0, 2)},
      {"B:C3..D:E9", Range(2, 4, 2, 8, 1, 3)},
      {"IV8192..A1", Range(0, 255, 0, 8191)},
      {"ZA1..ZZ2", Range(676, 701, 0, 1)},
  };
  for (const auto& c : cases) {
    // The nines make a field that the parser left unset show up in the comparison.
    DataFileRange r{9, 9, 9, 9, 9, 9};
    ErrClear();
    ASSERT_EQ(DataFileParseRange(c.text, &r), 0) << c.text;
    EXPECT_EQ(std::memcmp(&r, &c.want, sizeof r), 0) << c.text;
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
  }
}

TEST(DataFileRangeText, RefusesTextsThatNameNoRange) {
  // A single colon divides sheet from cell and never joins two cells, so A1:B2 is refused although
  // A1..B2 would be a range.
  for (const char* text : {"A1:B2", "1A", "A", "", "A1..B", "A1-B2", "A:1", "A1..B:2", "A32768",
                           "AAAAA1", "XFD99999"}) {
    DataFileRange r{9, 9, 9, 9, 9, 9};
    ErrClear();
    EXPECT_EQ(DataFileParseRange(text, &r), DATAFILE_ERR_LINK_STRING) << text;
    // A refused text leaves the range zeroed, not as it was: twelve bytes for six 16-bit fields.
    // Callers must go by the result, since all zeros is also the range A1.
    EXPECT_EQ(std::memcmp(&r, "\0\0\0\0\0\0\0\0\0\0\0\0", sizeof r), 0) << text;
    EXPECT_EQ(NewestError(), DATAFILE_ERR_LINK_STRING) << text;
  }
  DataFileRange r{};
  // A null text gives the plain 1, not the link-string error.
  EXPECT_EQ(DataFileParseRange(nullptr, &r), 1);
}

TEST(DataFileRangeText, ColumnLettersReadBackAsTheSameColumn) {
  const struct {
    int n;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {255, "IV"}, {675, "YZ"}, {676, "ZA"}, {701, "ZZ"}, {702, "AAA"}};
  char b[8];
  for (const auto& c : cases) EXPECT_STREQ(DataFileColumnLetters(c.n, b), c.letters) << c.n;
  // Every column a range text can name comes back from its letters.
  for (int n = 0; n < 18278; n += 7) {
    std::string text = std::string(DataFileColumnLetters(n, b)) + "1";
    DataFileRange r{};
    ASSERT_EQ(DataFileParseRange(text.c_str(), &r), 0) << text;
    EXPECT_EQ(r.firstColumn, n) << text;
  }
}

TEST(DataFileRangeText, FormatsRangesWithAndWithoutSheets) {
  char b[64];
  DataFileRange r = Range(26, 27, 0, 9);
  // Kind 4 asks for the range alone and therefore needs no source. Kind 1 gives the whole link, 2
  // the driver name and 3 the path, as the source test further down shows.
  ASSERT_EQ(DataFileRangeText(nullptr, 4, &r, b, sizeof b), 0);
  EXPECT_STREQ(b, "AA1..AB10");
  r.firstSheet = r.lastSheet = 1;
  // Sheet letters appear once the sheet is not the first: sheet 1 is written as B before both
  // corners.
  ASSERT_EQ(DataFileRangeText(nullptr, 4, &r, b, sizeof b), 0);
  EXPECT_STREQ(b, "B:AA1..B:AB10");
  r = Range(1, 1, 2, 2);
  ASSERT_EQ(DataFileRangeText(nullptr, 4, &r, b, sizeof b), 0);
  EXPECT_STREQ(b, "B3..B3");
  // Too small a buffer: the text does not fit (length 6 needs 7 bytes).
  ErrClear();
  EXPECT_EQ(DataFileRangeText(nullptr, 4, &r, b, 6), DATAFILE_ERR_LINK_STRING);
  EXPECT_EQ(NewestError(), DATAFILE_ERR_LINK_STRING);
  EXPECT_EQ(DataFileRangeText(nullptr, 4, &r, b, 7), 0);
  EXPECT_EQ(DataFileRangeText(nullptr, 9, &r, b, sizeof b), DATAFILE_ERR_LINK_STRING);
}

TEST(DataFileRangeText, BlanksControlCharactersButKeepsLineAndPageBreaks) {
  // The literal is split before the b because `\x1Fb` would be read as one hex escape. Of the ten
  // control characters only 0x01, 0x0B and 0x1F turn into blanks.
  char text[] = "a\x01\x07\x09\x0A\x0B\x0C\x0D\x14\x15\x1F" "b";
  DataFileBlankControls(text);
  EXPECT_STREQ(text, "a \x07\x09\x0A \x0C\x0D\x14\x15 b");
}

TEST_F(DataFileTest, DriverNamesDecideDdeAndWhichDriversAProbeTries) {
  EXPECT_STREQ(DataFileDrivers()[0].name, "Tabulow");
  EXPECT_STREQ(DataFileDrivers()[3].name, "Tabulow");
  EXPECT_STREQ(DataFileDrivers()[6].name, "AsciiNum");
  EXPECT_STREQ(DataFileDrivers()[7].name, "AsciiText");
  // Tabulow is in the driver table and still answers 1, as does Server, which is no driver. Text
  // drivers and an empty or null name answer 0, and case does not matter.
  EXPECT_EQ(DataFileNeedsDde("Tabulow"), 1);
  EXPECT_EQ(DataFileNeedsDde("tabuLOW"), 1);
  EXPECT_EQ(DataFileNeedsDde("AsciiText"), 0);
  EXPECT_EQ(DataFileNeedsDde("Server"), 1);
  EXPECT_EQ(DataFileNeedsDde(""), 0);
  EXPECT_EQ(DataFileNeedsDde(nullptr), 0);
  EXPECT_EQ(DataFileIsDriverName("asciinum"), 1);
  EXPECT_EQ(DataFileIsDriverName(""), 1);
  EXPECT_EQ(DataFileIsDriverName("Server"), 0);

  const std::string text = Write("plain.txt", "10 20\r\n30 40\r\n");
  DataFileSource* s = Open(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 6);  // numbers, never lines, without a name
  char b[300];
  ASSERT_EQ(DataFileRangeText(s, 2, nullptr, b, sizeof b), 0);
  EXPECT_STREQ(b, "AsciiNum");
  ASSERT_EQ(DataFileRangeText(s, 3, nullptr, b, sizeof b), 0);
  EXPECT_EQ(std::string(b), text);
  DataFileRange r = Range(0, 1, 0, 1);
  ASSERT_EQ(DataFileRangeText(s, 1, &r, b, sizeof b), 0);
  EXPECT_EQ(std::string(b), "<<AsciiNum|" + text + ">>A1..B2");
  ASSERT_EQ(DataFileLinkText(s, "total", b, sizeof b), 0);
  EXPECT_EQ(std::string(b), "<<AsciiNum|" + text + ">>total");
  // Cells arrive row by row, although their sequence numbers count down the columns.
  EXPECT_EQ(Show(Cells(s, &r)), "0,0=10|1,0=20|0,1=30|1,1=40");
  DataFileClose(s);

  s = Open(text, "asciitext");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 7);
  // Under this driver each line is one cell in column 0, so the file that gave four numbers gives
  // two texts.
  EXPECT_EQ(Show(Cells(s, nullptr)), "0,0=10 20|0,1=30 40");
  DataFileClose(s);

  // A worksheet named for a text driver is refused; one named for no driver opens nothing.
  Bytes wk;
  wk.Rec(0, Bytes().U16(0x0404)).Rec(1, Bytes());
  const std::string sheet = Write("sheet.wks", wk.b);
  s = Open(sheet, "TABULOW");
  ASSERT_NE(s, nullptr);
  // Several table entries share the name Tabulow, so the name only narrows the choice and the
  // file's content settles which one opens it.
  EXPECT_EQ(s->driver, 2);
  DataFileClose(s);
  ErrClear();
  EXPECT_EQ(DataFileOpen("Server", sheet.c_str(), &s), 1);
  EXPECT_EQ(s, nullptr);
  // The result 1 for an unknown application is silent, unlike the DATAFILE_ERR results, which also
  // push an entry on the error stack.
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

TEST_F(DataFileTest, OpeningFailsClearlyAndKeepsNothing) {
  // Starting from a non-null pointer proves that a failed open resets it.
  DataFileSource* s = reinterpret_cast<DataFileSource*>(1);
  // Missing file, and a folder: a warning naming the path.
  const std::string missing = Dos(Linux("none.wk1"));
  EXPECT_EQ(DataFileOpen("", missing.c_str(), &s), DATAFILE_ERR_NO_FILE);
  EXPECT_EQ(s, nullptr);
  uint16_t flags = 0;
  DWORD id = 0;
  ASSERT_EQ(ErrCount(0, nullptr, nullptr), 1);
  ErrCount(0, &flags, &id);
  EXPECT_EQ(id, DATAFILE_ERR_NO_FILE);
  EXPECT_EQ(flags & 0xFF00, 0x0100);
  EXPECT_STREQ(ErrStackView().entries[0].args[0], missing.c_str());
  ErrClear();
  EXPECT_EQ(DataFileOpen("", Dos(dir).c_str(), &s), DATAFILE_ERR_NO_FILE);

  // Binary bytes no driver takes.
  ErrClear();
  std::vector<uint8_t> junk(64);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 1);
  junk[0] = 0x80;  // no dBASE version byte
  const std::string bin = Write("junk.bin", junk);
  EXPECT_EQ(DataFileOpen("", bin.c_str(), &s), DATAFILE_ERR_UNKNOWN_TYPE);
  EXPECT_EQ(NewestError(), DATAFILE_ERR_UNKNOWN_TYPE);
  EXPECT_EQ(s, nullptr);
  // An empty file is no text either.
  ErrClear();
  EXPECT_EQ(DataFileOpen("AsciiText", Write("empty.txt", "").c_str(), &s), DATAFILE_ERR_UNKNOWN_TYPE);

  // Out of memory on the way: 1, nothing pushed, nothing left open.
  const std::string text = Write("t.txt", "1 2 3\r\n");
  // Lets n allocations succeed and fails the next, so each pass breaks the open at a later point.
  // An open that needs fewer allocations succeeds and has to be closed. The limit is lifted before
  // the checks so that they can allocate.
  for (int n = 0; n < 3; ++n) {
    ErrClear();
    MMTestFailAllocAfter(n);
    const int r = DataFileOpen("", text.c_str(), &s);
    MMTestFailAllocAfter(-1);
    if (r == 0) {
      DataFileClose(s);
      continue;
    }
    EXPECT_EQ(r, 1) << n;
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0) << n;
  }

  // Anything that is not an open source is refused.
  DataFileSource fake{};
  EXPECT_EQ(DataFileIsValid(nullptr), 0);
  EXPECT_EQ(DataFileReadRange(&fake, nullptr, nullptr), 1);
  EXPECT_EQ(DataFileDeliver(&fake, Record, nullptr), 1);
  EXPECT_EQ(DataFileClose(&fake), 1);
  EXPECT_EQ(DataFileEnumNames(nullptr, Record, nullptr), 1);
}

// Two ranges of one file are read in one pass over their union; each request
// gets its own cells numbered within its own range.
TEST_F(DataFileTest, QueuedRangesShareOnePassAndNumberTheirOwnCells) {
  DataFileSource* s = Open(Write("grid.txt", "1 2 3\r\n4 5 6\r\n7 8 9\r\n"));
  ASSERT_NE(s, nullptr);
  const DataFileRange a = Range(0, 0, 0, 2), c = Range(2, 2, 0, 1);
  ASSERT_EQ(DataFileReadRange(s, &a, Ctx(100)), 0);
  ASSERT_EQ(DataFileReadRangeText(s, "C1..C2", Ctx(200)), 0);
  // Column 0 with rows 0 to 2 and column 2 with rows 0 to 1 span columns 0 to 2. Column 1 is read
  // in the pass but lies in neither request, so 2, 5 and 8 are not delivered.
  const DataFileRange u = Range(0, 2, 0, 2);
  EXPECT_EQ(std::memcmp(&s->union_, &u, sizeof u), 0);
  uint32_t stamp = 1;
  ASSERT_EQ(DataFileDeliver(s, Record, &stamp), 0);
  EXPECT_EQ(stamp, s->stamp);
  std::string order;
  // Writes each message as its offset from BEGIN (0 begin, 1 cell, 2 end), a colon and the
  // context, and for cells the text and sequence. The 6 in C2 is the second cell of C1..C2 and
  // reads "1:200=6#2"; the 9 lies outside both ranges.
  for (const Got& g : Log()) {
    if (!order.empty()) order += " ";
    order += std::to_string(g.message - TLM_MSG_DATA_BEGIN) + ":" + std::to_string(g.context);
    if (g.message == TLM_MSG_DATA_CELL) order += "=" + g.text + "#" + std::to_string(g.sequence);
  }
  // Newest request first at each step.
  EXPECT_EQ(order,
            "0:200 0:100 1:100=1#1 1:200=3#1 1:100=4#2 1:200=6#2 1:100=7#3 2:200 2:100");
  // Delivering uses up the queue, so ranges must be queued again before the next pass.
  EXPECT_EQ(s->requests, nullptr);

  // A request whose callback says stop gets no more cells; the other goes on.
  Log().clear();
  DataFileReadRange(s, &a, Ctx(1));
  DataFileReadRange(s, nullptr, Ctx(2));
  DataFileDeliver(s, [](UINT m, void* ctx, uint16_t f, const void* d) -> uint32_t {
    Record(m, ctx, f, d);
    return m == TLM_MSG_DATA_CELL && ctx == Ctx(2) ? 1 : 0;
  }, nullptr);
  int toFirst = 0, toSecond = 0, ends = 0;
  for (const Got& g : Log()) {
    if (g.message == TLM_MSG_DATA_CELL) (g.context == 1 ? toFirst : toSecond)++;
    if (g.message == TLM_MSG_DATA_END) ++ends;
  }
  EXPECT_EQ(toFirst, 3);
  EXPECT_EQ(toSecond, 1);
  // A stopped request still gets its end message, so a client can rely on it to finish up.
  EXPECT_EQ(ends, 2);

  // A range text that names nothing queues nothing.
  ErrClear();
  EXPECT_EQ(DataFileReadRangeText(s, "A1:B2", Ctx(3)), 1);
  EXPECT_EQ(s->requests, nullptr);
  DataFileClose(s);
}

TEST(DataFileCells, SequenceRunsDownEachColumnThenAcrossSheets) {
  const DataFileRange r = Range(2, 4, 10, 12, 1, 2);  // 3 columns, 3 rows, 2 sheets
  auto seq = [&](int c, int row, int sheet) {
    TlmCell cell{};
    cell.column = static_cast<int16_t>(c);
    cell.row = static_cast<int16_t>(row);
    cell.sheet = static_cast<int16_t>(sheet);
    return DataFileCellSequence(&r, &cell);
  };
  // The number is 1 + (row - 10) + 3 * (column - 2) + 9 * (sheet - 1). For column 4, row 12, sheet
  // 2 that is 1 + 2 + 6 + 9 = 18.
  EXPECT_EQ(seq(2, 10, 1), 1u);
  EXPECT_EQ(seq(2, 12, 1), 3u);
  EXPECT_EQ(seq(3, 10, 1), 4u);
  EXPECT_EQ(seq(4, 12, 1), 9u);
  EXPECT_EQ(seq(2, 10, 2), 10u);
  EXPECT_EQ(seq(4, 12, 2), 18u);
}

TEST_F(DataFileTest, ChangedComparesTheFileStampAndSaysWhetherItExists) {
  const std::string path = Write("data.txt", "1\r\n");
  const uint32_t stamp = DataFileStamp(path.c_str());
  ASSERT_NE(stamp, 0u);
  int16_t exists = 9;
  EXPECT_EQ(DataFileChanged("AsciiNum", path.c_str(), stamp, &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(DataFileChanged("", path.c_str(), stamp + 1, &exists), 1);
  EXPECT_EQ(exists, 1);
  // Moving the time back by two days and an hour alters both date and clock. An older file counts
  // as changed too, because stamps are compared for difference and not for newer.
  std::filesystem::last_write_time(Linux("data.txt"),
                                   std::filesystem::last_write_time(Linux("data.txt")) - std::chrono::hours(49));
  EXPECT_EQ(DataFileChanged("", path.c_str(), stamp, &exists), 1);
  // A name that is no driver, a missing file and a folder all answer 0 like an unchanged file, so
  // callers must look at `exists` to tell them apart.
  EXPECT_EQ(DataFileChanged("Server", path.c_str(), 0, &exists), 0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(DataFileChanged("", Dos(Linux("gone.txt")).c_str(), 0, &exists), 0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(DataFileChanged("", Dos(dir).c_str(), 0, &exists), 0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(ErrCount(0, nullptr, nullptr), 0);
}

TEST_F(DataFileTest, NamesAreLookedUpBeforeRangeTextAndEnumeratedInFileOrder) {
  Bytes wk;
  // Both name records hold 16 bytes of zero-padded text, then first column, first row, last column
  // and last row. The cell records hold a format byte, column, row and value.
  wk.Rec(0, Bytes().U16(0x0406))
      .Rec(0x06, Bytes().U16(0).U16(0).U16(2).U16(3))
      .Rec(0x0B, Bytes().Text("Sales", 16).U16(1).U16(0).U16(2).U16(3))
      .Rec(0x47, Bytes().Text("A1", 16).U16(2).U16(2).U16(2).U16(2))  // a name that reads like a cell
      .Rec(0x0D, Bytes().U8(0).U16(1).U16(0).U16(11))
      .Rec(0x0D, Bytes().U8(0).U16(2).U16(2).U16(33))
      .Rec(1, Bytes());
  DataFileSource* s = Open(Write("named.wk1", wk.b));
  ASSERT_NE(s, nullptr);
  DataFileRange r{};
  ASSERT_EQ(DataFileLookupRange(s, "SALES", &r), 0);
  EXPECT_EQ(std::memcmp(&r, &(const DataFileRange&)Range(1, 2, 0, 3), sizeof r), 0);
  // The name wins over the cell text and gives column 2, where the same text without a source
  // gives column 0.
  ASSERT_EQ(DataFileLookupRange(s, "a1", &r), 0);
  EXPECT_EQ(r.firstColumn, 2);
  ASSERT_EQ(DataFileLookupRange(s, "B1..B1", &r), 0);
  EXPECT_EQ(r.firstColumn, 1);
  ASSERT_EQ(DataFileLookupRange(nullptr, "a1", &r), 0);  // without a file: a cell
  EXPECT_EQ(r.firstColumn, 0);
  ErrClear();
  EXPECT_EQ(DataFileLookupRange(s, "Costs", &r), DATAFILE_ERR_LINK_STRING);

  Log().clear();
  ASSERT_EQ(DataFileEnumNames(s, Record, Ctx(5)), 0);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].text, "Sales");
  EXPECT_EQ(Log()[0].kind, TLM_CELL_NAME);
  EXPECT_EQ(Log()[0].sequence, 1u);
  EXPECT_EQ(Log()[0].context, 5u);
  EXPECT_EQ(Log()[1].text, "A1");
  EXPECT_EQ(Log()[1].sequence, 2u);
  // The first non-zero answer ends the enumeration and is its result.
  EXPECT_EQ(DataFileEnumNames(s, [](UINT, void*, uint16_t, const void*) -> uint32_t { return 4; }, nullptr), 4);

  ASSERT_EQ(DataFileReadRangeText(s, "sales", Ctx(1)), 0);
  Log().clear();
  DataFileDeliver(s, Record, nullptr);
  ASSERT_EQ(Log().size(), 4u);
  EXPECT_EQ(Log()[1].text, "11");
  EXPECT_EQ(Log()[1].sequence, 1u);
  EXPECT_EQ(Log()[2].text, "33");
  // Sales covers columns 1 to 2 and four rows, so the cell in column 2, row 2 is number 4 + 2 + 1
  // = 7.
  EXPECT_EQ(Log()[2].sequence, 7u);
  DataFileClose(s);
}

// The byte reader under the readers: reads across buffer refills, skips both
// ways inside the buffer and past it, and record headers of the worksheets.
TEST_F(DataFileTest, ByteReaderReadsAcrossRefillsAndSkipsBothWays) {
  std::vector<uint8_t> bytes(5000);
  // Each byte is 13 times its offset, cut to 8 bits, so a value read back shows which position it
  // came from.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  bytes[4000] = 0xC7;  // record type 199, past the last one
  bytes[4001] = 0;
  bytes[4002] = 9;
  bytes[4003] = 0;
  IOFile* file = nullptr;
  ASSERT_EQ(IOOpen(Write("bytes.bin", bytes).c_str(), IO_STREAM_READ, &file), 0u);
  uint8_t small[8];
  DataFileReader reader;
  DataFileReaderInit(file, small, sizeof small, &reader);
  uint8_t out[32];
  ASSERT_EQ(DataFileRead(&reader, out, 20), 20);  // three refills of 8
  EXPECT_EQ(out[19], static_cast<uint8_t>(19 * 13));
  // Goes from 20 back to 17. The third fill holds bytes 16 to 23, so the file need not move.
  EXPECT_EQ(DataFileSkip(&reader, -3), 0);  // back inside the buffer
  EXPECT_EQ(DataFileRead8(&reader), static_cast<int8_t>(17 * 13));
  EXPECT_EQ(DataFileSkip(&reader, 2), 0);  // forward inside it
  EXPECT_EQ(DataFileRead16(&reader), (20 * 13 & 0xFF) | ((21 * 13 & 0xFF) << 8));
  EXPECT_EQ(DataFileSkip(&reader, 1000), 0);  // past it: the file moves
  EXPECT_EQ(DataFileRead8(&reader), static_cast<int8_t>(static_cast<uint8_t>(1022 * 13)));
  // The reader stands at 1023 after the last read, so this returns it to the very first byte.
  EXPECT_EQ(DataFileSkip(&reader, -1023), 0);  // back past it
  EXPECT_EQ(DataFileRead8(&reader), 0);
  EXPECT_EQ(DataFileSkip(&reader, 3999), 0);
  uint16_t length = 0;
  EXPECT_EQ(DataFileReadRecordHeader(&reader, &length), 1);  // 199 reads as the end
  EXPECT_EQ(length, 9);
  // The header took 4 bytes from 4000, so 992 more lead to 4996 and leave 4 of the 5000.
  EXPECT_EQ(DataFileSkip(&reader, 996 - 4), 0);
  EXPECT_EQ(DataFileRead(&reader, out, 32), 4);  // the last bytes, short
  EXPECT_EQ(DataFileRead(&reader, out, 0), 0);
  // A block read that comes up short only returns its smaller count; the fixed-size reads have no
  // such result and set this flag instead.
  EXPECT_EQ(reader.shortRead, 0);
  DataFileRead16(&reader);
  EXPECT_EQ(reader.shortRead, 1);
  EXPECT_EQ(DataFileReadRecordHeader(&reader, &length), 1);
  EXPECT_EQ(length, 0);
  // Unbuffered, as the probes read.
  DataFileReaderInit(file, nullptr, 0, &reader);
  // Without a buffer the reader holds no bytes of its own, so a seek on the file decides directly
  // what is read next.
  IOSeek(file, 2, 0, nullptr);
  EXPECT_EQ(DataFileRead16(&reader), (2 * 13) | (3 * 13) << 8);
  IOClose(file, 1);
}

}  // namespace
