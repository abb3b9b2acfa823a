// quillon-cli nse-update and nse-index-update against a local archive.
#include "tst_nse_support.h"

#include "CliCommands.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// Gives a price file with the header and one TCS row. The date goes into the TIMESTAMP column just
// as it is passed, so callers write it in the file's own form, such as 22-MAR-2021. Header and row
// both end in a comma.
QByteArray day(const QByteArray& date)
{
    return "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n"
           "TCS,EQ,1,2,0.5,1.5,1,1,10,10," + date + ",1,INE0,\n";
}

// Exit code and the two streams, kept apart so that a test can tell a report on out from an error
// on err.
struct Output {
    int code;
    std::string out, err;
};

// Calls the command in this process instead of starting a program, so it sees the settings, the
// set date and the local server of the running test. It returns only when the command has ended.
Output run(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no row sees
// the files, routes or request counts of another.
class NseCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void update();
    void updateFailures_data();
    void updateFailures();
    void indexUpdate();
    void indexArchive_data();
    void indexArchive();
    void fillAGap();
    void fillAnIndexGap();
    void exitStatus_data();
    void exitStatus();
    void waitUntilPublished();
    void waitUntilTheDeadline();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// The server must exist before the addresses are set, since its port is part of them.
void NseCliTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    // For 22 March 2021 this gives /cm22MAR2021bhav.csv.zip, with the month as three capital
    // letters; the routes in the tests must be spelled the same way.
    Settings::setValue(SettingKey::NseClassicDayUrl, base + "/cm{DD}{MMM}{YYYY}bhav.csv.zip");
    // Here the month is two digits: 2 January 2024 gives /ind_close_all_02012024.csv.
    Settings::setValue(SettingKey::NseIndexDayUrl, base + "/ind_close_all_{DD}{MM}{YYYY}.csv");
    Settings::setValue(SettingKey::NseSpacingMs, "0");
}

// The environment was made first and goes last, after the server and the folder.
void NseCliTest::cleanup()
{
    server_.reset();
    dir_.reset();
    env_.reset();
}

// Three days are due, 22 to 24 March, and the 23rd has no route, so it must be counted as a day
// without a file and must not stop the run.
void NseCliTest::update()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    // The stored date is the last day already done; the run starts on the day after it.
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 21)));
    server_->route("/cm22MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("22-MAR-2021"))));
    server_->route("/cm24MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("24-MAR-2021"))));
    const Output o = run({"nse-update", dir_->path().toStdString()});
    QCOMPARE(o.code, 0);
    // The whole text is compared, so the singular and plural forms ("1 record", "2 days") and the
    // order of the days are fixed too.
    QCOMPARE(QString::fromStdString(o.out),
             QStringLiteral("2021-03-22 Updated: 1 record\n2021-03-24 Updated: 1 record\n"
                            "Completed: 2 days stored, 1 day without a file. The folder is up to date to 2021-03-24.\n"));
    // The date moves past the missing 23rd to the last day stored.
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 24));
    QCOMPARE(int(records(dir_->path(), "TCS").size()), 2);
}

// Exit code 1 stands for a run that failed, 2 for a command line that could not be used. An empty
// args list means the usual command with the test folder.
void NseCliTest::updateFailures_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("not prepared") << false << 200 << QStringList{} << 1;
    QTest::newRow("refused") << true << 403 << QStringList{} << 1;
    QTest::newRow("no folder given") << true << 200 << QStringList{"nse-update"} << 2;
}

void NseCliTest::updateFailures()
{
    QFETCH(bool, prepared);
    QFETCH(int, status);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    env_->setToday(QDate(2021, 3, 23));
    // Without this date the folder counts as not prepared, which is what the first row needs.
    if (prepared)
        QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 22)));
    server_->route("/cm23MAR2021bhav.csv.zip", HttpRoute::text("Access Denied", status));
    // The default command; a row with its own arguments replaces it whole, which is how the folder
    // can be left out.
    std::vector<std::string> a{"nse-update", dir_->path().toStdString()};
    if (!args.isEmpty()) {
        a.clear();
        for (const QString& s : args)
            a.push_back(s.toStdString());
    }
    const Output o = run(a);
    QCOMPARE(o.code, code);
    // The wording is left open, but a failure must say something on the error stream.
    QVERIFY(!o.err.empty());
}

