// The daily quote fetch: the addresses, the reading of both answer forms,
// and clsDailyQuotes against a local server scripted as the service.
#include "QuoteTestSupport.h"

#include "common/Settings.h"
#include "common/ChartRecord.h"
#include "download/core/HttpClient.h"
#include "download/core/QuoteSources.h"
#include "download/core/clsDailyQuotes.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTimer>
#include <QUrlQuery>
#include <QEventLoop>
#include <QtTest>

using namespace quillon;
using namespace quotetest;
using quillon::test::HttpRoute;
using quillon::test::LocalHttpServer;

namespace {

// A file that can't be opened gives an empty array, the same as an empty file, so a caller sees
// the trouble only when the reading of it fails.
QByteArray Fixture(const QString& name)
{
    QFile f(quillon::test::fixturePath(QStringLiteral("quotes/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// DateNumber is written as plain digits, so 5 August 2005 becomes "20050805". The order of the
// rows is kept, so one comparison with a list checks the number of rows, their dates and their
// order.
QStringList Dates(const QList<ChartRecord>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << QString::number(r.DateNumber);
    return out;
}


// The rows of the last fetch Download() waited for.
QList<ChartRecord> QuoteRows;

// One fetch to its end.
void Download(clsDailyQuotes& quotes, const QString& symbol, const QDate& first, const QDate& last)
{
    // The loop runs the client, the local server and the timers of a test in this one thread. It
    // has no time limit of its own: a fetch that never reports finished would hang the test here.
    QEventLoop loop;
    // The loop is the context object of the connection, so the connection ends with it when
    // Download() returns. A second Download() on the same object therefore doesn't call a lambda
    // whose references are gone.
    QObject::connect(&quotes, &clsDailyQuotes::finished, &loop, [&](const QuoteFetch& fetch) {
        // The rows are replaced by whatever the fetch brought, also by none. That is why a test
        // can check QuoteRows.isEmpty() after a failed fetch that follows a good one.
        QuoteRows = fetch.rows;
        loop.quit();
    });
    // Started after the connection is made, so the signal can't be missed. It must arrive once
    // exec() runs: a quit() called before exec() has no effect, and the loop would then wait for
    // ever.
    quotes.DownloadDailyQuotes(symbol, first, last);
    loop.exec();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot named like a test with _data
// added fills the rows for it, and the test then runs once for each row, so the two names must be
// changed together.
class QuoteFetchTest : public QObject {
    Q_OBJECT
private slots:
    void tableAddress();
    void symbolsAreEncoded_data();
    void symbolsAreEncoded();
    void tableAnswers_data();
    void tableAnswers();
    void tableFixtures();
    void chartAnswers();
    void chartDaylightSaving();
    void malformedCharts_data();
    void malformedCharts();
    void stampsOutsideTheYears();
    void chartNegativeVolume();
    void answersKeepToTheRange_data();
    void answersKeepToTheRange();

    void chartSession();
    void freshCrumbAfter401();
    void requestsSpaced();
    void failedAnswers_data();
    void failedAnswers();
    void silentServer();
    void tableSource();
};

void QuoteFetchTest::tableAddress()
{
    // Months count from 0 in this address: August goes out as d=7 and December as a=11, while days
    // and years are written as they are. The last date comes first (d, e, f), then the first date
    // (a, b, c). The blanks around the symbol are dropped.
    const QUrl url = quotes::TableCsvAddress(QUrl("http://quotes.example"), " ABC ", QDate(1899, 12, 30),
                                             QDate(2005, 8, 6));
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             QString("http://quotes.example/table.csv?s=ABC&d=7&e=6&f=2005&g=d&a=11&b=30&c=1899&ignore=.csv"));
}

void QuoteFetchTest::symbolsAreEncoded_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("encoded");
    // Unencoded, the ampersand would end the s parameter after "M" and start another one.
    QTest::newRow("ampersand") << "M&M.NS" << "M%26M.NS";
    QTest::newRow("caret") << "^GSPC" << "%5EGSPC";
    // The slash matters most in the chart address, where the symbol is part of the path: left as
    // it is, it would split the symbol into two path segments.
    QTest::newRow("equals, blank, slash") << "EUR=X A/B" << "EUR%3DX%20A%2FB";
}

void QuoteFetchTest::symbolsAreEncoded()
{
    QFETCH(QString, symbol);
    QFETCH(QString, encoded);
    const QUrl table = quotes::TableCsvAddress(QUrl("http://h"), symbol, QDate(2020, 1, 1), QDate(2020, 2, 1));
    // Including "&d=1&" in the text looked for makes sure that nothing follows the encoded symbol.
    // The 1 is February, with months counted from 0.
    QVERIFY2(table.toString(QUrl::FullyEncoded).contains("s=" + encoded + "&d=1&"),
             qPrintable(table.toString(QUrl::FullyEncoded)));
    // Decoding must give back the very symbol, which catches one that was encoded twice: "%2526"
    // would come back as "%26" and not as "&".
    QCOMPARE(QUrlQuery(table).queryItemValue("s", QUrl::FullyDecoded), symbol);
    // The crumb holds a slash and an equals sign, so that its encoding is tested along with that
    // of the symbol.
    const QUrl chart = quotes::ChartAddress(QUrl("https://h"), symbol, QDate(2020, 1, 1), QDate(2020, 2, 1), "c/r=");
    QVERIFY2(chart.toString(QUrl::FullyEncoded).startsWith("https://h/v8/finance/chart/" + encoded + "?period1="),
             qPrintable(chart.toString(QUrl::FullyEncoded)));
    QCOMPARE(chart.path(QUrl::FullyDecoded), "/v8/finance/chart/" + symbol);
    QCOMPARE(QUrlQuery(chart).queryItemValue("crumb", QUrl::FullyDecoded), QString("c/r="));
    // 1577836800 is 1 January 2020, 00:00 UTC. The end lies 32 days of 86400 seconds later, at
    // 1580601600, which is 00:00 on 2 February, so the last day asked for is covered in full.
    QCOMPARE(QUrlQuery(chart).queryItemValue("period1"), QString::number(1577836800));
    QCOMPARE(QUrlQuery(chart).queryItemValue("period2"), QString::number(1580601600)); // end of 1 Feb
}

void QuoteFetchTest::tableAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("dates");
    // Compared only where the reading is expected to succeed; the rows for failures carry 0 to
    // fill the column.
    QTest::addColumn<qint64>("firstVolume");

    const QByteArray head = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    // A header without any day counts as a failed reading, not as a good one with no rows.
    QTest::newRow("header only") << head << false << QStringList() << qint64(0);
    QTest::newRow("one day") << head + "2005-08-05,1,2,0.5,1.5,100,1.5\n" << true << QStringList{"20050805"}
                             << qint64(100);
    // The header is copied first because replace() changes the array it is called on, and head is
    // const and needed with plain line feeds by the other rows.
    QTest::newRow("CR LF") << QByteArray(head).replace("\n", "\r\n") +
                                  "2005-08-05,1,2,0.5,1.5,100,1.5\r\n2005-08-04,1,2,0.5,1.5,200,1.5\r\n"
                           << true << QStringList{"20050805", "20050804"} << qint64(100);
    QTest::newRow("no final line feed") << head + "2005-08-05,1,2,0.5,1.5,100,1.5\n2005-08-04,1,2,0.5,1.5,200,1.5"
                                        << true << QStringList{"20050805", "20050804"} << qint64(100);
    // A day whose high is no number is left out and the reading goes on: the days before and after
    // it both arrive. Compare the bad low further down, where the high is good.
    QTest::newRow("non-numeric high passed over")
        << head + "2005-08-05,1,2,0.5,1.5,100,1.5\n2005-08-04,null,null,null,null,null,null\n"
                  "2005-08-03,1,2,0.5,1.5,300,1.5\n"
        << true << QStringList{"20050805", "20050803"} << qint64(100);
    // Volume and Adj Close have changed places here. The columns must be found by their names in
    // the header: taken by position, the volume would be read from 1.4 and not from 777.
    QTest::newRow("successor's columns") << QByteArray("Date,Open,High,Low,Close,Adj Close,Volume\n"
                                                       "2014-01-02,1,2,0.5,1.5,1.4,777\n")
                                         << true << QStringList{"20140102"} << qint64(777);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so the volume has to stay
    // 64 bits wide all the way through the reader.
    QTest::newRow("volume past 32 bits") << head + "2005-08-05,1,2,0.5,1.5,3000000000,1.5\n" << true
                                         << QStringList{"20050805"} << qint64(3000000000LL);
    // Without a header line the usual order is assumed, with the volume in the sixth field, here
    // 9. The first line is then a day and must not be dropped as a header.
    QTest::newRow("no header: positions") << QByteArray("2005-08-05,1,2,0.5,1.5,9,1.5\n") << true
                                          << QStringList{"20050805"} << qint64(9);
    QTest::newRow("negative volume fails the reading") << head + "2005-08-05,1,2,0.5,1.5,-5,1.5\n" << false
                                                      << QStringList() << qint64(0);
    // The same value with a decimal part, so that a volume which doesn't read as a whole number is
    // tested for its sign as well.
    QTest::newRow("negative volume with decimals") << head + "2005-08-05,1,2,0.5,1.5,-5.0,1.5\n" << false
                                                  << QStringList() << qint64(0);
    // A year of six digits is passed over like a day without data, and the good day before it is
    // kept.
    QTest::newRow("year past 2099 passed over") << head + "2005-08-05,1,2,0.5,1.5,100,1.5\n230000-01-01,1,2,0.5,1.5,1,1\n"
                                                << true << QStringList{"20050805"} << qint64(100);
    // The high is a number here, so the line counts as a day, and its unreadable low makes the
    // reading fail with no rows left over.
    QTest::newRow("bad low fails the reading") << head + "2005-08-05,1,2,x,1.5,100,1.5\n" << false
                                               << QStringList() << qint64(0);
    QTest::newRow("html page") << QByteArray("<html><body>Sorry</body></html>\n") << false << QStringList()
                               << qint64(0);
}

void QuoteFetchTest::tableAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QStringList, dates);
    QFETCH(qint64, firstVolume);
    QList<ChartRecord> rows;
    // The dates are compared after a failure too: the expected list is then empty, so the reader
    // must not leave part of an answer in rows.
    const Outcome<void> reading = quotes::ReadTableCsvAnswer(body, rows);
    QCOMPARE(reading.has_value(), ok);
    QCOMPARE(Dates(rows), dates);
    // QCOMPARE leaves the function when it fails, so rows[0] is reached only after the dates have
    // matched, and each successful case expects at least one. Those cases share the high, low and
    // close of their first day.
    if (ok) {
        QCOMPARE(rows[0].Volume, firstVolume);
        QCOMPARE(rows[0].High, 2.0);
        QCOMPARE(rows[0].Low, 0.5);
        QCOMPARE(rows[0].ClosePrice, 1.5);
    }
}

void QuoteFetchTest::tableFixtures()
{
    QUILLON_REQUIRE_FIXTURE("quotes/table_csv_orcl_2000.csv");
    QUILLON_REQUIRE_FIXTURE("quotes/download_v7_orcl_2014.csv");
    const QByteArray part = Fixture("table_csv_orcl_2000.csv");
    const QByteArray successor = Fixture("download_v7_orcl_2014.csv");
    QList<ChartRecord> rows;
    // Rows come out in the order of the answer and are not sorted: the first row here is 29
    // December, while the successor's file below starts with 2 January.
    QVERIFY(quotes::ReadTableCsvAnswer(part, rows).has_value());
    QCOMPARE(rows.size(), 252);
    QCOMPARE(rows[0].Dat, QString("2000-12-29"));
    QCOMPARE(rows[0].High, 31.31);
    QCOMPARE(rows[0].Volume, qint64(31655500));

    // Read into the list that still holds the 252 rows from before. The count of 252 afterwards
    // shows that the reader replaces the rows; added to the old ones they would be 504.
    QVERIFY(quotes::ReadTableCsvAnswer(successor, rows).has_value());
    QCOMPARE(rows.size(), 252);
    QCOMPARE(rows[0].DateNumber, 20140102);
    QCOMPARE(rows[0].ClosePrice, 37.84);
    QCOMPARE(rows[0].Volume, qint64(18162100)); // Volume after Adj Close
}

void QuoteFetchTest::chartAnswers()
{
    QList<ChartRecord> rows;
    // The day on this date is still taken, while 11 March, which the answer also holds, is left
    // out.
    const QDate last(2024, 3, 8);
    // Nulls: a day of nothing is passed over, a missing open takes the high.
    const QByteArray body = ChartJson({Full(QDate(2024, 3, 6), 10, 5e9),
                                       Day{QDate(2024, 3, 7), {}, {}, {}, {}, {}},
                                       Day{QDate(2024, 3, 8), {}, 12, 11, 11.5, {}},
                                       Full(QDate(2024, 3, 11), 13)}); // past the range: still trading
    // Of the four days two remain: 7 March has no values at all and 11 March lies after the last
    // date. 8 March stays although its open and volume are null.
    QVERIFY(quotes::ReadChartAnswer(body, last, rows).has_value());
    QCOMPARE(Dates(rows), (QStringList{"20240306", "20240308"}));
    QCOMPARE(rows[0].Dat, QString("2024-03-06"));
    QCOMPARE(rows[0].Volume, qint64(5000000000LL));
    // The high of that day is 12, the low 11 and the close 11.5, so 12 can only have come from the
    // high.
    QCOMPARE(rows[1].OpenPrice, 12.0);
    // A missing volume becomes 0 and doesn't cost the day its place. A negative one is treated
    // differently, see chartNegativeVolume().
    QCOMPARE(rows[1].Volume, qint64(0));

    // Without timestamps there is no data; an error names itself.
    Outcome<void> r = quotes::ReadChartAnswer(ChartJson({}), last, rows);
    QVERIFY(!r.has_value());
    // The list held two rows from the reading above, so this shows that a failed reading empties
    // it.
    QVERIFY(rows.isEmpty());
    r = quotes::ReadChartAnswer(ChartError("Not Found", "No data found, symbol may be delisted"), last, rows);
    QVERIFY(!r.has_value());
    // The description from the service becomes the error text unchanged, without the code "Not
    // Found" in front of it.
    QCOMPARE(r.error(), QString("No data found, symbol may be delisted"));
    QVERIFY(!quotes::ReadChartAnswer("<html>Will be right back</html>", last, rows).has_value());
}

void QuoteFetchTest::chartDaylightSaving()
{
    // Sydney opens at 10:00, which is the previous day in UTC while summer
    // time holds (to 5 April 2020) and the same day after it.
    QList<Day> days;
    QStringList expected;
    // 1 to 3 April fall before the change of the clocks and 6 to 8 April after it. On 1 April
    // 10:00 in Sydney is 23:00 UTC on 31 March; on 6 April it is 00:00 UTC of the same day. Dates
    // taken in UTC would be a day early for the first three.
    for (QDate d(2020, 4, 1); d <= QDate(2020, 4, 8); d = d.addDays(1)) {
        // Saturday is 6 and Sunday 7. Both are left out of the answer and of the expected dates
        // alike.
        if (d.dayOfWeek() > 5)
            continue;
        days << Full(d, 10);
        expected << d.toString("yyyyMMdd");
    }
    QList<ChartRecord> rows;
    QVERIFY(quotes::ReadChartAnswer(ChartJson(days, "Australia/Sydney", QTime(10, 0)), QDate(2020, 4, 8), rows).has_value());
    QCOMPARE(Dates(rows), expected);
}

namespace {

// A chart answer written by hand: the arrays as given (JSON text).
QByteArray RawChart(const QByteArray& stamps, const QByteArray& open, const QByteArray& high, const QByteArray& low,
                    const QByteArray& close, const QByteArray& volume)
{
    // The arrays go in as raw text, so a caller can pass values of the wrong type, a null in place
    // of an array, or lengths that don't agree. The zone entry is also searched for by
    // stampsOutsideTheYears(), which swaps it by its exact spelling; both have to change together.
    return R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"UTC"},"timestamp":)" + stamps +
           R"(,"indicators":{"quote":[{"open":)" + open + R"(,"high":)" + high + R"(,"low":)" + low +
           R"(,"close":)" + close + R"(,"volume":)" + volume + R"(}]}}],"error":null}})";
}

