// BSE India's day file in its three forms, read as the BSE update reads it.
#include "download/core/BseDayFile.h"

#include "support/Fixtures.h"
#include "tst_nse_support.h"

#include <QFile>
#include <QtTest>

using namespace quillon;

namespace {

// The date stands in each row of this form, so the reader can tell rows of another day apart one
// by one.
const QByteArray kUdiffHeader =
    "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,XpryDt,FininstrmActlXpryDt,StrkPric,"
    "OptnTp,FinInstrmNm,OpnPric,HghPric,LwPric,ClsPric,LastPric,PrvsClsgPric,UndrlygPric,SttlmPric,OpnIntrst,"
    "ChngInOpnIntrst,TtlTradgVol,TtlTrfVal,TtlNbOfTxsExctd,SsnId,NewBrdLotQty,Rmks,Rsvd1,Rsvd2,Rsvd3,Rsvd4\r\n";

// Builds one row of 34 fields to match kUdiffHeader, so a change to the header needs the same
// change here. Open, high and low are fixed at 100, 110 and 95 whatever close is passed. A close
// of 1486.90 is still accepted, so the reader does not hold the close against the high.
QByteArray udiffRow(const char* date, const char* code, const char* isin, const char* ticker, const char* group,
                    const char* name, const char* close, const char* volume)
{
    return QByteArray(date) + ',' + date + ",CM,BSE,STK," + code + ',' + isin + ',' + ticker + ',' + group
        + ",,,,," + name + ",100.00,110.00,95.00," + close + ',' + close + ",99.00,," + close + ",,," + volume
        + ",1000.00,10,F1,1,,,,,\r\n";
}

// The classic columns followed by four more, among them the ISIN and the trading date. There is no
// ticker column, so rows of this form come out with an empty ticker.
const QByteArray kIsinHeader = "SC_CODE,SC_NAME,SC_GROUP,SC_TYPE,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,NO_TRADES,"
                               "NO_OF_SHRS,NET_TURNOV,TDCLOINDI,ISIN_CODE,TRADING_DATE,FILLER2,FILLER3\r\n";
// Has neither a date nor an ISIN column, so the day can come only from the name of the file inside
// its archive.
const QByteArray kClassicHeader =
    "SC_CODE,SC_NAME,SC_GROUP,SC_TYPE,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,NO_TRADES,NO_OF_SHRS,NET_TURNOV,TDCLOINDI\r\n";

} // namespace

// readBseDayAnswer takes both plain text and a zip archive. reads covers the text, zippedForms the
// archive, and archivedNames the rule by which a name gives the day when the text has none.
class TestBseDayFile : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void fixtureFile();
    void zippedForms_data();
    void zippedForms();
    void archivedNames_data();
    void archivedNames();
};