// Goes through the refused calls first and the good one last, because the request count in between
// must still be zero.
void NseCliTest::indexUpdate()
{
    env_->setToday(QDate(2024, 1, 2));
    server_->route("/ind_close_all_02012024.csv",
                   HttpRoute::text("Index Name,Index Date,Open Index Value,High Index Value,Low Index Value,"
                                   "Closing Index Value,Volume\nNifty 50,02-01-2024,1,2,0.5,1.5,100\n"));
    // This subfolder is not made here, so the command meets a path that does not exist yet.
    const std::string folder = (dir_->path() + "/idx").toStdString();
    Output o = run({"nse-index-update", folder});
    QCOMPARE(o.code, 1); // an empty folder needs --from
    QVERIFY(o.err.find("--from") != std::string::npos);
    // There is no month 13, so the date is a command line error (2), unlike the missing --from
    // above (1).
    QCOMPARE(run({"nse-index-update", folder, "--from", "2024-13-01"}).code, 2);
    // Outside the years the files hold, or after today: refused before any request.
    for (const char* from : {"1850-01-01", "2100-01-01", "2024-01-03"}) {
        // With today set to 2024-01-02, the date 2024-01-03 is the nearest one that must be
        // refused. The message has to repeat the date given.
        const Output refused = run({"nse-index-update", folder, "--from", from});
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.find(from) != std::string::npos, refused.err.c_str());
    }
    // Covers all five calls so far: the one without --from, the one with month 13 and the three of
    // the loop.
    QCOMPARE(server_->requests().size(), 0);
    // 1 January has no route and counts as the day without a file; 2 January is stored.
    o = run({"nse-index-update", folder, "--from", "2024-01-01"});
    QCOMPARE(o.code, 0);
    QCOMPARE(QString::fromStdString(o.out), QStringLiteral("2024-01-02 Updated: 1 record\n"
                            "Completed: 1 day stored, 1 day without a file. The folder is up to date to 2024-01-02.\n"));
    // The row is called "Nifty 50" in the file and is stored under the symbol NIFTY50.
    QCOMPARE(int(records(QString::fromStdString(folder), "NIFTY50").size()), 1);
}

// With a download site set, nse-index-update takes the site's archive, as
// the screen does; an archive with a link out of the folder is refused.
void NseCliTest::indexArchive_data()
{
    QTest::addColumn<bool>("linkOut");
    QTest::addColumn<int>("code");
    QTest::newRow("index archive") << false << 0;
    QTest::newRow("a link out of the folder") << true << 1;
}

void NseCliTest::indexArchive()
{
    QFETCH(bool, linkOut);
    QFETCH(int, code);
    Entry master;
    master.name = "MASTER";
    // The length only has to be recognisable: the size check after the run looks for the same 53
    // bytes.
    master.data = QByteArray(53, 'm');
    QList<Entry> entries{master};
    // The entry "sub" points to the folder itself. Read as text, sub/sub/../../outside cancels out
    // to a path within the folder. Followed through the link, each "sub" stays in the folder and
    // the two ".." then climb two levels above it. The refusal must therefore not rest on the text
    // of the path alone.
    if (linkOut) {
        Entry sub;
        sub.name = "sub";
        sub.linkTarget = ".";
        Entry f1;
        f1.name = "F1.DAT";
        f1.linkTarget = "sub/sub/../../outside/F1.DAT";
        entries << sub << f1;
    }
    server_->route("/site/downloads/index.zip", HttpRoute::text(zipBytes(entries)));
    // The command adds /downloads/index.zip to this address. No --from is passed below although
    // the folder is empty: that is needed only for the daily files.
    Settings::setValue(SettingKey::DownloadSiteHost, QStringLiteral("http://127.0.0.1:%1/site").arg(server_->port()));
    const QString folder = dir_->path() + "/index";
    QVERIFY(QDir().mkpath(folder));
    const Output o = run({"nse-index-update", folder.toStdString()});
    QCOMPARE(o.code, code);
    if (code == 0) {
        QVERIFY2(QString::fromStdString(o.out).endsWith("Download Complete.\n"), o.out.c_str());
        QCOMPARE(QFileInfo(folder + "/MASTER").size(), qint64(53));
    } else {
        // The refused archive must end in a message on the error stream as well as in exit code 1.
        QVERIFY2(!o.err.empty(), o.out.c_str());
        QVERIFY(!QFileInfo::exists(folder + "/F1.DAT") || !QFileInfo(folder + "/F1.DAT").isSymLink());
        QVERIFY(!QFileInfo::exists(dir_->path() + "/outside/F1.DAT"));
    }
}

