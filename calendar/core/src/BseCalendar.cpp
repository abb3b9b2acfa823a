#include "calendar/core/BseCalendar.h"

#include <QFile>

namespace quillon::calendar {

QString shippedBseTable()
{
    QFile file(QStringLiteral(":/calendar/bse_calendar.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

Outcome<TradingCalendar> loadBseCalendar()
{
    const QString text = shippedBseTable();
    if (text.isEmpty())
        return Failure(QStringLiteral("The program's BSE calendar table is missing from the program."));
    return TradingCalendar::fromTable(text, QStringLiteral("bse_calendar.csv"));
}

} // namespace quillon::calendar
