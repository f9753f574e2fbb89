/*
 * Turns dates into 16-bit day numbers and back, and builds the English date texts from those
 * numbers. A date has its year expanded and its range checked before the arithmetic; a rejected
 * one becomes NoDayNumber, which the reverse conversion turns into zeros. Both directions count
 * years from 1 March, so that a leap day comes last in its year, and treat January and February
 * 1900 apart.
 */
#include "services/calendar.h"

#include <string>

#include "platform/environment.h"
#include "services/text.h"

namespace quentaro {

const CountedString<9> MonthNames[13] = {
    "",     "January", "February",  "March",   "April",    "May",      "June",
    "July", "August",  "September", "October", "November", "December",
};

const CountedString<9> DayNames[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
};

CurrentDateProcedure ReadCurrentDate = platform::GetCurrentDate;

namespace {

// Day 58 is 28 February 1900; the March-based count below starts the day after.
constexpr std::uint32_t LastFebruary1900 = 58;

}  // namespace

std::uint16_t ExpandYear(std::uint16_t year) {
  if (year < 50) return static_cast<std::uint16_t>(year + 2000);
  if (year < 100) return static_cast<std::uint16_t>(year + 1900);
  return year;
}

bool IsLeapYear(std::uint16_t year) {
  year = ExpandYear(year);
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year) {
  constexpr std::uint16_t CommonYear[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return static_cast<std::uint16_t>(CommonYear[month] + (month == 2 && IsLeapYear(year) ? 1 : 0));
}

bool IsValidDate(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  year = ExpandYear(year);
  if (day < 1 || year < 1900 || year > 2078 || month < 1 || month > 12) return false;
  return day <= DaysInMonth(month, year);
}

std::uint16_t DateToDayNumber(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  // Has to precede the tests for 1900 and the subtractions below, which need the full year: 93
  // becomes 1993.
  year = ExpandYear(year);
  if (!IsValidDate(month, day, year)) return NoDayNumber;
  // 1900 was no leap year, so its first two months stand outside the
  // four-year cycle that the formula counts from 1 March 1900.
  if (year == 1900 && month == 1) return static_cast<std::uint16_t>(day - 1);
  if (year == 1900 && month == 2) return static_cast<std::uint16_t>(day + 30);
  std::uint32_t m = 0, y = 0;
  if (month > 2) {
    m = month - 3u;
    y = year - 1900u;
  } else {
    // January and February count as months 10 and 11 of the year that began the March before,
    // hence 1901.
    m = month + 9u;
    y = year - 1901u;
  }
  // (153m + 2) / 5 is the number of days in the months since March: 0, 31 and 61 for March, April
  // and May. 4 January 1993 has m = 10 and y = 92, so 33603 + 306 + 4 + 58 = 33971. The last valid
  // day, 31 December 2078, gives 65378 and still fits 16 bits.
  const std::uint32_t n = (1461u * y) / 4u + (153u * m + 2u) / 5u + day + LastFebruary1900;
  return static_cast<std::uint16_t>(n);
}

void DayNumberToDate(std::uint16_t dayNumber, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& year) {
  if (dayNumber == NoDayNumber) {
    month = day = year = 0;
    return;
  }
  // Day 58 itself has to be caught here: the unsigned t below would wrap for it.
  if (dayNumber <= LastFebruary1900) {
    year = 1900;
    if (dayNumber <= 30) {
      month = 1;
      day = static_cast<std::uint16_t>(dayNumber + 1);
    } else {
      month = 2;
      day = static_cast<std::uint16_t>(dayNumber - 30);
    }
    return;
  }
  // Inverts the formula in DateToDayNumber. For 33971, t is 135651, so y = 92 with 1239 left over;
  // r is 309 * 5 + 2 = 1547, so m = 10 and the day is (17 + 5) / 5 = 4. An m of 10 is January of
  // the next year, 1993.
  const std::uint32_t t = 4u * (dayNumber - LastFebruary1900) - 1u;
  std::uint32_t y = t / 1461u;
  const std::uint32_t r = ((t % 1461u) / 4u) * 5u + 2u;
  const std::uint32_t m = r / 153u;
  day = static_cast<std::uint16_t>((r % 153u + 5u) / 5u);
  if (m < 10) {
    month = static_cast<std::uint16_t>(m + 3u);
  } else {
    month = static_cast<std::uint16_t>(m - 9u);
    y += 1;
  }
  year = static_cast<std::uint16_t>(y + 1900u);
}

std::uint16_t DayOfWeek(std::uint16_t dayNumber) {
  // 16-bit on purpose: NoDayNumber wraps to 0 and reads as a Sunday.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(dayNumber + 1) % 7);
}

std::uint16_t TodayDayNumber() {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0;
  // The clock fills year, month, day; DateToDayNumber takes month, day, year.
  ReadCurrentDate(year, month, day);
  return DateToDayNumber(month, day, year);
}

CountedString<20> DateText(std::uint16_t dayNumber) {
  std::uint16_t month = 0, day = 0, year = 0;
  DayNumberToDate(dayNumber, month, day, year);
  std::string text(MonthNames[month].View());  // month 0 (no date) has the empty name
  text += ' ';
  text += FormatNumber(day, 1, 0).View();
  text += ", ";
  // Width 4 leaves a four-digit year no leading blank, so no thousands separator gets in.
  text += FormatNumber(year, 4, 0).View();
  return text;
}

CountedString<30> WeekdayDateText(std::uint16_t dayNumber) {
  std::string text(DayNames[DayOfWeek(dayNumber)].View());
  text += ' ';
  text += DateText(dayNumber).View();
  return text;
}

CountedString<30> TodayText() {
  return WeekdayDateText(TodayDayNumber());
}

}  // namespace quentaro
