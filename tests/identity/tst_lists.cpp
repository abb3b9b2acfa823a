// The exchange's lists read into the map's terms: the equity list, both
// forms of the symbol-change list with its edge rows, the name-change list,
// and the ISIN column of both day-file layouts; the fixtures in place.
#include "identity/core/NseLists.h"
#include "identity/core/Resolution.h"

#include "download/core/NseDayFile.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QTest>

using namespace quillon;
using namespace quillon::identity;

namespace {

// A file that cannot be opened gives an empty array, which a parser would report as a bad list.
// Callers therefore check for the fixture first, so that a missing file is not taken for a parsing
// fault.
QByteArray fixture(const QString& relative)
{
    QFile f(test::fixturePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLists : public QObject {
    Q_OBJECT
private slots:
    void dates_data();
    void dates();
    void symbolChanges_data();
    void symbolChanges();
    void symbolChangeFixture();
    void shortListRefused();
    void equityList();
    void nameChanges();
    void dayFiles_data();
    void dayFiles();
    void dayRowCarriesIsin();
    void kinds_data();
    void kinds();
};

// An invalid QDate is the expected result for text that is not a date, and two invalid dates
// compare equal, so the refused rows need no test of their own.
void TestLists::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("exchange form") << "30-OCT-2019" << QDate(2019, 10, 30);
    QTest::newRow("mixed case, one-digit day") << "4-Jul-2019" << QDate(2019, 7, 4);
    QTest::newRow("ISO") << "2025-10-24" << QDate(2025, 10, 24);
    QTest::newRow("numeric") << "24-10-2025" << QDate(2025, 10, 24);
    QTest::newRow("blanks") << "  06-OCT-2008 " << QDate(2008, 10, 6);
    QTest::newRow("no month") << "30-XYZ-2019" << QDate();
    // A year of two digits is refused and no century is guessed.
    QTest::newRow("two-digit year") << "30-OCT-19" << QDate();
    QTest::newRow("not a day") << "31-FEB-2019" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestLists::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(listDate(text), date);
}

// The four numbers say where the rows of a list end up: kept as a change, counted as a self-map,
// counted as a placeholder, or passed over. In these samples they add up to the number of data
// rows, so no row vanishes uncounted.
void TestLists::symbolChanges_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("selfMaps");
    QTest::addColumn<int>("placeholders");
    QTest::addColumn<int>("passedOver");
    QTest::addColumn<QString>("first"); // old>new@date of the first change
    // Both header forms name the same four columns in the same order, and the reader must accept
    // either. The second also ends its lines with CR LF.
    const QByteArray now = "NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE\n";
    const QByteArray old = "SM_NAME,SM_KEY_SYMBOL,SM_NEW_SYMBOL,SM_APPLICABLE_FROM\r\n";
    QTest::newRow("current header, leading blanks")
        << now + " Tata Motors Limited, TATAMOTORS , TMPV,24-OCT-2025\n" << 1 << 0 << 0 << 0
        << "TATAMOTORS>TMPV@2025-10-24";
    QTest::newRow("older header, CR LF") << old + "Andhra Paper,APPAPER,IPAPPM,10-DEC-2012\r\n" << 1 << 0 << 0 << 0
                                         << "APPAPER>IPAPPM@2012-12-10";
    // The old and new symbol are equal, so there is nothing to follow; the row is counted but not
    // kept as a change.
    QTest::newRow("self-map") << now + "Fund,761ABCL35A,761ABCL35A,01-FEB-2016\n" << 0 << 1 << 0 << 0 << "";
    QTest::newRow("placeholder") << now + "Co,LIST000857,NEWCO,12-MAR-2018\n" << 0 << 0 << 1 << 0 << "";
    QTest::newRow("future date kept") << now + "Co,OLDFUT,NEWFUT,01-JAN-2099\n" << 1 << 0 << 0 << 0
                                      << "OLDFUT>NEWFUT@2099-01-01";
    // Three rows, each unusable in its own way: a date that cannot be read, an empty old symbol,
    // and a row that stops after two fields. Each adds one to the count and none makes the whole
    // list fail.
    QTest::newRow("no date, no symbol")
        << now + "Co,AAA,BBB,sometime\nCo,,BBB,01-JAN-2020\nCo,AAA\n" << 0 << 0 << 0 << 3 << "";
    // Split at every comma, this row would have five fields and the symbols would shift by one
    // column. The quotes keep the company name together.
    QTest::newRow("quoted company with a comma")
        << now + "\"Tata Motors, Passenger\",TATAMOTORS,TMPV,24-OCT-2025\n" << 1 << 0 << 0 << 0
        << "TATAMOTORS>TMPV@2025-10-24";
}

void TestLists::symbolChanges()
{
    QFETCH(QByteArray, text);
    QFETCH(int, changes);
    QFETCH(int, selfMaps);
    QFETCH(int, placeholders);
    QFETCH(int, passedOver);
    QFETCH(QString, first);
    // The second argument is the smallest number of changes accepted. It is 0 here because these
    // samples hold one change or none, far below the default of 500.
    const Outcome<SymbolChangeList> list = readSymbolChanges(text, 0);
    QVERIFY2(list, qPrintable(list.error()));
    QCOMPARE(int(list->changes.size()), changes);
    QCOMPARE(list->selfMaps, selfMaps);
    QCOMPARE(list->placeholders, placeholders);
    QCOMPARE(list->passedOver, passedOver);
    // Guards the call to front, which is undefined on an empty list.
    if (changes > 0) {
        const SymbolChange& c = list->changes.front();
        QCOMPARE(QStringLiteral("%1>%2@%3").arg(c.oldSymbol, c.newSymbol, c.effective.toString(Qt::ISODate)), first);
    }
}

void TestLists::symbolChangeFixture()
{
    QUILLON_REQUIRE_FIXTURE("nse/lists/symbolchange_made_up.csv");
    const Outcome<SymbolChangeList> list = readSymbolChanges(fixture("nse/lists/symbolchange_made_up.csv"), 1);
    QVERIFY2(list, qPrintable(list.error()));
    QCOMPARE(int(list->changes.size()), 5);
    QCOMPARE(list->selfMaps, 1);
    QCOMPARE(list->placeholders, 1);
    QCOMPARE(list->changes.front().company, QStringLiteral("Tata Motors Passenger Vehicles Limited"));
    // The chain, out of order in the file, followed in date order.
    QCOMPARE(symbolOn(list->changes, QStringLiteral("APPAPER"), QDate(), QDate(2026, 1, 1)), QStringLiteral("ANDHRAPAP"));
    // The change takes effect on 24 October, and asking for that very day already gives the new
    // symbol, so the effective date itself counts. In the check above, an invalid start date does
    // not stop the chain from being followed.
    QCOMPARE(symbolOn(list->changes, QStringLiteral("TATAMOTORS"), QDate(2025, 10, 23), QDate(2025, 10, 24)),
             QStringLiteral("TMPV"));
}

void TestLists::shortListRefused()
{
    // A cut answer is refused by default rather than acted on; the message
    // says how many rows there were.
    const QByteArray text = "NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE\nCo,AAA,BBB,01-JAN-2020\n";
    // No minimum is passed, so the default of 500 applies and one good row is not enough. Acting
    // on a truncated list would silently lose renames.
    const Outcome<SymbolChangeList> list = readSymbolChanges(text);
    QVERIFY(!list);
    QVERIFY2(list.error().contains(QLatin1String("only 1 change (at least 500")), qPrintable(list.error()));
    // The minimum is 0 here, so the refusal can only come from the header. The message names the
    // column that was not found.
    const Outcome<SymbolChangeList> noHeader = readSymbolChanges("SYMBOL,SERIES\nAAA,EQ\n", 0);
    QVERIFY(!noHeader);
    QVERIFY(noHeader.error().contains(QLatin1String("OLD SYMBOL")));
}

void TestLists::equityList()
{
    QUILLON_REQUIRE_FIXTURE("nse/lists/EQUITY_L_made_up.csv");
    const Outcome<EquityList> list = readEquityList(fixture("nse/lists/EQUITY_L_made_up.csv"));
    QVERIFY2(list, qPrintable(list.error()));
    QCOMPARE(int(list->listings.size()), 4);
    // The position depends on the order of rows in the fixture; a row added above this one would
    // move it.
    const Listing& tmpv = list->listings[2];
    QCOMPARE(tmpv.symbol, QStringLiteral("TMPV"));
    QCOMPARE(tmpv.isin, QStringLiteral("INE155A01022")); // from " ISIN NUMBER", a header with a blank
    QCOMPARE(tmpv.series, QStringLiteral("EQ"));
    QCOMPARE(tmpv.from, QDate(1998, 7, 22));
    QCOMPARE(tmpv.name, QStringLiteral("Tata Motors Passenger Vehicles Limited"));

    // The one row has nothing after its last comma, so its ISIN is empty. It is passed over and
    // counted, and the list is still accepted: unlike the symbol changes, no minimum length
    // applies here by default.
    const Outcome<EquityList> cut =
        readEquityList("SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, ISIN NUMBER\nAAA,A Ltd,EQ,01-JAN-2000,\n");
    QVERIFY(cut);
    QCOMPARE(cut->passedOver, 1);
}

void TestLists::nameChanges()
{
    QUILLON_REQUIRE_FIXTURE("nse/lists/namechange_made_up.csv");
    const Outcome<NameChangeList> list = readNameChanges(fixture("nse/lists/namechange_made_up.csv"));
    QVERIFY2(list, qPrintable(list.error()));
    QCOMPARE(int(list->changes.size()), 2); // the duplicate row once
    QCOMPARE(list->changes[0].newName, QStringLiteral("Tata Motors Passenger Vehicles Limited"));
    QCOMPARE(list->changes[0].date, QDate(2025, 10, 24));
}

// An empty firstRow marks a file without an ISIN column and selects the other branch of the test.
void TestLists::dayFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasIsin");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("firstRow"); // symbol/series/isin
    QTest::newRow("UDiFF") << "nse/BhavCopy_NSE_CM_0_0_0_20240708_F_0000_excerpt.csv" << true << QDate(2024, 7, 8)
                           << "TCS/EQ/INE467B01029";
    QTest::newRow("classic with ISIN") << "nse/cm01JAN2024bhav_excerpt.csv" << true << QDate(2024, 1, 1)
                                       << "ALLCARGO/EQ/INE418H01029";
    QTest::newRow("classic before ISIN") << "nse/cm02JAN1995bhav_excerpt.csv" << false << QDate(1995, 1, 2) << "";
}

