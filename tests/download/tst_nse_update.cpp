// The NSE bhavcopy update: day-file addresses, reading the three layouts,
// and whole runs against a local archive.
#include "tst_nse_support.h"

#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "common/SideFiles.h"
#include "calendar/core/GapReport.h"
#include "calendar/core/NseCalendar.h"
#include "download/core/NseArchive.h"
#include "download/core/NseDayFile.h"
#include "download/core/NseUpdate.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "CliCommands.h"
#include "FaultSeam.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <QTimer>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// Fixed English names in capitals, as the archive writes them. Qt's own month formats do not give
// this spelling.
const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// 5 March 2021 becomes 05-MAR-2021, the form of the TIMESTAMP column.
QByteArray classicDate(const QDate& d)
{
    return d.toString("dd").toLatin1() + '-' + kMonths[d.month() - 1] + '-' + QByteArray::number(d.year());
}

// A day file of the layout with ISIN: "SYMBOL,SERIES,O,H,L,C,VOLUME" rows.
QByteArray classicDay(const QDate& day, const QList<QByteArray>& rows)
{
    QByteArray out = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\r\n";
    for (const QByteArray& r : rows) {
        // A row needs all seven fields, since f[6] is read unchecked. The close is written three
        // times, for CLOSE, LAST and PREVCLOSE: "TCS,EQ,1,2,0.5,1.5,10" on 23 March 2021 becomes
        // "TCS,EQ,1,2,0.5,1.5,1.5,1.5,10,1000,23-MAR-2021,10,INE000000000,". No rows at all gives
        // a file with a header alone.
        const QList<QByteArray> f = r.split(',');
        out += f[0] + ',' + f[1] + ',' + f[2] + ',' + f[3] + ',' + f[4] + ',' + f[5] + ',' + f[5] + ',' + f[5] + ','
               + f[6] + ",1000," + classicDate(day) + ",10,INE000000000,\r\n";
    }
    return out;
}

// The path that the classic template set in init expands to: 23 March 2021 gives
// /hist/2021/MAR/cm23MAR2021bhav.csv.zip. Change one and the other has to follow, or the routes no
// longer match the requests.
QString classicPath(const QDate& d)
{
    const QString year = QString::number(d.year()), month = QString::fromLatin1(kMonths[d.month() - 1]);
    return "/hist/" + year + "/" + month + "/cm" + d.toString("dd") + month + year + "bhav.csv.zip";
}

// The counterpart for the newer address, with the date as eight digits: 8 July 2024 gives 20240708
// in the name.
QString udiffPath(const QDate& d)
{
    return QStringLiteral("/cm/BhavCopy_NSE_CM_0_0_0_%1_F_0000.csv.zip").arg(d.toString("yyyyMMdd"));
}

// The archive's 404 page is longer than 2,000 characters.
QByteArray notFoundPage()
{
    return "<!DOCTYPE html><html><head><title>404</title></head><body>" + QByteArray(3400, 'x') + "</body></html>";
}

} // namespace

// The tests of whole runs share one pattern: write a date to values.dat, set today, put answers on
// the server and let the run go to its end. The run asks for the days after that date up to today.
// The checks then look at the outcome, the requests the server received, the records stored and
// the date left in values.dat.
class NseUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressTemplates_data();
    void addressTemplates();
    void addressSwitchDate();

    void layouts_data();
    void layouts();
    void oneRowPerSymbol();
    void quotedAndShortLines();
    void fileOfTheDay_data();
    void fileOfTheDay();

    void notPrepared();
    void yesterdayOneRequest();
    void todayOrLaterNoRequest_data();
    void todayOrLaterNoRequest();
    void daysWithoutFiles();
    void answersThatAreNoFile_data();
    void answersThatAreNoFile();
    void refused();
    void stopDuringFirstDay();
    void stopAgainstSilentServer();
    void failedDayEndsTheRun_data();
    void failedDayEndsTheRun();
    void dayLines_data();
    void dayLines();
    void folderWithoutSecurities();
    void writerFailureFailsTheDay();
    void secondRunOnTheFolder();
    void fullRealDay();
    void newerAndOldestLayouts();
    void aMonthOfRealDays();
    void calendarDays();
    void pendingDaysAcrossRuns();
    void holidayListFetched_data();
    void holidayListFetched();
    void speedOfAFullDay();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_->port()); }
    // Zips the text and puts it at the classic address of the day. A later route for the same path
    // takes the place of the earlier one, which several tests use to turn one good day into a bad
    // one.
    void serve(const QDate& day, const QByteArray& csv) { server_->route(classicPath(day), HttpRoute::text(zipOne("f.csv", csv))); }
};

void NseUpdateTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    server_ = std::make_unique<LocalHttpServer>();
    // A failed check in init makes Qt Test skip the test itself, so a server that could not listen
    // does not show up as a row of odd failures.
    QVERIFY(server_->isListening());
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = dir_->path();
    // These templates must stay in step with classicPath and udiffPath, which build the same paths
    // without the code under test.
    Settings::setValue(SettingKey::NseClassicDayUrl, base() + "/hist/{YYYY}/{MMM}/cm{DD}{MMM}{YYYY}bhav.csv.zip");
    Settings::setValue(SettingKey::NseUdiffDayUrl, base() + "/cm/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip");
    Settings::setValue(SettingKey::NseSpacingMs, "0");
}

void NseUpdateTest::cleanup()
{
    // The server goes before the folder and the environment, in the reverse sense of their use.
    server_.reset();
    dir_.reset();
    env_.reset();
}

// Each row expands one pattern for one day. {D} and {DD} differ for the 5th (5 and 05) but not for
// the 15th, and {MM} is the number of the month where {MMM} is its name.
void NseUpdateTest::addressTemplates_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("expected");
    QTest::newRow("classic, two-digit day") << "/{YYYY}/{MMM}/cm{DD}{MMM}{YYYY}bhav.csv.zip" << QDate(2005, 3, 5)
                                            << "/2005/MAR/cm05MAR2005bhav.csv.zip";
    QTest::newRow("unzipped form, no leading zero") << "/{YYYY}/{MMM}/cm{D}{MMM}{YYYY}bhav.csv" << QDate(2005, 3, 5)
                                                   << "/2005/MAR/cm5MAR2005bhav.csv";
    QTest::newRow("two-digit day kept") << "cm{D}{MMM}" << QDate(2005, 3, 15) << "cm15MAR";
    QTest::newRow("udiff") << "_{YYYY}{MM}{DD}_" << QDate(2024, 7, 8) << "_20240708_";
    QTest::newRow("index") << "ind_close_all_{DD}{MM}{YYYY}.csv" << QDate(2024, 1, 1) << "ind_close_all_01012024.csv";
}

void NseUpdateTest::addressTemplates()
{
    QFETCH(QString, pattern);
    QFETCH(QDate, day);
    QFETCH(QString, expected);
    QCOMPARE(expandDateTemplate(pattern, day), expected);
}

