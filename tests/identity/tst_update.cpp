// quillon-cli identity-update against a local server: the lists fetched
// into the map and a folder holding TATAMOTORS brought past its rename; a
// change list missing, cut short or served as a web page changes nothing.

#include "common/Settings.h"
#include "identity/core/InstrumentMap.h"
#include "common/ValuesFile.h"
#include "download/tst_nse_support.h"
#include "support/CliRun.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace quillon;
using namespace quillon::test;

namespace {

// The rows are out of date order, and the first company name starts with a space. TATAMOTORS is
// the one old symbol here that the test folder holds; the other three changes just go into the
// map.
const QByteArray kChanges = "NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE\n"
                            " Tata Motors Passenger Vehicles Limited,TATAMOTORS,TMPV,24-OCT-2025\n"
                            "Andhra Paper Limited,IPAPPM,ANDPAPER,04-JUL-2019\n"
                            "Andhra Paper Limited,APPAPER,IPAPPM,10-DEC-2012\n"
                            "Andhra Paper Limited,ANDPAPER,ANDHRAPAP,27-SEP-2019\n";
const QByteArray kNames = "NCH_SYMBOL,NCH_PREV_NAME,NCH_NEW_NAME,NCH_DT\n"
                          "TMPV,Tata Motors Limited,Tata Motors Passenger Vehicles Limited,24-OCT-2025\n";
const QByteArray kEquities = "SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, PAID UP VALUE, MARKET LOT, ISIN NUMBER, FACE VALUE\n"
                             "TMPV,Tata Motors Passenger Vehicles Limited,EQ,22-JUL-1998,2,1,INE155A01022,2\n";

} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void update();
    void acrossTheRename();
    void bothHeldAreMerged();
    void refused_data();
    void refused();

private:
    QStringList securities() const;
    // Held by pointer so that init() can build them anew and cleanup() can take them down in a
    // chosen order, for each test and each data row.
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestUpdate::init()
{
    // The environment comes first, before a setting is written, and the server before the settings
    // that need its address. The fixed day lies after all the changes served, so the rename is
    // due.
    env_ = std::make_unique<TestEnvironment>();
    env_->setToday(QDate(2026, 12, 18));
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    Settings::setValue(SettingKey::NseSymbolChangeUrl, server_->url("/symbolchange.csv").toString());
    Settings::setValue(SettingKey::NseNameChangeUrl, server_->url("/namechange.csv").toString());
    Settings::setValue(SettingKey::NseEquityListUrl, server_->url("/EQUITY_L.csv").toString());
    server_->route("/symbolchange.csv", HttpRoute::text(kChanges));
    server_->route("/namechange.csv", HttpRoute::text(kNames));
    server_->route("/EQUITY_L.csv", HttpRoute::text(kEquities));
    metastock::SecurityWriter w;
    w.OpenFolder(dir_->path().toStdString());
    w.CreateSecurity("TATAMOTORS", "Tata Motors Limited", 1);
    // Two records, both before the change of 2025-10-24, so the symbol they are stored under is
    // the one valid on their days.
    w.AddRecord(20251022, 0, 660, 670, 655, 661.5, 1000, 0);
    w.AddRecord(20251023, 0, 661, 671, 656, 662.5, 1100, 0);
    w.CloseFolder();
}

void TestUpdate::cleanup()
{
    // The server and the folder go first and the environment they were used under goes last, the
    // reverse of the order of its creation.
    server_.reset();
    dir_.reset();
    env_.reset();
}

// Gives one string for each security with symbol, record count and last day, as in "TATAMOTORS 2
// 20251023". The folder is opened anew on each call, so the answer is what is on disk.
QStringList TestUpdate::securities() const
{
    metastock::SecurityReader r;
    r.OpenFolder(dir_->path().toStdString());
    QStringList out;
    for (const metastock::SecuritySummary& s : r.ListSecurities())
        out << QStringLiteral("%1 %2 %3").arg(QString::fromStdString(s.symbol)).arg(s.recordCount).arg(s.lastDate);
    return out;
}

void TestUpdate::update()
{
    // The served list has four changes, below the default least number, so the limit is lowered to
    // 1.
    const CliResult r = runCli({"identity-update", dir_->path(), "--least-changes", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): "
                                          "symbol change of 2025-10-24")),
             qPrintable(r.out));
    QCOMPARE(securities(), QStringList{"TMPV 2 20251023"});
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir_->path());
    QVERIFY(map);
    // All four changes are kept for later use, but just one rename was carried out. Its journal
    // entry bears the day set in init(), not the effective day of the change.
    QCOMPARE(map->changes().size(), size_t(4));
    QCOMPARE(map->history().size(), size_t(1));
    QCOMPARE(map->history().front().applied, QDate(2026, 12, 18));
    QCOMPARE(map->isinsOf(QStringLiteral("TMPV")), QStringList{"INE155A01022"});
    // Once more: nothing left to rename, the folder as it was.
    const CliResult again = runCli({"identity-update", dir_->path(), "--least-changes", "1"});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QVERIFY(!again.out.contains(QLatin1String("renamed")));
    QCOMPARE(securities(), QStringList{"TMPV 2 20251023"});
}