// 2024-03-06 and 2024-03-07 at 14:30 UTC.
const QByteArray kTwoStamps = "[1709735400,1709821800]";

} // namespace

void QuoteFetchTest::malformedCharts_data()
{
    QTest::addColumn<QByteArray>("body");
    // A part of the expected error text. The wording counts days from 1, so the second element of
    // an array is day 2.
    QTest::addColumn<QString>("why");
    // One close for two timestamps can't be matched to its day with certainty, so the answer as a
    // whole is refused and the first day isn't taken either.
    QTest::newRow("close shorter than the timestamps")
        << RawChart(kTwoStamps, "[1,2]", "[2,3]", "[0.5,1]", "[1.5]", "[10,20]") << "1 close values for 2 timestamps";
    // A null in place of the whole array counts as an array of 0 values. A null inside an array is
    // something else: it is a permitted gap.
    QTest::newRow("no close at all")
        << RawChart(kTwoStamps, "[1,2]", "[2,3]", "[0.5,1]", "null", "[10,20]") << "0 close values for 2 timestamps";
    QTest::newRow("a string for a close")
        << RawChart(kTwoStamps, "[1,2]", "[2,3]", "[0.5,1]", R"([1.5,"2.5"])", "[10,20]")
        << "the close of day 2 is neither a number nor null";
    QTest::newRow("a volume that is an object")
        << RawChart(kTwoStamps, "[1,2]", "[2,3]", "[0.5,1]", "[1.5,2.5]", R"([10,{"v":1}])")
        << "the volume of day 2 is neither a number nor null";
    QTest::newRow("a timestamp that is text")
        << RawChart(R"([1709735400,"1709821800"])", "[1,2]", "[2,3]", "[0.5,1]", "[1.5,2.5]", "[10,20]")
        << "the timestamp of day 2 is neither a number nor null";
}

