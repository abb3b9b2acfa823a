#include "common/Dates.h"

#include "common/DateFormatter.h"
#include "common/Regional.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillon {

QString DateSeparator()
{
    return Regional::current().dateSeparator;
}

QString ShortDatePattern()
{
    return Regional::current().shortDatePattern;
}

namespace {

// The field a pattern letter stands for, as a number without leading zeros;
// nothing for any other character.
QString fieldText(QChar letter, int day, int month, int year)
{
    switch (letter.toLower().unicode()) {
    case u'd': return QString::number(day);
    case u'm': return QString::number(month);
    case u'y': return QString::number(year);
    default: return QString();
    }
}

// n / 100 rounded to the nearest whole number (ties to even), which is plain
// integer division for every real date.
int32_t roundedQuotient(int32_t n, int32_t divisor)
{
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(n) / divisor));
}

} // namespace

QString DateText(int32_t yyyymmdd)
{
    const RegionalSettings& s = Regional::current();
    return DateTextWith(yyyymmdd, s.dateSeparator, s.shortDatePattern);
}

QString DateTextWith(int32_t yyyymmdd, const QString& sep, const QString& pattern)
{
    if (yyyymmdd == 0)
        return QStringLiteral("N/A");

    const int day = yyyymmdd % 100;
    const int month = roundedQuotient(yyyymmdd, 100) % 100;
    const int year = roundedQuotient(yyyymmdd, 10000);

    const qsizetype first = sep.isEmpty() ? -1 : pattern.indexOf(sep);

    // A pattern without a separator, or one that starts with it, gives the
    // field walk below nothing to stand on: the date is written with the
    // pattern directly.
    if (first <= 0) {
        const QDate d = dateFromNumber(yyyymmdd);
        return d.isValid() ? d.toString(pattern) : QStringLiteral("N/A");
    }

    // Walk the separators of the pattern: the field letters next to them
    // give the order of day, month and year.
    auto letterAt = [&pattern](qsizetype i) {
        return (i >= 0 && i < pattern.size()) ? pattern.at(i) : QChar();
    };
    // Each field is taken once: a separator right after the last field
    // ("yyyy.MM.dd.") would otherwise repeat it.
    QString taken;
    auto append = [&](QString& t, QChar letter) {
        const QChar kind = letter.toLower();
        if (taken.contains(kind))
            return;
        const QString field = fieldText(letter, day, month, year);
        if (!field.isEmpty()) {
            t += field + sep;
            taken += kind;
        }
    };
    QString t;
    append(t, letterAt(first - 1));
    for (qsizetype pos = pattern.indexOf(sep, first + 1); pos >= 0;
         pos = pattern.indexOf(sep, pos + 1)) {
        append(t, letterAt(pos - 1));
        append(t, letterAt(pos + sep.size()));
    }
    t.chop(1);

    // Read back under the pattern and write with it: this
    // restores leading zeros and the year length the pattern asks for.
    const QDate d = Regional::parseDate(t, pattern);
    if (!d.isValid())
        return t;
    return d.toString(pattern);
}

QDate dateFromIsoText(const QString& text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

} // namespace quillon
