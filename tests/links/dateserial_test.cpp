/*
 * Converts calendar dates to 16-bit day serials and back, and holds both directions against fixed
 * dates and the chrono calendar. Serial 1 is 1 January 1950 and 32507 is 31 December 2038. ToYmd
 * wraps the reverse conversion, so each test can feed it a serial and compare day, month and year.
 */
#include "links/dateserial.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

struct Ymd {
  int16_t day, month, year;
};

Ymd ToYmd(int16_t serial) {
  Ymd out{};
  DateSerialToYMD(serial, &out.day, &out.month, &out.year);
  return out;
}

TEST(DateSerial, KnownDatesBothWays) {
  const struct {
    Ymd date;
    int16_t serial;
  } cases[] = {
      {{1, 1, 1950}, 1},       {{31, 12, 1950}, 365},  {{1, 1, 1951}, 366},    {{1, 1, 1952}, 731},
      {{29, 2, 1952}, 790},    {{1, 3, 1952}, 791},    {{31, 12, 1999}, 18262}, {{1, 1, 2000}, 18263},
      {{29, 2, 2000}, 18322},  {{31, 12, 2038}, 32507},
  };
  for (const auto& c : cases) {
    // Starts at -1, which no case expects, so a call that returned 1 without storing a serial
    // would still fail.
    int16_t serial = -1;
    ASSERT_EQ(DateSerialFromYMD(c.date.day, c.date.month, c.date.year, &serial), 1) << c.serial;
    EXPECT_EQ(serial, c.serial);
    const Ymd back = ToYmd(c.serial);
    EXPECT_EQ(back.day, c.date.day) << c.serial;
    EXPECT_EQ(back.month, c.date.month) << c.serial;
    EXPECT_EQ(back.year, c.date.year) << c.serial;
  }
  // Serial 0 converts to the day before serial 1, although 31.12.1949 is refused in the other
  // direction.
  const Ymd zero = ToYmd(0);
  EXPECT_EQ(zero.day, 31);
  EXPECT_EQ(zero.month, 12);
  EXPECT_EQ(zero.year, 1949);
}

TEST(DateSerial, InvalidDatesAreRefusedAndLeaveTheSerial) {
  const Ymd bad[] = {{29, 2, 1951}, {31, 4, 1990}, {0, 5, 1990}, {1, 13, 1990}, {1, 0, 1990},
                     {1, 1, 2039},  {31, 12, 1949}, {29, 2, 1900}, {32, 1, 2000}};
  for (const Ymd& d : bad) {
    // A refused date must not touch the output, so this marker has to survive the call.
    int16_t serial = 77;
    EXPECT_EQ(DateSerialFromYMD(d.day, d.month, d.year, &serial), 0) << d.day << "." << d.month << "." << d.year;
    EXPECT_EQ(serial, 77);
  }
}

// Every day of the range, against the C++ calendar: one step on from the day before, and
// back again through the serial.
TEST(DateSerial, EveryDayOfTheRangeMatchesTheCalendar) {
  using namespace std::chrono;
  sys_days day = sys_days{year{1950} / January / 1};
  for (int serial = 1; serial <= 32507; ++serial, day += days{1}) {
    const year_month_day ymd{day};
    const auto d = static_cast<int16_t>(static_cast<unsigned>(ymd.day()));
    const auto m = static_cast<int16_t>(static_cast<unsigned>(ymd.month()));
    const auto y = static_cast<int16_t>(static_cast<int>(ymd.year()));
    int16_t got = 0;
    ASSERT_EQ(DateSerialFromYMD(d, m, y, &got), 1) << serial;
    ASSERT_EQ(got, serial);
    const Ymd back = ToYmd(static_cast<int16_t>(serial));
    ASSERT_EQ(back.day, d) << serial;
    ASSERT_EQ(back.month, m) << serial;
    ASSERT_EQ(back.year, y) << serial;
  }
}

}  // namespace
