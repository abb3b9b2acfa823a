// The NSE run keeping one history per instrument, against a local server:
// a folder that held TATAMOTORS brought past its change to TMPV (with the
// change list in the map, by ISIN alone, and with TMPV made by hand: a
// merge), an EQ -> BE move, and new listings.

#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/tst_nse_support.h"
#include "identity/core/InstrumentMap.h"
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

const QByteArray kChanges = "NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE\n"
                            " Tata Motors Passenger Vehicles Limited,TATAMOTORS,TMPV,24-OCT-2025\n"
                            "Andhra Paper Limited,IPAPPM,ANDPAPER,04-JUL-2019\n";
const QByteArray kNames = "NCH_SYMBOL,NCH_PREV_NAME,NCH_NEW_NAME,NCH_DT\n"
                          "TMPV,Tata Motors Limited,Tata Motors Passenger Vehicles Limited,24-OCT-2025\n";
const QByteArray kEquities = "SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, PAID UP VALUE, MARKET LOT, ISIN NUMBER, FACE VALUE\n"
                             "NEWCO,New Company Limited,EQ,23-OCT-2025,10,1,INE000N01011,10\n";
const char* const kTata = "INE155A01022";

} // namespace

class TestRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acrossTheRename_data();
    void acrossTheRename();
    void fillBeforeTheRename_data();
    void fillBeforeTheRename();
    void seriesMove();
    void isinChange();
    void newListings_data();
    void newListings();
    void emptyFolderFills();

private:
    // A day file of the newer layout: rows "ISIN,SYMBOL,SERIES,CLOSE".
    void serveDay(const QDate& day, const QStringList& rows);
    QStringList securities() const;
    QString readList(const QByteArray& text, const QString& name);
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    QTemporaryDir lists_;
};

void TestRun::init()
{
    env_ = std::make_unique<TestEnvironment>();
    env_->setToday(QDate(2025, 10, 27));
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    Settings::setValue(SettingKey::NseUdiffDayUrl,
                       QStringLiteral("http://127.0.0.1:%1/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip")
                           .arg(server_->port()));
    Settings::setValue(SettingKey::NseUdiffFrom, QStringLiteral("2024-07-08"));
    Settings::setValue(SettingKey::NseSpacingMs, QStringLiteral("0"));
    metastock::SecurityWriter w;
    w.OpenFolder(dir_->path().toStdString());
    w.CreateSecurity("TATAMOTORS", "Tata Motors Limited", 1);
    w.AddRecord(20251021, 0, 660, 670, 655, 661.5, 1000, 0);
    w.AddRecord(20251022, 0, 661, 671, 656, 662.5, 1100, 0);
    w.CloseFolder();
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2025, 10, 22)));
}

void TestRun::cleanup()
{
    server_.reset();
    dir_.reset();
    env_.reset();
}

void TestRun::serveDay(const QDate& day, const QStringList& rows)
{
    const QByteArray iso = day.toString(Qt::ISODate).toLatin1();
    QByteArray text = "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,OpnPric,HghPric,LwPric,"
                      "ClsPric,TtlTradgVol\n";
    for (const QString& row : rows) {
        const QStringList f = row.split(u',');
        text += iso + ',' + iso + ",CM,NSE,STK,3456," + f[0].toLatin1() + ',' + f[1].toLatin1() + ','
              + f[2].toLatin1() + ",400,410,395," + f[3].toLatin1() + ",5000\n";
    }
    server_->route(QStringLiteral("/BhavCopy_NSE_CM_0_0_0_%1_F_0000.csv.zip").arg(day.toString(QStringLiteral("yyyyMMdd"))),
                   HttpRoute::text(nsetest::zipOne(QStringLiteral("f.csv"), text)));
}

QStringList TestRun::securities() const
{
    metastock::SecurityReader r;
    r.OpenFolder(dir_->path().toStdString());
    QStringList out;
    for (const metastock::SecuritySummary& s : r.ListSecurities())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::fromStdString(s.symbol), QString::fromStdString(s.name))
                   .arg(s.recordCount)
                   .arg(s.lastDate);
    return out;
}

