// The daily quote download run without its window: the up-to-date test,
// the import (all or nothing per security), cancel, the lines and counters,
// quillon-cli quotes-update, and the setup's logic.
#include "common/Dates.h"
#include "QuoteTestSupport.h"

#include "CliCommands.h"
#include "common/Helpers.h"
#include "common/Regional.h"
#include "common/ChartRecord.h"
#include "download/core/QuoteRun.h"
#include "download/core/QuoteSetup.h"
#include "download/core/QuoteSources.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QElapsedTimer>
#include <QtTest>

#include <map>
#include <sstream>

using namespace quillon;
using namespace quotetest;
using quillon::test::HttpRoute;
using quillon::test::LocalHttpServer;

namespace {

// Yesterday is a Friday, so a security with all its weekdays in has its last record on the day
// before today and counts as up to date.
const QDate kToday(2005, 8, 6); // a Saturday

// The year, month and day as one number, so 6 August 2005 is 20050806. Records and items carry
// their dates in this form.
int32_t Number(const QDate& d)
{
    return quillon::dateNumber(d);
}

// Weekdays from..to with values that float32 holds exactly.
QList<Day> Weekdays(const QDate& from, const QDate& to, double shift = 0)
{
    // The price moves in quarters with the day of the year: 5 August 2005 is day 217, 217 % 40 is
    // 17, and 10 + 17 * 0.25 gives 14.25. The volume is 1000 plus the day of the month. A shift
    // gives the same dates other prices, so that old and new records can be told apart.
    QList<Day> days;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days << Full(d, 10 + (d.dayOfYear() % 40) * 0.25 + shift, 1000 + d.day());
    return days;
}

// Adds one security to the folder, which may already hold others. Each day must have all five
// values, because they are dereferenced unchecked. An empty list makes a security without records.
void MakeSecurity(const QString& folder, const QString& symbol, const QList<Day>& days)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol.toStdString(), ("NAME " + symbol).toStdString(), 1);
    for (const Day& d : days)
        w.AddRecord(Number(d.date), 0, *d.open, *d.high, *d.low, *d.close, *d.volume, 0);
    // The folder must be closed before a reader or a run opens it, so that what they find is
    // complete.
    w.CloseFolder();
}

// A new reader each time, so the records are those in the folder at this moment and not what an
// earlier reader had loaded.
std::vector<metastock::Record> Records(const QString& folder, const QString& symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol.toStdString());
    return r.ReadRecords();
}

// The items the setup makes from a folder's listing.
QList<DownloadItem> ItemsOf(const QString& folder)
{
    QList<quotes::SetupRow> rows;
    // A folder that can't be read gives no items. The run would then have no lines, and the counts
    // in the test would show it.
    if (!quotes::LoadFolderRows(folder, kToday, rows))
        return {};
    // Also checks the rows that the setup leaves unchecked because their last date is today.
    // Whether a security is up to date is then for the run to decide.
    for (auto& row : rows)
        row.checked = true;
    return quotes::SelectionFrom(rows, kToday);
}

} // namespace

// init() and cleanup() run around each test and around each row of a test with data, so no
// records, routes or requests pass from one to the next.
class QuoteRunTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void folderBroughtUpToDate();
    void upToDateTest_data();
    void upToDateTest();
    void sameAnswerTwiceChangesNothing();
    void writerFailureDiscardsThatSecurity();
    void cancelDuringSecondOfFive();
    void cancelAgainstSilentServer();
    void failedFetchesGoOn();
    void cliQuotesUpdate();

    void nextDateMonthRule_data();
    void nextDateMonthRule();
    void headerRowRule();
    void foldersFile();

private:
    std::unique_ptr<test::TestEnvironment> env_;
    std::unique_ptr<test::TempSideFiles> side_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void QuoteRunTest::init()
{
    env_ = std::make_unique<test::TestEnvironment>();
    // Fixes today for the code under test. The items are made with the same date, and the two must
    // agree for the up-to-date lines to come out as expected.
    env_->setToday(kToday);
    side_ = std::make_unique<test::TempSideFiles>();
    server_ = std::make_unique<LocalHttpServer>();
    QVERIFY(server_->isListening());
    // Needs the server to be listening, since its address goes into the settings. The cookie and
    // crumb routes come next, as a run asks for them before its first chart.
    PointAt(*server_);
    ScriptSession(*server_);
    dir_ = std::make_unique<QTemporaryDir>();
}