void NseCliTest::fillAGap()
{
    // Two securities without 2021-03-23: a folder gap. values.dat is later.
    env_->setToday(QDate(2021, 3, 31));
    const QString folder = dir_->path();
    {
        // Each security is closed before the next is created, and the folder is closed before the
        // command opens the same files.
        metastock::SecurityWriter w;
        w.OpenFolder(folder.toStdString());
        for (const char* s : {"TCS", "INFY"}) {
            w.CreateSecurity(s, s, 1);
            for (int d : {20210322, 20210324})
                w.AddRecord(d, 0, 1, 2, 0.5, 1.5, 100, 0);
            w.CloseSecurity();
        }
        w.CloseFolder();
    }
    // By this date nothing up to the 26th is due, so the hole on the 23rd can be found only by
    // looking at the records.
    QVERIFY(ValuesFile::write(folder, QDate(2021, 3, 26)));
    const QByteArray file = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n"
                            "TCS,EQ,1,2,0.5,1.5,1,1,10,10,23-MAR-2021,1,INE0,\n"
                            "INFY,EQ,1,2,0.5,1.5,1,1,10,10,23-MAR-2021,1,INE1,\n";
    server_->route("/cm23MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", file)));
    // A span that ends before it starts is a command line error. It makes no request either, as
    // the count of one after the next run shows.
    QCOMPARE(run({"nse-update", folder.toStdString(), "--from", "2021-03-24", "--to", "2021-03-22"}).code, 2);
    const Output o = run({"nse-update", folder.toStdString(), "--from", "2021-03-22", "--to", "2021-03-24"});
    QCOMPARE(o.code, 0);
    // Only the gap of the span is asked for (not 2021-03-25 and 26, also missing).
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].path, QStringLiteral("/cm23MAR2021bhav.csv.zip"));
    QCOMPARE(QString::fromStdString(o.out),
             QStringLiteral("2021-03-23 Updated: 2 records\n"
                            "Completed: 1 day stored, 0 days without a file. The folder is up to date to 2021-03-26.\n"));
    // Filling an old day must not set the date back to the 23rd or to the end of the span.
    QCOMPARE(ValuesFile::read(folder), QDate(2021, 3, 26));
    QCOMPARE(int(records(folder, "INFY").size()), 3);
    // The new record goes between the 22nd and the 24th, not to the end: records stay in date
    // order.
    QCOMPARE(records(folder, "TCS")[1].date, 20210323);
}

// The index counterpart of fillAGap(). No values.dat is written here; the missing day is found
// from the records alone.
void NseCliTest::fillAnIndexGap()
{
    env_->setToday(QDate(2024, 1, 10));
    const QString folder = dir_->path();
    {
        metastock::SecurityWriter w;
        w.OpenFolder(folder.toStdString());
        // The name is the same as in the index file's row, so the new value joins this security;
        // the count of four records below would fail if a second one were made.
        w.CreateSecurity("NIFTY50", "Nifty 50", 1);
        for (int d : {20240101, 20240103, 20240104})
            w.AddRecord(d, 0, 1, 2, 0.5, 1.5, 100, 0);
        w.CloseSecurity();
        w.CloseFolder();
    }
    server_->route("/ind_close_all_02012024.csv",
                   HttpRoute::text("Index Name,Index Date,Open Index Value,High Index Value,Low Index Value,"
                                   "Closing Index Value,Volume\nNifty 50,02-01-2024,1,2,0.5,1.5,100\n"));
    const Output o = run({"nse-index-update", folder.toStdString(), "--from", "2024-01-01", "--to", "2024-01-04"});
    QCOMPARE(o.code, 0);
    // 1, 3 and 4 January are in the folder already, so 2 January is the one day of the span that
    // is requested.
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].path, QStringLiteral("/ind_close_all_02012024.csv"));
    const auto recs = records(folder, "NIFTY50");
    QCOMPARE(int(recs.size()), 4);
    QCOMPARE(recs[1].date, 20240102);
}

