#pragma once
// Dates as the program carries them. Below the screens a date is a
// yyyymmdd number (int32_t; 0 stands for "no date"), as the data library
// stores it; a QDate where Qt arithmetic needs one; text only where a date
// is shown or written to a file. This header is the one place that turns
// one form into another:
//
//   yyyymmdd <-> QDate     dateNumber(QDate), dateFromNumber(int32_t)
//   the calendar           isLeapYear, daysInMonth, isRealDate
//   regional text          DateText (the short date of the regional
//                          settings: "05/01/2024"), DateTextWith
//   ISO text               IsoDateText, WriteIsoDate ("2024-01-05"),
//                          dateFromIsoText
//
// Reading regional text back is Regional::parseDate's job; many dates of
// one pattern are written faster by DateFormatter (common/DateFormatter.h).
// The calendar part is constexpr and Qt-free.
#include <QDate>
#include <QString>

#include <cstdint>
#include <string>

namespace quillon {

// --- The calendar (Gregorian, also before 1582) -----------------------------

constexpr bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days of the month (1-12) of the year; 0 for any other month.
constexpr int daysInMonth(int year, int month)
{
    constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month];
}

// The fields of a yyyymmdd number, unchecked.
constexpr int yearOf(int32_t yyyymmdd) { return yyyymmdd / 10000; }
constexpr int monthOf(int32_t yyyymmdd) { return yyyymmdd / 100 % 100; }
constexpr int dayOf(int32_t yyyymmdd) { return yyyymmdd % 100; }

// y * 10000 + m * 100 + d, unchecked.
constexpr int32_t dateNumber(int year, int month, int day)
{
    return year * 10000 + month * 100 + day;
}

// True when the number names a day of the calendar: positive, month 1-12,
// day 1 to the month's last (29 February in leap years only).
constexpr bool isRealDate(int32_t yyyymmdd)
{
    if (yyyymmdd <= 0)
        return false;
    const int day = dayOf(yyyymmdd);
    return day >= 1 && day <= daysInMonth(yearOf(yyyymmdd), monthOf(yyyymmdd));
}

// --- yyyymmdd <-> QDate -----------------------------------------------------

// The date as yyyymmdd; 0 for an invalid QDate.
inline int32_t dateNumber(const QDate& date)
{
    return date.isValid() ? dateNumber(date.year(), date.month(), date.day()) : 0;
}

// The QDate of a yyyymmdd number; an invalid QDate for 0 and for any number
// that is no real date.
inline QDate dateFromNumber(int32_t yyyymmdd)
{
    return isRealDate(yyyymmdd) ? QDate(yearOf(yyyymmdd), monthOf(yyyymmdd), dayOf(yyyymmdd))
                                : QDate();
}

// --- Regional text ----------------------------------------------------------

// A yyyymmdd date as the short date text of the regional settings; "N/A"
// for 0.
QString DateText(int32_t yyyymmdd);
// DateText as it writes under the given separator and short date pattern.
QString DateTextWith(int32_t yyyymmdd, const QString& separator, const QString& pattern);

// The regional settings' date separator and short date pattern.
QString DateSeparator();
QString ShortDatePattern();

// --- ISO text ---------------------------------------------------------------

// "yyyy-mm-dd" at out (10 bytes for the years 1000-9999; up to 32 for
// numbers no reader gives, written field by field), no terminator; returns
// the end of what it wrote.
char* WriteIsoDate(char* out, int32_t yyyymmdd);
// "yyyy-mm-dd"; an empty text for 0.
std::string IsoDateText(int32_t yyyymmdd);
// The date of a "yyyy-mm-dd" text (exactly ten characters, no blanks); an
// invalid QDate for anything else.
QDate dateFromIsoText(const QString& text);

} // namespace quillon