void QuoteRunTest::cleanup()
{
    // Taken down in the reverse order of init(), the environment last. A test may have reset the
    // server already; a second reset does nothing.
    dir_.reset();
    server_.reset();
    side_.reset();
    env_.reset();
}

void QuoteRunTest::folderBroughtUpToDate()
{
    // Twenty securities with gaps, one without records; the service has
    // every weekday from June to yesterday (Friday).
    const QString folder = dir_->path();
    // These are 48 weekdays, the last five of them 1 to 5 August.
    const QList<Day> all = Weekdays(QDate(2005, 6, 1), QDate(2005, 8, 5));
    std::map<QString, QList<Day>> answers, kept;
    for (int k = 0; k < 20; ++k) {
        const QString symbol = QString("S%1").arg(k, 2, 10, QChar('0'));
        QList<Day> stored;
        // Each security ends one weekday before the one ahead of it. For S00 the last index is 42,
        // which is 29 July.
        for (int j = 0; j < all.size() - 5 - k; ++j)
            if (j % 7 != 3)                    // gaps
                stored << Day(all[j]).withShift(-1);
        // S19 gets no records. The stored days of the others are shifted by -1, so for each date
        // it can be seen whether the stored or the fetched values are in the file.
        MakeSecurity(folder, symbol, k == 19 ? QList<Day>{} : stored);
        kept[symbol] = k == 19 ? QList<Day>{} : stored;
        answers[symbol] = all;
        // The server ignores the range in the request and sends all 48 days each time. Leaving out
        // the days before the range is thus the work of the run.
        server_->route(ChartPath(symbol), HttpRoute::text(ChartJson(all)));
    }

    QuoteRun run;
    // Has to be set up before the start, or the first captions would be missed.
    QSignalSpy captions(&run, &QuoteRun::captionChanged);
    test::startAndWait(run, ItemsOf(folder));
    QCOMPARE(run.lines.size(), 20);
    for (int k = 0; k < 20; ++k)
        QCOMPARE(run.lines[k], QString("Download Complete : S%1").arg(k, 2, 10, QChar('0')));
    QCOMPARE(run.CompletedCount, int16_t(20));
    QCOMPARE(run.UpToDateCount, int16_t(0));
    QCOMPARE(run.NoDataCount, int16_t(0));
    // The caption changes once for each of the first three securities, so the third change has
    // index 2.
    QCOMPARE(captions.at(2).at(0).toString(), QString("3 of 20 Completed."));
    QCOMPARE(run.caption, QString("Download Completed."));
    QVERIFY(run.ranToEnd);

    // The records equal the answers from the first day asked for on (the
    // lookback window replaced); the answer's earlier days leave the
    // stored records as they were.
    std::map<QString, QDate> asked;
    // Cookie and crumb requests have no period1, which reads as 0 and gives 1970. They are entered
    // as "cookie" and "getcrumb", names that no security here has.
    for (const auto& request : server_->requests()) {
        const QUrl url = QUrl::fromEncoded("http://h" + request.target);
        const qint64 period1 = QUrlQuery(url).queryItemValue("period1").toLongLong();
        asked[url.path(QUrl::FullyDecoded).section('/', -1)] = QDateTime::fromSecsSinceEpoch(period1, Qt::UTC).date();
    }
    for (const auto& [symbol, days] : answers) {
        const auto records = Records(folder, symbol);
        std::map<int32_t, metastock::Record> byDate;
        for (const auto& r : records)
            byDate[r.date] = r;
        QVERIFY(asked.count(symbol));
        std::map<int32_t, Day> before;
        for (const Day& d : kept[symbol])
            before.emplace(Number(d.date), d);
        // Three cases. A day in the range asked for must hold the fetched values, gaps included.
        // An earlier day that was stored must hold its old values. An earlier day that was not
        // stored must still be missing.
        for (const Day& answered : days) {
            const auto found = byDate.find(Number(answered.date));
            const bool inRange = answered.date >= asked[symbol];
            if (!inRange && !before.count(Number(answered.date))) {
                QVERIFY2(found == byDate.end(), qPrintable(symbol + " " + answered.date.toString()));
                continue;
            }
            const Day& d = inRange ? answered : before.at(Number(answered.date));
            QVERIFY2(found != byDate.end(), qPrintable(symbol + " " + d.date.toString()));
            // Exact comparison works because the prices are whole quarters, which pass through the
            // float32 of the file unchanged.
            QCOMPARE(found->second.high, *d.high);
            QCOMPARE(found->second.close, *d.close);
            QCOMPARE(found->second.volume, *d.volume);
        }
    }
    // The one without records asked for the whole history.
    const QUrlQuery whole(QUrl::fromEncoded("http://h" + server_->requests().last().target));
    QCOMPARE(whole.queryItemValue("period1"), QString::number(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
    // Others from 35 days before their last date.
    const QUrlQuery first(QUrl::fromEncoded("http://h" + server_->requests()[2].target));
    // The last record of S00 is at all.size() - 6, which is 29 July; 35 days earlier is 24 June.
    QCOMPARE(first.queryItemValue("period1"),
             QString::number(QDateTime(all[all.size() - 6].date.addDays(-35), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));

    // A second run finds them up to date and asks nothing.
    const auto requests = server_->requests().size();
    QuoteRun again;
    // The items are read from the folder again and now have 5 August as last date. With the old
    // items the run would go by the old last dates.
    test::startAndWait(again, ItemsOf(folder));
    QCOMPARE(again.UpToDateCount, int16_t(20));
    QVERIFY(again.lines.first().startsWith("Upto Date : "));
    QCOMPARE(server_->requests().size(), requests);
}

void QuoteRunTest::upToDateTest_data()
{
    QTest::addColumn<QDate>("lastDate");
    QTest::addColumn<QString>("line");
    QTest::newRow("last record today") << kToday << "Upto Date : X";
    // The limit between the two lines: with a last record of yesterday the next date would be
    // today, and nothing is asked. One day older, and the security is fetched.
    QTest::newRow("last record yesterday") << kToday.addDays(-1) << "Upto Date : X";
    QTest::newRow("last record two days ago") << kToday.addDays(-2) << "Download Complete : X";
}

void QuoteRunTest::upToDateTest()
{
    QFETCH(QDate, lastDate);
    QFETCH(QString, line);
    MakeSecurity(dir_->path(), "X", {Full(lastDate, 10)});
    server_->route(ChartPath("X"), HttpRoute::text(ChartJson({Full(kToday.addDays(-1), 11)})));
    QuoteRun run;
    test::startAndWait(run, QList<DownloadItem>{quotes::ItemFor("X", dir_->path(), Number(lastDate), kToday)});
    QCOMPARE(run.lines, QStringList{line});
    // Ties the two together: no request at all for an up-to-date line, not even for the session,
    // and at least one for a download.
    QCOMPARE(server_->requests().isEmpty(), line.startsWith("Upto"));
}

void QuoteRunTest::sameAnswerTwiceChangesNothing()
{
    const QString folder = dir_->path();
    MakeSecurity(folder, "X", Weekdays(QDate(2005, 1, 3), QDate(2005, 3, 31)));
    QList<ChartRecord> rows;
    // The rows cover March and April, while the file holds January to March. The shift of 3 makes
    // the March prices differ from the stored ones.
    QVERIFY(quotes::ReadChartAnswer(ChartJson(Weekdays(QDate(2005, 3, 1), QDate(2005, 4, 29), 3)), kToday, rows).has_value());
    QVERIFY(ImportQuoteRows(folder, "X", rows).has_value());
    const auto once = Records(folder, "X");
    // The data file of the folder's only security. Comparing its bytes also catches a change that
    // the records read back would not show.
    QFile data(folder + "/F1.DAT");
    QVERIFY(data.open(QIODevice::ReadOnly));
    const QByteArray bytes = data.readAll();
    // Closed before the second import, so the import has the file to itself and the object can be
    // opened again afterwards.
    data.close();
    const Outcome<int> second = ImportQuoteRows(folder, "X", rows);
    QVERIFY(second.has_value());
    // The result counts the rows handed over, 23 for March and 21 for April, even though the
    // second import changes nothing.
    QCOMPARE(*second, int(rows.size()));
    QCOMPARE(Records(folder, "X"), once);
    QVERIFY(data.open(QIODevice::ReadOnly));
    QCOMPARE(data.readAll(), bytes);
    // March replaced, January and February kept, April added.
    QCOMPARE(once.front().date, 20050103);
    QCOMPARE(once.back().date, 20050429);
}

void QuoteRunTest::writerFailureDiscardsThatSecurity()
{
    const QString folder = dir_->path();
    MakeSecurity(folder, "BAD", Weekdays(QDate(2005, 7, 1), QDate(2005, 7, 20)));
    MakeSecurity(folder, "GOOD", Weekdays(QDate(2005, 7, 1), QDate(2005, 7, 20)));
    const auto before = Records(folder, "BAD");
    // A value the file cannot hold, after rows that it can.
    QList<Day> days = Weekdays(QDate(2005, 7, 18), QDate(2005, 8, 5), 5);
    // 1e300 is a valid double and passes the reading, but float32 ends near 3.4e38. It is placed
    // on 3 August, after twelve good rows, so a writer that saved row by row would leave those
    // behind.
    days[days.size() - 3].high = 1e300;
    server_->route(ChartPath("BAD"), HttpRoute::text(ChartJson(days)));
    server_->route(ChartPath("GOOD"), HttpRoute::text(ChartJson(Weekdays(QDate(2005, 7, 18), QDate(2005, 8, 5)))));
    // This symbol gets a good answer but is not created in the folder, so its failure can only
    // come from the import.
    server_->route(ChartPath("NONE"), HttpRoute::text(ChartJson(Weekdays(QDate(2005, 7, 18), QDate(2005, 8, 5)))));

    QuoteRun run;
    test::startAndWait(run, QList<DownloadItem>{quotes::ItemFor("BAD", folder, 20050720, kToday), quotes::ItemFor("GOOD", folder, 20050720, kToday),
             quotes::ItemFor("NONE", folder, 20050720, kToday)});
    QCOMPARE(run.lines.size(), 3);
    QVERIFY2(run.lines[0].startsWith("Import Failed : BAD ("), qPrintable(run.lines[0]));
    QCOMPARE(run.lines[1], QString("Download Complete : GOOD"));
    QVERIFY2(run.lines[2].startsWith("Import Failed : NONE ("), qPrintable(run.lines[2])); // no such security
    QCOMPARE(run.CompletedCount, int16_t(1));
    // A failed import is counted with the securities that got no data. The run has no counter of
    // its own for it that is checked here.
    QCOMPARE(run.NoDataCount, int16_t(2));
    // The good rows before the bad one must not have reached the file either: a security is
    // imported as a whole or not at all.
    QCOMPARE(Records(folder, "BAD"), before);
    QCOMPARE(Records(folder, "GOOD").back().date, 20050805);
}

void QuoteRunTest::cancelDuringSecondOfFive()
{
    const QString folder = dir_->path();
    QList<DownloadItem> items;
    for (int k = 1; k <= 5; ++k) {
        const QString symbol = QString("C%1").arg(k);
        MakeSecurity(folder, symbol, {Full(QDate(2005, 8, 1), 10)});
        HttpRoute answer = HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 20)}));
        // Long enough that the cancel, sent 50 ms after C2 is announced, finds its request still
        // waiting for the answer.
        if (k == 2)
            answer.delayMs = 300;
        server_->route(ChartPath(symbol), answer);
        items << quotes::ItemFor(symbol, folder, 20050801, kToday);
    }
    QuoteRun run;
    connect(&run, &QuoteRun::fetching, this, [&](const QString& symbol) {
        // The timer lets the request go out first. A direct call to cancel() here would come while
        // the signal is still being handled.
        if (symbol == "C2")
            QTimer::singleShot(50, &run, &QuoteRun::cancel); // a click while the service is asked
    });
    QSignalSpy finished(&run, &QuoteRun::finished);
    test::startAndWait(run, items);
    // The request in flight is aborted: C2 gets no line and stays as it was.
    QCOMPARE(run.lines, (QStringList{"Download Complete : C1"}));
    // The caption stays at the last count reached and doesn't turn into "Download Completed.".
    QCOMPARE(run.caption, QString("1 of 5 Completed."));
    QCOMPARE(run.CompletedCount, int16_t(1));
    QVERIFY(!run.ranToEnd);
    // A cancelled run still reports finished, and only once. ranToEnd is what tells it from a run
    // that got through.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(Records(folder, "C2").back().date, 20050801);
    QCOMPARE(Records(folder, "C3").back().date, 20050801);
}

