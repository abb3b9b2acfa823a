#pragma once
// Dates as the data library carries them: yyyymmdd numbers (20240105 is
// 2024-01-05; 0 is no date), on the proleptic Gregorian calendar.
//
// Every function is constexpr, needs no Qt and cannot overflow, whatever
// the arguments: a year, month or day out of range gives 0 (no date) or
// false, never a wrapped number that slips past a range test later
// (dateNumber(230000, 1, 1) is 0, not a number of some other year).
//
// - dateNumber(y, m, d) builds the number of a real calendar day of the
//   years 1 to 9999, else 0; splitDate takes one apart again (unchecked:
//   pass it numbers that isDate accepts).
// - isDate: the number names a real day of the years 1 to 9999;
//   isStorableDate: ... of the years a data file may hold (kFirstYear to
//   kLastYear, Limits.h).
// - Days: dayIndex counts days from 1970-01-01 (negative before it);
//   dateFromDayIndex is its inverse, addDays and daysBetween build on them,
//   weekday gives 1 (Monday) to 7 (Sunday). Each gives 0 for a number that
//   isDate refuses, or for a result outside the years 1 to 9999.
#include "metastock/Limits.h"

#include <cstdint>

namespace metastock {

// The years a date number can carry (eight digits at most).
constexpr int kMinDateYear = 1;
constexpr int kMaxDateYear = 9999;

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    friend constexpr bool operator==(const DateParts&, const DateParts&) = default;
};

constexpr bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 28 to 31; 0 for a month outside 1..12.
constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// A real day of the years 1 to 9999.
constexpr bool isDate(int year, int month, int day)
{
    return year >= kMinDateYear && year <= kMaxDateYear && day >= 1 && day <= daysInMonth(year, month);
}

// yyyymmdd of a real day of the years 1 to 9999, else 0.
constexpr int32_t dateNumber(int year, int month, int day)
{
    return isDate(year, month, day) ? year * 10000 + month * 100 + day : 0;
}

// The fields of a date number, as written (no check; a negative number
// gives negative fields).
constexpr DateParts splitDate(int32_t yyyymmdd)
{
    return {yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100};
}

constexpr bool isDate(int32_t yyyymmdd)
{
    const DateParts p = splitDate(yyyymmdd);
    return isDate(p.year, p.month, p.day);
}

// A real day of the years a data file may hold.
constexpr bool isStorableDate(int32_t yyyymmdd)
{
    const DateParts p = splitDate(yyyymmdd);
    return p.year >= kFirstYear && p.year <= kLastYear && isDate(p.year, p.month, p.day);
}

// Days from 1970-01-01 to the date (negative before it); 0 also for a
// number that isDate refuses, so check first where 1970-01-01 matters.
constexpr int32_t dayIndex(int32_t yyyymmdd)
{
    if (!isDate(yyyymmdd))
        return 0;
    const DateParts p = splitDate(yyyymmdd);
    // Years counted from March, so that the leap day ends a year.
    const int y = p.year - (p.month <= 2 ? 1 : 0);
    const int era = y / 400;   // y >= 0
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (p.month + (p.month > 2 ? -3 : 9)) + 2) / 5 + p.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date `days` after 1970-01-01; 0 outside the years 1 to 9999.
constexpr int32_t dateFromDayIndex(int64_t days)
{
    constexpr int64_t first = -719162;   // 0001-01-01
    constexpr int64_t last = 2932896;    // 9999-12-31
    if (days < first || days > last)
        return 0;
    const int64_t z = days + 719468;     // >= 306
    const int64_t era = z / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return dateNumber(year, month, day);
}

// The date `days` later (earlier when negative); 0 for a date isDate
// refuses or a result outside the years 1 to 9999.
constexpr int32_t addDays(int32_t yyyymmdd, int64_t days)
{
    if (!isDate(yyyymmdd) || days < -4000000 || days > 4000000)
        return 0;
    return dateFromDayIndex(int64_t(dayIndex(yyyymmdd)) + days);
}

// Days from `from` to `to` (negative when `to` is earlier); 0 when either
// is no date.
constexpr int32_t daysBetween(int32_t from, int32_t to)
{
    return isDate(from) && isDate(to) ? dayIndex(to) - dayIndex(from) : 0;
}

// 1 Monday ... 7 Sunday; 0 for a number that isDate refuses.
constexpr int weekday(int32_t yyyymmdd)
{
    if (!isDate(yyyymmdd))
        return 0;
    const int32_t d = dayIndex(yyyymmdd);   // 1970-01-01 was a Thursday
    const int32_t fromMonday = ((d % 7) + 7 + 3) % 7;
    return static_cast<int>(fromMonday) + 1;
}

} // namespace metastock