QString TestRun::readList(const QByteArray& text, const QString& name)
{
    const QString path = lists_.filePath(name);
    nsetest::writeFile(path, text);
    return path;
}

void TestRun::acrossTheRename_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("madeByHand");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("change list") << true << false << "Tata Motors Passenger Vehicles Limited"
                                 << "2025-10-24 TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): "
                                    "symbol change of 2025-10-24";
    // No list: the UDiFF day's TMPV row carries TATAMOTORS's ISIN.
    QTest::newRow("ISIN alone") << false << false << "Tata Motors Limited"
                                << "2025-10-24 TATAMOTORS renamed TMPV (Tata Motors Limited): ISIN INE155A01022 "
                                   "traded as TMPV on 2025-10-24";
    // The user made TMPV and imported its first day: the two are merged.
    QTest::newRow("both held") << true << true << "Tata Motors Passenger Vehicles Limited"
                               << "2025-10-24 TMPV merged into TATAMOTORS (1 record, 0 on dates both held), now "
                                  "TMPV: merge 1";
}

void TestRun::acrossTheRename()
{
    QFETCH(bool, withList);
    QFETCH(bool, madeByHand);
    QFETCH(QString, name);
    QFETCH(QString, line);
    serveDay(QDate(2025, 10, 23), {QStringLiteral("%1,TATAMOTORS,EQ,663.5").arg(kTata), "INE002A01018,RELIANCE,EQ,1450"});
    serveDay(QDate(2025, 10, 24), {QStringLiteral("%1,TMPV,EQ,405").arg(kTata), "INE002A01018,RELIANCE,EQ,1451"});
    serveDay(QDate(2025, 10, 27), {QStringLiteral("%1,TMPV,EQ,407").arg(kTata)});
    if (madeByHand) {
        metastock::SecurityWriter w;
        w.OpenFolder(dir_->path().toStdString());
        w.CreateSecurity("TMPV", "TMPV by hand", 1);
        w.AddRecord(20251024, 0, 400, 410, 395, 404, 4000, 0);
        w.CloseFolder();
    }
    if (withList) {
        const CliResult read = runCli({"identity", dir_->path(), "--read", readList(kChanges, "symbolchange.csv"),
                                       "--read", readList(kNames, "namechange.csv"), "--least-changes", "1"});
        QVERIFY2(read.code == 0, qPrintable(read.err));
    }
    const CliResult nse = runCli({"nse-update", dir_->path()});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    QVERIFY2(nse.out.contains(line), qPrintable(nse.out));
    // One security, now TMPV, with every day before and after.
    QCOMPARE(securities(), QStringList{QStringLiteral("TMPV %1 5 20251027").arg(name)});
    const auto records = nsetest::records(dir_->path(), QStringLiteral("TMPV"));
    QList<int> dates;
    for (const auto& r : records)
        dates << r.date;
    QCOMPARE(dates, (QList<int>{20251021, 20251022, 20251023, 20251024, 20251027}));
    QVERIFY(nsetest::sameStored(records[1].close, 662.5));
    QVERIFY(nsetest::sameStored(records[2].close, 663.5));
    QVERIFY(nsetest::sameStored(records[3].close, 405));
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir_->path());
    QVERIFY(map);
    QCOMPARE(map->isinsOf(QStringLiteral("TMPV")), QStringList{kTata});
    QCOMPARE(map->history().size(), size_t(1));
    QCOMPARE(map->history().front().newSymbol, QStringLiteral("TMPV"));
    // The next run has nothing to change.
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2025, 10, 23)));
    const CliResult again = runCli({"nse-update", dir_->path()});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    QVERIFY2(!again.out.contains(QLatin1String("renamed")) && !again.out.contains(QLatin1String("merged")),
             qPrintable(again.out));
    QCOMPARE(securities(), QStringList{QStringLiteral("TMPV %1 5 20251027").arg(name)});
}

