// The BSE India update (BseUpdateRun, quillon-cli bse-update) against a
// local server answering like the exchange's site.
#include "tst_nse_support.h"

#include "CliCommands.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/core/BseUpdate.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// A UDiFF day file of date (yyyy-mm-dd) with RELIANCE, TATA MOTORS (scrip
// 500570) and an instrument no test folder holds.
QByteArray udiff(const QByteArray& date, const QByteArray& close = "1486.90")
{
    auto row = [&](const char* code, const char* isin, const char* ticker, const char* name) {
        return date + ',' + date + ",CM,BSE,STK," + code + ',' + isin + ',' + ticker + ",A ,,,,," + name
            + ",1480.00,1492.50,1475.10," + close + ',' + close + ",1478.30,," + close + ",,,412345,1.0,10,F1,1,,,,,\n";
    };
    return kBseUdiffHeader + row("500325", "INE002A01018", "RELIANCE", "RELIANCE INDUSTRIES LTD.")
        + row("500570", "INE155A01022", "TMPV", "TATA MOTORS LTD.") + row("534976", "INE144J01027", "20MICRONS", "20 MICRONS LTD.");
}

// The ISIN form of a day (dd-Mmm-yy), zipped: scrip codes and ISINs, no ticker.
QByteArray isinForm(const QByteArray& date, const QString& entry)
{
    return zipOne(entry, "SC_CODE,SC_NAME,SC_GROUP,SC_TYPE,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,NO_TRADES,NO_OF_SHRS,"
                         "NET_TURNOV,TDCLOINDI,ISIN_CODE,TRADING_DATE,FILLER2,FILLER3\r\n"
                         "500570,TATA MOTORS ,A ,Q,690.05,695.00,686.10,691.35,691.40,689.90,12001,250001,1.0,,"
                         "INE155A01022," + date + ",,\r\n");
}

struct Output {
    int code;
    std::string out, err;
};

Output runCli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

class BseUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addresses();
    void storesNoFileAndOlderNames();
    void failedDayLeavesValuesBefore_data();
    void failedDayLeavesValuesBefore();
    void stopAbortsTheRequestInFlight();
    void cliTwin();

private:
    QString folder() const { return dir_->path(); }
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void BseUpdateTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    Settings::setValue(SettingKey::BseDayUrl, base + "/BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV");
    Settings::setValue(SettingKey::BseOldDayUrls,
                       base + "/EQ_ISINCODE_{DD}{MM}{YY}.zip  " + base + "/EQ{DD}{MM}{YY}_CSV.ZIP");
    Settings::setValue(SettingKey::BseSpacingMs, "0");
    // RELIANCE by its ticker, Tata Motors by its scrip code.
    makeSecurities(folder(), {"RELIANCE", "500570"});
}

void BseUpdateTest::cleanup()
{
    server_.reset();
    dir_.reset();
    env_.reset();
}

void BseUpdateTest::addresses()
{
    Settings::setValue(SettingKey::BseDayUrl, Settings::defaultValue(SettingKey::BseDayUrl));
    Settings::setValue(SettingKey::BseOldDayUrls, Settings::defaultValue(SettingKey::BseOldDayUrls));
    const QList<QUrl> urls = bseDayFileUrls(QDate(2024, 9, 3));
    QCOMPARE(urls.size(), 3);
    QCOMPARE(urls[0].toString(),
             "https://www.bseindia.com/download/BhavCopy/Equity/BhavCopy_BSE_CM_0_0_0_20240903_F_0000.CSV");
    QCOMPARE(urls[1].toString(), "https://www.bseindia.com/download/BhavCopy/Equity/EQ_ISINCODE_030924.zip");
    QCOMPARE(urls[2].toString(), "https://www.bseindia.com/download/BhavCopy/Equity/EQ030924_CSV.ZIP");
}

