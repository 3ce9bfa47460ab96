// Data files other programs wrote: a dBASE table, a SYLK file and comma-separated
// text from an office suite's spreadsheet, and worksheets of both record families
// that another worksheet reader reads alike (tests/links/data/make_worksheets.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "datafile_fixture.h"

using namespace dftest;

namespace {

std::string Data(const char* name) {
  const char* dir = std::getenv("TAV_TEST_DATA");
  return DataFileTest::Dos(std::string(dir != nullptr ? dir : ".") + "/" + name);
}

// Both worksheet families hold the same sheet: texts, whole and two-decimal
// numbers, dates and a time, a blank cell and the named range PRICES (C2..C5).
TEST_F(DataFileTest, WorksheetsOfBothFamiliesReadAlike) {
  const std::string want =
      "0,0=Region|1,0=Units|2,0=Price|3,0=Shipped|0,1=North|1,1=120|2,1=12.5|3,1=05-Mar-91|"
      "0,2=South|1,2=-7|3,2=01-Jan-2001|0,3=Ost|1,3=3|2,3=0.25|0,4=West|1,4=1500|2,4=1234.57|3,4=18:00:00";
  for (const char* name : {"sales.wk1", "sales.wk3"}) {
    DataFileSource* s = Open(Data(name));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->driver, name[8] == '3' ? 0 : 1) << name;
    EXPECT_EQ(Show(Cells(s, nullptr)), want) << name;
    ASSERT_EQ(DataFileReadRangeText(s, "prices", Ctx(3)), 0) << name;
    Log().clear();
    DataFileDeliver(s, Record, nullptr);
    ASSERT_EQ(Log().size(), 5u) << name;
    EXPECT_EQ(Log()[1].text, "12.5");
    EXPECT_EQ(Log()[1].sequence, 1u);
    EXPECT_EQ(Log()[3].text, "1234.57");
    EXPECT_EQ(Log()[3].sequence, 4u);
    char b[32];
    DataFileRange r{};
    ASSERT_EQ(DataFileLookupRange(s, "Prices", &r), 0);
    ASSERT_EQ(DataFileRangeText(s, 4, &r, b, sizeof b), 0);
    EXPECT_STREQ(b, "C2..C5");
    DataFileClose(s);
  }
}

TEST_F(DataFileTest, DbaseTableFromAnOfficeSuite) {
  DataFileSource* s = Open(Data("lo_sales.dbf"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 4);
  // The logical field between the first two is no column; an empty date is an empty text.
  EXPECT_EQ(Show(Cells(s, nullptr)),
            "0,0=North|1,0=120|2,0=12.50|3,0=03/05/91|0,1=South|1,1=-7|2,1=0.00|3,1=01/01/01|"
            "0,2=Caf\xC3\xA9 Ost|1,2=3|2,2=0.25|3,2=|0,3=West|1,3=1500|2,3=1234.56|3,3=01/01/50");
  const DataFileRange r = Range(1, 2, 1, 2);
  EXPECT_EQ(Show(Cells(s, &r)), "1,1=-7|2,1=0.00|1,2=3|2,2=0.25");
  DataFileClose(s);
}

TEST_F(DataFileTest, SylkAndCommaSeparatedTextFromAnOfficeSuite) {
  DataFileSource* s = Open(Data("lo_sales.slk"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->driver, 5);
  EXPECT_EQ(Show(Cells(s, nullptr)),
            "0,0=Region|1,0=Units|2,0=Price|3,0=Shipped|0,1=North|1,1=120|2,1=12.5|3,1=33302|0,2=South|1,2=-7|"
            "3,2=36892|0,3=Caf\xC3\xA9 Ost|1,3=3|2,3=0.25");
  DataFileClose(s);

  const std::string csv = Data("lo_sales.csv");
  EXPECT_EQ(Show(ReadFile(csv, nullptr, "AsciiText")),
            "0,0=Region,Units,Price,Shipped|0,1=North,120,12.5,1991-03-05|0,2=South,-7,,2001-01-01|"
            "0,3=Caf\xC3\xA9 Ost,3,0.25,");
  // As numbers: words are separators; the dates split at their dashes.
  const DataFileRange r = Range(0, 2, 1, 3);
  EXPECT_EQ(Show(ReadFile(csv, &r)), "0,1=120|1,1=12.5|2,1=1991|0,2=-7|1,2=2001|2,2=-01|0,3=3|1,3=0.25");
}

}  // namespace
