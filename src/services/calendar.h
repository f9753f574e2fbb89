// A compact calendar for the date on the editor's screen: dates become 16-bit
// day numbers counted from 1 January 1900 (a Monday) and back, and from those
// follow the weekday and the English names.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace quentaro {

// The day number that stands for no date.
constexpr std::uint16_t NoDayNumber = 0xFFFF;

// Months 1..12; entry 0 is the empty name.
extern const CountedString<9> MonthNames[13];
// Weekdays 0 (Sunday) .. 6 (Saturday).
extern const CountedString<9> DayNames[7];

// Where today's date comes from; the platform's current date unless a test
// puts its own clock here.
using CurrentDateProcedure = void (*)(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);
extern CurrentDateProcedure ReadCurrentDate;

// Two-digit years: 0..49 are 2000..2049, 50..99 are 1950..1999.
std::uint16_t ExpandYear(std::uint16_t year);
bool IsLeapYear(std::uint16_t year);
// 28..31, or 0 for a month outside 1..12.
std::uint16_t DaysInMonth(std::uint16_t month, std::uint16_t year);
// Only dates from 1 January 1900 to 31 December 2078 are valid.
bool IsValidDate(std::uint16_t month, std::uint16_t day, std::uint16_t year);
// NoDayNumber for a date that is not valid.
std::uint16_t DateToDayNumber(std::uint16_t month, std::uint16_t day, std::uint16_t year);
// All three 0 for NoDayNumber.
void DayNumberToDate(std::uint16_t dayNumber, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& year);
// 0 (Sunday) .. 6 (Saturday).
std::uint16_t DayOfWeek(std::uint16_t dayNumber);
std::uint16_t TodayDayNumber();
// "January 4, 1993"
CountedString<20> DateText(std::uint16_t dayNumber);
// "Monday January 4, 1993"
CountedString<30> WeekdayDateText(std::uint16_t dayNumber);
CountedString<30> TodayText();

}  // namespace quentaro