// The exit code tells a script why today's file is missing: 0 when it was stored, 3 when it is a
// trading day and the file may still come, 4 on a weekend day or holiday, when waiting is
// pointless.
void NseCliTest::exitStatus_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("up to date") << QDate(2021, 3, 24) << true << 0
                                << "Completed: 1 day stored, 0 days without a file. The folder is up to date to 2021-03-24.";
    QTest::newRow("not yet published") << QDate(2021, 3, 24) << false << 3
                                       << "Completed: 0 days stored, 1 day without a file. The folder is up to date to "
                                          "2021-03-23. Today's file (2021-03-24) is not published yet.";
    // The run starts on Wednesday the 24th: Wednesday to Friday are stored and Saturday has no
    // file, so the folder is up to date to the 26th.
    QTest::newRow("a Saturday") << QDate(2021, 3, 27) << false << 4
                                << "Completed: 3 days stored, 1 day without a file. The folder is up to date to 2021-03-26.";
    // 29 March 2021 is a Monday. The same three days are stored as for the Saturday, and the code
    // is again 4, not 3, although the day is a weekday.
    QTest::newRow("a holiday") << QDate(2021, 3, 29) << false << 4
                               << "Completed: 3 days stored, 2 days without a file. The folder is up to date to 2021-03-26.";
}

void NseCliTest::exitStatus()
{
    QFETCH(QDate, today);
    QFETCH(bool, published);
    QFETCH(int, code);
    QFETCH(QString, lastLine);
    env_->setToday(today);
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 23)));
    // Sets up the server as it would look on that day: a file for each weekday before today, and
    // today's only when the row says it is published.
    for (QDate d(2021, 3, 24); d <= today; d = d.addDays(1)) {
        // The month is written out here, so the rows must stay within March 2021. The date in the
        // file itself is put in capitals, as "Mar" has to become "MAR".
        const QByteArray name = "/cm" + d.toString("dd").toLatin1() + "MAR2021bhav.csv.zip";
        // dayOfWeek() is 1 for Monday and 6 for Saturday, so the 27th and 28th never get a route.
        if (d.dayOfWeek() < 6 && (d < today || published))
            server_->route(QString::fromLatin1(name), HttpRoute::text(zipOne("f.csv", day(d.toString("dd-MMM-yyyy").toUpper().toLatin1()))));
    }
    const Output o = run({"nse-update", dir_->path().toStdString()});
    QCOMPARE(o.code, code);
    // Lines for the single days come before the summary and differ from row to row, so just the
    // last one is compared.
    const QStringList lines = QString::fromStdString(o.out).trimmed().split('\n');
    QCOMPARE(lines.last(), lastLine);
    if (today == QDate(2021, 3, 29))
        QVERIFY(lines.contains("2021-03-29 holiday (Holi)"));
}

// Settings making --wait short: tries every waitMs until the deadline is
// deadlineMs away (Asia/Kolkata). False when the deadline would pass
// midnight there.
static bool shortWait(int waitMs, int deadlineMs)
{
    // The deadline is a time of day in India, whatever the time zone of the machine that runs the
    // test.
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Kolkata"));
    const QDateTime until = now.addMSecs(deadlineMs);
    // The setting holds a time without a date. At 23:59:30 a deadline one minute away would be
    // written as 00:00:30, which on the same day is already past.
    if (until.date() != now.date())
        return false;
    // The setting is in minutes, so it needs the six decimals: 300 ms becomes 0.005000 and 400 ms
    // becomes 0.006667.
    Settings::setValue(SettingKey::NseWaitMinutes, QString::number(waitMs / 60000.0, 'f', 6));
    // Milliseconds are dropped, so the deadline can come up to a second earlier than asked for.
    Settings::setValue(SettingKey::NseWaitUntil, until.time().toString("HH:mm:ss"));
    return true;
}