void QuoteFetchTest::malformedCharts()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, why);
    // The range is left at its defaults here, so what fails is the form of the answer and not the
    // dates in it.
    const Outcome<quotes::QuoteAnswer> answer = quotes::readChartAnswer(body, {});
    QVERIFY(!answer);
    QVERIFY2(answer.error().startsWith("the answer is malformed: "), qPrintable(answer.error()));
    QVERIFY2(answer.error().contains(why), qPrintable(answer.error()));
    // No data from it through the old call either: nothing made up from the high.
    QList<ChartRecord> rows;
    // The last date lies far beyond both days, so the empty list can't be the work of the range.
    QVERIFY(!quotes::ReadChartAnswer(body, QDate(2100, 1, 1), rows).has_value());
    QVERIFY(rows.isEmpty());
}

void QuoteFetchTest::stampsOutsideTheYears()
{
    // Stamps no date of 1900-2099 has are passed over before they are
    // converted (under UBSan a conversion of any of them would be caught).
    const QByteArray body = RawChart("[1e300,-9223372036854775808,9223372036854775807,-1e300,7.2e12,1709704800,-2209161600]",
                                     "[1,1,1,1,1,1,1]", "[2,2,2,2,2,2,2]", "[0.5,0.5,0.5,0.5,0.5,0.5,0.5]",
                                     "[1.5,1.5,1.5,1.5,1.5,1.5,1.5]", "[10,10,10,10,10,10,10]");
    // The one good stamp, 1709704800, is 06:00 UTC on 6 March 2024. That is 11:30 in Kolkata and
    // 01:00 in New York, the same date in all three zones, so one expected list serves for each.
    for (const QByteArray& zone : {QByteArray("UTC"), QByteArray("Asia/Kolkata"), QByteArray("America/New_York")}) {
        QByteArray zoned = body;
        // Done on a copy, since each round needs the original entry to find. If the text were not
        // found, replace() would change nothing and the test would quietly run in UTC three times.
        zoned.replace(R"("exchangeTimezoneName":"UTC")", R"("exchangeTimezoneName":")" + zone + '"');
        const Outcome<quotes::QuoteAnswer> answer = quotes::readChartAnswer(zoned, {});
        QVERIFY2(answer, qPrintable(answer.error()));
        QCOMPARE(Dates(answer->rows), QStringList{"20240306"});
        // Seven stamps less the one taken. 7.2e12 seconds is some 228,000 years ahead, and
        // -2209161600 is 30 December 1899, two days before the first year allowed.
        QCOMPARE(answer->passedOver, 6);
    }
    // A zone offset given in seconds beyond any zone's is not taken either.
    QByteArray offset = body;
    // The zone name is taken out and an offset put in its place. The check below asks only that
    // the reading succeeds, not which dates come of it.
    offset.replace(R"("exchangeTimezoneName":"UTC")", R"("gmtoffset":1e300)");
    QVERIFY(quotes::readChartAnswer(offset, {}));
}