void QuoteRunTest::cancelAgainstSilentServer()
{
    const QString folder = dir_->path();
    MakeSecurity(folder, "Q", {Full(QDate(2005, 8, 1), 10)});
    HttpRoute silent;
    silent.silent = true;
    server_->route(ChartPath("Q"), silent);
    QuoteRun run;
    QElapsedTimer clock;
    connect(&run, &QuoteRun::fetching, this, [&] {
        // The delay gives the cookie and the crumb time to arrive, so that the cancel meets the
        // chart request which gets no answer.
        QTimer::singleShot(300, &run, [&] {
            // Started just before the cancel, so the delay above is not part of the measured time.
            // If the cancel never came, the clock would stay invalid and the check below would
            // fail.
            clock.start();
            run.cancel();
        });
    });
    test::startAndWait(run, QList<DownloadItem>{quotes::ItemFor("Q", folder, 20050801, kToday)});
    QVERIFY2(clock.isValid() && clock.elapsed() < 1000, "ended within a second of Cancel");
    QVERIFY(!run.isRunning());
    QVERIFY(run.lines.isEmpty());
    QVERIFY(!run.ranToEnd);
    // The server learns of the closed connection through the event loop, so the count is tried
    // repeatedly until it reaches 0 or the time is up.
    QTRY_COMPARE(server_->openConnections(), 0); // the request in flight was aborted
}