void TestLists::dayFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, hasIsin);
    QFETCH(QDate, day);
    QFETCH(QString, firstRow);
    QUILLON_REQUIRE_FIXTURE(file);
    const Outcome<DayInstruments> read = readDayInstruments(fixture(file));
    QVERIFY2(read, qPrintable(read.error()));
    QCOMPARE(read->hasIsin, hasIsin);
    QCOMPARE(read->day, day);
    // Rows are read even when the file has no ISIN column; only the listings built from them,
    // checked below, depend on it.
    QVERIFY(!read->rows.empty());
    QCOMPARE(read->passedOver, 0);
    if (!firstRow.isEmpty()) {
        const DayInstrument& r = read->rows.front();
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(r.symbol, r.series, r.isin), firstRow);
        QVERIFY(!dayListings(*read).empty());
    } else {
        // A listing ties a symbol to an ISIN, so a day file without that column yields none.
        QVERIFY(dayListings(*read).empty());
    }
}

void TestLists::dayRowCarriesIsin()
{
    // The day-file reader of the downloads takes a symbol's row by the
    // series rule (BE before a warrant listed first) and hands its ISIN and
    // series; a file without the column leaves the ISIN empty.
    const QByteArray text = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,TOTTRDQTY,ISIN,\n"
                            "ABC,W3,1,1,1,1,10,INE000W03010,\n"
                            "ABC,BE,2,2,2,2,20,INE000A01010,\n";
    // ABC appears twice. The W3 row comes first with a close of 1, but the BE row wins, so one row
    // is left with a close of 2 and the ISIN ending in A01010. Series, ISIN and price must all
    // come from the same row.
    const NseDayFile file = parseNseDayFile(text);
    QVERIFY(file.valid);
    QCOMPARE(file.rows.size(), size_t(1));
    QCOMPARE(file.rows[0].series, std::string("BE"));
    QCOMPARE(file.rows[0].isin, std::string("INE000A01010"));
    QCOMPARE(file.rows[0].close, 2.0);
    // The same layout without the last column: the row must still be accepted, with an empty ISIN.
    const NseDayFile early = parseNseDayFile("SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,TOTTRDQTY\nABC,EQ,1,1,1,1,1\n");
    QCOMPARE(early.rows.size(), size_t(1));
    QVERIFY(early.rows[0].isin.empty());
    QCOMPARE(early.rows[0].series, std::string("EQ"));
}

