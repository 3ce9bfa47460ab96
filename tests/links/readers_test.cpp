// The readers of each kind of data file, on small files built byte by byte:
// numbers, texts, dates and times, blanks, ranges, names, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/iofile.h"
#include "links/asciiread.h"
#include "links/dbfread.h"
#include "links/sylkread.h"
#include "links/wkread.h"
#include "win/test_dialog.h"
#include "datafile_fixture.h"

using namespace dftest;

namespace {

// ---- worksheets, first family

Bytes Wk1(int version = 0x0406) {
  // The body of record 0 is the version word, which settles the driver that opens the file: 0x0406
  // gives driver 1 and 0x0405 driver 3 in the tests below.
  Bytes b;
  b.Rec(0, Bytes().U16(version));
  return b;
}
// Five bytes that start a first-family cell record: format, column, row. The format travels with
// the cell, unlike in the second family.
Bytes Addr1(int format, int column, int row) { return Bytes().U8(format).U16(column).U16(row); }
Bytes Label1(int format, int column, int row, const std::string& prefixAndText) {
  // One byte more than the text leaves room for the zero that ends a label.
  return Addr1(format, column, row).Text(prefixAndText, prefixAndText.size() + 1);
}

// The cells pair stored values with formats so that each rule shows once. A date serial less 18263
// is the day count from 1 January 1950: 18264 is day 1, shown as 01-01-50, and 36892 is day 18629,
// 1 January 2001, whose year takes four digits where 1990 takes two. A time format uses just the
// fraction, so 45.25 reads 06:00. A zero under the date and time formats tried here gives an empty
// text.
TEST_F(DataFileTest, WorksheetCellsComeAsNumbersTextsDatesAndTimes) {
  Bytes wk = Wk1();
  wk.Rec(0x06, Bytes().U16(0).U16(0).U16(3).U16(9))
      .Rec(0x0D, Addr1(0x7F, 0, 0).U16(0xFFF6))                // -10, general format
      .Rec(0x0E, Addr1(0x02, 1, 0).F64(2.125))                 // two decimals
      .Rec(0x0E, Addr1(0x02, 2, 0).F64(-2.125))
      .Rec(0x10, Addr1(0x00, 3, 0).F64(7.6).U16(0x1234))        // formula: its value, no decimals
      .Rec(0x0E, Addr1(0x72, 0, 1).F64(32874))                  // 1 January 1990
      .Rec(0x0E, Addr1(0x72, 1, 1).F64(36892))                  // 1 January 2001
      .Rec(0x0D, Addr1(0x79, 2, 1).U16(18264))                  // month-day-year, an integer cell
      .Rec(0x0E, Addr1(0x72, 3, 1).F64(0))                      // no date
      .Rec(0x0E, Addr1(0x77, 0, 2).F64(0.75))
      .Rec(0x0E, Addr1(0x7B, 1, 2).F64(0.75))
      .Rec(0x0E, Addr1(0x7C, 2, 2).F64(45.25))
      .Rec(0x0E, Addr1(0x77, 3, 2).F64(0))
      .Rec(0x0F, Label1(0x72, 0, 3, "'Region"))                 // a label in a date cell stays text
      .Rec(0x0F, Label1(0xFF, 1, 3, "\\-"))
      .Rec(0x0F, Label1(0xFF, 2, 3, "^a b"))
      .Rec(0x0E, Addr1(0x7F, 3, 3).F64(std::numeric_limits<double>::quiet_NaN()))
      .Rec(0x0F, Label1(0xFF, 0, 4, "\\"))                     // an empty repeat stays empty
      .Rec(0x10, Addr1(0x7F, 1, 4).F64(0).U16(0))
      .Rec(0x33, Addr1(0x7F, 1, 4).Text("made", 5))              // the string of the formula before it
      .Rec(1, Bytes());
  // Halves round upwards, not away from zero: 2.125 becomes 2.13 but -2.125 becomes -2.12. The
  // repeat label fills 20 characters, a NaN reads as 0, and the formula at 1,4 yields two cells,
  // first its number and then the string from the record after it.
  const std::vector<Got> cells = ReadFile(Write("cells.wk1", wk.b), nullptr);
  EXPECT_EQ(Show(cells),
            "0,0=-10|1,0=2.13|2,0=-2.12|3,0=8|0,1=01-Jan-90|1,1=01-Jan-2001|2,1=01-01-50|3,1=|"
            "0,2=06:00:00 PM|1,2=18:00:00|2,2=06:00|3,2=|0,3=Region|1,3=--------------------|2,3=a b|"
            "3,3=0|0,4=|1,4=0|1,4=made");
  ASSERT_GE(cells.size(), 2u);
  EXPECT_EQ(cells[0].kind, TLM_CELL_INT);
  // Two decimals round the value, but the cell stays a number.
  EXPECT_EQ(cells[1].kind, TLM_CELL_DOUBLE);
  // A date arrives as formatted text, not as its serial.
  EXPECT_EQ(cells[4].kind, TLM_CELL_TEXT);
  // Without a range a cell carries the file's extents and no sequence.
  DataFileSource* s = Open(Write("cells.wk1", wk.b));
  ASSERT_NE(s, nullptr);
  std::vector<Got> direct;
  // Calls the reader itself, to see the cells exactly as it hands them to the callback.
  ASSERT_EQ(ReadCorvaWkRange(s->file, nullptr, Collect, &direct, WK_FAMILY_FIRST, CP_QICS), 0);
  ASSERT_FALSE(direct.empty());
  // The extents come from record 0x06, which says rows 0 to 9, although the last cell stands in
  // row 4. The cast to a const reference gives the temporary an address, valid until the end of
  // this expression.
  EXPECT_EQ(std::memcmp(&direct[0].range, &(const DataFileRange&)Range(0, 3, 0, 9), sizeof(DataFileRange)), 0);
  EXPECT_EQ(direct[0].sequence, 0u);
  DataFileClose(s);
}

TEST_F(DataFileTest, WorksheetReadStopsPastTheRangesLastRow) {
  Bytes wk = Wk1(0x0405);
  // The extents reach well past the range asked for below, so it must be the range that limits the
  // read.
  wk.Rec(0x06, Bytes().U16(0).U16(0).U16(5).U16(5));
  // Each value names its own place, row times 10 plus column, so 11 can only be column 1 of row 1.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) wk.Rec(0x0D, Addr1(0, col, row).U16(row * 10 + col));
  wk.Rec(1, Bytes());
  std::vector<uint8_t> bytes = wk.b;
  const std::string path = Write("stop.wk1", bytes);
  DataFileSource* s = Open(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 3);
  const DataFileRange r = Range(0, 1, 0, 1);
  std::vector<Got> got;
  uint32_t calls = 0;
  // The comma expression counts the call and then returns 0; the context is the counter itself.
  ReadCorvaWkRange(s->file, &r, [](void* c, TlmCell*) { return ++*static_cast<uint32_t*>(c), 0; }, &calls, 0,
                   CP_QICS);
  // Two columns by two rows. The other cells of the 4 by 4 block must not reach the callback.
  EXPECT_EQ(calls, 4u);
  EXPECT_EQ(Show(Cells(s, &r)), "0,0=0|1,0=1|0,1=10|1,1=11");
  DataFileClose(s);
  // The reader stops at the first cell of row 3: damage after it is never read.
  bytes.resize(bytes.size() - 4 * 9 - 4);
  bytes.push_back(0x4B);  // a refusing record cut short
  const std::vector<Got> cells = ReadFile(Write("stop2.wk1", bytes), &r);
  EXPECT_EQ(cells.size(), 4u);
}

TEST_F(DataFileTest, WorksheetDriversTakeTheirCodePages) {
  // 0x82 is é in code page 437 and the accented e of code page 100 is 0xE9.
  Bytes old = Wk1(0x0404);
  old.Rec(0x0F, Label1(0xFF, 0, 0, "'caf\x82")).Rec(1, Bytes());
  plat::test::AnswerMessageBox("", IDOK, false);  // the cell comes before any extents
  const std::vector<Got> cells = ReadFile(Write("old.wks", old.b), nullptr);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, "caf\xE9");