void QuoteRunTest::failedFetchesGoOn()
{
    const QString folder = dir_->path();
    MakeSecurity(folder, "A", {Full(QDate(2005, 8, 1), 10)});
    MakeSecurity(folder, "B", {Full(QDate(2005, 8, 1), 10)});
    MakeSecurity(folder, "C", {Full(QDate(2005, 8, 1), 10)});
    // Being told to slow down ends the fetch of this security but not the run: B and C are still
    // asked for.
    server_->route(ChartPath("A"), HttpRoute::text("Too Many Requests", 429));
    server_->route(ChartPath("B"), HttpRoute::text("<html>oops</html>"));
    server_->route(ChartPath("C"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 20)})));
    QList<DownloadItem> items;
    for (const char* s : {"A", "B", "C"})
        items << quotes::ItemFor(s, folder, 20050801, kToday);
    QuoteRun run;
    test::startAndWait(run, items);
    QCOMPARE(run.lines.size(), 3);
    QCOMPARE(run.lines[0], QString("No Data Available : A (Too Many Requests)"));
    // The line says why: the answer read, or the client's reason.
    QVERIFY2(run.lines[1].startsWith("No Data Available : B (") && run.lines[1].endsWith(")"), qPrintable(run.lines[1]));
    QCOMPARE(run.lines[2], QString("Download Complete : C"));
    QCOMPARE(run.NoDataCount, int16_t(2));
    // The one record made at the start is untouched by the failed fetch.
    QCOMPARE(Records(folder, "B").size(), size_t(1));

    // No connection at all: every fetched security reads No Data, to the end.
    server_.reset();
    QuoteRun offline;
    test::startAndWait(offline, items);
    QCOMPARE(offline.lines.size(), 3);
    for (int k = 0; k < 3; ++k)
        QVERIFY2(offline.lines[k].startsWith(QString("No Data Available : %1 (").arg(QChar('A' + k)))
                     && offline.lines[k].contains("refused", Qt::CaseInsensitive),
                 qPrintable(offline.lines[k]));
    // Failed fetches don't count as an early end; in these tests only a cancel leaves ranToEnd
    // false.
    QVERIFY(offline.ranToEnd);
}

