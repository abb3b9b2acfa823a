// BSE folders brought up to date against a local server answering like the
// exchange's site: a folder prepared with 50 ISINs over a month (a BSE-only
// holiday, an HTML answer with status 200, a wrong TradDt, a 403 and the
// pending list), the index folder from the all-indices archive, and a
// folder of both exchanges.
#include "tst_nse_support.h"

#include "CliCommands.h"
#include "common/RecordImport.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/core/BseIndex.h"
#include "download/core/BseUpdate.h"
#include "download/core/NseUpdate.h"
#include "identity/core/InstrumentMap.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>

#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

QString isinOf(int n)
{
    return QStringLiteral("INE%1A01018").arg(n, 3, 10, QLatin1Char('0'));
}

// The close of instrument n on day d: different for every day and instrument.
double closeOf(int n, const QDate& d)
{
    return 100 + n + d.day() / 100.0 + d.month();
}

// A UDiFF file of day with instruments 1..count (60: ten more than the
// folder holds); the ticker of instrument 7 is NEWSEVEN from tickerChange on.
QByteArray dayFile(const QDate& day, int count = 60, const QDate& fileDate = QDate(),
                   const QDate& tickerChange = QDate(2004, 1, 12))
{
    const QByteArray date = (fileDate.isValid() ? fileDate : day).toString(Qt::ISODate).toLatin1();
    QByteArray text = kBseUdiffHeader;
    for (int n = 1; n <= count; ++n) {
        const QByteArray close = QByteArray::number(closeOf(n, day), 'f', 2);
        const QByteArray ticker = n == 7 && day >= tickerChange ? "NEWSEVEN" : "TICK" + QByteArray::number(n);
        text += date + ',' + date + ",CM,BSE,STK," + QByteArray::number(500000 + n) + ',' + isinOf(n).toLatin1() + ','
            + ticker + ",A ,,,,,COMPANY " + QByteArray::number(n) + " LTD.," + close + ',' + close + ',' + close + ','
            + close + ',' + close + ",1,,0,,,1000,1.0,10,F1,1,,,,,\n";
    }
    return text;
}

QString dayPath(const QDate& d)
{
    return QStringLiteral("/BhavCopy_BSE_CM_0_0_0_%1_F_0000.CSV").arg(d.toString(QStringLiteral("yyyyMMdd")));
}

struct Output {
    int code;
    QString out, err;
};

Output runCli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

QStringList symbolsOf(const QString& folder)
{
    QStringList out;
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    for (const metastock::SecuritySummary& s : r.ListSecurities())
        out << QString::fromStdString(s.symbol) + '=' + QString::fromStdString(s.name);
    out.sort();
    return out;
}

// An index answer row as the site writes it (numbers as strings with commas).
QByteArray indexRow(const char* name, const QDate& day, const char* close, const char* open = "1,000.00")
{
    return QByteArray("{\"I_name\":\"") + name + "\",\"date\":\"" + day.toString(Qt::ISODate).toLatin1()
        + "T00:00:00\",\"I_open\":\"" + open + "\",\"I_high\":\"1,100.50\",\"I_low\":\"990.25\",\"I_close\":"
        + (close ? QByteArray("\"") + close + '"' : QByteArray("null")) + ",\"Chg\":\"1.00\",\"Flag\":1}";
}

} // namespace

class BseFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void indexAnswers_data();
    void indexAnswers();
    void monthOfFiftyIsins();
    void indexFolderFills();
    void combinedFolder();

private:
    QString folder() const { return dir_->path(); }
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString base_;
};

void BseFoldersTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    base_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    Settings::setValue(SettingKey::BseDayUrl, base_ + "/BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV");
    Settings::setValue(SettingKey::BseOldDayUrls,
                       base_ + "/EQ_ISINCODE_{DD}{MM}{YY}.zip " + base_ + "/EQ{DD}{MM}{YY}_CSV.ZIP");
    Settings::setValue(SettingKey::BseIndexUrl, base_ + "/index/{DD}-{MM}-{YYYY}.json");
    Settings::setValue(SettingKey::BseSpacingMs, "0");
}

void BseFoldersTest::cleanup()
{
    server_.reset();
    dir_.reset();
    env_.reset();
}