  // A code-page record with an index past the table fails the read before any cell.
  Bytes bad = Wk1(0x0406);
  // The code-page record stands after the cell in the file, yet that cell must not be delivered.
  // The reader therefore has to find the code page before it hands out cells, not when it comes to
  // the record.
  bad.Rec(0x06, Bytes().U16(0).U16(0).U16(0).U16(0)).Rec(0x0D, Addr1(0, 0, 0).U16(5)).Rec(0x6B, Bytes().U16(8));
  bad.Rec(1, Bytes());
  DataFileSource* s = Open(Write("cp.wk1", bad.b));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 1);
  // The callback gets no vector, because a refused code page must not deliver a cell.
  EXPECT_EQ(DataFileDrivers()[1].read(s->file, nullptr, Collect, nullptr), 1);
  std::vector<Got> none = Cells(s, nullptr);
  EXPECT_TRUE(none.empty());
  // A failed read still closes with the end message, so a receiver waiting for it is not left
  // hanging.
  EXPECT_EQ(Log().back().message, TLM_MSG_DATA_END);
  DataFileClose(s);
}

TEST_F(DataFileTest, WorksheetRefusedOrCutFilesKeepWhatCameBefore) {
  Bytes wk = Wk1();
  wk.Rec(0x06, Bytes().U16(0).U16(0).U16(1).U16(1)).Rec(0x0D, Addr1(0, 0, 0).U16(1)).Rec(0x4B, Bytes());
  // This cell follows the refusing record 0x4B and must not appear in the result.
  wk.Rec(0x0D, Addr1(0, 1, 0).U16(2)).Rec(1, Bytes());
  const std::string path = Write("refused.wk1", wk.b);
  DataFileSource* s = Open(path);
  ASSERT_NE(s, nullptr);
  std::vector<Got> got;
  // The refusal is reported as 1, but cells delivered before it stay with the receiver.
  EXPECT_EQ(ReadCorvaWkRange(s->file, nullptr, Collect, &got, WK_FAMILY_FIRST, CP_QICS), 1);
  EXPECT_EQ(Show(got), "0,0=1");
  DataFileClose(s);

  // Every cut of a file reads what is whole and never more than the body holds.
  Bytes full = Wk1();
  full.Rec(0x06, Bytes().U16(0).U16(0).U16(1).U16(1))
      .Rec(0x0E, Addr1(2, 0, 0).F64(1.5))
      .Rec(0x0F, Label1(0xFF, 1, 0, "'abcdefghij"))
      .Rec(0x0B, Bytes().Text("N", 16).U16(0).U16(0).U16(1).U16(1))
      .Rec(1, Bytes());
  plat::test::AnswerMessageBox("", IDOK, false);
  // The version record takes 6 bytes, a 4-byte head and a 2-byte body, so 6 is the shortest cut
  // that still holds it whole.
  for (size_t n = 6; n <= full.b.size(); ++n) {
    std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + static_cast<long>(n));
    s = Open(Write("cut.wk1", cut));
    ASSERT_NE(s, nullptr) << n;
    std::vector<Got> cells;
    // A cut, even in the middle of a record, counts as the end of the data and not as a failure.
    EXPECT_EQ(ReadCorvaWkRange(s->file, nullptr, Collect, &cells, WK_FAMILY_FIRST, CP_QICS), 0) << n;
    // The whole file holds one number and one label.
    EXPECT_LE(cells.size(), 2u);
    DataFileRange r{};
    // The result is left unchecked, since the name record lies near the end and most cuts lose it.
    // The lookup merely has to come back from a damaged file.
    DataFileLookupRange(s, "N", &r);
    DataFileClose(s);
  }
  // Text past 80 characters is cut; a label with no end fills its record only.
  Bytes longer = Wk1();
  // No width is given, so no ending zero is written and the label is bounded by its record. The
  // prefix does not count towards the limit: of 101 bytes, the 80 kept are all x.
  longer.Rec(0x0F, Addr1(0xFF, 0, 0).Text("'" + std::string(100, 'x'))).Rec(1, Bytes());
  const std::vector<Got> cells = ReadFile(Write("long.wk1", longer.b), nullptr);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, std::string(80, 'x'));
}