void TestUpdate::acrossTheRename()
{
    // A folder that held TATAMOTORS before 24 October 2025, brought up to
    // date past it (identity-update, then nse-update): one security, TMPV,
    // with every day before and after.
    env_->setToday(QDate(2025, 10, 27));
    // The date written matches the last stored record, so the update has the 24th as its first day
    // to fetch.
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2025, 10, 23)));
    // The braces stay in the address as places for the date, while %1 takes the server's port. The
    // command puts in the day, which gives the paths routed below.
    Settings::setValue(SettingKey::NseUdiffDayUrl,
                       QStringLiteral("http://127.0.0.1:%1/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip")
                           .arg(server_->port()));
    Settings::setValue(SettingKey::NseUdiffFrom, QStringLiteral("2024-07-08"));
    Settings::setValue(SettingKey::NseSpacingMs, QStringLiteral("0"));
    // The 24th is a Friday and the 27th a Monday. No file is served for the weekend between them.
    for (const char* d : {"20251024", "20251027"}) {
        // The dash at position 6 goes in first, because one at 4 would shift what follows:
        // 20251024 becomes 202510-24, then 2025-10-24.
        const QByteArray iso = QByteArray(d).insert(6, '-').insert(4, '-');
        const QByteArray text = "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,OpnPric,HghPric,"
                                "LwPric,ClsPric,TtlTradgVol\n" + iso + "," + iso
                              + ",CM,NSE,STK,3456,INE155A01022,TMPV,EQ,400,410,395,405,5000\n";
        server_->route(QStringLiteral("/BhavCopy_NSE_CM_0_0_0_%1_F_0000.csv.zip").arg(QLatin1String(d)),
                       HttpRoute::text(nsetest::zipOne(QStringLiteral("f.csv"), text)));
    }
    // The rename comes first, so the folder already holds TMPV when the day files, which know no
    // other symbol, are read.
    const CliResult identity = runCli({"identity-update", dir_->path(), "--least-changes", "1"});
    QVERIFY2(identity.code == 0, qPrintable(identity.err));
    const CliResult nse = runCli({"nse-update", dir_->path()});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    // Two records from before the rename and two from the day files make four under one symbol. A
    // second security, or a lost day, would change this list.
    QCOMPARE(securities(), QStringList{"TMPV 4 20251027"});
}

void TestUpdate::bothHeldAreMerged()
{
    // The user made TMPV by hand: identity-update merges it into
    // TATAMOTORS, which takes its symbol; merge-undo puts both back.
    {
        metastock::SecurityWriter w;
        w.OpenFolder(dir_->path().toStdString());
        w.CreateSecurity("TMPV", "TMPV", 1);
        w.AddRecord(20251024, 0, 400, 410, 395, 405, 5000, 0);
        w.CloseFolder();
    }
    const QStringList before = securities();
    const CliResult r = runCli({"identity-update", dir_->path(), "--least-changes", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("TMPV merged into TATAMOTORS (1 record, 0 on dates both held), now TMPV: "
                                          "merge 1\n")),
             qPrintable(r.out));
    QCOMPARE(securities(), QStringList{"TMPV 3 20251024"});
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir_->path());
    QVERIFY(map);
    QCOMPARE(map->history().back().what, QStringLiteral("merged"));
    const CliResult undo = runCli({"merge-undo", dir_->path(), "1"});
    QVERIFY2(undo.code == 0, qPrintable(undo.err));
    QCOMPARE(securities(), before);
    // A merge undone is the user's word: not made again.
    const CliResult again = runCli({"identity-update", dir_->path(), "--least-changes", "1"});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QCOMPARE(again.out.count(QLatin1String("TMPV")), 1);
    QVERIFY2(again.out.contains(QLatin1String("TATAMOTORS and TMPV are one instrument since 2025-10-24; their merge "
                                              "was undone, so they are left apart\n")),
             qPrintable(again.out));
    QCOMPARE(securities(), before);
}

void TestUpdate::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("least");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "/symbolchange.csv" << 404 << QByteArray("no") << "1" << "404 Not Found.";
    QTest::newRow("web page") << "/symbolchange.csv" << 200 << QByteArray("<html><body>Access denied</body></html>")
                              << "1" << "web page";
    // The list itself is well formed, but its four changes are fewer than the 500 asked for. This
    // is how a list that broke off in the middle is told from a whole one.
    QTest::newRow("cut short") << "/symbolchange.csv" << 200 << kChanges << "500" << "at least 500";
}

void TestUpdate::refused()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, least);
    QFETCH(QString, why);
    // Takes the place of the good route that init() set for the same path. The other two lists are
    // still served properly, so the refusal comes from the change list alone.
    server_->route(path, HttpRoute::text(body, status));
    const CliResult r = runCli({"identity-update", dir_->path(), "--least-changes", least});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("Nothing was changed.")), qPrintable(r.err));
    QCOMPARE(securities(), QStringList{"TATAMOTORS 2 20251023"});
    // init() leaves no map file in the folder, so its absence here shows that the failed run did
    // not save even the lists that could be had.
    QVERIFY(!QFile::exists(identity::InstrumentMap::fileIn(dir_->path())));
}

QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