void BseFoldersTest::indexAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("rows");    // "NAME close open", empty: no file
    QTest::addColumn<QString>("passedOver");  // "why=n,..." or the failure
    const QDate day(2026, 8, 11);
    const QByteArray sensex = indexRow("BSE SENSEX", day, "80,604.08");
    QTest::newRow("the site's Table, a missing close")
        << "{\"Table\":[" + sensex + ',' + indexRow("BSE India 10 Year Sovereign Bond", day, nullptr) + "]}"
        << QStringList{"BSE SENSEX 80604.08 1000"} << "no closing value=1";
    QTest::newRow("a bare array, keys in other cases, numbers as numbers")
        << QByteArray("[{\"indexname\":\"BSE 500\",\"CLOSE\":35000.5,\"open\":\"\",\"DATE\":\"11/08/2026\"}]")
        << QStringList{"BSE 500 35000.5 35000.5"} << "";
    QTest::newRow("rows under another key, a row without a name")
        << QByteArray("{\"Status\":\"ok\",\"Data\":[{\"IndxName\":\"BSE BANKEX\",\"I_close\":\"60,000\"},"
                      "{\"I_close\":\"1\"}]}")
        << QStringList{"BSE BANKEX 60000 60000"} << "no name=1";
    QTest::newRow("a row of another day among the day's")
        << "{\"Table\":[" + sensex + ',' + indexRow("BSE 100", day.addDays(-1), "1") + "]}"
        << QStringList{"BSE SENSEX 80604.08 1000"} << "of another day=1";
    QTest::newRow("every row of another day")
        << "{\"Table\":[" + indexRow("BSE 100", day.addDays(-1), "1") + "]}" << QStringList{}
        << "its rows are of another day";
    QTest::newRow("no session: an empty Table") << QByteArray("{\"Table\":[]}") << QStringList{} << "no rows";
    QTest::newRow("an HTML page") << QByteArray("<html><body>Access Denied</body></html>") << QStringList{}
                                  << "an HTML page";
    QTest::newRow("not JSON") << QByteArray("I_name,I_close\nSENSEX,1\n") << QStringList{} << "not JSON";
}

void BseFoldersTest::indexAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, rows);
    QFETCH(QString, passedOver);
    const Outcome<BseIndexDay> read = readBseIndexAnswer(body, QDate(2026, 8, 11));
    if (rows.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(read.error().startsWith(passedOver), qPrintable(read.error()));
        return;
    }
    QVERIFY2(read, qPrintable(read.error()));
    QStringList got;
    for (const BseIndexRow& r : read->rows)
        got << QStringLiteral("%1 %2 %3").arg(r.name).arg(r.close, 0, 'g', 10).arg(r.open, 0, 'g', 10);
    QCOMPARE(got, rows);
    QStringList why;
    for (auto it = read->passedOverWhy.cbegin(); it != read->passedOverWhy.cend(); ++it)
        why << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    QCOMPARE(why.join(u','), passedOver);
}