void TestBseDayFile::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("first"); // code|isin|ticker|group|name|close|volume of the first row
    QTest::addColumn<int>("otherDay");
    QTest::addColumn<int>("refused"); // not a number, out of range, cut short
    QTest::addColumn<QString>("why");

    const char* d = "2025-07-17";
    QTest::newRow("udiff, trailing-blank group")
        << kUdiffHeader + udiffRow(d, "500325", "INE002A01018", "RELIANCE", "A ", "RELIANCE INDUSTRIES LTD.", "1486.90", "412345")
        << true << 1 << "500325|INE002A01018|RELIANCE|A|RELIANCE INDUSTRIES LTD.|1486.9|412345" << 0 << 0 << "";
    // The header is copied into a new QByteArray because replace changes its object and the
    // constant must stay as it is. The mark must not stick to the first column name, or TradDt
    // would not be found.
    QTest::newRow("byte-order mark, LF, a quoted name with a comma")
        << QByteArray("\xEF\xBB\xBF") + QByteArray(kUdiffHeader).replace("\r\n", "\n")
               + udiffRow(d, "500002", "INE117A01022", "ABB", "A", "\"ABB INDIA, LTD\"", "5000", "10").replace("\r\n", "\n")
        << true << 1 << "500002|INE117A01022|ABB|A|ABB INDIA, LTD|5000|10" << 0 << 0 << "";
    // One row of the right day is enough to make this a file. The row of 16 July goes into
    // otherDay and not into the refused rows.
    QTest::newRow("another day's rows passed over and counted")
        << kUdiffHeader + udiffRow("2025-07-16", "500325", "INE002A01018", "RELIANCE", "A", "R", "1", "1")
               + udiffRow(d, "500570", "INE155A01022", "TMPV", "A ", "TATA MOTORS LTD.", "691.35", "250001")
        << true << 1 << "500570|INE155A01022|TMPV|A|TATA MOTORS LTD.|691.35|250001" << 1 << 0 << "";
    // The second row with code 500325 is dropped without raising either count, and the close stays
    // 10, not 20.
    QTest::newRow("one record per scrip code: the first")
        << kUdiffHeader + udiffRow(d, "500325", "INE002A01018", "RELIANCE", "A", "R", "10", "1")
               + udiffRow(d, "500325", "INE002A01018", "RELIANCE", "A", "R", "20", "2")
        << true << 1 << "500325|INE002A01018|RELIANCE|A|R|10|1" << 0 << 0 << "";
    // Code 1 has a volume of -5, code 2 has x for a close, and code 3 ends after six fields. That
    // makes three refused, and the row of code 4 after them is still read.
    QTest::newRow("negative volume, no number, cut short")
        << kUdiffHeader + udiffRow(d, "1", "I1", "T1", "A", "N", "10", "-5") + udiffRow(d, "2", "I2", "T2", "A", "N", "x", "5")
               + QByteArray("2025-07-17,2025-07-17,CM,BSE,STK,3\r\n") + udiffRow(d, "4", "I4", "T4", "B", "N", "4", "4")
        << true << 1 << "4|I4|T4|B|N|4|4" << 0 << 3 << "";
    // Unlike the mixed case above, no row is left for the day asked for, so the answer is an error
    // and not a file with zero rows.
    QTest::newRow("all rows of another day: no file")
        << kUdiffHeader + udiffRow("2025-07-16", "500325", "INE002A01018", "RELIANCE", "A", "R", "1", "1")
        << false << 0 << "" << 0 << 0 << "its rows are of another day";
    // A known header is enough to count as a file, so a day without rows succeeds with an empty
    // list, while an empty answer is an error.
    QTest::newRow("header only: a file without rows")
        << kUdiffHeader << true << 0 << "" << 0 << 0 << "";
    QTest::newRow("empty") << QByteArray() << false << 0 << "" << 0 << 0 << "the answer is empty";
    QTest::newRow("not a day file") << QByteArray("Date,Open,High,Low,Close,Volume\n2025-07-17,1,2,0.5,1.5,10\n")
                                    << false << 0 << "" << 0 << 0 << "are missing";
    // 17-Jul-25 must be read as 17 July 2025. The padding after the name and the group is trimmed,
    // and the two bars side by side in the expected text are the empty ticker.
    QTest::newRow("ISIN form, padded name and group, dd-Mmm-yy")
        << kIsinHeader
               + "543270,MTARTECH    ,B ,Q,1063.90,1154.00,1035.70,1082.25,1082.25,0.00,105505,1630020,1783143252.00,,"
                 "INE864I01014,17-Jul-25,,\r\n"
        << true << 1 << "543270|INE864I01014||B|MTARTECH|1082.25|1630020" << 0 << 0 << "";
    QTest::newRow("ISIN form of another day")
        << kIsinHeader + "543270,MTARTECH,B,Q,1,1,1,1,1,0,1,1,1,,INE864I01014,15-Mar-21,,\r\n" << false << 0 << ""
        << 0 << 0 << "another day";
    // The row itself is sound, but plain text brings no archived name to give the day. zippedForms
    // reads the same layout with success.
    QTest::newRow("classic form outside its archive: no date")
        << kClassicHeader + "500325,RELIANCE,A,Q,2500.00,2520.50,2490.00,2515.25,2514.00,2498.00,45000,1234567,3100000000.00,*\r\n"
        << false << 0 << "" << 0 << 0 << "date column";
}

void TestBseDayFile::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isFile);
    QFETCH(int, rows);
    QFETCH(QString, first);
    QFETCH(int, otherDay);
    QFETCH(int, refused);
    QFETCH(QString, why);
    const Outcome<BseDay> day = readBseDayAnswer(text, QDate(2025, 7, 17));
    QCOMPARE(bool(day), isFile);
    if (!isFile) {
        // The error begins with the day asked for, and the reason follows it. The why column holds
        // just a part of that reason, so the rest of the wording may change.
        QVERIFY2(day.error().startsWith("no file of 2025-07-17: "), qPrintable(day.error()));
        QVERIFY2(day.error().contains(why), qPrintable(day.error()));
        return;
    }
    QCOMPARE(int(day->rows.size()), rows);
    QCOMPARE(day->passedOver.otherDay, otherDay);
    // The three reasons are added up, so a row of the table checks how many were refused but not
    // which count each fell into.
    QCOMPARE(day->passedOver.notANumber + day->passedOver.outOfRange + day->passedOver.cutShort, refused);
    if (rows > 0) {
        const BseDayRow& r = day->rows.front();
        // Twelve digits keep the volumes whole: with the default of six, 1630020 would turn into
        // 1.63002e+06. Trailing zeros go, which is why 1486.90 is expected as 1486.9.
        const QString got = QStringList{QString::fromStdString(r.scripCode), QString::fromStdString(r.isin),
                                        QString::fromStdString(r.ticker), QString::fromStdString(r.group),
                                        QString::fromStdString(r.name), QString::number(r.close, 'g', 12),
                                        QString::number(r.volume, 'g', 12)}
                                .join('|');
        QCOMPARE(got, first);
    }
}