void NseUpdateTest::addressSwitchDate()
{
    // A second environment on top of env_ puts the settings back to their defaults, so the local
    // addresses written by init do not apply to this test.
    TestEnvironment env;
    // The defaults: the archive of today.
    QCOMPARE(nseDayFileUrl(QDate(2024, 7, 5)).toString(),
             "https://nsearchives.nseindia.com/content/historical/EQUITIES/2024/JUL/cm05JUL2024bhav.csv.zip");
    // 5 July 2024 was a Friday and 8 July the Monday after it, so these are neighbouring trading
    // days on either side of the switch.
    QCOMPARE(nseDayFileUrl(QDate(2024, 7, 8)).toString(),
             "https://nsearchives.nseindia.com/content/cm/BhavCopy_NSE_CM_0_0_0_20240708_F_0000.csv.zip");
    QCOMPARE(nseIndexFileUrl(QDate(2024, 1, 2)).toString(),
             "https://nsearchives.nseindia.com/content/indices/ind_close_all_02012024.csv");
    QVERIFY(isZipAddress(nseDayFileUrl(QDate(2024, 7, 5))));
    // A moved switch date moves the change of address.
    Settings::setValue(SettingKey::NseUdiffFrom, "2024-07-10");
    QVERIFY(nseDayFileUrl(QDate(2024, 7, 9)).path().contains("EQUITIES"));
    // The switch date itself already belongs to the new address; the day before it is the last one
    // with the old.
    QVERIFY(nseDayFileUrl(QDate(2024, 7, 10)).path().contains("BhavCopy"));
}

void NseUpdateTest::layouts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("symbol");
    // Five numbers in the order open, high, low, close, volume.
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("1995") << "cm02JAN1995bhav_excerpt.csv" << QDate(1995, 1, 2) << 3 << "RELIANCE"
                          << QList<double>{341, 343, 340.5, 341.2, 13600};
    QTest::newRow("with ISIN") << "cm01JAN2024bhav_excerpt.csv" << QDate(2024, 1, 1) << 4 << "TCS"
                               << QList<double>{3790, 3832, 3773, 3811.1, 825907};
    QTest::newRow("2024 layout") << "BhavCopy_NSE_CM_0_0_0_20240708_F_0000_excerpt.csv" << QDate(2024, 7, 8) << 4
                                 << "RELIANCE" << QList<double>{3178.00, 3217.60, 3165.05, 3201.80, 4750403};
}

void NseUpdateTest::layouts()
{
    QFETCH(QString, file);
    QFETCH(QDate, date);
    QFETCH(int, rows);
    QFETCH(QString, symbol);
    QFETCH(QList<double>, values);
    // Has to come before the file is read: readFile gives empty bytes for a missing file, and that
    // would look like a fault in the parser.
    QUILLON_REQUIRE_FIXTURE("nse/" + file);
    const NseDayFile day = parseNseDayFile(readFile(fixture(file)));
    QVERIFY(day.valid);
    QCOMPARE(day.tradingDate, date);
    QCOMPARE(int(day.rows.size()), rows);
    // Looked up by symbol, so the test does not depend on where in the file the row stands.
    auto it = std::find_if(day.rows.begin(), day.rows.end(), [&](const NseDayRow& r) { return r.symbol == symbol.toStdString(); });
    QVERIFY(it != day.rows.end());
    // The extra brackets keep the commas inside the braces from being taken as further arguments
    // of the macro.
    QCOMPARE((QList<double>{it->open, it->high, it->low, it->close, it->volume}), values);
}

void NseUpdateTest::oneRowPerSymbol()
{
    // HDFC: EQ first, then W3; BOND: only bond series; LATE: EQ after BE;
    // MOLD: W1 before EQ; ONLYW1: only a W1 row, never taken.
    const NseDayFile day = parseNseDayFile(classicDay(QDate(2021, 3, 23), {
        "HDFC,EQ,2531,2541.35,2492.1,2509.9,3980896", "HDFC,W3,783.25,788,750,765.3,123600",
        "BOND,N8,1021,1025,1020,1025,305", "BOND,NA,1190,1190,1190,1190,30",
        "LATE,BE,10,11,9,10,5", "LATE,EQ,20,21,19,20,50",
        "MOLD,W1,248,248,248,248,22", "MOLD,EQ,398,406,387.35,403.55,39282", "ONLYW1,W1,1,1,1,1,1"}));
    QVERIFY(day.valid);
    // Nine rows come down to four. An EQ row wins wherever it stands, otherwise the first row that
    // is not W1 is taken: BOND keeps N8 with 1025 and not NA with 1190. The symbols stay in the
    // order in which they first appear.
    QCOMPARE(int(day.rows.size()), 4);
    QCOMPARE(day.rows[0].symbol, std::string("HDFC"));
    QCOMPARE(day.rows[0].close, 2509.9);
    QCOMPARE(day.rows[1].symbol, std::string("BOND"));
    QCOMPARE(day.rows[1].close, 1025.0);
    QCOMPARE(day.rows[2].symbol, std::string("LATE"));
    QCOMPARE(day.rows[2].close, 20.0);
    QCOMPARE(day.rows[3].symbol, std::string("MOLD"));
    QCOMPARE(day.rows[3].close, 403.55); // its W1 row came first and was not taken
    QCOMPARE(day.rows[3].volume, 39282.0);
}

void NseUpdateTest::quotedAndShortLines()
{
    // A comma inside quotes belongs to the symbol. BADNUM has no number for its open and CUT ends
    // after four fields; both are dropped, and the file is still valid with the two rows that are
    // left.
    const QByteArray text = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,\n"
                            "\"A,B\",EQ,1,2,0.5,1.5,1.5,1,100,150,02-JAN-1995,\n"
                            "GOOD,EQ,3,4,2,3.5,3.5,3,10,35,02-JAN-1995,\n"
                            "BADNUM,EQ,x,4,2,3.5,3.5,3,10,35,02-JAN-1995,\n"
                            "CUT,EQ,3,4";
    const NseDayFile day = parseNseDayFile(text);
    QVERIFY(day.valid);
    QCOMPARE(int(day.rows.size()), 2);
    QCOMPARE(day.rows[0].symbol, std::string("A,B"));
    QCOMPARE(day.rows[0].volume, 100.0);
    QCOMPARE(day.rows[1].symbol, std::string("GOOD"));
    // Without the columns it needs the text is not a day file at all, which is a different result
    // from a valid file with no usable rows.
    QVERIFY(!parseNseDayFile("<html><body>Not here</body></html>").valid);
    QVERIFY(!parseNseDayFile("").valid);
}

