/*
 * Pins the calendar services to fixed answers: dates to 16-bit day numbers counted from 1 January
 * 1900 as 0, and back again, then leap years, weekdays, name tables and texts. A table of
 * hand-worked dates anchors the numbering, and a sweep over the full range shows that both
 * directions agree. Dates outside 1900 to 2078 must give NoDayNumber, which turns back into zeros
 * and still formats as a text. The tests of today's date run on the fake platform's clock, so the
 * real date has no influence.
 */
#include "services/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/fake_platform.h"

namespace quentaro {
namespace {

// The order month, day, year is that of the calendar functions' parameters. For example {2, 29,
// 1904} is 4 * 365 + 31 + 28 = 1519, since 1900 is not a leap year.
struct DateCase {
  std::uint16_t month, day, year;
  std::uint16_t dayNumber;
};

// Day numbers worked out by hand: the first days, the leap-year edges of the
// formula and the last representable day.
constexpr DateCase DateCases[] = {
    {1, 1, 1900, 0},       {1, 31, 1900, 30},   {2, 1, 1900, 31},     {2, 28, 1900, 58},
    {3, 1, 1900, 59},      {12, 31, 1900, 364}, {1, 1, 1901, 365},    {2, 29, 1904, 1519},
    {3, 1, 1904, 1520},    {1, 4, 1993, 33971}, {2, 29, 2000, 36583}, {3, 1, 2000, 36584},
    {12, 31, 2078, 65378},
};

TEST(CalendarTest, DateToDayNumberAndBack) {
  for (const DateCase& c : DateCases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), c.dayNumber);
    // 99 is no expected value in the table, so an output the function fails to write shows up as a
    // mismatch.
    std::uint16_t month = 99, day = 99, year = 99;
    DayNumberToDate(c.dayNumber, month, day, year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(year, c.year);
  }
}

// The assertions are fatal, so a broken formula stops at its first bad number instead of reporting
// thousands of them.
TEST(CalendarTest, EveryDayNumberRoundTrips) {
  // Starting from 0 lets day number 0, which is the 1st, pass the succession check like a
  // following day.
  std::uint16_t previousDay = 0;
  for (std::uint32_t n = 0; n <= 65378; ++n) {
    std::uint16_t month = 0, day = 0, year = 0;
    DayNumberToDate(static_cast<std::uint16_t>(n), month, day, year);
    ASSERT_TRUE(IsValidDate(month, day, year)) << n;
    ASSERT_EQ(DateToDayNumber(month, day, year), n) << month << "/" << day << "/" << year;
    // Consecutive numbers are consecutive days.
    ASSERT_TRUE(day == previousDay + 1 || day == 1) << n;
    previousDay = day;
  }
}

TEST(CalendarTest, NoDateGivesZeros) {
  std::uint16_t month = 9, day = 9, year = 9;
  DayNumberToDate(NoDayNumber, month, day, year);
  EXPECT_EQ(month, 0);
  EXPECT_EQ(day, 0);
  EXPECT_EQ(year, 0);
}

TEST(CalendarTest, InvalidDatesHaveNoDayNumber) {
  struct Case {
    std::uint16_t month, day, year;
  };
  // Each case breaks one end of a rule: February 29 in century years not divisible by 400, the
  // days just outside the range, months 0 and 13, day 0, and days past the month's end.
  const Case cases[] = {
      {2, 29, 1900}, {2, 29, 2100}, {1, 1, 2079}, {12, 31, 1899}, {0, 1, 1990},
      {13, 1, 1990}, {4, 31, 1990}, {1, 0, 1990}, {2, 30, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    EXPECT_FALSE(IsValidDate(c.month, c.day, c.year));
    EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), NoDayNumber);
  }
  EXPECT_TRUE(IsValidDate(2, 29, 2000));
}

// Years 0 to 49 belong to 2000 and 50 to 99 to 1900, while 100 and above are taken literally.
// DateToDayNumber and IsLeapYear expand the year themselves, so callers may pass 93 for 1993.
TEST(CalendarTest, TwoDigitYears) {
  EXPECT_EQ(ExpandYear(0), 2000);
  EXPECT_EQ(ExpandYear(5), 2005);
  EXPECT_EQ(ExpandYear(49), 2049);
  EXPECT_EQ(ExpandYear(50), 1950);
  EXPECT_EQ(ExpandYear(92), 1992);
  EXPECT_EQ(ExpandYear(100), 100);
  EXPECT_EQ(ExpandYear(1993), 1993);
  EXPECT_EQ(DateToDayNumber(1, 4, 93), 33971);
  EXPECT_EQ(DateToDayNumber(3, 1, 5), DateToDayNumber(3, 1, 2005));
  EXPECT_TRUE(IsLeapYear(0));  // 2000
  EXPECT_TRUE(IsLeapYear(92));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
}

