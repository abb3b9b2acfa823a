#include "download/core/QuoteSources.h"

#include "common/Csv.h"
#include "common/Regional.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <limits>

namespace quillon::quotes {

namespace {

// Percent encoding leaves plain ASCII, so fromLatin1 loses nothing: "^ABC" becomes "%5EABC".
QString Encoded(const QString& symbol)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(symbol.trimmed()));
}

// Midnight UTC at the start of the day: 1970-01-02 gives 86400, and days before 1970 give negative
// numbers.
qint64 Epoch(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

// Slashes at the end of the host's path are dropped because path brings its own: "/x/" and
// "/table.csv" join to "/x/table.csv". TolerantMode matters for setPath, whose default mode would
// encode '%5E' again as '%255E'.
QUrl WithPathAndQuery(const QUrl& host, const QString& path, const QString& query)
{
    QUrl url = host;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The symbol is already encoded; the path is taken as it stands.
    url.setPath(base + path, QUrl::TolerantMode);
    url.setQuery(query, QUrl::TolerantMode);
    return url;
}

// Epoch seconds to the zone's local date. Converting through QDateTime
// looks the zone up for every stamp; the offset only changes at the zone's
// transitions, so it is looked up once per stretch between two of them.
class LocalDates {
public:
    explicit LocalDates(const QTimeZone& zone) : zone_(zone) {}

    // Stamps inside the stretch from from_ up to but not including until_ reuse offset_, so a run
    // of days between two clock changes costs one lookup.
    QDate dateOf(qint64 stamp)
    {
        if (stamp < from_ || stamp >= until_) {
            const QDateTime at = QDateTime::fromSecsSinceEpoch(stamp, Qt::UTC);
            offset_ = zone_.offsetFromUtc(at);
            const QTimeZone::OffsetData next = zone_.nextTransition(at);
            // previousTransition looks strictly before its argument; the added second lets a
            // transition at the stamp itself start the stretch.
            const QTimeZone::OffsetData previous = zone_.previousTransition(at.addSecs(1));
            // A side without a transition is left open, so a zone of fixed offset is looked up
            // just once.
            from_ = previous.atUtc.isValid() ? previous.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            until_ = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
        const qint64 local = stamp + offset_;
        // Rounds down before 1970 as well: -1 gives -(86400 / 86400) = -1, the last day of 1969,
        // where plain division would give 0.
        const qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
        return QDate(1970, 1, 1).addDays(days);
    }

private:
    QTimeZone zone_;
    int offset_ = 0;
    // The starting bounds form an empty stretch: every stamp is below 1 or at least 0, so the
    // first call does the lookup.
    qint64 from_ = 1;
    qint64 until_ = 0;
};

// yyyymmdd of a day of the years the data files hold; 0 for any other.
int32_t DateNumber(const QDate& d)
{
    if (!d.isValid() || d.year() < 1900 || d.year() > 2099)
        return 0;
    // 5 March 2024 becomes 20240305. These numbers sort as the days do, which lets InRange compare
    // them directly.
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// The epoch seconds of 1900-01-01 and 2100-01-01 (UTC): a stamp outside
// them, with a day's zone shift to spare, is no day the files can hold.
constexpr double kFirstStamp = -2208988800.0 - 86400.0;
constexpr double kEndStamp = 4102444800.0 + 86400.0;

// Bounds are inclusive, and an invalid one sets no limit. A first day before 1900, such as the
// 1899-12-30 of FirstFetchDate, turns into 0 and lets each valid date pass.
bool InRange(int32_t date, const QuoteRange& range)
{
    return (!range.first.isValid() || date >= DateNumber(range.first))
           && (!range.last.isValid() || date <= DateNumber(range.last))
           && (!range.today.isValid() || date <= DateNumber(range.today));
}

// Replaces the caller's rows rather than adding to them, and leaves them empty on both kinds of
// failure, so rows of an earlier answer cannot be mistaken for new ones.
Outcome<void> Reading(const Outcome<QuoteAnswer>& answer, QList<ChartRecord>& rows)
{
    if (!answer) {
        rows.clear();
        return Failure(answer.error());
    }
    rows = answer->rows;
    if (rows.isEmpty())
        return Failure(QStringLiteral("no price rows in the answer"));
    return Success();
}

} // namespace

QUrl ChartAddress(const QUrl& host, const QString& symbol, const QDate& first, const QDate& last,
                  const QString& crumb)
{
    // period2 is the end of the last day asked for.
    QString query = QStringLiteral("period1=%1&period2=%2&interval=1d&events=div,splits&includePrePost=false")
                        .arg(Epoch(first))
                        .arg(Epoch(last.addDays(1)));
    // Joined after the arg() calls: an encoded crumb can hold "%2F", whose "%2" arg() would take
    // for a place marker.
    if (!crumb.isEmpty())
        query += QStringLiteral("&crumb=") + QString::fromLatin1(QUrl::toPercentEncoding(crumb));
    return WithPathAndQuery(host, QStringLiteral("/v8/finance/chart/") + Encoded(symbol), query);
}

// Months are sent counted from zero: a last day of 5 March 2024 gives d=2, e=5 and f=2024.
QUrl TableCsvAddress(const QUrl& host, const QString& symbol, const QDate& first, const QDate& last)
{
    // The encoded symbol holds '%': it is joined, never passed through arg().
    const QString dates = QStringLiteral("&d=%1&e=%2&f=%3&g=d&a=%4&b=%5&c=%6&ignore=.csv")
                              .arg(last.month() - 1)
                              .arg(last.day())
                              .arg(last.year())
                              .arg(first.month() - 1)
                              .arg(first.day())
                              .arg(first.year());
    const QString query = QStringLiteral("s=") + Encoded(symbol) + dates;
    return WithPathAndQuery(host, QStringLiteral("/table.csv"), query);
}

// The text is looked for as well because a refusal may come under another status. Only the first
// 4096 bytes are searched, so a long answer is not scanned whole, and the match is case-sensitive.
bool IsTooManyRequests(int status, const QByteArray& body)
{
    return status == 429 || body.left(4096).contains("Too Many Requests");
}

QDate ReadQuoteDate(const QString& text)
{
    const QString t = text.trimmed();
    // ISO comes first, so a date like 2024-03-05 never depends on the regional order of day and
    // month. If neither reading fits, the result is invalid and DateNumber makes it 0.
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = Regional::parseDate(t);
    return d;
}

Outcome<QuoteAnswer> readChartAnswer(const QByteArray& body, const QuoteRange& range)
{
    QuoteAnswer answer;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(QStringLiteral("the answer is not a chart"));
    const QJsonObject chart = doc.object().value(QLatin1String("chart")).toObject();
    const QJsonValue error = chart.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonObject e = error.toObject();
        QString text = e.value(QLatin1String("description")).toString();
        if (text.isEmpty())
            text = e.value(QLatin1String("code")).toString();
        return Failure(text.isEmpty() ? QStringLiteral("the service reported an error") : text);
    }
    const QJsonArray results = chart.value(QLatin1String("result")).toArray();
    if (results.isEmpty() || !results.at(0).isObject())
        return Failure(QStringLiteral("the answer is not a chart"));
    const QJsonObject result = results.at(0).toObject();
    const QJsonArray stamps = result.value(QLatin1String("timestamp")).toArray();
    if (stamps.isEmpty())
        return answer;

    const QJsonObject meta = result.value(QLatin1String("meta")).toObject();
    QTimeZone zone(meta.value(QLatin1String("exchangeTimezoneName")).toString().toUtf8());
    if (!zone.isValid()) {
        const QJsonValue offset = meta.value(QLatin1String("gmtoffset"));
        const double seconds = offset.toDouble(0);
        zone = offset.isDouble() && std::fabs(seconds) <= 14 * 3600 ? QTimeZone(int(seconds)) : QTimeZone::utc();
    }

    LocalDates local(zone);
    const QJsonObject quote = result.value(QLatin1String("indicators"))
                                  .toObject()
                                  .value(QLatin1String("quote"))
                                  .toArray()
                                  .at(0)
                                  .toObject();
    // Each column once into plain numbers (NaN for null): reading the JSON
    // arrays element by element costs more than the import itself.
    QString malformed;
    auto numbers = [&malformed](const QJsonArray& array, const char* what) {
        std::vector<double> out;
        out.reserve(size_t(array.size()));
        for (const QJsonValue& x : array) {
            if (x.isDouble()) {
                out.push_back(x.toDouble());
            } else {
                if (!x.isNull() && malformed.isEmpty())
                    malformed = QStringLiteral("the answer is malformed: the %1 of day %2 is neither a number nor null")
                                    .arg(QLatin1String(what))
                                    .arg(out.size() + 1);
                out.push_back(std::numeric_limits<double>::quiet_NaN());
            }
        }
        return out;
    };
    static const char* const kColumns[5] = {"open", "high", "low", "close", "volume"};
    const std::vector<double> times = numbers(stamps, "timestamp");
    std::array<std::vector<double>, 5> columns;
    for (size_t c = 0; c < columns.size(); ++c) {
        columns[c] = numbers(quote.value(QLatin1String(kColumns[c])).toArray(), kColumns[c]);
        if (columns[c].size() != times.size() && malformed.isEmpty())
            malformed = QStringLiteral("the answer is malformed: %1 %2 values for %3 timestamps")
                            .arg(columns[c].size())
                            .arg(QLatin1String(kColumns[c]))
                            .arg(times.size());
    }
    if (!malformed.isEmpty())
        return Failure(malformed);

    // The splits it reports: events.splits {stamp: {date, numerator, denominator}}.
    const QJsonObject splits =
        result.value(QLatin1String("events")).toObject().value(QLatin1String("splits")).toObject();
    for (auto it = splits.begin(); it != splits.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        const double stamp = e.value(QLatin1String("date")).toDouble(it.key().toDouble());
        QuoteSplit split;
        split.numerator = e.value(QLatin1String("numerator")).toDouble();
        split.denominator = e.value(QLatin1String("denominator")).toDouble();
        if (!(stamp >= kFirstStamp && stamp <= kEndStamp) || !(split.numerator > 0) || !(split.denominator > 0) ||
            !std::isfinite(split.numerator) || !std::isfinite(split.denominator))
            continue;
        split.date = local.dateOf(qint64(stamp));
        if (DateNumber(split.date) != 0 && InRange(DateNumber(split.date), range) && split.numerator != split.denominator)
            answer.splits.append(split);
    }
    std::sort(answer.splits.begin(), answer.splits.end(),
              [](const QuoteSplit& a, const QuoteSplit& b) { return a.date < b.date; });

    answer.rows.reserve(qsizetype(times.size()));
    for (size_t k = 0; k < times.size(); ++k) {
        // NaN fails both tests as well.
        if (!(times[k] >= kFirstStamp && times[k] <= kEndStamp)) {
            ++answer.passedOver;
            continue;
        }
        std::array<double, 5> v{};
        std::array<bool, 5> has{};
        for (size_t c = 0; c < columns.size(); ++c) {
            const double x = columns[c][k];
            has[c] = std::isfinite(x);
            v[c] = has[c] ? x : 0.0;
        }
        if (!has[1]) {
            ++answer.passedOver; // no high: a day without trading, or all nulls
            continue;
        }
        const QDate day = local.dateOf(qint64(times[k]));
        const int32_t date = DateNumber(day);
        if (date == 0) {
            ++answer.passedOver;
            continue;
        }
        if (!InRange(date, range)) {
            ++answer.outsideRange;
            continue;
        }
        const double volume = has[4] ? v[4] : 0.0;
        if (volume < 0) {
            ++answer.negativeVolume;
            continue;
        }
        ChartRecord r;
        r.DateNumber = date;
        r.Dat = day.toString(Qt::ISODate);
        r.High = v[1];
        r.OpenPrice = has[0] ? v[0] : v[1];
        r.Low = has[2] ? v[2] : v[1];
        r.ClosePrice = has[3] ? v[3] : v[1];
        r.Volume = volume < 9.2e18 ? int64_t(volume) : 0;
        answer.rows.append(r);
    }
    return answer;
}

Outcome<void> ReadChartAnswer(const QByteArray& body, const QDate& last, QList<ChartRecord>& rows)
{
    // Only the last day is a limit; rows older than the days asked for are kept.
    return Reading(readChartAnswer(body, QuoteRange{QDate(), last, QDate()}), rows);
}

// A row without a numeric high or a usable date is passed over, and one outside the range is
// counted apart. Once a row has passed those tests, a bad open, low, close or volume fails the
// whole answer.
Outcome<QuoteAnswer> readTableCsvAnswer(const QByteArray& body, const QuoteRange& range)
{
    QuoteAnswer answer;
    const QByteArray head = body.left(512).trimmed().toLower();
    // Markup or JSON in place of the table is turned away before the CSV reader would pass over
    // its lines one by one.
    if (head.startsWith('<') || head.startsWith('{'))
        return Failure(QStringLiteral("the answer is not a quote table"));

    enum { kDate, kOpen, kHigh, kLow, kClose, kVolume, kColumns };
    // Cell index of each column. These defaults serve a table without known names; a header
    // replaces them all, with -1 for an absent volume.
    std::array<int, kColumns> at = {0, 1, 2, 3, 4, 5};

    CsvFormat format;
    format.quotedLineEnds = false;
    CsvReader reader(body, format);
    QList<QByteArrayView> cells;
    bool first = true;
    while (reader.readRow(cells)) {
        if (first) {
            first = false;
            bool named = false;
            std::array<int, kColumns> byName;
            byName.fill(-1);
            static const char* const kNames[kColumns] = {"date", "open", "high", "low", "close", "volume"};
            for (qsizetype i = 0; i < cells.size(); ++i) {
                // Names must match whole, and the first of two equal names wins.
                // "Date,Open,High,Low,Close,Adj Close,Volume" puts close at 4 and volume at 6, and
                // "adj close" matches nothing.
                const QByteArray name = cells[i].toByteArray().trimmed().toLower();
                for (int c = 0; c < kColumns; ++c)
                    if (name == kNames[c] && byName[size_t(c)] < 0) {
                        byName[size_t(c)] = int(i);
                        named = true;
                    }
            }
            if (named) {
                for (int c = 0; c < kColumns; ++c)
                    if (byName[size_t(c)] < 0 && c != kVolume)
                        return Failure(QStringLiteral("the header names no %1 column")
                                           .arg(QString::fromLatin1(kNames[c])));
                at = byName;
                continue;
            }
            // A first cell starting with a digit means the table has no header, so this line goes
            // on to be read as data.
            if (!cells.isEmpty() && !cells[0].isEmpty() && (cells[0][0] < '0' || cells[0][0] > '9'))
                continue; // a line of column names this reading does not know: passed over
        }
        auto field = [&](int c) -> QString {
            const int i = at[size_t(c)];
            return i >= 0 && i < cells.size() ? QString::fromLatin1(cells[i].toByteArray()) : QString();
        };
        bool ok = false;
        // Tested before the other prices so that blank lines and days without figures are skipped
        // rather than failing the answer.
        const double high = field(kHigh).toDouble(&ok);
        if (!ok || !std::isfinite(high)) {
            ++answer.passedOver;
            continue;
        }
        const QString dat = field(kDate).trimmed();
        const int32_t date = DateNumber(ReadQuoteDate(dat));
        if (date == 0) {
            ++answer.passedOver;
            continue;
        }
        if (!InRange(date, range)) {
            ++answer.outsideRange;
            continue;
        }
        ChartRecord r;
        r.Dat = dat;
        r.DateNumber = date;
        r.High = high;
        double* prices[] = {&r.OpenPrice, &r.Low, &r.ClosePrice};
        const int priceColumns[] = {kOpen, kLow, kClose};
        for (int p = 0; p < 3; ++p) {
            *prices[p] = field(priceColumns[p]).toDouble(&ok);
            if (!ok || !std::isfinite(*prices[p]))
                return Failure(QStringLiteral("line %1: %2 is not a number")
                                   .arg(reader.line())
                                   .arg(field(priceColumns[p])));
        }
        if (at[kVolume] >= 0) {
            const QString text = field(kVolume).trimmed();
            // Whole numbers are read exactly first, since a double keeps only 53 bits. Text such
            // as "1.5E6" then goes through double and gives 1500000.
            qlonglong volume = text.toLongLong(&ok);
            if (!ok) {
                const double d = text.toDouble(&ok);
                ok = ok && std::isfinite(d) && d > -9.2e18 && d < 9.2e18;
                // Any negative value becomes -1: cutting -0.5 to a whole number would give 0 and
                // slip past the test for negatives below.
                volume = ok ? (d < 0 ? -1 : qlonglong(d)) : 0;
            }
            if (!ok)
                return Failure(QStringLiteral("line %1: the volume %2 is not a number").arg(reader.line()).arg(text));
            if (volume < 0)
                return Failure(QStringLiteral("line %1: the volume %2 is negative").arg(reader.line()).arg(text));
            r.Volume = volume;
        }
        answer.rows.append(r);
    }
    return answer;
}

Outcome<void> ReadTableCsvAnswer(const QByteArray& body, QList<ChartRecord>& rows)
{
    // A table holding nothing but its header parses well but ends as a failure in Reading.
    return Reading(readTableCsvAnswer(body, QuoteRange{}), rows);
}

} // namespace quillon::quotes