void BseFoldersTest::monthOfFiftyIsins()
{
    // A folder prepared with 50 ISINs, up to date to Friday 12 December 2003.
    QStringList isins;
    for (int n = 1; n <= 50; ++n)
        isins << isinOf(n);
    makeSecurities(folder(), isins);
    QVERIFY(ValuesFile::write(folder(), QDate(2003, 12, 12)));
    env_->setToday(QDate(2004, 1, 16));
    const QDate htmlDay(2003, 12, 17), wrongDay(2003, 12, 18), refusedDay(2004, 1, 6);
    for (QDate d(2003, 12, 15); d <= QDate(2004, 1, 16); d = d.addDays(1))
        server_->route(dayPath(d), HttpRoute::text(dayFile(d)));
    // Christmas and 1 January (a BSE holiday only: NSE traded) are never asked.
    server_->route(dayPath(QDate(2004, 1, 1)), HttpRoute::text("asked for a holiday", 500));
    server_->route(dayPath(htmlDay), HttpRoute::text("<!DOCTYPE html><html><body>Not found</body></html>"));
    server_->route(dayPath(wrongDay), HttpRoute::text(dayFile(wrongDay, 60, wrongDay.addDays(-1))));
    server_->route(dayPath(refusedDay), HttpRoute::text("<html>Access Denied</html>", 403));

    // First run: up to the 403.
    Output o = runCli({"bse-update", folder().toStdString()});
    QCOMPARE(o.code, 1);
    QVERIFY2(o.out.contains("2003-12-25 holiday (Christmas)\n"), qPrintable(o.out));
    QVERIFY2(o.out.contains("2004-01-01 holiday\n"), qPrintable(o.out));
    QVERIFY2(o.out.contains("2003-12-15 Updated: 50 records; 50 securities named by the ticker\n"), qPrintable(o.out));
    QVERIFY2(o.out.contains("2003-12-16 Updated: 50 records\n"), qPrintable(o.out));
    QVERIFY2(!o.out.contains("2003-12-17 Updated") && !o.out.contains("2003-12-18 Updated"), qPrintable(o.out));
    QVERIFY2(o.err.contains("refused") && o.err.contains("403"), qPrintable(o.err));
    QVERIFY2(o.out.endsWith("Stopped: 2004-01-06 could not be fetched (the BSE site refused the request for "
                            + base_ + dayPath(refusedDay) + " (HTTP 403)). The folder is up to date to 2004-01-05.\n"),
             qPrintable(o.out));
    QCOMPARE(ValuesFile::read(folder()), QDate(2004, 1, 5));
    QCOMPARE(readBsePendingDays(folder()), QList<QDate>{refusedDay});
    // The older names were asked for the two days without a file only.
    QStringList oldNames;
    for (const ReceivedRequest& q : server_->requests()) {
        QVERIFY2(q.path != dayPath(QDate(2004, 1, 1)) && q.path != dayPath(QDate(2003, 12, 25)), qPrintable(q.path));
        if (!q.path.startsWith("/BhavCopy"))
            oldNames << q.path;
    }
    QCOMPARE(oldNames, (QStringList{"/EQ_ISINCODE_171203.zip", "/EQ171203_CSV.ZIP", "/EQ_ISINCODE_181203.zip",
                                    "/EQ181203_CSV.ZIP"}));

    // The site answers again: the pending day first, then on to today.
    server_->route(dayPath(refusedDay), HttpRoute::text(dayFile(refusedDay)));
    qsizetype before = server_->requests().size();
    o = runCli({"bse-update", folder().toStdString()});
    QCOMPARE(o.code, 0);
    QCOMPARE(server_->requests().at(before).path, dayPath(refusedDay));
    QVERIFY2(o.out.endsWith("Completed: 9 days stored, 0 days without a file. The folder is up to date to "
                            "2004-01-16.\n"),
             qPrintable(o.out));
    QCOMPARE(ValuesFile::read(folder()), QDate(2004, 1, 16));
    QVERIFY(readBsePendingDays(folder()).isEmpty());

    // The securities carry the tickers and the file's names; the ISIN keeps
    // finding its security after the ticker of instrument 7 changed.
    const QStringList symbols = symbolsOf(folder());
    QCOMPARE(symbols.size(), 50);
    QVERIFY(symbols.contains("TICK1=COMPANY 1 LTD."));
    QVERIFY(symbols.contains("TICK7=COMPANY 7 LTD."));
    QVERIFY(!symbols.contains("NEWSEVEN=COMPANY 7 LTD."));
    // Sessions of the span at BSE: 25 weekdays less Christmas and New Year's Day.
    const int sessions = 23, withoutFile = 2;
    for (int n : {1, 7, 50}) {
        const auto stored = records(folder(), QStringLiteral("TICK%1").arg(n));
        QCOMPARE(int(stored.size()), sessions - withoutFile);
        QCOMPARE(stored.back().date, 20040116);
        QVERIFY(sameStored(stored.back().close, closeOf(n, QDate(2004, 1, 16))));
    }
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(folder());
    QVERIFY(map);
    QStringList seven;
    for (const identity::Listing& l : map->listingsOf(isinOf(7)))
        seven << l.symbol + '/' + l.series + '/' + l.from.toString(Qt::ISODate);
    QCOMPARE(seven, (QStringList{"TICK7/A/2003-12-15", "500007/A/2003-12-15", "NEWSEVEN/A/2004-01-12"}));

    // A fill of the span asks for its folder gaps alone (the two days
    // without a file), now answered; values.dat stays.
    server_->route(dayPath(htmlDay), HttpRoute::text(dayFile(htmlDay)));
    server_->route(dayPath(wrongDay), HttpRoute::text(dayFile(wrongDay)));
    before = server_->requests().size();
    o = runCli({"bse-update", folder().toStdString(), "--from", "2003-12-15", "--to", "2004-01-16"});
    QCOMPARE(o.code, 0);
    QCOMPARE(server_->requests().size() - before, 2);
    QVERIFY2(o.out.startsWith("2003-12-17 Updated: 50 records\n2003-12-18 Updated: 50 records\n"), qPrintable(o.out));
    QCOMPARE(ValuesFile::read(folder()), QDate(2004, 1, 16));
    QCOMPARE(int(records(folder(), "TICK50").size()), sessions);
}

