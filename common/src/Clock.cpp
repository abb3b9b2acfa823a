#include "common/Clock.h"

#include "common/Dates.h"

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
    return dateNumber(today());
}

QDate Clock::setToday(const QDate& day)
{
    const QDate previous = fixedDay;
    fixedDay = day;
    return previous;
}

} // namespace quillon