void QuoteFetchTest::chartNegativeVolume()
{
    // Before, a negative volume was stored as 0; now the day is not taken.
    const Outcome<quotes::QuoteAnswer> answer =
        quotes::readChartAnswer(RawChart(kTwoStamps, "[1,2]", "[2,3]", "[0.5,1]", "[1.5,2.5]", "[-5,20]"), {});
    QVERIFY2(answer, qPrintable(answer.error()));
    // The first day has volume -5 and is dropped, the second is kept. The reading still succeeds,
    // and negativeVolume tells the caller how many days were lost in this way.
    QCOMPARE(Dates(answer->rows), QStringList{"20240307"});
    QCOMPARE(answer->negativeVolume, 1);
}

void QuoteFetchTest::answersKeepToTheRange_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("dates");
    // Days left out because of their date. With the dates taken, they add up to the five days of
    // the answer.
    QTest::addColumn<int>("outside");
    // The answer holds 2026-10-01, 10-02, 10-23, 12-18 and 2027-01-04;
    // today is 2026-12-18.
    for (const QString& form : {QStringLiteral("chart"), QStringLiteral("table.csv")}) {
        // 1 and 2 October lie before the range and 4 January after it, which makes three outside.
        // Both ends of the range, 23 October and 18 December, are taken.
        QTest::addRow("%s, range asked for", qPrintable(form))
            << form << QDate(2026, 10, 23) << QDate(2026, 12, 18) << QStringList{"20261023", "20261218"} << 3;
        // 4 January 2027 lies inside the range asked for, but after today, so it is left out and
        // counted as outside all the same.
        QTest::addRow("%s, asked past today", qPrintable(form))
            << form << QDate(2026, 10, 23) << QDate(2027, 1, 10) << QStringList{"20261023", "20261218"} << 3;
        // The early first date lets both October days in, and only the day after today remains
        // outside.
        QTest::addRow("%s, whole history", qPrintable(form))
            << form << quotes::WholeHistory() << QDate(2026, 12, 18)
            << QStringList{"20261001", "20261002", "20261023", "20261218"} << 1;
    }
}