// ---- worksheets, second family

Bytes Wk3(int codePage = 0) {
  Bytes bof;
  bof.U16(0x1000).U16(0).U16(0).U8(0).U8(0).U16(20).U8(2).U8(5);  // rows 0-20, sheets 0-2, columns 0-5
  // Twelve bytes are written above, so i is the offset in the record body: the code page lands at
  // byte 16 and the body ends 26 bytes long.
  for (int i = 12; i < 26; ++i) bof.U8(i == 16 ? codePage : 0);
  Bytes b;
  b.Rec(0, bof);
  return b;
}
// The bytes go row, sheet, column, while the arguments go column, row, sheet. There is no format
// byte; formats come from the 0x13 records.
Bytes Addr2(int column, int row, int sheet) { return Bytes().U16(row).U8(sheet).U8(column); }
// Builds an 80-bit extended number: the mantissa with its leading 1 stored, low byte first, then
// sign and exponent with a bias of 16383. A mantissa of 0xC000000000000000 with exponent 16383 is
// 1.5; setting 0x8000 makes the number negative.
Bytes Ext(uint64_t mantissa, int signExp) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.U8(static_cast<int>((mantissa >> (8 * i)) & 0xFF));
  return b.U16(signExp);
}

TEST_F(DataFileTest, SecondFamilyReadsSheetsCompactNumbersAndRowFormats) {
  Bytes wk = Wk3();
  // Row 1 of sheet 0: column 0 a date, columns 1-2 two decimals (one entry with a repeat byte).
  wk.Rec(0x13, Bytes().U8(0).U8(0).U16(1).U8(0x72).U8(0).U8(0).U8(0).U8(0x02).U8(0).U8(0).U8(0x80).U8(1))
      .Rec(0x13, Bytes().U8(1).U8(1).U16(0).U8(0x01))  // sheet 1: one decimal by default
      .Rec(0x13, Bytes().U8(0).U8(2).U16(2).U16(0).U16(1))  // row 2 copies row 1
      .Rec(0x18, Addr2(0, 0, 0).U16(0x0064))
      .Rec(0x18, Addr2(1, 0, 0).U16(0x0033))
      .Rec(0x18, Addr2(2, 0, 0).U16(0x0025))
      .Rec(0x18, Addr2(3, 0, 0).U16(0xFFFD))
      .Rec(0x17, Addr2(0, 1, 0).Append(Ext(0x8000000000000000ull, 16383 + 15)))  // 32768: 17 Sep 1989
      .Rec(0x17, Addr2(1, 1, 0).Append(Ext(0xC000000000000000ull, 16383)))       // 1.5
      .Rec(0x19, Addr2(2, 1, 0).Append(Ext(0, 0xFFFF)).U16(0))                  // an error value
      .Rec(0x17, Addr2(1, 2, 0).Append(Ext(0xA000000000000000ull, 0x8000 | 16383)))  // -1.25
      .Rec(0x16, Addr2(4, 2, 0).Text("\"right", 7))
      .Rec(0x17, Addr2(0, 0, 1).Append(Ext(0xF000000000000000ull, 16383 + 1)))   // 3.75 on sheet B
      .Rec(0x1A, Addr2(1, 0, 1).Text("str", 4))
      .Rec(0x18, Addr2(0, 0, 2).U16(2))
      .Rec(1, Bytes());
  const std::string path = Write("three.wk3", wk.b);
  DataFileSource* s = Open(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 0);
  // An even compact word is twice its value: 0x64 gives 50. An odd one keeps a scale in its low
  // four bits and a signed count above them: 0x33 is 3 times 500, 0x25 is 2 times 0.05, and 0xFFFD
  // is -1 times 1/16. The error value comes out as -1e+308, and 3.75 becomes 3.8 through the
  // default format of its sheet.
  EXPECT_EQ(Show(Cells(s, nullptr)),
            "0,0=50|1,0=1500|2,0=0.1|3,0=-0.0625|0,1=17-Sep-89|1,1=1.5|2,1=-1e+308|1,2=-1.25|4,2=right|"
            "0,0,1=3.8|1,0,1=str|0,0,2=1");
  // Sheet A alone: the read stops at the first cell of sheet B.
  const DataFileRange a = Range(0, 2, 0, 2, 0, 0);
  std::vector<Got> got;
  int calls = 0;
  // The callback returns 1 for a cell of another sheet, and such a call would also raise the
  // count.
  DataFileDrivers()[0].read(s->file, &a, [](void* c, TlmCell* cell) {
    ++*static_cast<int*>(c);
    return cell->sheet != 0 ? 1 : 0;
  }, &calls);
  // Three cells in row 0, three in row 1 and one in row 2 lie within columns 0 to 2; those in
  // columns 3 and 4 do not count.
  EXPECT_EQ(calls, 7);
  DataFileClose(s);
}

