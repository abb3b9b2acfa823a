#pragma once
// Today's date for the program: the system date (or an exchange's), or a
// fixed day set by a test.
#include <QDate>
#include <QTimeZone>
#include <cstdint>

namespace quillon {

class Clock {
public:
    static QDate today();
    // The date in a time zone (an exchange's): the fixed day when one is
    // set, else the date there now.
    static QDate todayIn(const QTimeZone& zone);
    // today() as the number yyyymmdd.
    static int32_t todayNumber();
    // Fixes today() at day; an invalid QDate goes back to the system date.
    // Returns the day fixed before (invalid when it was the system date).
    static QDate setToday(const QDate& day);
};

} // namespace quillon