// These rows separate two results of readNseDayFile: the whole text is refused with a reason, or
// it is accepted and single rows are passed over and counted.
void NseUpdateTest::fileOfTheDay_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("failure"); // empty: the file of the day
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QString>("passedOver");
    const QDate day(2021, 3, 23);
    const QByteArray both = classicDay(day, {"TCS,EQ,1,2,0.5,1.5,10", "INFY,EQ,3,4,2,3.5,20"});
    QTest::newRow("every row of the day") << both << QString() << QStringList{"TCS", "INFY"} << QString();
    // The mark stands directly before SYMBOL. Left in place it would become part of the first
    // column's name, and the column would not be found.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + both << QString() << QStringList{"TCS", "INFY"} << QString();
    QByteArray mixed = both;
    // The text to replace must be exactly what classicDay writes, with the close three times and
    // 1000 after the volume. If it does not match, nothing is replaced and INFY stays a row of the
    // day.
    mixed.replace("INFY,EQ,3,4,2,3.5,3.5,3.5,20,1000,23-MAR-2021", "INFY,EQ,3,4,2,3.5,3.5,3.5,20,1000,23-MAR-2020");
    QTest::newRow("a row of another year inside") << mixed << QString() << QStringList{"TCS"}
                                                   << "1 row passed over (1 of another day)";
    // Without dates in the rows nothing shows that the file is of the day asked for, so it is
    // refused although its prices can be read.
    QTest::newRow("no date column")
        << QByteArray("SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,TOTTRDQTY\nTCS,EQ,1,2,0.5,1.5,10\n")
        << "no file of 2021-03-23: the date column (TIMESTAMP, TradDt) is missing" << QStringList() << QString();
    QTest::newRow("another day's file") << classicDay(day.addDays(-1), {"TCS,EQ,1,2,0.5,1.5,10"})
                                       << "no file of 2021-03-23: its rows are of another day" << QStringList() << QString();
    // A has a letter and B a nan, the two that are not a number. C has a high of 1e39, beyond the
    // largest float of about 3.4e38, D a volume of 1e300 and E a negative volume, the three out of
    // range. F alone is kept.
    QTest::newRow("rows that are passed over")
        << classicDay(day, {"A,EQ,x,2,0.5,1.5,10", "B,EQ,1,nan,0.5,1.5,10", "C,EQ,1,1e39,0.5,1.5,10",
                            "D,EQ,1,2,0.5,1.5,1e300", "E,EQ,1,2,0.5,1.5,-5", "F,EQ,1,2,0.5,1.5,7"})
        << QString() << QStringList{"F"} << "5 rows passed over (2 not a number, 3 out of range)";
    // A header without rows is accepted as the day's file with no symbols, not refused.
    QTest::newRow("header only") << classicDay(day, {}) << QString() << QStringList() << QString();
    QTest::newRow("HTML page") << QByteArray("<html><body>Not here</body></html>")
                               << "no file of 2021-03-23: no day file: the columns SYMBOL, OPEN, HIGH, LOW, CLOSE and "
                                  "TOTTRDQTY (or their newer names) are missing"
                               << QStringList() << QString();
}

void NseUpdateTest::fileOfTheDay()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, failure);
    QFETCH(QStringList, symbols);
    QFETCH(QString, passedOver);
    const Outcome<NseDay> day = readNseDayFile(text, QDate(2021, 3, 23));
    // An accepted day counts as having no failure text, so one comparison covers both kinds of
    // row. After a refusal there is no day to look into, and the test ends there.
    QCOMPARE(day ? QString() : day.error(), failure);
    if (!day)
        return;
    QStringList got;
    for (const NseDayRow& r : day->rows)
        got << QString::fromStdString(r.symbol);
    QCOMPARE(got, symbols);
    QCOMPARE(day->passedOver.text(), passedOver);
    QCOMPARE(day->day, QDate(2021, 3, 23));
}

void NseUpdateTest::notPrepared()
{
    // The folder is empty, without values.dat, so the run does not know where to begin and ends
    // before it asks for anything.
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::NotPrepared);
    QCOMPARE(r.message, QStringLiteral("NO Metastock Data Files Found in the Selected Directory."));
    QCOMPARE(server_->requests().size(), 0);
}

void NseUpdateTest::yesterdayOneRequest()
{
    env_->setToday(QDate(2021, 3, 23));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, QDate(2021, 3, 22)));
    serve(QDate(2021, 3, 23), classicDay(QDate(2021, 3, 23), {"TCS,EQ,1,2,0.5,1.5,10"}));
    NseBhavcopyRun run;
    QStringList lines;
    connect(&run, &NseBhavcopyRun::dayImported, [&](const QDate&, const QString& l) { lines << l; });
    // The blanks around the folder check that the run trims the name; the records are read back
    // from the folder without them.
    const NseRunResult r = test::runToEnd(run, " " + folder_ + " ");
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(server_->requests()[0].path, classicPath(QDate(2021, 3, 23)));
    // The archive's headers.
    const auto& h = server_->requests()[0].headers;
    // The names are looked up in lower case, the way the server's map holds them here.
    QCOMPARE(h.value("accept"), QByteArray("*/*"));
    QCOMPARE(h.value("accept-language"), QByteArray("en-US,en;q=0.9"));
    QCOMPARE(h.value("referer"), QByteArray("https://www.nseindia.com/"));
    QVERIFY(h.value("user-agent").startsWith("Mozilla/5.0"));
    QCOMPARE(lines, QStringList{"23/03/2021 Updated: 1 record"});
    QCOMPARE(ValuesFile::read(folder_), QDate(2021, 3, 23));
    const auto recs = records(folder_, "TCS");
    QCOMPARE(int(recs.size()), 1);
    // The date is stored as one number: year times 10000, plus month times 100, plus day.
    QCOMPARE(recs[0].date, 20210323);
    QCOMPARE(recs[0].close, 1.5);
}

void NseUpdateTest::todayOrLaterNoRequest_data()
{
    QTest::addColumn<int>("daysAhead");
    QTest::newRow("today") << 0;
    QTest::newRow("later") << 5;
}

void NseUpdateTest::todayOrLaterNoRequest()
{
    QFETCH(int, daysAhead);
    env_->setToday(QDate(2021, 3, 23));
    // No securities are made here, and the run still completes. With no day left to ask for it
    // ends before it looks for them; folderWithoutSecurities has days to ask for and is turned
    // down.
    QVERIFY(ValuesFile::write(folder_, QDate(2021, 3, 23).addDays(daysAhead)));
    const QByteArray before = readFile(folder_ + "/values.dat");
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(server_->requests().size(), 0);
    // Compared byte by byte: a run with nothing to do leaves the file exactly as it was.
    QCOMPARE(readFile(folder_ + "/values.dat"), before);
}

void NseUpdateTest::daysWithoutFiles()
{
    // Five days, of which two answer the archive's 404 page.
    const QDate from(2021, 3, 15);
    env_->setToday(from.addDays(5));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    for (int i : {1, 2, 4})
        serve(from.addDays(i), classicDay(from.addDays(i), {QByteArray("TCS,EQ,1,2,0.5,") + QByteArray::number(i) + ",10"}));
    HttpRoute missing = HttpRoute::text(notFoundPage(), 404);
    server_->route(classicPath(from.addDays(3)), missing);
    server_->route(classicPath(from.addDays(5)), missing);
    NseBhavcopyRun run;
    QStringList lines;
    connect(&run, &NseBhavcopyRun::dayImported, [&](const QDate&, const QString& l) { lines << l; });
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(server_->requests().size(), 5);
    QCOMPARE(lines, (QStringList{"16/03/2021 Updated: 1 record", "17/03/2021 Updated: 1 record", "19/03/2021 Updated: 1 record"}));
    // The date moves to the last day stored, the 19th, and not to the last day asked for. The
    // missing 18th lies before it and is left behind, while the 20th will be asked for again.
    QCOMPARE(ValuesFile::read(folder_), QDate(2021, 3, 19));
    QCOMPARE(int(records(folder_, "TCS").size()), 3);
    QCOMPARE(r.records, 3);

    // The next run asks only for the days after the last one imported.
    env_->setToday(QDate(2021, 3, 20));
    NseBhavcopyRun again;
    test::runToEnd(again, folder_);
    // Five requests from the first run and one more for 20 March.
    QCOMPARE(server_->requests().size(), 6);
    QCOMPARE(server_->requests().last().path, classicPath(QDate(2021, 3, 20)));
}