TEST_F(DataFileTest, WorksheetNamesOfBothFamilies) {
  Bytes wk = Wk3();
  wk.Rec(0x09, Bytes().U16(0).Text("Totals", 16).U16(1).U8(0).U8(1).U16(4).U8(2).U8(3))
      .Rec(0x09, Bytes().U16(0).Text("sixteen-letters!", 16).U16(0).U8(0).U8(0).U16(0).U8(0).U8(0))
      .Rec(1, Bytes());
  DataFileSource* s = Open(Write("names.wk3", wk.b));
  ASSERT_NE(s, nullptr);
  Log().clear();
  ASSERT_EQ(DataFileEnumNames(s, Record, Ctx(0)), 0);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].text, "Totals");
  // The corners are stored as row, sheet, column, so the words and bytes 1, 0, 1 and 4, 2, 3
  // become columns 1 to 3, rows 1 to 4 and sheets 0 to 2.
  EXPECT_EQ(std::memcmp(&Log()[0].range, &(const DataFileRange&)Range(1, 3, 1, 4, 0, 2), sizeof(DataFileRange)), 0);
  // This name fills all 16 bytes and leaves no room for an ending zero, so the field width has to
  // end it.
  EXPECT_EQ(Log()[1].text, "sixteen-letters!");
  char b[64];
  ASSERT_EQ(DataFileRangeText(s, 4, &Log()[0].range, b, sizeof b), 0);
  EXPECT_STREQ(b, "A:B2..C:D5");
  DataFileClose(s);
}

