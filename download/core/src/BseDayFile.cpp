/*
 * Turns the bytes of a downloaded day file, plain CSV or zipped, into the rows of one trading day.
 * readBseDayAnswer() tells an HTML page, a ZIP archive and plain text apart and hands the text to
 * readBseDayFile(), which finds its columns by header names and checks the rows. A file without a
 * date column is accepted only if its archived name carries the wanted day. Whole-file problems
 * come back as a Failure, while single unusable rows are passed over and, except for repeats,
 * counted.
 */
#include "download/core/BseDayFile.h"

#include "common/Csv.h"
#include "download/core/ZipReader.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

namespace quillon {

namespace {

// The most a data file's single-precision field holds, with a margin.
constexpr double kLargestStored = 1.0e38;

enum class Field { Number, NotANumber, OutOfRange };

// Takes the whole text or nothing: "12.5" is a Number, "12.5x" and "" are NotANumber. v is to be
// used only after Number.
Field classify(QByteArrayView s, double& v)
{
    // std::from_chars does not accept a leading plus sign.
    if (s.startsWith('+'))
        s = s.sliced(1);
    if (s.isEmpty())
        return Field::NotANumber;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range)
        return Field::OutOfRange;
    // from_chars also reads "inf" and "nan", hence the finite test.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return Field::NotANumber;
    if (std::fabs(v) >= kLargestStored)
        return Field::OutOfRange;
    return Field::Number;
}

// Reads one to four decimal digits, so the value cannot overflow; -1 stands for anything else.
int digits(QByteArrayView s)
{
    if (s.isEmpty() || s.size() > 4)
        return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Three characters are taken as an English month name, other lengths as digits; a number such as
// 13 is left for QDate to find invalid.
int monthNumber(QByteArrayView s)
{
    static constexpr const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (s.size() != 3)
        return digits(s);
    for (int m = 0; m < 12; ++m)
        if (s.compare(QByteArrayView(names[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    return -1;
}

// 79 becomes 2079 and 80 becomes 1980.
int fullYear(int twoDigits)
{
    return twoDigits < 80 ? 2000 + twoDigits : 1900 + twoDigits;
}

// "2025-07-17", "15-Mar-21", "15-MAR-2021", "17/07/2025".
QDate parseDate(QByteArrayView s)
{
    const char sep = s.contains('/') ? '/' : '-';
    const qsizetype a = s.indexOf(sep);
    if (a < 0)
        return QDate();
    const qsizetype b = s.indexOf(sep, a + 1);
    if (b < 0)
        return QDate();
    const QByteArrayView p1 = s.first(a), p2 = s.sliced(a + 1, b - a - 1), p3 = s.sliced(b + 1);
    // Four characters in front mean year first; otherwise the order is day, month, year.
    if (p1.size() == 4)
        return QDate(digits(p1), digits(p2), digits(p3));
    int year = digits(p3);
    if (p3.size() == 2 && year >= 0)
        year = fullYear(year);
    else if (p3.size() != 4)
        return QDate();
    return QDate(year, monthNumber(p2), digits(p1));
}

// The leftmost header cell that equals one of the names, whatever the order of names; -1 when none
// does.
int column(const QList<QByteArrayView>& header, std::initializer_list<const char*> names)
{
    for (qsizetype i = 0; i < header.size(); ++i)
        for (const char* n : names)
            if (header[i].compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
    return -1;
}

std::string text(QByteArrayView v)
{
    return std::string(v.data(), static_cast<size_t>(v.size()));
}

} // namespace

// Expects EQddmmyy.CSV, with or without folders before it: "EQ170725.CSV" gives 17 July 2025.
// Another length or ending, or a non-digit, gives an invalid date.
QDate bseArchivedNameDay(const QString& path)
{
    QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    if (name.size() != 12 || !name.startsWith(QLatin1String("EQ"), Qt::CaseInsensitive)
        || !name.endsWith(QLatin1String(".CSV"), Qt::CaseInsensitive))
        return QDate();
    const QByteArray d = name.mid(2, 6).toLatin1();
    const int dd = digits(QByteArrayView(d).first(2));
    const int mm = digits(QByteArrayView(d).sliced(2, 2));
    const int yy = digits(QByteArrayView(d).sliced(4, 2));
    if (dd < 0 || mm < 0 || yy < 0)
        return QDate();
    return QDate(fullYear(yy), mm, dd);
}

Outcome<BseDay> readBseDayFile(const QByteArray& bytes, const QDate& day, const QString& archivedName)
{
    const QString noFile = QStringLiteral("no file of %1: ").arg(day.toString(Qt::ISODate));
    BseDay result;
    result.day = day;
    CsvReader reader(bytes, CsvFormat{',', true, false});
    QList<QByteArrayView> fields;
    if (!reader.readRow(fields))
        return Failure(noFile + QStringLiteral("the answer is empty"));
    const QList<QByteArrayView> header = fields;
    const int cCode = column(header, {"FinInstrmId", "SC_CODE"});
    const int cIsin = column(header, {"ISIN", "ISIN_CODE"});
    const int cTicker = column(header, {"TckrSymb"});
    const int cName = column(header, {"FinInstrmNm", "SC_NAME"});
    const int cGroup = column(header, {"SctySrs", "SC_GROUP"});
    const int cOpen = column(header, {"OpnPric", "OPEN"});
    const int cHigh = column(header, {"HghPric", "HIGH"});
    const int cLow = column(header, {"LwPric", "LOW"});
    const int cClose = column(header, {"ClsPric", "CLOSE"});
    const int cVolume = column(header, {"TtlTradgVol", "NO_OF_SHRS"});
    const int cDate = column(header, {"TradDt", "TRADING_DATE"});
    if (cCode < 0 || cOpen < 0 || cHigh < 0 || cLow < 0 || cClose < 0 || cVolume < 0)
        return Failure(noFile + QStringLiteral("the columns FinInstrmId, OpnPric, HghPric, LwPric, ClsPric and "
                                               "TtlTradgVol (or SC_CODE, OPEN, HIGH, LOW, CLOSE and NO_OF_SHRS) "
                                               "are missing"));
    // A ticker column decides first, then a date column; with neither the form is Classic.
    result.form = cTicker >= 0 ? BseDayForm::Udiff : cDate >= 0 ? BseDayForm::IsinCode : BseDayForm::Classic;
    if (cDate < 0) {
        const QDate named = bseArchivedNameDay(archivedName);
        if (!named.isValid())
            return Failure(noFile + QStringLiteral("the date column (TradDt, TRADING_DATE) is missing"));
        if (named != day)
            return Failure(noFile + QStringLiteral("the archived file %1 is of %2")
                                        .arg(archivedName, named.toString(Qt::ISODate)));
    }
    // A row must reach the rightmost required column, so the indexing below stays in range. An
    // absent date column is -1 and does not raise the maximum.
    const int needed = std::max({cCode, cOpen, cHigh, cLow, cClose, cVolume, cDate}) + 1;
    // Captures fields by reference and so reads the current row; a missing or cut-off column gives
    // an empty string.
    auto optional = [&fields](int c) { return c >= 0 && c < fields.size() ? text(fields[c]) : std::string(); };
    std::unordered_set<std::string> seen;
    int rowsOfDay = 0;
    while (reader.readRow(fields)) {
        if (fields.size() < needed || fields[cCode].isEmpty()) {
            ++result.passedOver.cutShort;
            continue;
        }
        if (cDate >= 0 && parseDate(fields[cDate]) != day) {
            ++result.passedOver.otherDay;
            continue;
        }
        // Counted before the numbers are checked, so a file whose rows of the day are all unusable
        // is still a file of that day.
        ++rowsOfDay;
        double v[5] = {};
        const int at[5] = {cOpen, cHigh, cLow, cClose, cVolume};
        bool take = true;
        // Stops at the first bad value, so a row is counted once. Index 4 is the volume, the only
        // value refused for being negative.
        for (int k = 0; k < 5 && take; ++k) {
            const Field f = classify(fields[at[k]], v[k]);
            if (f == Field::NotANumber) {
                ++result.passedOver.notANumber;
                take = false;
            } else if (f == Field::OutOfRange || (k == 4 && v[k] < 0)) {
                ++result.passedOver.outOfRange;
                take = false;
            }
        }
        if (!take)
            continue;
        BseDayRow row;
        row.scripCode = text(fields[cCode]);
        // Reached only by rows with usable numbers: a bad first row does not shut out a good later
        // one.
        if (!seen.insert(row.scripCode).second)
            continue; // one record per instrument and day: the first row
        row.isin = optional(cIsin);
        row.ticker = optional(cTicker);
        row.name = optional(cName);
        row.group = optional(cGroup);
        row.open = v[0];
        row.high = v[1];
        row.low = v[2];
        row.close = v[3];
        row.volume = v[4];
        result.rows.push_back(std::move(row));
    }
    // A file with a header and no rows succeeds with an empty list, so callers have to look at
    // rows as well.
    if (rowsOfDay == 0 && result.passedOver.otherDay > 0)
        return Failure(noFile + QStringLiteral("its rows are of another day"));
    return result;
}

Outcome<BseDay> readBseDayAnswer(const QByteArray& body, const QDate& day)
{
    const QString noFile = QStringLiteral("no file of %1: ").arg(day.toString(Qt::ISODate));
    if (looksLikeHtml(body))
        return Failure(noFile + QStringLiteral("an HTML page"));
    // Plain text comes without an archived name, so it needs a date column.
    if (!body.startsWith("PK"))
        return readBseDayFile(body, day);
    ZipReader zip;
    if (auto opened = zip.openBytes(body); !opened)
        return Failure(noFile + opened.error());
    qint64 chosen = -1;
    QString name;
    for (qint64 i = 0; i < zip.count(); ++i) {
        auto entry = zip.entry(i);
        if (!entry || entry->directory || entry->link || entry->encrypted)
            continue;
        // The first usable entry is kept as a fallback until a .csv is met, which ends the search:
        // with "readme.txt" before "EQ170725.CSV" the second is read.
        if (chosen < 0 || entry->name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            chosen = i;
            name = entry->name;
            if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
                break;
        }
    }
    if (chosen < 0)
        return Failure(noFile + QStringLiteral("the archive holds no file"));
    auto bytes = zip.readAll(chosen);
    if (!bytes)
        return Failure(noFile + bytes.error());
    // The entry's name goes along because it may be the only source of the day.
    return readBseDayFile(*bytes, day, name);
}

} // namespace quillon