void TestRun::fillBeforeTheRename_data()
{
    QTest::addColumn<bool>("withIsin");
    QTest::addColumn<QString>("note");
    QTest::newRow("by ISIN") << true << "TMPV: taken from TATAMOTORS (ISIN INE155A01022)";
    QTest::newRow("by the change list") << false << "TMPV: taken from TATAMOTORS (its symbol before 2025-10-24)";
}

void TestRun::fillBeforeTheRename()
{
    // 23 October came late: filled after the folder moved on to TMPV, its
    // TATAMOTORS row goes to TMPV, which keeps its symbol.
    QFETCH(bool, withIsin);
    QFETCH(QString, note);
    const CliResult read = runCli({"identity", dir_->path(), "--read", readList(kChanges, "symbolchange.csv"),
                                   "--least-changes", "1"});
    QVERIFY2(read.code == 0, qPrintable(read.err));
    serveDay(QDate(2025, 10, 24), {QStringLiteral("%1,TMPV,EQ,405").arg(kTata)});
    serveDay(QDate(2025, 10, 27), {QStringLiteral("%1,TMPV,EQ,407").arg(kTata)});
    const CliResult nse = runCli({"nse-update", dir_->path()});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    QCOMPARE(securities(), QStringList{"TMPV Tata Motors Limited 4 20251027"});
    serveDay(QDate(2025, 10, 23), {(withIsin ? QString::fromLatin1(kTata) : QString()) + ",TATAMOTORS,EQ,663.5"});
    const CliResult fill = runCli({"nse-update", dir_->path(), "--from", "2025-10-23", "--to", "2025-10-23"});
    QVERIFY2(fill.code == 0, qPrintable(fill.err + fill.out));
    QVERIFY2(fill.out.contains(QStringLiteral("2025-10-23 Updated: 1 record; ") + note), qPrintable(fill.out));
    QCOMPARE(securities(), QStringList{"TMPV Tata Motors Limited 5 20251027"});
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2025, 10, 27));
}

void TestRun::seriesMove()
{
    // EQ, then BE only (moved to trade-for-trade), then BE beside a warrant.
    serveDay(QDate(2025, 10, 23), {QStringLiteral("%1,TATAMOTORS,EQ,663.5").arg(kTata)});
    serveDay(QDate(2025, 10, 24), {QStringLiteral("%1,TATAMOTORS,BE,640").arg(kTata)});
    serveDay(QDate(2025, 10, 27), {"INE155A20011,TATAMOTORS,W1,5", QStringLiteral("%1,TATAMOTORS,BE,641").arg(kTata)});
    const CliResult nse = runCli({"nse-update", dir_->path()});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    QVERIFY2(nse.out.contains(QLatin1String("2025-10-24 Updated: 1 record; TATAMOTORS: series BE (EQ before)")),
             qPrintable(nse.out));
    QVERIFY2(nse.out.contains(QLatin1String("2025-10-27 Updated: 1 record\n")), qPrintable(nse.out));
    const auto records = nsetest::records(dir_->path(), QStringLiteral("TATAMOTORS"));
    QCOMPARE(records.size(), size_t(5));
    QVERIFY(nsetest::sameStored(records[3].close, 640));
    QVERIFY(nsetest::sameStored(records[4].close, 641));
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir_->path());
    QVERIFY(map);
    QCOMPARE(map->seriesOf(QStringLiteral("TATAMOTORS")), QStringLiteral("BE"));
}