// ---- dBASE

struct DbfField {
  std::string name;
  char type;
  int length;
};

// Builds a version 3 table. The records go in as given, without padding, so each string must hold
// its flag character and then every field at full width.
std::vector<uint8_t> Dbf(const std::vector<DbfField>& fields, const std::vector<std::string>& records) {
  // Starts at 1 for the flag byte before the fields, a space or, for a deleted record, an
  // asterisk.
  int recordLength = 1;
  for (const DbfField& f : fields) recordLength += f.length;
  // A 32-byte head, 32 bytes for each field and the 0x0D that closes the field list.
  const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
  Bytes b;
  b.U8(3).U8(91).U8(3).U8(5).U32(static_cast<uint32_t>(records.size())).U16(headerLength).U16(recordLength);
  // The values above take 12 bytes; these 20 fill the head up to 32.
  for (int i = 0; i < 20; ++i) b.U8(0);
  for (const DbfField& f : fields) {
    b.Text(f.name, 11).U8(f.type).U32(0).U8(f.length).U8(0);
    // Name, type, length and the bytes between them take 18; these 14 complete the 32 of a field
    // entry.
    for (int i = 0; i < 14; ++i) b.U8(0);
  }
  b.U8(0x0D);
  for (const std::string& r : records) b.Text(r);
  b.U8(0x1A);
  return b.b;
}

