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

// How reading an answer ended.
struct QuoteReading {
    bool ok = false;     // rows were read (at least one)
    QString why;         // when not ok: what the answer held instead
};

// The chart JSON: one row per day with a date and a numeric high (a day of
// nulls is passed over; another null price takes the high, a null volume
// is 0), dated in the exchange's time zone. A last row after `last` (the
// day still trading) is dropped. chart.error, no timestamps, or text that
// is no chart answer read as not ok.
QuoteReading ReadChartAnswer(const QByteArray& body, const QDate& last, QList<ChartRecord>& rows);

// The table.csv CSV, line by line (LF, CR LF or CR, the last line with or
// without its line end). Columns by the header's names (Date, Open, High,
// Low, Close, Volume), else the positions Date,Open,High,Low,Close,Volume.
// A row whose high is not a number, or whose date cannot be read, is passed
// over; another field that is not a number fails the whole reading.
QuoteReading ReadTableCsvAnswer(const QByteArray& body, QList<ChartRecord>& rows);

// Whether an answer says the service is being asked too fast.
bool IsTooManyRequests(int status, const QByteArray& body);

// The date of a row's text: yyyy-mm-dd, else the regional short date.
QDate ReadQuoteDate(const QString& text);

} // namespace quillon::quotes