// All of these answers come with status 200 but hold no file of the day. They are treated like a
// missing day: the run completes, imports nothing and leaves values.dat where it was.
void NseUpdateTest::answersThatAreNoFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("zipped");
    const QDate day(2021, 3, 23);
    QByteArray page = "<html><body>" + QByteArray(2001, 'y') + "</body></html>";
    QTest::newRow("2,001-character HTML page, status 200") << page << false;
    QTest::newRow("HTML page zipped") << page << true;
    // The content is right, but the address ends in .zip and an archive is expected, so plain text
    // does not count.
    QTest::newRow("not a ZIP") << classicDay(day, {"TCS,EQ,1,2,0.5,1.5,10"}) << false;
    QTest::newRow("another day's file") << classicDay(day.addDays(-1), {"TCS,EQ,1,2,0.5,1.5,10"}) << true;
    // Begins with the signature of a ZIP entry and goes on with rubbish, so a look at the first
    // bytes alone would let it through.
    QTest::newRow("damaged ZIP") << QByteArray("PK\x03\x04garbage") + QByteArray(3000, 'z') << false;
    QTest::newRow("without its date column")
        << QByteArray("SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,TOTTRDQTY\r\nTCS,EQ,1,2,0.5,1.5,10\r\n") << true;
    QByteArray laterRow = classicDay(day.addDays(-1), {"TCS,EQ,1,2,0.5,1.5,10"});
    QTest::newRow("every row of another day, with a byte-order mark") << "\xEF\xBB\xBF" + laterRow << true;
}

void NseUpdateTest::answersThatAreNoFile()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, zipped);
    const QDate day(2021, 3, 23);
    env_->setToday(day);
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, day.addDays(-1)));
    server_->route(classicPath(day), HttpRoute::text(zipped ? zipOne("f.csv", body) : body));
    NseBhavcopyRun run;
    int lines = 0;
    // Qt lets a slot take fewer arguments than the signal gives; the number of lines is enough
    // here.
    connect(&run, &NseBhavcopyRun::dayImported, [&] { ++lines; });
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(lines, 0);
    QCOMPARE(r.daysImported, 0);
    QCOMPARE(ValuesFile::read(folder_), day.addDays(-1));
    QVERIFY(records(folder_, "TCS").empty());
}

void NseUpdateTest::refused()
{
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(3));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    serve(from.addDays(1), classicDay(from.addDays(1), {"TCS,EQ,1,2,0.5,1.5,10"}));
    server_->route(classicPath(from.addDays(2)), HttpRoute::text("<html>Access Denied</html>", 403));
    // This day has a good file on purpose. Were the run to go on after the refusal, it would be
    // stored, and there would be three requests instead of two.
    serve(from.addDays(3), classicDay(from.addDays(3), {"TCS,EQ,1,2,0.5,1.5,10"}));
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Refused);
    QVERIFY2(r.message.contains("refused"), qPrintable(r.message));
    QCOMPARE(server_->requests().size(), 2);
    // What came before the refusal is kept.
    QCOMPARE(ValuesFile::read(folder_), from.addDays(1));
}

void NseUpdateTest::stopDuringFirstDay()
{
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(3));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    for (int i = 1; i <= 3; ++i)
        serve(from.addDays(i), classicDay(from.addDays(i), {"TCS,EQ,1,2,0.5,1.5,10"}));
    // Takes the place of the first day's quick answer from the loop above. It would arrive after
    // 300 ms; the stop comes after 50 ms.
    HttpRoute slow = HttpRoute::text(zipOne("f.csv", classicDay(from.addDays(1), {"TCS,EQ,1,2,0.5,1.5,10"})));
    slow.delayMs = 300;
    server_->route(classicPath(from.addDays(1)), slow);
    NseBhavcopyRun run;
    QTimer::singleShot(50, &run, [&run] { run.requestStop(); });
    QElapsedTimer clock;
    clock.start();
    const NseRunResult r = test::runToEnd(run, folder_);
    // The request in flight is aborted: the day is not stored.
    QVERIFY(clock.elapsed() < 250);
    QCOMPARE(r.outcome, NseRunResult::Stopped);
    QCOMPARE(r.stoppedAt, from.addDays(1));
    QCOMPARE(r.daysImported, 0);
    QCOMPARE(server_->requests().size(), 1);
    QCOMPARE(ValuesFile::read(folder_), from);
    // The caller supplies the date format: ISO dates here, day first on the screens.
    QCOMPARE(r.endLine([](const QDate& d) { return d.toString(Qt::ISODate); }),
             QStringLiteral("Stopped at 2021-03-21. The folder is up to date to 2021-03-20."));
    // The stop request is spent: the next run goes on.
    NseBhavcopyRun next;
    // All three days come in, with the slow one first; its route is still in place and is waited
    // for this time.
    QCOMPARE(test::runToEnd(next, folder_).daysImported, 3);
}

void NseUpdateTest::stopAgainstSilentServer()
{
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(2));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    HttpRoute silent;
    silent.silent = true;
    server_->route(classicPath(from.addDays(1)), silent);
    NseBhavcopyRun run;
    QDate asked;
    // The signal carries the day and two numbers, its position and the total. The day alone is
    // kept, to show that the stop came while the first one was being asked for.
    connect(&run, &NseBhavcopyRun::dayStarted, [&](const QDate& day, int, int) { asked = day; });
    QElapsedTimer clock;
    QTimer::singleShot(300, &run, [&] {
        clock.start();
        run.stop();
    });
    const NseRunResult r = test::runToEnd(run, folder_);
    // isValid covers the case that the run ended before the timer fired; the clock would then
    // never have been started.
    QVERIFY2(clock.isValid() && clock.elapsed() < 1000, "ended within a second of STOP");
    QCOMPARE(r.outcome, NseRunResult::Stopped);
    QCOMPARE(asked, from.addDays(1));
    QCOMPARE(ValuesFile::read(folder_), from);
    // The request in flight was aborted: the server sees the line closed.
    QTRY_COMPARE(server_->openConnections(), 0);
}

void NseUpdateTest::failedDayEndsTheRun_data()
{
    // The first and the third day always have good files, so what each row changes is how the
    // second day goes wrong.
    QTest::addColumn<HttpRoute>("route"); // the second day's answer
    QTest::addColumn<QString>("reason");
    const QDate day(2021, 3, 22);
    const QByteArray file = zipOne("f.csv", classicDay(day, {"TCS,EQ,1,2,0.5,1.5,10"}));
    QTest::newRow("500") << HttpRoute::text("busy", 500) << "HTTP 500";
    QTest::newRow("429") << HttpRoute::text("Too Many Requests", 429) << "HTTP 429";
    HttpRoute cut = HttpRoute::text(file);
    // The connection is dropped after half of the archive has been sent.
    cut.dropAfter = file.size() / 2;
    QTest::newRow("body cut short") << cut << "";
    HttpRoute longer = HttpRoute::text(file);
    // The header promises 100 bytes more than the body has, so the answer never becomes complete
    // although the whole archive was sent.
    longer.headers = {{"Content-Length", QByteArray::number(file.size() + 100)}};
    QTest::newRow("Content-Length longer than the body") << longer << "";
    HttpRoute silent;
    silent.silent = true;
    QTest::newRow("time-out") << silent << "no data for 1 s";
    QTest::newRow("redirect to an address that is not valid") << HttpRoute::redirect("http://[zz")
                                                               << "refused a redirect to http://[zz";
    // The route of this row is not used. The test changes the address instead, since a server that
    // answers cannot also refuse the connection.
    QTest::newRow("connection refused") << HttpRoute() << "refused";
}

