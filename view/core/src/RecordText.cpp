#include "view/RecordText.h"

#include "common/NumberText.h"
#include "common/Regional.h"

#include <algorithm>

namespace quillon {

QString PriceText(double value, QChar decimalSeparator)
{
    char number[kNumberTextMax];
    const char* const numberEnd = WriteNumber(number, value);
    const char* p = number;
    const bool negative = p != numberEnd && *p == '-';
    if (negative)
        ++p;
    const char* point = std::find(p, numberEnd, '.');
    const char* fraction = point == numberEnd ? numberEnd : point + 1;
    const size_t fractionLength = static_cast<size_t>(numberEnd - fraction);

    // digits[0] takes a carry out of the whole part.
    char digits[kNumberTextMax + 4];
    size_t n = 1;
    digits[0] = '0';
    if (p == point)
        digits[n++] = '0';
    for (const char* c = p; c != point; ++c)
        digits[n++] = *c;
    digits[n++] = fractionLength > 0 ? fraction[0] : '0';
    digits[n++] = fractionLength > 1 ? fraction[1] : '0';
    if (fractionLength > 2 && fraction[2] >= '5') {
        size_t i = n;
        while (i-- > 0) {
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
    }
    const size_t first = digits[0] == '0' ? 1 : 0;
    bool zero = true;
    for (size_t i = first; i < n; ++i)
        zero = zero && digits[i] == '0';

    QString out;
    out.reserve(static_cast<qsizetype>(n - first + 2));
    if (negative && !zero)
        out += u'-';
    out += QLatin1String(digits + first, static_cast<qsizetype>(n - 2 - first));
    out += decimalSeparator;
    out += QLatin1String(digits + n - 2, 2);
    return out;
}

QString PriceText(double value)
{
    return PriceText(value, Regional::current().decimalSeparator);
}

QString GeneralNumberText(double value, QChar decimalSeparator)
{
    char buffer[kNumberTextMax];
    const char* end = WriteNumber(buffer, value);
    QString out = QString::fromLatin1(buffer, end - buffer);
    if (decimalSeparator != u'.')
        out.replace(u'.', decimalSeparator);
    return out;
}

QString GeneralNumberText(double value)
{
    return GeneralNumberText(value, Regional::current().decimalSeparator);
}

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
    return QStringLiteral("%1").arg(yyyymmdd, 8, 10, QLatin1Char('0'));
}

} // namespace quillon