void QuoteFetchTest::answersKeepToTheRange()
{
    QFETCH(QString, form);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, dates);
    QFETCH(int, outside);
    const QList<QDate> days{QDate(2026, 10, 1), QDate(2026, 10, 2), QDate(2026, 10, 23), QDate(2026, 12, 18),
                            QDate(2027, 1, 4)};
    // The order is first, last, today. Passing today in keeps the reader independent of the clock
    // of the machine.
    const quotes::QuoteRange range{first, last, QDate(2026, 12, 18)};
    // Starts as a failure, so the check below can pass only if one of the two branches has read an
    // answer.
    Outcome<quotes::QuoteAnswer> answer = Failure(QString());
    if (form == "chart") {
        QList<Day> chart;
        for (const QDate& d : days)
            chart << Full(d, 10);
        answer = quotes::readChartAnswer(ChartJson(chart), range);
    } else {
        QByteArray csv = "Date,Open,High,Low,Close,Volume,Adj Close\n";
        // Both forms are built from the same list of days, so the same dates and counts are
        // expected of both readers.
        for (const QDate& d : days)
            csv += d.toString(Qt::ISODate).toLatin1() + ",10,11,9,10.5,1000,10.5\n";
        answer = quotes::readTableCsvAnswer(csv, range);
    }
    QVERIFY2(answer, qPrintable(answer.error()));
    QCOMPARE(Dates(answer->rows), dates);
    QCOMPARE(answer->outsideRange, outside);
}