TEST(CalendarTest, DaysInMonth) {
  // Indexed by month number; months 0 and 13 do not exist and must have 0 days.
  const std::uint16_t common[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 0};
  for (std::uint16_t m = 0; m <= 13; ++m) EXPECT_EQ(DaysInMonth(m, 1993), common[m]) << m;
  EXPECT_EQ(DaysInMonth(2, 1996), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
}

// The results index DayNames, with 0 for Sunday. Day 0 is a Monday, so the weekday is (n + 1) % 7:
// for 33971 that is 33972 % 7 = 1.
TEST(CalendarTest, DayOfWeek) {
  EXPECT_EQ(DayOfWeek(0), 1);                            // 1 January 1900, a Monday
  EXPECT_EQ(DayOfWeek(DateToDayNumber(1, 4, 1993)), 1);  // a Monday
  EXPECT_EQ(DayOfWeek(DateToDayNumber(7, 4, 1976)), 0);  // a Sunday
  EXPECT_EQ(DayOfWeek(DateToDayNumber(12, 31, 2078)), 6);
  EXPECT_EQ(DayOfWeek(NoDayNumber), 0);  // wraps in 16 bits
}

TEST(CalendarTest, Names) {
  EXPECT_EQ(MonthNames[0].Str(), "");
  EXPECT_EQ(MonthNames[1].Str(), "January");
  EXPECT_EQ(MonthNames[9].Str(), "September");
  EXPECT_EQ(MonthNames[12].Str(), "December");
  EXPECT_EQ(DayNames[0].Str(), "Sunday");
  EXPECT_EQ(DayNames[3].Str(), "Wednesday");
  EXPECT_EQ(DayNames[6].Str(), "Saturday");
}

TEST(CalendarTest, EveryNameInOrder) {
  const char* const months[13] = {"",        "January",  "February", "March",  "April",
                                  "May",     "June",     "July",     "August", "September",
                                  "October", "November", "December"};
  const char* const days[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                               "Thursday", "Friday", "Saturday"};
  for (int m = 0; m < 13; ++m) EXPECT_EQ(MonthNames[m].Str(), months[m]) << "month " << m;
  for (int d = 0; d < 7; ++d) EXPECT_EQ(DayNames[d].Str(), days[d]) << "day " << d;
}

// The Wednesday in September combines the longest weekday and month names with a two-digit day, so
// a result string that is too short would cut it. Without a date the month name is empty and the
// year 0 is right-aligned in four columns.
TEST(CalendarTest, Texts) {
  EXPECT_EQ(DateText(DateToDayNumber(1, 4, 1993)).Str(), "January 4, 1993");
  EXPECT_EQ(DateText(DateToDayNumber(9, 30, 2078)).Str(), "September 30, 2078");
  EXPECT_EQ(WeekdayDateText(DateToDayNumber(1, 4, 1993)).Str(), "Monday January 4, 1993");
  EXPECT_EQ(WeekdayDateText(DateToDayNumber(9, 27, 2000)).Str(), "Wednesday September 27, 2000");
  EXPECT_EQ(DateText(NoDayNumber).Str(), " 0,    0");
}

class TodayTest : public testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Restore(); }
};

TEST_F(TodayTest, ReadsThePlatformDate) {
  // SetToday takes year, month, day, unlike the calendar functions.
  fake::SetToday(1993, 1, 4);
  EXPECT_EQ(TodayDayNumber(), 33971);
  EXPECT_EQ(TodayText().Str(), "Monday January 4, 1993");
}

TEST_F(TodayTest, AfterTheLastRepresentableDay) {
  // One day past the range. The weekday of NoDayNumber is 0, hence "Sunday", followed by a blank
  // and the text for no date.
  fake::SetToday(2079, 1, 1);
  EXPECT_EQ(TodayDayNumber(), NoDayNumber);
  EXPECT_EQ(TodayText().Str(), "Sunday  0,    0");
}

}  // namespace
}  // namespace quentaro