void BseFoldersTest::indexFolderFills()
{
    // Monday 29 December 2003 to Friday 2 January 2004: the 1st is BSE's holiday.
    env_->setToday(QDate(2004, 1, 2));
    const QString index = folder() + "/index";
    auto answer = [](const QDate&, const QByteArray& rows) {
        return HttpRoute::text("{\"Table\":[" + rows + "]}");
    };
    const QDate d29(2003, 12, 29), d30(2003, 12, 30), d31(2003, 12, 31), d2(2004, 1, 2);
    server_->route(QStringLiteral("/index/%1.json").arg(d29.toString("dd-MM-yyyy")),
                   answer(d29, indexRow("BSE SENSEX", d29, "5,838.96") + ',' + indexRow("BSE 500", d29, "2,300.10")));
    server_->route(QStringLiteral("/index/%1.json").arg(d30.toString("dd-MM-yyyy")),
                   answer(d30, indexRow("BSE SENSEX", d30, "5,907.06") + ','
                                   + indexRow("BSE 500", d30, nullptr)));
    server_->route(QStringLiteral("/index/%1.json").arg(d31.toString("dd-MM-yyyy")), HttpRoute::text("{\"Table\":[]}"));
    server_->route(QStringLiteral("/index/%1.json").arg(d2.toString("dd-MM-yyyy")),
                   answer(d2, indexRow("BSE SENSEX", d2, "6,026.59") + ',' + indexRow("BSE 500", d2, "2,400.00")));
    Output o = runCli({"bse-index-update", index.toStdString(), "--from", "2003-12-29"});
    QCOMPARE(o.code, 0);
    QCOMPARE(o.out, QStringLiteral("2003-12-29 Updated: 2 records\n"
                                   "2003-12-30 Updated: 1 record, 1 row passed over (no closing value)\n"
                                   "2004-01-01 holiday\n"
                                   "2004-01-02 Updated: 2 records\n"
                                   "Completed: 3 days stored, 1 day without a file. The folder is up to date to "
                                   "2004-01-02.\n"));
    QCOMPARE(symbolsOf(index), (QStringList{"BSE500=BSE 500", "BSESENSEX=BSE SENSEX"}));
    const auto sensex = records(index, "BSESENSEX");
    QCOMPARE(int(sensex.size()), 3);
    QVERIFY(sameStored(sensex[1].close, 5907.06));
    QVERIFY(sameStored(sensex[1].open, 1000));
    QCOMPARE(int(records(index, "BSE500").size()), 2);
    QVERIFY(!QFile::exists(index + "/values.dat"));
    // Up to date: the next run asks nothing; an empty folder wants a first day.
    const qsizetype before = server_->requests().size();
    QCOMPARE(runCli({"bse-index-update", index.toStdString()}).code, 0);
    QCOMPARE(server_->requests().size(), before);
    o = runCli({"bse-index-update", (folder() + "/empty").toStdString()});
    QCOMPARE(o.code, 1);
    QVERIFY2(o.err.contains("give the first day"), qPrintable(o.err));
    // The default address is the site's archive of one day.
    Settings::setValue(SettingKey::BseIndexUrl, Settings::defaultValue(SettingKey::BseIndexUrl));
    QCOMPARE(bseIndexUrl(d2).toString(),
             "https://api.bseindia.com/BseIndiaAPI/api/IndexArchDailyAll/w?fmdt=02/01/2004&todt=02/01/2004&index=All"
             "&period=D");
}