void QuoteRunTest::cliQuotesUpdate()
{
    const QString folder = dir_->path();
    MakeSecurity(folder, "AA", Weekdays(QDate(2005, 7, 1), QDate(2005, 7, 15)));
    MakeSecurity(folder, "BB", Weekdays(QDate(2005, 7, 1), QDate(2005, 7, 20)));
    MakeSecurity(folder, "CC", Weekdays(QDate(2005, 7, 1), QDate(2005, 8, 5)));
    server_->route(ChartPath("AA"), HttpRoute::text(ChartJson(Weekdays(QDate(2005, 6, 1), QDate(2005, 8, 5)))));
    server_->route(ChartPath("BB"), HttpRoute::text(ChartError("Not Found", "No data found"), 404));

    std::ostringstream out, err;
    // One security without data is enough for the failed exit code, even though AA was downloaded
    // and CC was up to date.
    QCOMPARE(cli::Run({"quotes-update", folder.toStdString()}, out, err), cli::kExitFailed);
    const QStringList printed = QString::fromStdString(out.str()).split('\n');
    // Three lines and the empty piece after the last line feed.
    QCOMPARE(printed.size(), 4);
    QCOMPARE(printed[0], QString("Download Complete : AA"));
    // The line carries the service's words and the client's reason.
    QVERIFY2(printed[1].startsWith("No Data Available : BB (") && printed[1].contains("HTTP 404 from http://127.0.0.1")
                 && !printed[1].contains("crumb"),
             qPrintable(printed[1]));
    QCOMPARE(printed[2], QString("Upto Date : CC"));
    QCOMPARE(Records(folder, "AA").back().date, 20050805);

    server_->route(ChartPath("BB"), HttpRoute::text(ChartJson(Weekdays(QDate(2005, 6, 1), QDate(2005, 8, 5)))));
    // The stream would otherwise keep the lines of the first call, and the comparison takes the
    // whole text.
    out.str("");
    // The symbols after the folder limit the update and set its order, BB before AA. AA is up to
    // date now because the first call brought it to 5 August.
    QCOMPARE(cli::Run({"quotes-update", folder.toStdString(), "BB", "AA"}, out, err), cli::kExitOk);
    QCOMPARE(QString::fromStdString(out.str()), QString("Download Complete : BB\nUpto Date : AA\n"));

    out.str("");
    QCOMPARE(cli::Run({"quotes-update", (folder + "/missing").toStdString()}, out, err), cli::kExitFailed);
    // Without a folder it is a mistake in the call, with an exit code of its own, unlike a folder
    // that can't be read.
    QCOMPARE(cli::Run({"quotes-update"}, out, err), cli::kExitUsage);
}