// Each sample is a header line with no data below it, so the kind has to be recognised from the
// column names alone. The kinds are stored as int, which a test column can hold without
// registering the enum.
void TestLists::kinds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("equity list") << QByteArray("SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, ISIN NUMBER\n")
                                 << int(ListKind::EquityList);
    QTest::newRow("changes") << QByteArray("NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE\n")
                             << int(ListKind::SymbolChanges);
    QTest::newRow("older changes") << QByteArray("SM_NAME,SM_KEY_SYMBOL,SM_NEW_SYMBOL,SM_APPLICABLE_FROM\n")
                                   << int(ListKind::SymbolChanges);
    QTest::newRow("names") << QByteArray("NCH_SYMBOL,NCH_PREV_NAME,NCH_NEW_NAME,NCH_DT\n") << int(ListKind::NameChanges);
    QTest::newRow("UDiFF") << QByteArray("TradDt,ISIN,TckrSymb,SctySrs\n") << int(ListKind::DayFile);
    // The three bytes in front are the UTF-8 byte order mark and must not become part of the first
    // column name. The equity list starts with SYMBOL too, so that name alone does not settle the
    // kind.
    QTest::newRow("classic") << QByteArray("\xEF\xBB\xBFSYMBOL,SERIES,OPEN\n") << int(ListKind::DayFile);
    QTest::newRow("other") << QByteArray("Date,Open,High\n") << int(ListKind::Unknown);
    QTest::newRow("empty") << QByteArray() << int(ListKind::Unknown);
}

void TestLists::kinds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QCOMPARE(int(listKind(text)), kind);
}

// Nothing here uses widgets, so this main creates only a QCoreApplication and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