void BseUpdateTest::storesNoFileAndOlderNames()
{
    // Mon 14 July 2025 stored; Tue to Fri asked, the weekend after not.
    env_->setToday(QDate(2025, 7, 20));
    QVERIFY(ValuesFile::write(folder(), QDate(2025, 7, 14)));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", HttpRoute::text(udiff("2025-07-15")));
    // 16th: an HTML page with status 200, and the older names 404: no file.
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV",
                   HttpRoute::text("<!DOCTYPE html><html><body>Page not found</body></html>"));
    // 17th: another day's file under the day's name; the ISIN form holds the day.
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250717_F_0000.CSV", HttpRoute::text(udiff("2025-07-16")));
    server_->route("/EQ_ISINCODE_170725.zip", HttpRoute::text(isinForm("17-Jul-25", "EQ_ISINCODE_170725.CSV")));
    // 18th: only the classic form, its day in the archived name.
    server_->route("/EQ180725_CSV.ZIP",
                   HttpRoute::text(zipOne("EQ180725.CSV",
                                          "SC_CODE,SC_NAME,SC_GROUP,SC_TYPE,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,"
                                          "NO_TRADES,NO_OF_SHRS,NET_TURNOV,TDCLOINDI\r\n"
                                          "500570,TATA MOTORS ,A ,Q,1,2,0.5,1.5,1.5,1,1,77,1.0,*\r\n")));
    BseUpdateRun run;
    QStringList lines;
    connect(&run, &BseUpdateRun::daySettled, this,
            [&](const BseDayReport& r) { lines << r.line(r.day.toString(Qt::ISODate)); });
    const BseRunResult r = runToEnd(run, folder());
    QCOMPARE(r.outcome, BseRunResult::Completed);
    QCOMPARE(r.daysToAsk, 4);
    QCOMPARE(r.daysImported, 3);
    QCOMPARE(r.daysWithoutFile, 1);
    QCOMPARE(lines, QStringList({"2025-07-15 Updated: 2 records", "2025-07-17 Updated: 1 record",
                                 "2025-07-18 Updated: 1 record"}));
    QCOMPARE(ValuesFile::read(folder()), QDate(2025, 7, 18));
    QCOMPARE(r.endLine([](const QDate& d) { return d.toString(Qt::ISODate); }),
             "Completed: 3 days stored, 1 day without a file. The folder is up to date to 2025-07-18.");

    const auto reliance = records(folder(), "RELIANCE");
    QCOMPARE(int(reliance.size()), 1);
    QVERIFY(sameStored(reliance[0].close, 1486.90));
    const auto tata = records(folder(), "500570");
    QCOMPARE(int(tata.size()), 3);
    QCOMPARE(tata[1].date, 20250717);
    QVERIFY(sameStored(tata[1].close, 691.35));
    QVERIFY(sameStored(tata[2].volume, 77));

    // 15th: one request; 16th: all three names; 17th: two; 18th: three.
    QStringList paths;
    for (const ReceivedRequest& q : server_->requests())
        paths << q.path;
    QCOMPARE(paths, QStringList({"/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV",
                                 "/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV", "/EQ_ISINCODE_160725.zip",
                                 "/EQ160725_CSV.ZIP", "/BhavCopy_BSE_CM_0_0_0_20250717_F_0000.CSV",
                                 "/EQ_ISINCODE_170725.zip", "/BhavCopy_BSE_CM_0_0_0_20250718_F_0000.CSV",
                                 "/EQ_ISINCODE_180725.zip", "/EQ180725_CSV.ZIP"}));
    const ReceivedRequest& first = server_->requests().front();
    QCOMPARE(first.headers.value("origin"), QByteArray("https://www.bseindia.com"));
    QCOMPARE(first.headers.value("referer"), QByteArray("https://www.bseindia.com/"));
    QVERIFY(first.headers.value("user-agent").startsWith("Mozilla/5.0"));
    QVERIFY(!first.headers.value("accept").isEmpty());
}

void BseUpdateTest::failedDayLeavesValuesBefore_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("outcome");
    QTest::newRow("server error") << 500 << int(BseRunResult::Failed);
    QTest::newRow("too many requests") << 429 << int(BseRunResult::Failed);
    QTest::newRow("refused by the site") << 403 << int(BseRunResult::Refused);
}