void NseUpdateTest::failedDayEndsTheRun()
{
    QFETCH(HttpRoute, route);
    QFETCH(QString, reason);
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(3));
    // One second, which the time-out row has to wait out in full; its expected text names the same
    // second.
    Settings::setValue(SettingKey::DownloadTimeout, "1");
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    for (int i = 1; i <= 3; ++i)
        serve(from.addDays(i), classicDay(from.addDays(i), {"TCS,EQ,1,2,0.5,1.5,10"}));
    // Compared with the name of the data row, so the row cannot be renamed without changing this
    // line.
    const bool refused = QByteArray(QTest::currentDataTag()) == "connection refused";
    if (!refused)
        server_->route(classicPath(from.addDays(2)), route);
    NseBhavcopyRun run;
    QString deadBase;
    if (refused) {
        // From the second day on, the archive's address is a port nobody listens on.
        QTcpServer probe;
        // Listening for a moment makes the system hand out a free port. The number has to be read
        // before close, and afterwards nobody answers on it.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        deadBase = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        // dayImported comes after the first day is stored and before the second is asked for. This
        // works because the run reads the address setting anew for each day.
        connect(&run, &NseBhavcopyRun::dayImported, [&] {
            Settings::setValue(SettingKey::NseClassicDayUrl, deadBase + "/hist/{YYYY}/{MMM}/cm{DD}{MMM}{YYYY}bhav.csv.zip");
        });
    }
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Failed);
    QCOMPARE(r.failedDay, from.addDays(2));
    QCOMPARE(r.daysImported, 1);
    // With the connection refused the second request never reaches this server, so it has seen
    // just the first.
    QCOMPARE(server_->requests().size(), refused ? 1 : 2); // nothing asked after the failed day
    QVERIFY2(r.message.contains("2021-03-22") && r.message.contains("cm22MAR2021bhav.csv.zip"), qPrintable(r.message));
    QVERIFY2(r.message.contains(reason, Qt::CaseInsensitive), qPrintable(r.message));
    // values.dat stays at the last day stored before it: the next run asks again.
    QCOMPARE(ValuesFile::read(folder_), from.addDays(1));

    // The command line: the reason on standard error, a non-zero exit status.
    Settings::setValue(SettingKey::NseClassicDayUrl, base() + "/hist/{YYYY}/{MMM}/cm{DD}{MMM}{YYYY}bhav.csv.zip");
    if (!refused) {
        std::ostringstream out, err;
        // The folder stands at 21 March, so the command asks for the 22nd again and meets the same
        // bad route. The refused row is left out, because the address now leads to a good file for
        // that day.
        QCOMPARE(cli::Run({"nse-update", folder_.toStdString()}, out, err), cli::kExitFailed);
        QVERIFY2(QString::fromStdString(err.str()).contains("2021-03-22 could not be fetched"), err.str().c_str());
        QCOMPARE(ValuesFile::read(folder_), from.addDays(1));
    }
}

void NseUpdateTest::dayLines_data()
{
    QTest::addColumn<QStringList>("securities");
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("stored");
    // INFY is in the folder too, but its high of 1e39 does not fit a float. The day is stored with
    // TCS alone and the line says why a row is missing.
    QTest::newRow("stored, one passed over") << QStringList{"TCS", "INFY"}
                                             << QList<QByteArray>{"TCS,EQ,1,2,0.5,1.5,10", "INFY,EQ,1,1e39,0.5,1.5,10"}
                                             << "23/03/2021 Updated: 1 record, 1 row passed over (out of range)" << 1;
    // A good file may hold nothing for this folder. The day still gets its line, with 0 records,
    // and the run completes.
    QTest::newRow("none for the folder") << QStringList{"OTHER"}
                                         << QList<QByteArray>{"TCS,EQ,1,2,0.5,1.5,10", "INFY,EQ,1,2,0.5,1.5,10"}
                                         << "23/03/2021 No record stored: none of the file's 2 symbols is in the folder"
                                         << 0;
}

void NseUpdateTest::dayLines()
{
    QFETCH(QStringList, securities);
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QString, line);
    QFETCH(int, stored);
    const QDate day(2021, 3, 23);
    env_->setToday(day);
    makeSecurities(folder_, securities);
    QVERIFY(ValuesFile::write(folder_, day.addDays(-1)));
    serve(day, classicDay(day, rows));
    NseBhavcopyRun run;
    QStringList lines;
    connect(&run, &NseBhavcopyRun::dayImported, [&](const QDate&, const QString& l) { lines << l; });
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(lines, QStringList{line});
    // The count is of records written, not of rows read, so a row passed over or a symbol not in
    // the folder adds nothing.
    QCOMPARE(r.recordsWritten, stored);
}

void NseUpdateTest::writerFailureFailsTheDay()
{
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(3));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    for (int i = 1; i <= 3; ++i)
        serve(from.addDays(i), classicDay(from.addDays(i), {"TCS,EQ,1,2,0.5,1.5,10"}));
    NseBhavcopyRun run;
    // The disk fills up while the second day is written.
    connect(&run, &NseBhavcopyRun::dayStarted, [&](const QDate& day, int, int) {
        // Armed at the start of the second day and not before the run, so that the first day is
        // written undisturbed and can be shown to survive.
        if (day == from.addDays(2))
            metastock::detail::faults::arm(1, ENOSPC);
    });
    const NseRunResult r = test::runToEnd(run, folder_);
    // Before the first check, because a failing check leaves the function at once and the fault
    // would stay armed for the tests after this one.
    metastock::detail::faults::disarm();
    QCOMPARE(r.outcome, NseRunResult::Failed);
    QCOMPARE(r.failedDay, from.addDays(2));
    QVERIFY2(r.message.contains("2021-03-22") && r.message.contains(QString::fromUtf8(std::strerror(ENOSPC))),
             qPrintable(r.message));
    // The third day was not asked for, although its file is there: a day that cannot be written
    // ends the run like one that cannot be fetched.
    QCOMPARE(server_->requests().size(), 2);
    QCOMPARE(ValuesFile::read(folder_), from.addDays(1));
    QCOMPARE(int(records(folder_, "TCS").size()), 1);
}

void NseUpdateTest::folderWithoutSecurities()
{
    env_->setToday(QDate(2021, 3, 23));
    // values.dat is there and three days are due, but no security was created. The outcome is the
    // same as for an empty folder; the message is a different one.
    QVERIFY(ValuesFile::write(folder_, QDate(2021, 3, 20)));
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::NotPrepared);
    QVERIFY2(r.message.contains("holds no securities"), qPrintable(r.message));
    QCOMPARE(server_->requests().size(), 0);
}

void NseUpdateTest::secondRunOnTheFolder()
{
    const QDate from(2021, 3, 20);
    env_->setToday(from.addDays(1));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    HttpRoute slow = HttpRoute::text(zipOne("f.csv", classicDay(from.addDays(1), {"TCS,EQ,1,2,0.5,1.5,10"})));
    // Keeps the first run busy long enough for the second one to be tried on the same folder.
    slow.delayMs = 400;
    server_->route(classicPath(from.addDays(1)), slow);
    NseBhavcopyRun first;
    first.start(folder_);
    // The request shows that the first run is under way and holds the folder. A second run started
    // earlier than this could get in first.
    QTRY_COMPARE(server_->requests().size(), 1);
    NseBhavcopyRun second;
    const NseRunResult refused = test::runToEnd(second, folder_);
    QCOMPARE(refused.outcome, NseRunResult::Failed);
    QVERIFY2(refused.message.contains("another run"), qPrintable(refused.message));
    // The first run goes on undisturbed by the one that was turned away, and still stores its day.
    QVERIFY(test::waitFinished(first));
    QCOMPARE(first.result().outcome, NseRunResult::Completed);
    QCOMPARE(server_->requests().size(), 1); // the second run asked for nothing
    QCOMPARE(ValuesFile::read(folder_), from.addDays(1));
}

