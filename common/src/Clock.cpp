#include "common/Clock.h"

namespace quillon {

namespace {
QDate fixedDay;
}

QDate Clock::today()
{
    return fixedDay.isValid() ? fixedDay : QDate::currentDate();
}

int32_t Clock::todayNumber()
{
    const QDate d = today();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QDate Clock::setToday(const QDate& day)
{
    const QDate previous = fixedDay;
    fixedDay = day;
    return previous;
}

} // namespace quillon