void QuoteFetchTest::chartSession()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    QVERIFY(server.isListening());
    // The server's address and the session routes must be in place before the client is built,
    // because its options are taken from the settings at that point.
    PointAt(server);
    ScriptSession(server, "Crumb/1=");
    // Routes are entered under the decoded path, although the request goes out encoded.
    server.route(ChartPath("M&M.NS"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 20)})));
    server.route(ChartPath("^GSPC"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 4), 30)})));

    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    Download(quotes, "M&M.NS", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(0));
    QCOMPARE(QuoteRows.size(), 1);
    QCOMPARE(QuoteRows[0].High, 21.0);
    // The same object fetches a second symbol, which shows whether the cookie and crumb of the
    // first fetch are used again.
    Download(quotes, "^GSPC", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(0));
    QCOMPARE(QuoteRows[0].DateNumber, 20050804);

    // Cookie and crumb once a run, then one chart request a security, the
    // cookie and crumb sent along, with a browser's User-Agent.
    const auto& req = server.requests();
    // Two requests for the session and one for each symbol. With a new session for each fetch
    // there would be six.
    QCOMPARE(req.size(), 4);
    QCOMPARE(req[0].path, QString("/cookie"));
    QCOMPARE(req[1].path, QString("/v1/test/getcrumb"));
    QCOMPARE(req[2].path, QString("/v8/finance/chart/M&M.NS"));
    QCOMPARE(req[3].path, QString("/v8/finance/chart/^GSPC"));
    for (int k = 2; k < 4; ++k) {
        // The target is only path and query as they were sent, so a host is put in front to make
        // it a full address that can be parsed.
        const QUrlQuery query(QUrl::fromEncoded("http://h" + req[k].target));
        QCOMPARE(query.queryItemValue("crumb", QUrl::FullyDecoded), QString("Crumb/1="));
        QCOMPARE(query.queryItemValue("interval"), QString("1d"));
        QVERIFY(req[k].headers.value("cookie").contains("A3=d=session"));
        QVERIFY(req[k].headers.value("user-agent").startsWith("Mozilla/5.0"));
    }
    // The path compared above is the decoded one. Only the raw target shows that the ampersand was
    // encoded when it was sent.
    QVERIFY(req[2].target.contains("/M%26M.NS?"));
}

