#pragma once
// The two forms the daily quote service answers in, without any network:
// the addresses asked for and the reading of the answers into price rows.
//
//   chart      GET HOST/v8/finance/chart/SYMBOL?period1=..&period2=..&interval=1d
//              &events=div,splits&includePrePost=false&crumb=..  -> JSON
//   table.csv  GET HOST/table.csv?s=SYMBOL&d=..&e=..&f=..&g=d&a=..&b=..&c=..
//              &ignore=.csv                                      -> CSV
//
// Symbols are percent-encoded ("M&M.NS", "^GSPC" stay one symbol).
#include "common/ChartRecord.h"
#include "common/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>

namespace quillon::quotes {

// The first day the date type knows: asking from it fetches the whole history.
inline QDate WholeHistory() { return QDate(1899, 12, 30); }

QUrl ChartAddress(const QUrl& host, const QString& symbol, const QDate& first, const QDate& last,
                  const QString& crumb);
QUrl TableCsvAddress(const QUrl& host, const QString& symbol, const QDate& first, const QDate& last);

// The days an answer may bring into a security: from first to last (an
// invalid date leaves that end open), and never a day after today (invalid:
// no such bound). Rows of other days are dropped and counted, whatever the
// service sent them for (a day still trading, or days never asked for).
struct QuoteRange {
    QDate first;
    QDate last;
    QDate today;
};

// A split the chart service reports (events.splits): numerator new shares
// for denominator old, from date on. The service's prices before it are
// divided by it already.
struct QuoteSplit {
    QDate date;
    double numerator = 0;
    double denominator = 0;
    double factor() const { return numerator / denominator; }
};

// What an answer held for the range.
struct QuoteAnswer {
    QList<QuoteSplit> splits; // the chart's splits of days in the range, oldest first
    QList<ChartRecord> rows;  // the days of the range, in the answer's order
    int outsideRange = 0;     // rows of days outside the range, dropped
    int passedOver = 0;       // rows without a high, or without a readable date (1900-2099)
    int negativeVolume = 0;   // chart rows with a negative volume, dropped
};

// The chart JSON: one row per day with a date and a numeric high (a day of
// nulls is passed over; another null price takes the high, a null volume
// is 0), dated in the exchange's time zone. Timestamps outside 1900-2099
// are passed over before they are converted. Malformed, and no data at
// all: the price and volume arrays not as long as the timestamps, or a
// field that is neither a number nor null. chart.error (its description),
// text that is no chart answer, and a malformed answer fail with why; an
// answer without timestamps is no failure, only no rows.
Outcome<QuoteAnswer> readChartAnswer(const QByteArray& body, const QuoteRange& range);

// The table.csv CSV, line by line (LF, CR LF or CR, the last line with or
// without its line end). Columns by the header's names (Date, Open, High,
// Low, Close, Volume), else the positions Date,Open,High,Low,Close,Volume.
// A row whose high is not a number, or whose date cannot be read, is passed
// over; another field that is not a number, or a negative volume, fails
// the whole reading (the failure names the line).
Outcome<QuoteAnswer> readTableCsvAnswer(const QByteArray& body, const QuoteRange& range);

// The older calls: the rows into `rows` (emptied on failure), and a
// failure when the answer held none ("no price rows in the answer") or
// was refused (its reason).

// readChartAnswer with no first day and no today: every row up to last.
Outcome<void> ReadChartAnswer(const QByteArray& body, const QDate& last, QList<ChartRecord>& rows);

// readTableCsvAnswer without a range.
Outcome<void> ReadTableCsvAnswer(const QByteArray& body, QList<ChartRecord>& rows);

// Whether an answer says the service is being asked too fast.
bool IsTooManyRequests(int status, const QByteArray& body);

// The date of a row's text: yyyy-mm-dd, else the regional short date.
QDate ReadQuoteDate(const QString& text);

} // namespace quillon::quotes