void BseUpdateTest::failedDayLeavesValuesBefore()
{
    QFETCH(int, status);
    QFETCH(int, outcome);
    env_->setToday(QDate(2025, 7, 17));
    QVERIFY(ValuesFile::write(folder(), QDate(2025, 7, 14)));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", HttpRoute::text(udiff("2025-07-15")));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV", HttpRoute::text("busy", status));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250717_F_0000.CSV", HttpRoute::text(udiff("2025-07-17")));
    BseUpdateRun run;
    const BseRunResult r = runToEnd(run, folder());
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.failedDay, QDate(2025, 7, 16));
    QCOMPARE(r.daysImported, 1);
    QCOMPARE(ValuesFile::read(folder()), QDate(2025, 7, 15));
    QVERIFY2(r.reason.contains(QString::number(status)), qPrintable(r.reason));
    // A failure in transit is not a missing file: the older names are not asked.
    QCOMPARE(server_->requests().size(), 2);
    QCOMPARE(int(records(folder(), "RELIANCE").size()), 1);
}

void BseUpdateTest::stopAbortsTheRequestInFlight()
{
    env_->setToday(QDate(2025, 7, 16));
    QVERIFY(ValuesFile::write(folder(), QDate(2025, 7, 14)));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", HttpRoute::text(udiff("2025-07-15")));
    HttpRoute slow = HttpRoute::text(udiff("2025-07-16"));
    slow.delayMs = 5000;
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV", slow);
    BseUpdateRun run;
    connect(&run, &BseUpdateRun::daySettled, this, [&](const BseDayReport&) {
        QTimer::singleShot(200, &run, [&] { run.stop(); });
    });
    QElapsedTimer clock;
    clock.start();
    const BseRunResult r = runToEnd(run, folder());
    QCOMPARE(r.outcome, BseRunResult::Stopped);
    QCOMPARE(r.stoppedAt, QDate(2025, 7, 16));
    QVERIFY2(clock.elapsed() < 3000, "STOP waited for the answer");
    QCOMPARE(ValuesFile::read(folder()), QDate(2025, 7, 15));
    QVERIFY(!run.isRunning());
}

void BseUpdateTest::cliTwin()
{
    env_->setToday(QDate(2025, 7, 16));
    QVERIFY(ValuesFile::write(folder(), QDate(2025, 7, 14)));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", HttpRoute::text(udiff("2025-07-15")));
    Output o = runCli({"bse-update", folder().toStdString()});
    // Today's file is not there yet: exit status 3, as nse-update's.
    QCOMPARE(o.code, 3);
    QCOMPARE(QString::fromStdString(o.out),
             "2025-07-15 Updated: 2 records\n"
             "Completed: 1 day stored, 1 day without a file. The folder is up to date to 2025-07-15. Today's file "
             "(2025-07-16) is not published yet.\n");
    // Up to date: nothing asked.
    env_->setToday(QDate(2025, 7, 15));
    o = runCli({"bse-update", folder().toStdString()});
    QCOMPARE(o.code, 0);
    // A failed day: exit status 1, naming the day.
    env_->setToday(QDate(2025, 7, 16));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV", HttpRoute::text("down", 503));
    o = runCli({"bse-update", folder().toStdString()});
    QCOMPARE(o.code, 1);
    QVERIFY2(o.err.find("2025-07-16") != std::string::npos, o.err.c_str());
    QCOMPARE(ValuesFile::read(folder()), QDate(2025, 7, 15));
    // --combined marks the folder once, its own date starting at values.dat's.
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250716_F_0000.CSV", HttpRoute::text(udiff("2025-07-16")));
    o = runCli({"bse-update", folder().toStdString(), "--combined"});
    QCOMPARE(o.code, 0);
    QVERIFY2(o.out.find("marked as a folder of both exchanges") != std::string::npos, o.out.c_str());
    QVERIFY(isBseCombined(folder()));
    QCOMPARE(bseCombinedUpTo(folder()), QDate(2025, 7, 16));
    QCOMPARE(ValuesFile::read(folder()), QDate(2025, 7, 15));
    // --wait without its settings is a usage fault.
    Settings::setValue(SettingKey::NseWaitMinutes, "0");
    QCOMPARE(runCli({"bse-update", folder().toStdString(), "--wait"}).code, 2);
    // Not prepared, and a usage error.
    QTemporaryDir empty;
    QCOMPARE(runCli({"bse-update", empty.path().toStdString()}).code, 1);
    QCOMPARE(runCli({"bse-update"}).code, 2);
}

QTEST_MAIN(BseUpdateTest)
#include "tst_bse_update.moc"