void TestBseDayFile::fixtureFile()
{
    QUILLON_REQUIRE_FIXTURE("bse/BhavCopy_BSE_CM_0_0_0_20250717_F_0000_made_up.CSV");
    QFile f(test::fixturePath("bse/BhavCopy_BSE_CM_0_0_0_20250717_F_0000_made_up.CSV"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    const Outcome<BseDay> day = readBseDayAnswer(text, QDate(2025, 7, 17));
    QVERIFY2(day, day ? "" : qPrintable(day.error()));
    QCOMPARE(day->form, BseDayForm::Udiff);
    QCOMPARE(int(day->rows.size()), 3);
    // Nothing may be passed over for any reason, so the three rows are the whole content of the
    // file.
    QCOMPARE(day->passedOver.total(), 0);
    const BseDayRow& micron = day->rows[2];
    QCOMPARE(micron.scripCode, std::string("534976"));
    QCOMPARE(micron.ticker, std::string("20MICRONS"));
    QCOMPARE(micron.isin, std::string("INE144J01027"));
    QCOMPARE(micron.group, std::string("B")); // "B " in the file
    QCOMPARE(micron.name, std::string("20 MICRONS LTD."));
    // QCOMPARE allows a tiny relative difference between doubles, so decimal prices can be
    // compared directly.
    QCOMPARE(micron.open, 201.00);
    QCOMPARE(micron.high, 204.95);
    QCOMPARE(micron.low, 199.10);
    QCOMPARE(micron.close, 203.40);
    QCOMPARE(micron.volume, 8123.0);
    // The same file asked for as another day's is no file.
    QVERIFY(!readBseDayAnswer(text, QDate(2025, 7, 18)));
}

void TestBseDayFile::zippedForms_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<int>("form");

    // The name and the group carry padding here as well, and zippedForms expects them without it.
    const QByteArray classic = kClassicHeader
        + "500325,RELIANCE    ,A ,Q,2500.00,2520.50,2490.00,2515.25,2514.00,2498.00,45000,1234567,3100000000.00,*\r\n";
    const QByteArray isin = kIsinHeader
        + "500325,RELIANCE    ,A ,Q,2500.00,2520.50,2490.00,2515.25,2514.00,2498.00,45000,1234567,3100000000.00,,"
          "INE002A01018,17-Jul-25,,\r\n";
    // 170725 is read as day, month and year, 17 July 2025, which matches the day that zippedForms
    // asks for.
    QTest::newRow("classic, day from the archived name") << "EQ170725.CSV" << classic << true << int(BseDayForm::Classic);
    // The text is the same as in the row above, so the name alone makes the difference. The form
    // of 0 is a filler, as the test returns before comparing it.
    QTest::newRow("classic, another day's name") << "EQ160725.CSV" << classic << false << 0;
    QTest::newRow("classic, a name without a day") << "bhav.csv" << classic << false << 0;
    // This name gives no day by the archived-name rule, so the file is accepted on the strength of
    // 17-Jul-25 in its TRADING_DATE column.
    QTest::newRow("ISIN form, its date column decides") << "EQ_ISINCODE_170725.CSV" << isin << true
                                                        << int(BseDayForm::IsinCode);
    // A name with the right day is not enough: the content still has to be a day file.
    QTest::newRow("an HTML page zipped") << "EQ170725.CSV" << QByteArray("<html><body>Not found</body></html>")
                                         << false << 0;
}

void TestBseDayFile::zippedForms()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, csv);
    QFETCH(bool, isFile);
    QFETCH(int, form);
    // zipOne wraps the text as a single entry under the given name, and the day asked for stays
    // the same for all rows.
    const Outcome<BseDay> day = readBseDayAnswer(nsetest::zipOne(entry, csv), QDate(2025, 7, 17));
    QCOMPARE(bool(day), isFile);
    if (!isFile)
        return;
    QCOMPARE(int(day->form), form);
    QCOMPARE(int(day->rows.size()), 1);
    QCOMPARE(day->rows[0].scripCode, std::string("500325"));
    QCOMPARE(day->rows[0].name, std::string("RELIANCE"));
    QCOMPARE(day->rows[0].group, std::string("A"));
    QCOMPARE(day->rows[0].close, 2515.25);
    QCOMPARE(day->rows[0].volume, 1234567.0);
}

void TestBseDayFile::archivedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("day");
    QTest::newRow("plain") << "EQ170725.CSV" << QDate(2025, 7, 17);
    // The folder part and the letter case do not matter, and 020108 is day first: 2 January 2008,
    // not 1 February.
    QTest::newRow("lower case, in a folder") << "x/eq020108.csv" << QDate(2008, 1, 2);
    // Two-digit years fall into two centuries: 99 becomes 1999, while 25 and 08 above become 2025
    // and 2008.
    QTest::newRow("last century") << "EQ311299.CSV" << QDate(1999, 12, 31);
    // 31 February fits the digit pattern but is no real date, so the result is a null QDate, the
    // same as for a name that does not fit.
    QTest::newRow("no calendar day") << "EQ310225.CSV" << QDate();
    QTest::newRow("other name") << "EQ_ISINCODE_170725.CSV" << QDate();
}

void TestBseDayFile::archivedNames()
{
    QFETCH(QString, name);
    QFETCH(QDate, day);
    QCOMPARE(bseArchivedNameDay(name), day);
}

QTEST_GUILESS_MAIN(TestBseDayFile)
#include "tst_bse_dayfile.moc"