void NseUpdateTest::fullRealDay()
{
    QUILLON_REQUIRE_FIXTURE("nse/cm23MAR2021bhav.csv");
    const QString path = fixture("cm23MAR2021bhav.csv");
    const QByteArray csv = readFile(path);
    const QDate day(2021, 3, 23);
    env_->setToday(day);
    // Some of its symbols: plain EQ, EQ with a W3 row, bonds only, one with
    // EQ and W1, and one the file does not list.
    const QStringList symbols{"20MICRONS", "HDFC", "L&TFINANCE", "MOLDTKPAC", "RELIANCE", "IRFC", "NOSUCH"};
    makeSecurities(folder_, symbols);
    QVERIFY(ValuesFile::write(folder_, day.addDays(-1)));
    server_->route(classicPath(day), HttpRoute::text(zipOne("cm23MAR2021bhav.csv", csv)));
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    // Seven securities, but NOSUCH has no row in the file, which leaves six records.
    QCOMPARE(r.recordsWritten, 6);

    // The expected row of each symbol, read from the file here: the EQ row,
    // else the first.
    QHash<QString, QList<QByteArray>> expected;
    const QList<QByteArray> lines = csv.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split(',');
        // The volume is field 8, so nine fields are needed; this also skips the empty piece after
        // the last line break. W1 rows are never taken, as in oneRowPerSymbol.
        if (f.size() < 9 || f[1] == "W1")
            continue;
        const QString s = QString::fromLatin1(f[0]);
        // The outer test lets in a new symbol or an EQ row, the inner one protects an EQ row
        // already held. HDFC has EQ and then W3, and the W3 row fails the outer test. An EQ row
        // after another series replaces it.
        if (!expected.contains(s) || f[1] == "EQ")
            if (!expected.contains(s) || expected[s][1] != "EQ")
                expected[s] = f;
    }
    for (const QString& s : symbols) {
        const auto recs = records(folder_, s);
        if (s == "NOSUCH") {
            QVERIFY(recs.empty());
            continue;
        }
        QVERIFY2(recs.size() == 1, qPrintable(s));
        const QList<QByteArray>& f = expected.value(s);
        QCOMPARE(recs[0].date, 20210323);
        // The stored price has passed through a float, so it is compared at that precision.
        QVERIFY2(sameStored(recs[0].open, f[2].toDouble()), qPrintable(s));
        QVERIFY2(sameStored(recs[0].high, f[3].toDouble()), qPrintable(s));
        QVERIFY2(sameStored(recs[0].low, f[4].toDouble()), qPrintable(s));
        QVERIFY2(sameStored(recs[0].close, f[5].toDouble()), qPrintable(s));
        QVERIFY2(sameStored(recs[0].volume, f[8].toDouble()), qPrintable(s));
    }
    QCOMPARE(records(folder_, "HDFC")[0].close, 2509.9);
    QCOMPARE(records(folder_, "MOLDTKPAC")[0].close, 403.55);
}

void NseUpdateTest::newerAndOldestLayouts()
{
    QUILLON_REQUIRE_FIXTURE("nse/BhavCopy_NSE_CM_0_0_0_20240708_F_0000_excerpt.csv");
    QUILLON_REQUIRE_FIXTURE("nse/cm02JAN1995bhav_excerpt.csv");
    const QString newer = fixture("BhavCopy_NSE_CM_0_0_0_20240708_F_0000_excerpt.csv");
    const QString oldest = fixture("cm02JAN1995bhav_excerpt.csv");
    // Over the switch: 5 July 2024 from the classic address, 8 July from the new one.
    env_->setToday(QDate(2024, 7, 8));
    makeSecurities(folder_, {"RELIANCE", "TCS"});
    // Days 5 to 8 July are due. The 6th and 7th are a weekend without routes, but they are asked
    // for all the same, which makes four requests with 8 July at index 3.
    QVERIFY(ValuesFile::write(folder_, QDate(2024, 7, 4)));
    serve(QDate(2024, 7, 5), classicDay(QDate(2024, 7, 5), {"TCS,EQ,4000,4010,3990,4005,100"}));
    server_->route(udiffPath(QDate(2024, 7, 8)), HttpRoute::text(zipOne("f.csv", readFile(newer))));
    NseBhavcopyRun run;
    QCOMPARE(test::runToEnd(run, folder_).daysImported, 2);
    QCOMPARE(server_->requests().size(), 4);
    QCOMPARE(server_->requests()[0].path, classicPath(QDate(2024, 7, 5)));
    QCOMPARE(server_->requests()[3].path, udiffPath(QDate(2024, 7, 8)));
    auto rel = records(folder_, "RELIANCE");
    QCOMPARE(int(rel.size()), 1);
    QCOMPARE(rel[0].date, 20240708);
    QCOMPARE(rel[0].close, 3201.8);
    QCOMPARE(rel[0].volume, 4750403.0);
    // One TCS record comes from the file made here for the 5th and one from the excerpt for the
    // 8th, so both layouts wrote into the same security.
    QCOMPARE(int(records(folder_, "TCS").size()), 2);
    QCOMPARE(ValuesFile::read(folder_), QDate(2024, 7, 8));

    // 1995: the earliest layout, a one-digit day in TIMESTAMP.
    QTemporaryDir other;
    makeSecurities(other.path(), {"RELIANCE"});
    env_->setToday(QDate(1995, 1, 2));
    QVERIFY(ValuesFile::write(other.path(), QDate(1995, 1, 1)));
    serve(QDate(1995, 1, 2), readFile(oldest));
    NseBhavcopyRun run95;
    // One day, 2 January 1995, asked for at the classic address.
    QCOMPARE(test::runToEnd(run95, other.path()).daysImported, 1);
    rel = records(other.path(), "RELIANCE");
    QCOMPARE(int(rel.size()), 1);
    QCOMPARE(rel[0].open, 341.0);
    QCOMPARE(rel[0].close, 341.2);
}