TEST_F(DataFileTest, DbaseFieldsBecomeTextColumnsAndDeletedRecordsKeepTheirRow) {
  const std::vector<DbfField> fields = {
      {"NAME", 'C', 4}, {"OK", 'L', 1}, {"AMOUNT", 'N', 8}, {"DAY", 'd', 8}, {"NOTE", 'M', 10}};
  const std::vector<std::string> records = {
      " ab  T   12.50199103050000000001",
      "*cd  F    1.00199201010000000002",
      " e f ?      -3        0000000003",
      " \x01x  T      xy123     0000000004",
  };
  const std::string path = Write("table.dbf", Dbf(fields, records));
  DataFileSource* s = Open(path);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 4);
  // The logical and memo fields give no column, so AMOUNT is column 1 and DAY column 2. The
  // deleted record leaves row 1 empty rather than moving the later rows up. A control character in
  // a text becomes a space, and the incomplete date 123 is not refused but gives 00/00/03.
  EXPECT_EQ(Show(Cells(s, nullptr)),
            "0,0=ab|1,0=12.50|2,0=03/05/91|0,2=e f|1,2=-3|2,2=|0,3= x|1,3=xy|2,3=00/00/03");
  const DataFileRange r = Range(1, 2, 2, 3);
  const std::vector<Got> part = Cells(s, &r);
  EXPECT_EQ(Show(part), "1,2=-3|2,2=|1,3=xy|2,3=00/00/03");
  ASSERT_EQ(part.size(), 4u);
  // The sequence counts down the columns from 1: column 2 is one column of two rows into the
  // range, so its first cell is 2 + 1 = 3. Counting along the rows would give 2.
  EXPECT_EQ(part[1].sequence, 3u);
  DataFileClose(s);
}

TEST_F(DataFileTest, DbaseVersionTwoAndDamagedTables) {
  Bytes two;
  // The head counts one record, but two follow and both are expected, so the count does not limit
  // the read. The record length 6 is the flag, 3 and 2.
  two.U8(2).U16(1).U8(1).U8(2).U8(3).U16(6);
  two.Text("A", 11).U8('C').U8(3).U16(0).U8(0);
  two.Text("B", 11).U8('N').U8(2).U16(0).U8(0);
  two.U8(0x0D);
  while (two.b.size() < DBF_II_FIRST_RECORD) two.U8(0);
  two.Text(" xyz 7").Text(" abc12");
  EXPECT_EQ(Show(ReadFile(Write("two.dbf", two.b), nullptr)), "0,0=xyz|1,0=7|0,1=abc|1,1=12");

  // Fields that add up past the record length: the table is refused, nothing read.
  std::vector<uint8_t> bad = Dbf({{"A", 'C', 200}, {"B", 'C', 200}}, {std::string(401, 'q')});
  // Bytes 10 and 11 hold the record length, low byte first. Setting it to 50 contradicts the two
  // fields of 200.
  bad[10] = 50;
  bad[11] = 0;
  DataFileSource* s = Open(Write("bad.dbf", bad));
  // The table still opens; the contradiction is found by the read.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DbfRead(s->file, nullptr, Collect, nullptr), 1);
  DataFileClose(s);

  // Every cut of a table reads the whole records before the cut.
  const std::vector<uint8_t> full = Dbf({{"A", 'C', 3}, {"B", 'N', 4}}, {" abc   1", " def  22", " ghi 333"});
  for (size_t n = 1; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
    const std::string path = Write("cut.dbf", cut);
    s = nullptr;
    if (DataFileOpen("", path.c_str(), &s) != 0) continue;  // too short to be a table
    std::vector<Got> cells;
    // A short cut may be taken for another kind of file, to which the table reader does not apply.
    if (s->driver == 4) {
      DbfRead(s->file, nullptr, Collect, &cells);
      // Three records of two fields are the most a cut can give.
      EXPECT_LE(cells.size(), 6u) << n;
    }
    DataFileClose(s);
    ErrClear();
  }
}

TEST_F(DataFileTest, TextThatStartsLikeATableIsNoTable) {
  // "S" and "3" have the low bits of a version byte; their files are text.
  for (const char* text : {"Sales,Units\r\n1,2\r\n", "3 4 5\r\n6 7 8\r\n", "Cost\r\n" "12345678901234567890\r\n"}) {
    DataFileSource* s = Open(Write("like.txt", text));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->driver, 6) << text;
    DataFileClose(s);
  }
}

// ---- SYLK

