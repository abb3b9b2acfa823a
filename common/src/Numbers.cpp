#include "common/Numbers.h"

#include <QLocale>

#include "common/Regional.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon {

namespace {

// The value's shortest decimal rounded to `most` places (halves away from
// zero), then written with at least `least` of them.
QString FixedText(double value, QChar decimalSeparator, int least, int most)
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
    char digits[kNumberTextMax + 8];
    size_t n = 1;
    digits[0] = '0';
    if (p == point)
        digits[n++] = '0';
    for (const char* c = p; c != point; ++c)
        digits[n++] = *c;
    const size_t places = static_cast<size_t>(most);
    for (size_t i = 0; i < places; ++i)
        digits[n++] = fractionLength > i ? fraction[i] : '0';
    if (fractionLength > places && fraction[places] >= '5') {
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

    // Trailing zeros beyond the least number of decimals go.
    size_t shown = places;
    while (shown > static_cast<size_t>(least) && digits[n - places + shown - 1] == '0')
        --shown;

    QString out;
    out.reserve(static_cast<qsizetype>(n - first + 2));
    if (negative && !zero)
        out += u'-';
    out += QLatin1String(digits + first, static_cast<qsizetype>(n - places - first));
    out += decimalSeparator;
    out += QLatin1String(digits + n - places, static_cast<qsizetype>(shown));
    return out;
}

} // namespace

QString PriceText(double value, QChar decimalSeparator)
{
    return FixedText(value, decimalSeparator, 2, 2);
}

QString StoredPriceText(double value, QChar decimalSeparator)
{
    return FixedText(value, decimalSeparator, 2, 6);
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

QString FixedNumberText(double value, int decimals, QChar decimalSeparator)
{
    QString t = QString::number(value, 'f', decimals);
    if (decimalSeparator != u'.')
        t.replace(u'.', decimalSeparator);
    return t;
}

QString CountText(qint64 n, const char* one, const char* many)
{
    return QLocale::c().toString(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace quillon