void NseUpdateTest::aMonthOfRealDays()
{
    // March 2021 from the real day file: each weekday a file (prices moved by
    // the day), weekends and a holiday 404 pages, and on one holiday the
    // previous session's file served under the new date. The two holidays
    // are the calendar's: they are not asked for.
    QUILLON_REQUIRE_FIXTURE("nse/cm23MAR2021bhav.csv");
    const QString path = fixture("cm23MAR2021bhav.csv");
    const QByteArray real = readFile(path);
    QList<QByteArray> lines = real.split('\n');
    QStringList symbols;
    // The first 50 symbols with an EQ row. The check after the loop makes sure that the file had
    // that many.
    for (int i = 1; i < lines.size() && symbols.size() < 50; ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (f.size() > 2 && f[1] == "EQ")
            symbols << QString::fromLatin1(f[0]);
    }
    QCOMPARE(symbols.size(), 50);
    auto dayFile = [&](const QDate& d) {
        QByteArray out = lines[0] + '\n';
        // Prices grow by the day of the month in percent, 1.01 times on the 1st and 1.31 times on
        // the 31st, and volumes by the day itself. A record stored under the wrong date would
        // therefore not match its file.
        const double factor = 1.0 + d.day() / 100.0;
        for (int i = 1; i < lines.size(); ++i) {
            QList<QByteArray> f = lines[i].trimmed().split(',');
            // Fields up to TIMESTAMP at index 10 are changed below, so shorter lines are left out.
            if (f.size() < 11)
                continue;
            for (int c = 2; c <= 5; ++c)
                f[c] = QByteArray::number(f[c].toDouble() * factor, 'f', 2);
            f[8] = QByteArray::number(f[8].toLongLong() + d.day());
            f[10] = classicDate(d);
            out += f.join(',') + '\n';
        }
        return out;
    };
    const QDate first(2021, 3, 1), holiday(2021, 3, 11), staleHoliday(2021, 3, 29);
    QHash<QDate, QByteArray> files;
    for (QDate d = first; d.month() == 3; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6 || d == holiday) {
            server_->route(classicPath(d), HttpRoute::text(notFoundPage(), 404));
        } else if (d == staleHoliday) {
            // 29 March was a Monday, so three days back is the file of Friday the 26th, with the
            // Friday's date in its rows.
            server_->route(classicPath(d), HttpRoute::text(zipOne("f.csv", dayFile(d.addDays(-3)))));
        } else {
            files.insert(d, dayFile(d));
            server_->route(classicPath(d), HttpRoute::text(zipOne("f.csv", files[d])));
        }
    }
    env_->setToday(QDate(2021, 3, 31));
    makeSecurities(folder_, symbols);
    QVERIFY(ValuesFile::write(folder_, QDate(2021, 2, 28)));
    NseBhavcopyRun run;
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    // March 2021 has 23 weekdays; without the two holidays 21 files are left.
    QCOMPARE(r.daysImported, int(files.size()));
    // All 31 days less the two holidays. Weekends are asked for, since a session may be held on
    // one.
    QCOMPARE(server_->requests().size(), 29);
    QCOMPARE(r.holidays, 2);
    for (const ReceivedRequest& request : server_->requests())
        QVERIFY(request.path != classicPath(holiday) && request.path != classicPath(staleHoliday));
    QCOMPARE(ValuesFile::read(folder_), QDate(2021, 3, 31));
    for (const QString& s : symbols) {
        const auto recs = records(folder_, s);
        QCOMPARE(int(recs.size()), int(files.size()));
        for (const metastock::Record& rec : recs) {
            // Takes the stored number apart: 20210323 gives 2021, then 202103 % 100 = 3, then 23.
            const QDate d(rec.date / 10000, rec.date / 100 % 100, rec.date % 100);
            QVERIFY(files.contains(d));
            const NseDayFile file = parseNseDayFile(files[d]);
            auto it = std::find_if(file.rows.begin(), file.rows.end(),
                                   [&](const NseDayRow& row) { return row.symbol == s.toStdString(); });
            QVERIFY(it != file.rows.end());
            // The expected values come from parsing the served file again, so this checks what
            // happens between the parser and the stored record; the parser has its own tests
            // above.
            QVERIFY(sameStored(rec.open, it->open) && sameStored(rec.high, it->high) && sameStored(rec.low, it->low)
                    && sameStored(rec.close, it->close) && sameStored(rec.volume, it->volume));
        }
    }
    // The second run asks only for the days after the last one imported.
    env_->setToday(QDate(2021, 4, 1));
    NseBhavcopyRun again;
    test::runToEnd(again, folder_);
    // One request on top of the 29, for 1 April.
    QCOMPARE(server_->requests().size(), 30);
    QCOMPARE(server_->requests().last().path, classicPath(QDate(2021, 4, 1)));
}

void NseUpdateTest::calendarDays()
{
    // Republic Day 2023 on a Thursday; the Friday a session of the calendar
    // without a file; the Saturday a session the calendar does not know.
    const QDate from(2023, 1, 24);
    env_->setToday(QDate(2023, 1, 30));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, from));
    // The 25th, the 28th and the 30th get files. The 27th answers 404 and Sunday the 29th has no
    // route.
    for (const QDate& d : {QDate(2023, 1, 25), QDate(2023, 1, 28), QDate(2023, 1, 30)})
        serve(d, classicDay(d, {"TCS,EQ,1,2,0.5,1.5,10"}));
    server_->route(classicPath(QDate(2023, 1, 27)), HttpRoute::text(notFoundPage(), 404));
    NseBhavcopyRun run;
    QStringList passed;
    QList<int> counts;
    connect(&run, &NseBhavcopyRun::dayPassed, [&](const QDate& d, const QString& text) {
        passed << d.toString(Qt::ISODate) + " " + text;
    });
    // Position and total are put one after the other into a flat list, two numbers for each day
    // asked for.
    connect(&run, &NseBhavcopyRun::dayStarted, [&](const QDate&, int n, int m) { counts << n << m; });
    const NseRunResult r = test::runToEnd(run, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(passed, QStringList{"2023-01-26 holiday (Republic Day)"});
    QStringList asked;
    for (const ReceivedRequest& request : server_->requests())
        asked << request.path;
    QCOMPARE(asked, (QStringList{classicPath(QDate(2023, 1, 25)), classicPath(QDate(2023, 1, 27)),
                                 classicPath(QDate(2023, 1, 28)), classicPath(QDate(2023, 1, 29)),
                                 classicPath(QDate(2023, 1, 30))}));
    // Six days follow the 24th, but the holiday on the 26th is taken out before counting, so the
    // total is 5 and the positions have no hole.
    QCOMPARE(counts, (QList<int>{1, 5, 2, 5, 3, 5, 4, 5, 5, 5}));
    QCOMPARE(r.daysImported, 3);
    // The 27th and the 29th. The holiday is counted apart from them, because it was never asked
    // for.
    QCOMPARE(r.daysWithoutFile, 2);
    QCOMPARE(r.holidays, 1);
    QCOMPARE(ValuesFile::read(folder_), QDate(2023, 1, 30));
    const auto recs = records(folder_, "TCS");
    QCOMPARE(int(recs.size()), 3);
    QCOMPARE(recs[1].date, 20230128); // the Saturday's session, stored

    // The Friday is a gap of the folder, not a holiday.
    auto cal = calendar::shippedNseCalendar();
    QVERIFY(cal);
    auto report = calendar::buildGapReport(folder_, *cal);
    QVERIFY(report);
    // One gap of one session. Sunday the 29th had no file either, but it is no session of the
    // calendar and so no gap.
    QCOMPARE(report->folderGaps.size(), 1);
    QCOMPARE(report->folderGaps[0].first, QDate(2023, 1, 27));
    QCOMPARE(report->folderGaps[0].sessions, 1);
}