void QuoteRunTest::nextDateMonthRule_data()
{
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("next");
    // The rows compare month numbers. From January to March the difference is 2 and the last date
    // itself is the next one. In the other rows it is 1, -11, 0 and -1, and the day after is
    // taken.
    QTest::newRow("January, today March: the last date") << QDate(2005, 1, 20) << QDate(2005, 3, 10) << QDate(2005, 1, 20);
    QTest::newRow("February, today March: the day after") << QDate(2005, 2, 28) << QDate(2005, 3, 10) << QDate(2005, 3, 1);
    QTest::newRow("December, today January: the day after") << QDate(2004, 12, 31) << QDate(2005, 1, 5) << QDate(2005, 1, 1);
    QTest::newRow("same month") << QDate(2005, 8, 5) << QDate(2005, 8, 6) << QDate(2005, 8, 6);
    // Almost four years apart, but August less September is -1, so the next date is simply 2
    // September 2001.
    QTest::newRow("years apart, months only") << QDate(2001, 9, 1) << QDate(2005, 8, 6) << QDate(2001, 9, 2);
}

void QuoteRunTest::nextDateMonthRule()
{
    QFETCH(QDate, last);
    QFETCH(QDate, today);
    QFETCH(QDate, next);
    QCOMPARE(quotes::NextDateFor(last, today), next);
    // Symbol and folder are passed with blanks around them, which the item must drop.
    const DownloadItem item = quotes::ItemFor(" X ", " /f ", Number(last), today);
    QCOMPARE(item.NextDate, next);
    // Counted back from the last date and not from the next one, so the month rule has no effect
    // on it.
    QCOMPARE(item.LookbackDate, last.addDays(-35));
    QCOMPARE(item.Symbol, QString("X"));
    QCOMPARE(item.Folder, QString("/f"));
}