void QuoteFetchTest::freshCrumbAfter401()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    HttpRoute refused = HttpRoute::text(R"({"finance":{"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})",
                                        401);
    server.route(ChartPath("IBM"), refused);
    // Once the refused request is in, the service takes the next one.
    QTimer watch;
    // An interval of 0 fires on each pass of the event loop, so the route is changed soon after
    // the refused request is in.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        // The third request is the refused chart, after cookie and crumb. The fresh cookie and
        // crumb come next, so the good answer is in place before the chart is asked for again.
        if (server.requests().size() >= 3)
            server.route(ChartPath("IBM"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 80)})));
    });
    watch.start();

    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    Download(quotes, "IBM", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(0));
    QCOMPARE(QuoteRows.size(), 1);
    QStringList paths;
    for (const auto& r : server.requests())
        paths << r.path;
    // The refusal causes the cookie and the crumb to be fetched again, and then the same chart
    // once more. The caller sees a single fetch without an error.
    QCOMPARE(paths, (QStringList{"/cookie", "/v1/test/getcrumb", "/v8/finance/chart/IBM", "/cookie",
                                 "/v1/test/getcrumb", "/v8/finance/chart/IBM"}));

    // Refused again after the fresh crumb: no further retry.
    watch.stop();
    server.route(ChartPath("IBM"), refused);
    // The server's list keeps growing over both downloads, so the second is measured by the
    // difference.
    const int before = int(server.requests().size());
    Download(quotes, "IBM", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(2));
    QVERIFY(QuoteRows.isEmpty());
    QCOMPARE(int(server.requests().size()) - before, 4); // chart, cookie, crumb, chart
}

void QuoteFetchTest::requestsSpaced()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    // Set before the client is built, so that the spacing is among the options it takes from the
    // settings.
    Settings::setValue(SettingKey::QuoteSpacingMs, "150");
    ScriptSession(server);
    server.route(ChartPath("X"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 20)})));
    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    QElapsedTimer t;
    t.start();
    Download(quotes, "X", QDate(2005, 7, 1), QDate(2005, 8, 6));
    // The second fetch uses the session again and sends only its chart request. The pause must
    // therefore hold between two fetches too, not just within one.
    Download(quotes, "X", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(0));
    QCOMPARE(server.requests().size(), 4); // cookie, crumb, chart, chart: three gaps
    // Three gaps of 150 ms make 450 ms at the least. There is no upper bound, since a slow machine
    // may take longer.
    QVERIFY2(t.elapsed() >= 3 * 150, qPrintable(QString::number(t.elapsed())));
}

