/*
 * Gives the current day, from the system clock or from the one fixed day kept here. setToday
 * returns the value it replaces, so a caller can put it back; an invalid date returns to the
 * system clock.
 */
#include "common/Clock.h"

#include "common/Dates.h"

#include <QDateTime>

namespace quillon {

namespace {
QDate fixedDay;
}

QDate Clock::today()
{
    return fixedDay.isValid() ? fixedDay : QDate::currentDate();
}

QDate Clock::todayIn(const QTimeZone& zone)
{
    if (fixedDay.isValid())
        return fixedDay;
    return QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
}

int32_t Clock::todayNumber()
{
    return dateNumber(today());
}

QDate Clock::setToday(const QDate& day)
{
    const QDate previous = fixedDay;
    fixedDay = day;
    return previous;
}

} // namespace quillon