void QuoteRunTest::headerRowRule()
{
    using quotes::SetupRow;
    // A row without symbol is a header, and its text is the folder for the rows below it, up to
    // the next header. The first header is unchecked while Alpha under it is checked, which shows
    // that only the check of the security itself counts.
    const QList<SetupRow> rows = {
        {" /one ", "", "", false},
        {"Alpha", " A ", "05/08/2005", true, 20050805},
        {"Beta", "B", "N/A", true},
        {"Gamma", "G", "01/08/2005", false, 20050801},
        {"/two", "", "", true},
        {"Delta", "D", "06/08/2005", true, 20050806},
    };
    const QList<DownloadItem> items = quotes::SelectionFrom(rows, kToday);
    // Alpha, Beta and Delta. Gamma is unchecked, and the two headers make no items. Delta is taken
    // although its last date is today.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].Symbol, QString("A"));
    QCOMPARE(items[0].Folder, QString("/one"));
    QCOMPARE(items[0].NextDate, QDate(2005, 8, 6));
    // 35 days before 5 August.
    QCOMPARE(items[0].LookbackDate, QDate(2005, 7, 1));
    QCOMPARE(items[1].Symbol, QString("B")); // no last date: kept, without dates
    QVERIFY(!items[1].NextDate.isValid());
    QCOMPARE(items[2].Folder, QString("/two"));
    // Without a lookback date the fetch starts at the beginning of the whole history; otherwise it
    // starts at the lookback date, as for the first item.
    QCOMPARE(FirstFetchDate(items[1]), QDate(1899, 12, 30));
    QCOMPARE(FirstFetchDate(items[0]), QDate(2005, 7, 1));

    // Rows loaded from a folder: a checked header, then the securities,
    // checked unless their last date is today.
    MakeSecurity(dir_->path(), "T", {Full(kToday, 1)});
    MakeSecurity(dir_->path(), "Y", {Full(kToday.addDays(-1), 1)});
    MakeSecurity(dir_->path(), "E", {});
    QList<SetupRow> loaded;
    // The folder is given with blanks around it, and the header below must show it without them.
    QVERIFY(quotes::LoadFolderRows(" " + dir_->path() + " ", kToday, loaded));
    QCOMPARE(loaded.size(), 4);
    QVERIFY(loaded[0].isHeader() && loaded[0].checked);
    QCOMPARE(loaded[0].text, dir_->path());
    // Day first, then month; the number beside it holds the same date as year, month and day.
    QCOMPARE(loaded[1].lastDate, QString("06/08/2005"));
    QCOMPARE(loaded[1].lastDateNumber, 20050806);
    QVERIFY(!loaded[1].checked);
    QVERIFY(loaded[2].checked);
    QCOMPARE(loaded[3].lastDate, QString("N/A"));
    QVERIFY(loaded[3].checked);
    QList<SetupRow> none;
    // A folder that doesn't exist gives false and adds no rows, not even a header.
    QVERIFY(!quotes::LoadFolderRows(dir_->path() + "/nothing", kToday, none));
    QVERIFY(none.isEmpty());
}

void QuoteRunTest::foldersFile()
{
    const QString path = side_->path() + "/folders.txt";
    // A plain path, one with the separator in it, one with quotation marks, and one with blanks at
    // both ends.
    const QStringList folders{"/data/a", "/data/with, comma", "/data/\"quoted\"", " /data/blank "};
    QVERIFY(quotes::WriteFoldersFile(path, folders));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A field is quoted only if it needs it, and a quotation mark inside is doubled. The blanks
    // around the last path are already dropped when writing, so that path alone doesn't come back
    // as it was given.
    QCOMPARE(f.readAll(), QByteArray("/data/a\r\n\"/data/with, comma\"\r\n\"/data/\"\"quoted\"\"\"\r\n/data/blank\r\n"));
    QCOMPARE(quotes::ReadFoldersFile(path), (QStringList{"/data/a", "/data/with, comma", "/data/\"quoted\"", "/data/blank"}));
    // Lines written by hand: every comma-separated field is a folder.
    QFile hand(side_->path() + "/hand.txt");
    QVERIFY(hand.open(QIODevice::WriteOnly));
    // Line feeds without CR, two folders on one line, blanks before a quoted field, a comma inside
    // the quotes that doesn't separate, and an empty line that gives no folder.
    hand.write("/x,/y\n  \"/z, q\"\n\n");
    // Writes out what is still buffered; before that the reader could find the file empty.
    hand.close();
    QCOMPARE(quotes::ReadFoldersFile(hand.fileName()), (QStringList{"/x", "/y", "/z, q"}));
    // A file that doesn't exist reads as an empty list, with no separate sign of an error.
    QVERIFY(quotes::ReadFoldersFile(side_->path() + "/none.txt").isEmpty());
}

QTEST_MAIN(QuoteRunTest)
#include "tst_quoterun.moc"