void QuoteFetchTest::failedAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("tooMany");
    QTest::newRow("429") << 429 << QByteArray("Too Many Requests") << true;
    // The service may say this with a status of success. The text decides then, and the line end
    // after it must not hide it.
    QTest::newRow("too many, status 200") << 200 << QByteArray("Too Many Requests\r\n") << true;
    QTest::newRow("html page, status 200") << 200 << QByteArray("<!DOCTYPE html><html>Yahoo</html>") << false;
    QTest::newRow("chart.error") << 404 << ChartError("Not Found", "No data found") << false;
    // The body alone would read as a good chart, so this row shows that the status is looked at
    // first.
    QTest::newRow("status 500 with a chart body") << 500 << ChartJson({Full(QDate(2005, 8, 5), 1)}) << false;
    QTest::newRow("no timestamps") << 200 << ChartJson({}) << false;
}

void QuoteFetchTest::failedAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, tooMany);
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    server.route(ChartPath("X"), HttpRoute::text(body, status));
    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    Download(quotes, "X", QDate(2005, 7, 1), QDate(2005, 8, 6));
    // The error is 2 for each kind of failure. TooManyRequests is what tells the demand to slow
    // down from the others.
    QCOMPARE(quotes.Error, int16_t(2));
    QCOMPARE(quotes.TooManyRequests, tooMany);
    QVERIFY(QuoteRows.isEmpty());
    // Cookie, crumb and one chart request.
    if (tooMany)
        QCOMPARE(server.requests().size(), 3); // no retry when asked to slow down
}

void QuoteFetchTest::silentServer()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    // Download() doesn't limit its wait, so it is the client's timeout that ends the fetch. It is
    // set before the client takes its options.
    Settings::setValue(SettingKey::DownloadTimeout, "1");
    ScriptSession(server);
    HttpRoute silent;
    // The session routes still answer; only the chart request is left without a reply.
    silent.silent = true;
    server.route(ChartPath("X"), silent);
    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    QElapsedTimer t;
    t.start();
    Download(quotes, "X", QDate(2005, 7, 1), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(2));
    // A loose bound, which leaves room for more than one timed-out attempt and for a slow machine.
    QVERIFY(t.elapsed() < 10000);
}

void QuoteFetchTest::tableSource()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    // Names the other source. No session is scripted for it, and the single request expected below
    // shows that neither cookie nor crumb is asked for.
    PointAt(server, "table.csv");
    // CR LF line ends and a last line without any, so both are tested through the whole fetch and
    // not just in the reader.
    server.route("/table.csv", HttpRoute::text("Date,Open,High,Low,Close,Volume,Adj Close\r\n"
                                               "2005-08-05,1,2,0.5,1.5,100,1.5\r\n2005-08-04,1,3,0.5,1.5,100,1.5"));
    HttpClient client(HttpClientOptions::fromSettings());
    clsDailyQuotes quotes(&client);
    Download(quotes, "ABC", QDate(1899, 12, 30), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(0));
    QCOMPARE(Dates(QuoteRows), (QStringList{"20050805", "20050804"}));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].target,
             QByteArray("/table.csv?s=ABC&d=7&e=6&f=2005&g=d&a=11&b=30&c=1899&ignore=.csv"));

    // An error page is a failed fetch whatever it holds.
    server.route("/table.csv", HttpRoute::text("Date,Open,High,Low,Close,Volume,Adj Close\n"
                                               "2005-08-05,1,2,0.5,1.5,100,1.5\n", 404));
    // The body would read as one good day, so only status 404 can make this fail. The two rows of
    // the fetch before must be gone.
    Download(quotes, "ABC", QDate(1899, 12, 30), QDate(2005, 8, 6));
    QCOMPARE(quotes.Error, int16_t(2));
    QVERIFY(QuoteRows.isEmpty());
}

QTEST_MAIN(QuoteFetchTest)
#include "tst_quotefetch.moc"