TEST_F(DataFileTest, SylkCellsKeepTheirPlaceAndDecodeTheirCharacters) {
  // X and Y count from 1 and hold until changed: C;X4;K7 has no Y, stays in row 2 and is delivered
  // as 3,1. A doubled semicolon in a text stands for one. The F line and the C line without K give
  // no cell, and what follows the E line is not read.
  const std::string text =
      "ID;PWXL;N;E\r\n"
      "P;PGeneral\r\n"
      "C;Y2;X3;K42\r\n"
      "C;X4;K7\n"
      "C;Y3;X1;K\"a;;b\"\r\n"
      "C;X2;K\"caf\x1bNBe\"\r\n"
      "C;X3;K\"\x1bNHu\x1b'\x1b" "41\"\r\n"
      "F;X5;Y3;FG0G\r\n"
      "C;X6;Y3\r\n"
      "C;X7;Y3;K\"" + std::string(90, 'z') + "\";EA1\r\n"
      "E\r\n"
      "C;X1;Y1;Klate\r\n";
  const std::vector<Got> cells = ReadFile(Write("cells.slk", text), nullptr);
  EXPECT_EQ(Show(cells), "2,1=42|3,1=7|0,2=a;b|1,2=caf\x82|2,2=\x81\x7F\x41|6,2=" + std::string(80, 'z'));
  const DataFileRange r = Range(0, 3, 1, 1);
  DataFileSource* s = Open(Write("cells.slk", text));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 5);
  const std::vector<Got> part = Cells(s, &r);
  EXPECT_EQ(Show(part), "2,1=42|3,1=7");
  ASSERT_EQ(part.size(), 2u);
  // A range of one row: the empty columns 0 and 1 count too, so column 2 is third.
  EXPECT_EQ(part[0].sequence, 3u);
  DataFileClose(s);
}

TEST_F(DataFileTest, SylkFailsAtAStrangeLineAndWithoutItsEnd) {
  DataFileSource* s = Open(Write("bad.slk", "ID;P\r\nC;X1;Y1;K1\r\n#oops\r\nC;X2;Y1;K2\r\nE\r\n"));
  ASSERT_NE(s, nullptr);
  std::vector<Got> cells;
  // The line that starts with # fails the read at once, so the cell after it is not delivered.
  EXPECT_EQ(SylkRead(s->file, nullptr, Collect, &cells), 1);
  EXPECT_EQ(Show(cells), "0,0=1");
  DataFileClose(s);
  s = Open(Write("open.slk", "ID;P\r\nC;X1;Y1;K1\r\nC;X2;K\"2"));
  ASSERT_NE(s, nullptr);
  cells.clear();
  // Here the last text lacks its closing quote and the file its E line. The text is still
  // delivered, but the missing end makes the result 1.
  EXPECT_EQ(SylkRead(s->file, nullptr, Collect, &cells), 1);
  EXPECT_EQ(Show(cells), "0,0=1|1,0=2");
  DataFileClose(s);
}

TEST_F(DataFileTest, SylkNamesGiveTheirAreas) {
  DataFileSource* s = Open(Write("names.slk",
                                 "ID;P\r\nNN;Ntotal;ER2:5C1:3\r\nC;X1;Y1;K1\r\nNN;Nall;EC2\r\nNN;Nrow;ER4,R9C9\r\nE\r\n"));
  ASSERT_NE(s, nullptr);
  Log().clear();
  ASSERT_EQ(DataFileEnumNames(s, Record, Ctx(0)), 0);
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0].text, "total");
  // R2:5C1:3 counts from 1 with rows first, which gives rows 1 to 4 and columns 0 to 2.
  EXPECT_EQ(std::memcmp(&Log()[0].range, &(const DataFileRange&)Range(0, 2, 1, 4), sizeof(DataFileRange)), 0);
  EXPECT_EQ(Log()[1].text, "all");
  // An area without rows covers the whole column, rows 0 to 8191.
  EXPECT_EQ(std::memcmp(&Log()[1].range, &(const DataFileRange&)Range(1, 1, 0, 8191), sizeof(DataFileRange)), 0);
  // An area without columns covers columns 0 to 255, and of two areas parted by a comma the first
  // one counts.
  EXPECT_EQ(std::memcmp(&Log()[2].range, &(const DataFileRange&)Range(0, 255, 3, 3), sizeof(DataFileRange)), 0);
  DataFileRange r{};
  // The file spells the name in small letters; the lookup ignores case.
  ASSERT_EQ(DataFileLookupRange(s, "TOTAL", &r), 0);
  EXPECT_EQ(r.lastColumn, 2);
  DataFileClose(s);
}

// ---- ASCII

