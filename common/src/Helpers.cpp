#include "common/Helpers.h"

#include "common/Prompts.h"
#include "common/Regional.h"

#include <QDate>
#include <QStandardPaths>

#include <array>
#include <cmath>

namespace quillon {

QString BrowseFolder(QWidget* owner, const QString& title)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QString path = prompts().folder(owner, title, start);
    // No trailing separator, except for a root ("/", or "C:/" and "C:\").
    auto isRoot = [](const QString& p) {
        return p.size() == 1 || (p.size() == 3 && p.at(1) == u':');
    };
    while (!path.isEmpty() && !isRoot(path) && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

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
        const QDate d(yyyymmdd / 10000, (yyyymmdd / 100) % 100, yyyymmdd % 100);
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

QString MonthAbbreviation(int16_t month)
{
    static const std::array<const char*, 12> names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (month < 1 || month > 12)
        return QString();
    return QString::fromLatin1(names[static_cast<size_t>(month - 1)]);
}

} // namespace quillon