void NseCliTest::waitUntilPublished()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 23)));
    if (!shortWait(300, 60000))
        QSKIP("too close to midnight in India");
    // The file appears after the second try.
    QTimer poll;
    // run() below blocks this function, so the timer can fire only while the command processes
    // events during its wait. The third try comes 300 ms after the second and the check runs every
    // 10 ms, so the file is in place in time. Later ticks just set the same route again.
    connect(&poll, &QTimer::timeout, [&] {
        if (server_->requests().size() >= 2)
            server_->route("/cm24MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("24-MAR-2021"))));
    });
    poll.start(10);
    const QString log = dir_->path() + "/run.log";
    const Output o = run({"nse-update", dir_->path().toStdString(), "--wait", "--log", log.toStdString()});
    QCOMPARE(o.code, 0);
    // Two tries without a file and the one that finds it.
    QCOMPARE(server_->requests().size(), 3);
    const QStringList lines = QString::fromStdString(o.out).trimmed().split('\n');
    // One line for each of the two waits, then the stored day and the summary.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[0].startsWith("2021-03-24: the file is not published yet; next try at "), qPrintable(lines[0]));
    QCOMPARE(lines[2], QStringLiteral("2021-03-24 Updated: 1 record"));
    QCOMPARE(lines[3], QStringLiteral("Completed: 1 day stored, 0 days without a file. The folder is up to date to 2021-03-24."));
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 24));
    // The log: every line, with the time in India.
    const QStringList logged = QString::fromUtf8(readFile(log)).trimmed().split('\n');
    // The log must hold the same four lines as the output, in the same order, each with a time
    // stamp in front.
    QCOMPARE(logged.size(), 4);
    static const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d IST ");
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(stamp.match(logged[i]).hasMatch(), qPrintable(logged[i]));
        QVERIFY(logged[i].endsWith(lines[i]));
    }
}

// No route is ever set, so every try fails and the run has to end by itself at the deadline, with
// the code for a file not yet published.
void NseCliTest::waitUntilTheDeadline()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 23)));
    // The deadline is kept to the second: 1.5 to 2.5 s away.
    if (!shortWait(400, 2500))
        QSKIP("too close to midnight in India");
    const QString log = dir_->path() + "/run.log";
    QElapsedTimer clock;
    clock.start();
    const Output o = run({"nse-update", dir_->path().toStdString(), "--wait", "--log", log.toStdString()});
    QCOMPARE(o.code, 3);
    // A wide upper limit: the deadline is at most 2.5 s away, and the rest allows for a slow
    // machine.
    QVERIFY(clock.elapsed() < 5000);
    // With 400 ms between tries, 1.5 s leaves room for tries at 0, 400, 800 and 1200 ms, and 2.5 s
    // for seven. The limits of 3 and 8 add one on either side.
    QVERIFY2(server_->requests().size() >= 3 && server_->requests().size() <= 8, qPrintable(QString::number(server_->requests().size())));
    QVERIFY2(o.out.find("no try is left before") != std::string::npos, o.out.c_str());
    QVERIFY(QString::fromStdString(o.out).trimmed().endsWith("Today's file (2021-03-24) is not published yet."));
    // The date must stay on the 23rd; if it moved to today, the next run would pass over the file
    // once it is published.
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 23));
    // A second run appends to the log.
    const int before = int(QString::fromUtf8(readFile(log)).trimmed().split('\n').size());
    Settings::setValue(SettingKey::NseWaitUntil, "00:00");
    // Without --wait there is a single try and no waiting line, so the log grows by exactly one
    // line.
    QCOMPARE(run({"nse-update", dir_->path().toStdString(), "--log", log.toStdString()}).code, 3);
    QCOMPARE(int(QString::fromUtf8(readFile(log)).trimmed().split('\n').size()), before + 1);
}

QTEST_MAIN(NseCliTest)
#include "tst_nse_cli.moc"