TEST_F(DataFileTest, AsciiNumbersSplitIntoTokens) {
  // The cases fix where a token ends: 1E+ has no exponent digits and leaves 1, while 1e5-3 stays
  // one token. A sign or point without digits gives no cell, a leading plus is dropped, and an
  // empty pair of quotes gives an empty cell. An empty line still takes a row number, and 0x1A
  // ends the data.
  const struct {
    const char* text;
    const char* cells;
  } cases[] = {
      {"10, 20.5, -3e2 \"x y\"\r\n1E+\r\n", "0,0=10|1,0=20.5|2,0=-3e2|3,0=x y|0,1=1"},
      {"12.x 5\r\n", "0,0=12|1,0=5"},
      {"1\r\n2\r\n3", "0,0=1|0,1=2|0,2=3"},
      {"1\n2\n\n3\n", "0,0=1|0,1=2|0,3=3"},  // line ends of this system
      {"+4 - .5 -.e 7.e3 1e5-3\r\n", "0,0=4|1,0=.5|2,0=7.e3|3,0=1e5-3"},
      {"\"\" \"a\"\r\n\"open", "0,0=|1,0=a|0,1=open"},
      {"1 2\x1A" "3\r\n", "0,0=1|1,0=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(ReadFile(Write("n.txt", c.text), nullptr)), c.cells) << c.text;
  // A token past 80 characters is cut there and ends its line.
  const std::string longLine = std::string(85, '7') + " 1\r\n2\r\n";
  // The rest of the cut line takes a row number of its own without giving a cell, so the 2 lands
  // in row 2 and not in row 1.
  EXPECT_EQ(Show(ReadFile(Write("n.txt", longLine), nullptr)), "0,0=" + std::string(80, '7') + "|0,1=2");
}

TEST_F(DataFileTest, AsciiLinesAreOneColumn) {
  const std::string text = "a\tb\r\n\r\nab\x02" "c\r\n" + std::string(90, 'w') + "\r\nlast";
  // The tab fills up to column 8, the control character is dropped and the empty line keeps its
  // row number. Unlike with numbers, a cut line takes one row, so the last line is row 4.
  EXPECT_EQ(Show(ReadFile(Write("l.txt", text), nullptr, "AsciiText")),
            "0,0=a       b|0,2=abc|0,3=" + std::string(80, 'w') + "|0,4=last");
  const DataFileRange r = Range(0, 0, 2, 3);
  const std::vector<Got> part = ReadFile(Write("l.txt", text), &r, "AsciiText");
  EXPECT_EQ(Show(part), "0,2=abc|0,3=" + std::string(80, 'w'));
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[1].sequence, 2u);
  // Numbers in a range: the rows before it are passed over as lines.
  const DataFileRange n = Range(1, 2, 1, 2);
  EXPECT_EQ(Show(ReadFile(Write("g.txt", "1 2 3\r\n4 5 6\r\n7 8 9\r\n10 11 12\r\n"), &n)), "1,1=5|2,1=6|1,2=8|2,2=9");
}

TEST_F(DataFileTest, ReadersRefuseACodePageWithoutTranslation) {
  const std::string text = Write("t.txt", "1 2\r\n");
  DataFileSource* s = Open(text);
  ASSERT_NE(s, nullptr);
  // A code page without a translation table must fail both readers before they deliver a cell.
  PrefSetInt(PREF_FILE_XLATE_CP, 999);
  std::vector<Got> cells;
  EXPECT_EQ(AsciiReadNumbers(s->file, nullptr, Collect, &cells), 1);
  EXPECT_EQ(AsciiReadLines(s->file, nullptr, Collect, &cells), 1);
  PrefSetInt(PREF_FILE_XLATE_CP, CP_437);
  EXPECT_EQ(AsciiReadNumbers(s->file, nullptr, Collect, &cells), 0);
  // Set back before the last checks, so that later tests do not inherit the code page.
  PrefSetInt(PREF_FILE_XLATE_CP, 0);
  // Both cells come from the third read, so the two refused reads added nothing, and reading again
  // starts at the head of the file.
  EXPECT_EQ(cells.size(), 2u);
  DataFileClose(s);
}

}  // namespace
