#pragma once
// Dates in the files (CYYMMDD floats, yyyymmdd integers) and in the
// writer's arguments and messages, on top of metastock/DateNumber.h.
// Internal to metastock_core.
#include <cstdint>
#include <string>

namespace metastock::detail {

// CYYMMDD float -> yyyymmdd, integer arithmetic only. False when the float
// is not a whole number or the result is no plausible date (month 1..12,
// day 1..31, year 1000..2999).
bool cyymmddToDate(float f, int32_t& yyyymmdd);
// What cyymmddToDate accepts as a date: month 1..12, day 1..31, year
// 1000..2999 (the days of a month are not checked: dates of another
// program's files are passed on as stored).
bool isPlausibleDate(int32_t yyyymmdd);
// yyyymmdd -> CYYMMDD (exact for every date 1900..2099).
float dateToCyymmdd(int32_t yyyymmdd);
// A real calendar date in the years accepted on write (isStorableDate of
// DateNumber.h).
bool isCalendarDate(int32_t yyyymmdd);
// "2024-01-05" for messages.
std::string dateText(int32_t yyyymmdd);
// Eight digits yyyymmdd (blanks around are ignored) -> date; false otherwise.
bool parseDateText(const std::string& text, int32_t& yyyymmdd);
// Whole non-negative number of up to eight digits (blanks ignored).
bool parseDateNumber(const std::string& text, int32_t& value);

} // namespace metastock::detail
