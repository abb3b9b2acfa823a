#include "calendar/core/BseCalendar.h"

namespace quillon::calendar {

QString shippedBseTable()
{
    return TradingCalendar::shippedTable(QStringLiteral("bse_calendar.csv"));
}

Outcome<TradingCalendar> loadBseCalendar()
{
    return TradingCalendar::shipped(QStringLiteral("bse_calendar.csv"), QStringLiteral("BSE"));
}

} // namespace quillon::calendar
