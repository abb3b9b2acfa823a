/*
 * Turns a periodicity code or a date number into text; codes without a word appear as digits.
 */
#include "view/core/RecordText.h"

namespace quillon {

QString PeriodicityText(int32_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Daily");
    case 2:
        return QStringLiteral("Weekly");
    case 3:
        return QStringLiteral("Monthly");
    default:
        return QString::number(code);
    }
}

QString DateKey(int32_t yyyymmdd)
{
    // Zero padding makes 0 come out as 00000000.
    return QStringLiteral("%1").arg(yyyymmdd, 8, 10, QLatin1Char('0'));
}

} // namespace quillon