void BseFoldersTest::combinedFolder()
{
    // An NSE folder: TATAMOTORS found by its ISIN in the map, RELIANCE by
    // its ticker; both stored by the NSE run on the 15th, RELIANCE alone
    // on the 16th (TATAMOTORS did not trade at NSE that day).
    env_->setToday(QDate(2025, 7, 16));
    makeSecurities(folder(), {"RELIANCE", "TATAMOTORS"});
    identity::InstrumentMap map;
    map.noteListing({isinOf(2), "TATAMOTORS", QDate(1998, 7, 22), QDate(), "EQ", "Tata Motors Limited"});
    QVERIFY(map.save(folder()));
    const QByteArray mapBefore = readFile(identity::InstrumentMap::fileIn(folder()));
    const QDate d15(2025, 7, 15), d16(2025, 7, 16);
    auto nseDay = [&](const QDate& day, const QList<std::pair<const char*, double>>& rows) {
        NseDayFile file;
        file.valid = true;
        file.tradingDate = day;
        for (const auto& [symbol, close] : rows) {
            NseDayRow r;
            r.symbol = symbol;
            r.open = r.high = r.low = r.close = close;
            r.volume = 10;
            file.rows.push_back(r);
        }
        WriterSession session;
        QVERIFY(session.open(folder()));
        QVERIFY(importNseDay(session, day, file));
        QVERIFY(session.close());
    };
    nseDay(d15, {{"RELIANCE", 1.5}, {"TATAMOTORS", 2.5}});
    nseDay(d16, {{"RELIANCE", 1.6}});
    QVERIFY(ValuesFile::write(folder(), d16));
    QVERIFY(markBseCombined(folder()));
    QVERIFY(isBseCombined(folder()));

    // BSE's file: instrument 1 is RELIANCE by its ticker, instrument 2 the
    // map's TATAMOTORS under another ticker.
    auto bseFile = [&](const QDate& day) {
        QByteArray text = kBseUdiffHeader;
        const QByteArray date = day.toString(Qt::ISODate).toLatin1();
        text += date + ',' + date + ",CM,BSE,STK,500325," + isinOf(1).toLatin1()
            + ",RELIANCE,A ,,,,,RELIANCE INDUSTRIES LTD.,9,9,9,9,9,9,,9,,,99,1.0,10,F1,1,,,,,\n";
        text += date + ',' + date + ",CM,BSE,STK,500570," + isinOf(2).toLatin1()
            + ",TMPV,A ,,,,,TATA MOTORS LTD.,8,8,8,8,8,8,,8,,,88,1.0,10,F1,1,,,,,\n";
        return text;
    };
    server_->route(dayPath(d15), HttpRoute::text(bseFile(d15)));
    server_->route(dayPath(d16), HttpRoute::text(bseFile(d16)));
    BseUpdateRun run;
    QStringList lines;
    connect(&run, &BseUpdateRun::daySettled, this,
            [&](const BseDayReport& r) { lines << r.line(r.day.toString(Qt::ISODate)); });
    run.fill(folder(), {d15, d16});
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 20000);
    QVERIFY2(run.result().outcome == BseRunResult::Completed, qPrintable(run.result().message));
    QCOMPARE(lines, (QStringList{"2025-07-15 No record stored: 2 kept from NSE",
                                 "2025-07-16 Updated: 1 record, 1 kept from NSE"}));
    // NSE's rows stand; BSE's fills TATAMOTORS's 16th.
    auto reliance = records(folder(), "RELIANCE");
    auto tata = records(folder(), "TATAMOTORS");
    QCOMPARE(int(reliance.size()), 2);
    QVERIFY(sameStored(reliance[1].close, 1.6));
    QCOMPARE(int(tata.size()), 2);
    QVERIFY(sameStored(tata[0].close, 2.5));
    QVERIFY(sameStored(tata[1].close, 8));
    QVERIFY(sameStored(tata[1].volume, 88));
    // Nothing renamed, the map untouched.
    QCOMPARE(symbolsOf(folder()), (QStringList{"RELIANCE=RELIANCE", "TATAMOTORS=TATAMOTORS"}));
    QCOMPARE(readFile(identity::InstrumentMap::fileIn(folder())), mapBefore);
    // An NSE file of the 16th that has TATAMOTORS after all replaces BSE's row.
    nseDay(d16, {{"TATAMOTORS", 2.6}});
    tata = records(folder(), "TATAMOTORS");
    QCOMPARE(int(tata.size()), 2);
    QVERIFY(sameStored(tata[1].close, 2.6));

    // The BSE run first on the 17th: it stores both rows and keeps its own
    // date, so values.dat still sends the NSE run to the 17th, whose rows
    // then replace BSE's.
    const QDate d17(2025, 7, 17);
    env_->setToday(d17);
    server_->route(dayPath(d17), HttpRoute::text(bseFile(d17)));
    lines.clear();
    const BseRunResult r = runToEnd(run, folder());
    QCOMPARE(r.outcome, BseRunResult::Completed);
    QCOMPARE(lines, QStringList{"2025-07-17 Updated: 2 records"});
    QCOMPARE(ValuesFile::read(folder()), d16);
    QCOMPARE(bseCombinedUpTo(folder()), d17);
    QCOMPARE(bseFolderUpTo(folder()), d17);
    nseDay(d17, {{"RELIANCE", 1.7}});
    reliance = records(folder(), "RELIANCE");
    QVERIFY(sameStored(reliance.back().close, 1.7));
    QVERIFY(sameStored(records(folder(), "TATAMOTORS").back().close, 8));
}

QTEST_MAIN(BseFoldersTest)
#include "tst_bse_folders.moc"
