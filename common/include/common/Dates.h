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
//                          dateFromIsoText, WriteIsoTime ("09:15:00");
//                          the writing ones are plain C++ (common/IsoText.h)
//
// Reading regional text back is Regional::parseDate's job; many dates of
// one pattern are written faster by DateFormatter (common/DateFormatter.h).
// The calendar part is the data library's, constexpr and Qt-free.
#include "common/IsoText.h"

#include <metastock/DateNumber.h>

#include <QDate>
#include <QString>

#include <cstdint>
#include <string>

namespace quillon {

// --- The calendar: the data library's (metastock/DateNumber.h) -------------

using metastock::daysInMonth;
using metastock::isLeapYear;

// The fields of a yyyymmdd number, unchecked.
constexpr int yearOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).year; }
constexpr int monthOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).month; }
constexpr int dayOf(int32_t yyyymmdd) { return metastock::splitDate(yyyymmdd).day; }

// yyyymmdd of a real day of the years 1 to 9999, else 0.
constexpr int32_t dateNumber(int year, int month, int day)
{
    return metastock::dateNumber(year, month, day);
}

// True when the number names a day of the calendar of the years 1 to 9999:
// month 1-12, day 1 to the month's last (29 February in leap years only).
constexpr bool isRealDate(int32_t yyyymmdd)
{
    return metastock::isDate(yyyymmdd);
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

// The date of a "yyyy-mm-dd" text (exactly ten characters, no blanks); an
// invalid QDate for anything else.
QDate dateFromIsoText(const QString& text);

} // namespace quillon
