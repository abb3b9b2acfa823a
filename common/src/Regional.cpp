#include "common/Regional.h"

#include "common/Numbers.h"

#include <QLocale>

#include <optional>

namespace quillon {

namespace {

// The pattern and separator used when the locale's short date pattern is not
// all numbers (the C locale's is "d MMM yyyy"; others carry month or day
// names, or quoted literal text). Dates must stay readable and writable as
// numbers, so such a locale gets day/month/year with "/".
const QString FallbackPattern = QStringLiteral("dd/MM/yyyy");
const QString FallbackSeparator = QStringLiteral("/");

std::optional<RegionalSettings>& overrideSettings()
{
    static std::optional<RegionalSettings> settings;
    return settings;
}

// True when the pattern holds only the number fields d/dd, M/MM, yy/yyyy
// (each once) and plain separators between them.
bool isNumericPattern(const QString& pattern)
{
    bool seenDay = false, seenMonth = false, seenYear = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'\'' || (c.isLetter() && c != u'd' && c != u'M' && c != u'y'))
            return false;
        if (!c.isLetter()) {
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        bool& seen = c == u'd' ? seenDay : (c == u'M' ? seenMonth : seenYear);
        if (seen)
            return false;
        seen = true;
        if (c == u'y' ? (run != 2 && run != 4) : run > 2)
            return false;
        i += run;
    }
    return seenDay && seenMonth && seenYear;
}

// The first non-letter character that stands between two fields.
QString separatorOf(const QString& pattern)
{
    bool afterField = false;
    for (const QChar c : pattern) {
        if (c.isLetter())
            afterField = true;
        else if (afterField)
            return QString(c);
    }
    return QString();
}

// 00-29 -> 20xx, 30-99 -> 19xx.
int fullYear(int twoDigitYear)
{
    return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

// Reads a date under a numeric pattern. Day and month may come with or
// without a leading zero, the year with two or four digits whatever the
// pattern says (two digits: 00-29 -> 20xx, 30-99 -> 19xx). A blank in the
// pattern matches any number of blanks, and separators at the end of the
// pattern may be left off. Fields that stand next to each other without a
// separator take exactly as many digits as the pattern shows.
QDate parseNumericDate(const QString& text, const QString& pattern)
{
    int day = -1, month = -1, year = -1;
    qsizetype t = 0;
    const qsizetype tn = text.size();
    const qsizetype pn = pattern.size();
    for (qsizetype p = 0; p < pn;) {
        const QChar c = pattern.at(p);
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype run = 1;
            while (p + run < pn && pattern.at(p + run) == c)
                ++run;
            p += run;
            const bool fieldFollows = p < pn && pattern.at(p).isLetter();
            const qsizetype most = fieldFollows ? run : (c == u'y' ? 4 : 2);
            qsizetype digits = 0;
            while (t + digits < tn && digits < most && text.at(t + digits).isDigit())
                ++digits;
            if (digits == 0 || (fieldFollows && digits != run))
                return QDate();
            const int v = QStringView(text).mid(t, digits).toInt();
            t += digits;
            if (c == u'y') {
                if (digits == 2)
                    year = fullYear(v);
                else if (digits == 4)
                    year = v;
                else
                    return QDate();
            } else {
                (c == u'd' ? day : month) = v;
            }
        } else if (c.isSpace()) {
            while (t < tn && text.at(t).isSpace())
                ++t;
            ++p;
        } else {
            if (t == tn)
                break;  // trailing separators left off
            if (text.at(t) != c)
                return QDate();
            ++t;
            ++p;
        }
    }
    if (t != tn || day < 0 || month < 0 || year < 0)
        return QDate();
    return QDate(year, month, day);
}

} // namespace

const RegionalSettings& Regional::current()
{
    if (const auto& o = overrideSettings())
        return *o;
    static const RegionalSettings system = fromSystem();
    return system;
}

void Regional::set(const RegionalSettings& settings)
{
    overrideSettings() = settings;
}

void Regional::resetToSystem()
{
    overrideSettings().reset();
}

RegionalSettings Regional::fromSystem()
{
    return fromLocale(QLocale::system());
}

RegionalSettings Regional::fromLocale(const QLocale& locale)
{
    RegionalSettings s;
    // Direction marks (right-to-left locales put them around the
    // separators) are no part of the date.
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    pattern.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    if (isNumericPattern(pattern)) {
        s.shortDatePattern = pattern;
        s.dateSeparator = separatorOf(pattern);
    } else {
        s.shortDatePattern = FallbackPattern;
        s.dateSeparator = FallbackSeparator;
    }
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    s.decimalSeparator = decimal.size() == 1 ? decimal.at(0) : QChar(u'.');
    s.groupSeparator = group.size() == 1 ? group.at(0) : QChar(u',');
    if (s.groupSeparator == s.decimalSeparator)
        s.groupSeparator = s.decimalSeparator == u',' ? QChar(u'.') : QChar(u',');
    return s;
}

QDate Regional::parseDate(const QString& text)
{
    return parseDate(text, current().shortDatePattern);
}

QDate Regional::parseDate(const QString& text, const QString& pattern)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || pattern.isEmpty())
        return QDate();
    if (isNumericPattern(pattern))
        return parseNumericDate(t, pattern);
    return QDate::fromString(t, pattern);
}

QString Regional::formatDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return date.toString(current().shortDatePattern);
}

double Regional::parseNumber(const QString& text, bool* ok)
{
    const RegionalSettings& s = current();
    QString t = text.trimmed();
    if (s.groupSeparator != s.decimalSeparator) {
        t.remove(s.groupSeparator);
        // Locales that group with a space use the no-break kinds as well.
        if (s.groupSeparator.isSpace()) {
            t.remove(QChar(0x00A0));
            t.remove(QChar(0x202F));
            t.remove(u' ');
        }
    }
    if (s.decimalSeparator != u'.') {
        // A full stop is no decimal point here; refuse it rather than guess.
        if (t.contains(u'.')) {
            if (ok)
                *ok = false;
            return 0;
        }
        t.replace(s.decimalSeparator, u'.');
    }
    bool good = false;
    const double v = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QString Regional::formatNumber(double value, int decimals)
{
    return FixedNumberText(value, decimals, current().decimalSeparator);
}

} // namespace quillon