void TestRun::isinChange()
{
    // A face-value split brings a new ISIN under the same symbol: one
    // history, and the map's old listing ends the day before.
    serveDay(QDate(2025, 10, 23), {QStringLiteral("%1,TATAMOTORS,EQ,663.5").arg(kTata)});
    serveDay(QDate(2025, 10, 24), {"INE155A01030,TATAMOTORS,EQ,132.7"});
    serveDay(QDate(2025, 10, 27), {"INE155A01030,TATAMOTORS,EQ,133"});
    const CliResult nse = runCli({"nse-update", dir_->path()});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    QVERIFY2(nse.out.contains(QLatin1String("2025-10-24 Updated: 1 record; TATAMOTORS: ISIN INE155A01030 "
                                            "(INE155A01022 before)\n")),
             qPrintable(nse.out));
    QVERIFY2(nse.out.contains(QLatin1String("2025-10-27 Updated: 1 record\n")), qPrintable(nse.out));
    QCOMPARE(nsetest::records(dir_->path(), QStringLiteral("TATAMOTORS")).size(), size_t(5));
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(dir_->path());
    QVERIFY(map);
    const std::vector<identity::Listing> old = map->listingsOf(kTata);
    QCOMPARE(old.size(), size_t(1));
    QCOMPARE(old.front().to, QDate(2025, 10, 23));
    QCOMPARE(map->listingsOf(QStringLiteral("INE155A01030")).front().to, QDate());
}

void TestRun::newListings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QStringList>("made");
    QTest::newRow("off") << QStringList() << "0" << "EQ" << QStringList();
    QTest::newRow("--add-new") << QStringList{"--add-new"} << "0" << "EQ"
                               << QStringList{"NEWCO New Company Limited 1 20251023"};
    QTest::newRow("setting, EQ and BE") << QStringList() << "1" << "EQ,be"
                                        << QStringList{"NEWCO New Company Limited 1 20251023",
                                                       "NEWBE NEWBE 1 20251023"};
}

void TestRun::newListings()
{
    QFETCH(QStringList, args);
    QFETCH(QString, setting);
    QFETCH(QString, series);
    QFETCH(QStringList, made);
    Settings::setValue(SettingKey::NseAddNewListings, setting);
    Settings::setValue(SettingKey::NseNewListingSeries, series);
    env_->setToday(QDate(2025, 10, 23));
    QVERIFY(runCli({"identity", dir_->path(), "--read", readList(kEquities, "EQUITY_L.csv")}).code == 0);
    // A warrant, a placeholder and TATAMOTORS's own row are no new listings.
    serveDay(QDate(2025, 10, 23), {QStringLiteral("%1,TATAMOTORS,EQ,663.5").arg(kTata), "INE000N01011,NEWCO,EQ,12",
                                   "INE000B01011,NEWBE,BE,7", "INE000W01011,NEWW,W3,1", "INE000L01011,LIST000857,EQ,3"});
    const CliResult nse = runCli(QStringList{"nse-update", dir_->path()} + args);
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    QStringList expected{"TATAMOTORS Tata Motors Limited 3 20251023"};
    expected += made;
    QCOMPARE(securities(), expected);
    for (const QString& m : made) {
        const QString symbol = m.section(u' ', 0, 0);
        QVERIFY2(nse.out.contains(QStringLiteral("2025-10-23 %1: new listing, security made").arg(symbol)),
                 qPrintable(nse.out));
    }
}

void TestRun::emptyFolderFills()
{
    // A folder of values.dat alone, with new listings on: the day's
    // equities become its securities.
    QTemporaryDir empty;
    QVERIFY(ValuesFile::write(empty.path(), QDate(2025, 10, 22)));
    env_->setToday(QDate(2025, 10, 23));
    serveDay(QDate(2025, 10, 23), {QStringLiteral("%1,TATAMOTORS,EQ,663.5").arg(kTata), "INE000N01011,NEWCO,EQ,12"});
    const CliResult nse = runCli({"nse-update", empty.path(), "--add-new"});
    QVERIFY2(nse.code == 0, qPrintable(nse.err + nse.out));
    metastock::SecurityReader r;
    r.OpenFolder(empty.path().toStdString());
    QStringList made;
    for (const metastock::SecuritySummary& s : r.ListSecurities())
        made << QString::fromStdString(s.symbol);
    QCOMPARE(made, (QStringList{"TATAMOTORS", "NEWCO"}));
    QVERIFY(QFile::exists(identity::InstrumentMap::fileIn(empty.path())));
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