void NseUpdateTest::pendingDaysAcrossRuns()
{
    // A fill of a day before values.dat fails in transit: the day is kept
    // in the pending list and asked for first by the next run.
    env_->setToday(QDate(2021, 3, 20));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, QDate(2021, 3, 20)));
    server_->route(classicPath(QDate(2021, 3, 10)), HttpRoute::text("busy", 503));
    NseBhavcopyRun first;
    // fill is not what runToEnd starts, so the test waits with a loop of its own. The connection
    // is made before the call so that the signal cannot be missed.
    QEventLoop loop;
    connect(&first, &NseBhavcopyRun::finished, &loop, &QEventLoop::quit);
    // Asks for named days whatever values.dat says; the 10th lies well before its date of the
    // 20th.
    first.fill(folder_, {QDate(2021, 3, 10)});
    loop.exec();
    QCOMPARE(first.result().outcome, NseRunResult::Failed);
    QCOMPARE(readPendingDays(folder_), QList<QDate>{QDate(2021, 3, 10)});
    // Neither the failure nor the day's earlier date moves values.dat back.
    QCOMPARE(ValuesFile::read(folder_), QDate(2021, 3, 20));

    env_->setToday(QDate(2021, 3, 22));
    // Takes the place of the 503, so the same request succeeds in the second run.
    serve(QDate(2021, 3, 10), classicDay(QDate(2021, 3, 10), {"TCS,EQ,1,2,0.5,1.5,10"}));
    serve(QDate(2021, 3, 22), classicDay(QDate(2021, 3, 22), {"TCS,EQ,1,2,0.5,1.5,10"}));
    NseBhavcopyRun second;
    const NseRunResult r = test::runToEnd(second, folder_);
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QCOMPARE(r.pendingAsked, 1);
    // One request from the failed fill, then the pending 10th, then the 21st without a file and
    // the 22nd.
    QCOMPARE(server_->requests().size(), 4);
    QCOMPARE(server_->requests()[1].path, classicPath(QDate(2021, 3, 10)));
    QCOMPARE(server_->requests()[2].path, classicPath(QDate(2021, 3, 21)));
    QCOMPARE(r.daysImported, 2);
    QVERIFY(readPendingDays(folder_).isEmpty());
    // When the last pending day is done the file is removed, not left behind empty.
    QVERIFY(!QFile::exists(folder_ + "/pendingDays.txt"));
    // Storing the older 10th does not pull the date back; it stands at the newest day stored.
    QCOMPARE(ValuesFile::read(folder_), QDate(2021, 3, 22));
    QCOMPARE(int(records(folder_, "TCS").size()), 2);
}

void NseUpdateTest::holidayListFetched_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("fetched") << 200;
    QTest::newRow("failing soft") << 500;
}

void NseUpdateTest::holidayListFetched()
{
    // The list declares 2023-01-25 a holiday: with it fetched, the day is
    // not asked for; when it cannot be had, the table stands.
    QFETCH(int, status);
    QTemporaryDir user;
    // The fetched list is saved under this root. A temporary one keeps it away from other tests,
    // which would otherwise find 25 January a holiday.
    SideFiles::setRoot(user.path());
    env_->setToday(QDate(2023, 1, 27));
    makeSecurities(folder_, {"TCS"});
    QVERIFY(ValuesFile::write(folder_, QDate(2023, 1, 24)));
    // Setting this address brings in the two requests for the list that come before the first day
    // file. The other tests leave it alone and see day files only.
    Settings::setValue(SettingKey::NseHolidayUrl, base() + "/api/holiday-master?type=trading");
    HttpRoute home = HttpRoute::text("<html>home</html>");
    // The site gives out a cookie on its home page and the list has to be asked for with it, so
    // the home page is fetched first and the cookie is checked on the second request.
    home.headers = {{"Set-Cookie", "nsit=abc; Path=/"}};
    server_->route("/", home);
    // The route and the recorded path leave out the query part of the address.
    server_->route("/api/holiday-master",
                   HttpRoute::text(R"({"CM":[{"tradingDate":"25-Jan-2023","weekDay":"Wednesday",)"
                                   R"("description":"Declared Holiday","Sr_no":1}],"FO":[]})",
                                   status));
    for (const QDate& d : {QDate(2023, 1, 25), QDate(2023, 1, 27)})
        serve(d, classicDay(d, {"TCS,EQ,1,2,0.5,1.5,10"}));
    NseBhavcopyRun run;
    QStringList passed;
    connect(&run, &NseBhavcopyRun::dayPassed, [&](const QDate&, const QString& text) { passed << text; });
    const NseRunResult r = test::runToEnd(run, folder_);
    // Put back before the checks, since a failing one returns at once and would leave the root
    // pointing at a folder that is about to vanish.
    SideFiles::setRoot(QString());
    QCOMPARE(r.outcome, NseRunResult::Completed);
    QStringList asked;
    for (const ReceivedRequest& request : server_->requests())
        asked << request.path;
    QCOMPARE(asked.mid(0, 2), (QStringList{"/", "/api/holiday-master"}));
    QCOMPARE(server_->requests()[1].headers.value("cookie"), QByteArray("nsit=abc"));
    if (status == 200) {
        // The 25th comes from the fetched list and the 26th from the shipped table: the two are
        // used together, and one does not replace the other.
        QCOMPARE(passed, (QStringList{"holiday (Declared Holiday)", "holiday (Republic Day)"}));
        QCOMPARE(asked.mid(2), QStringList{classicPath(QDate(2023, 1, 27))});
        QVERIFY(QFile::exists(user.path() + "/calendar/nse-holidays-2023.json"));
        QVERIFY(r.notes.isEmpty());
    } else {
        // Without the list the run still completes. It asks for the 25th, whose file is there, and
        // leaves one note with the reason.
        QCOMPARE(passed, QStringList{"holiday (Republic Day)"});
        QCOMPARE(asked.mid(2), (QStringList{classicPath(QDate(2023, 1, 25)), classicPath(QDate(2023, 1, 27))}));
        QCOMPARE(r.notes.size(), 1);
        QVERIFY2(r.notes[0].contains("HTTP 500"), qPrintable(r.notes[0]));
    }
}

void NseUpdateTest::speedOfAFullDay()
{
    // A day of 2,000 symbols into a folder holding all of them, parsing
    // included, with a year of history in each.
    QByteArray csv = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n";
    QStringList symbols;
    for (int i = 0; i < 2000; ++i) {
        const QString s = QStringLiteral("SYM%1").arg(i);
        symbols << s;
        csv += s.toLatin1() + ",EQ,10.5,11.25,10.1,11,11,10.5,12345,135000,24-MAR-2021,50,INE000000000,\n";
    }
    {
        // The writer lives in a block of its own, so the folder is closed and the object gone
        // before the importer opens the same files.
        metastock::SecurityWriter w;
        w.OpenFolder(folder_.toStdString());
        for (const QString& s : symbols) {
            w.CreateSecurity(s.toStdString(), s.toStdString(), 1);
            // 250 days in a row from 1 March to 5 November 2020, all before the day imported
            // below, so the new record has a date of its own.
            for (int d = 0; d < 250; ++d)
                w.AddRecord(QDate(2020, 3, 1).addDays(d).toString("yyyyMMdd").toInt(), 0, 1, 2, 0.5, 1.5, 100, 0);
            w.CloseSecurity();
        }
        w.CloseFolder();
    }
    const QDate day(2021, 3, 24);
    QElapsedTimer t;
    // Started after the folder is made, so parsing and importing are timed and the preparation is
    // not.
    t.start();
    const NseDayFile file = parseNseDayFile(csv);
    NseDayImporter importer;
    qint64 written = 0;
    // Called directly, without a run or a server, to keep network time out of the figure.
    importer.import(folder_, day, file, &written);
    const qint64 ms = t.elapsed();
    QCOMPARE(written, 2000);
    // The time is reported and not checked, since it depends on the machine. What can fail are the
    // counts around it.
    qInfo("a day of 2,000 symbols, parsed and written: %lld ms", ms);
    // 250 records of history and the one just written, read from the last symbol to show that the
    // import reached the end of the file.
    QCOMPARE(int(records(folder_, "SYM1999").size()), 251);
}

QTEST_MAIN(NseUpdateTest)
#include "tst_nse_update.moc"
