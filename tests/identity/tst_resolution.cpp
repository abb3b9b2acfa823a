// Which stored security a day's row belongs to: symbol chains, rows found
// by ISIN under a new symbol, the series rule, two securities of one
// instrument; and the renames a change brings, on a folder written through
// the data library, with quillon-cli identity over it.

#include "identity/core/Renames.h"
#include "identity/core/Resolution.h"

#include "support/CliRun.h"
#include "support/Fixtures.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace quillon;
using quillon::test::CliResult;
using quillon::test::runCli;
using namespace quillon::identity;

namespace {

// Checks how a day's rows are matched to stored securities, and how symbol changes become renames
// in a folder. The first tests work on values alone: symbolOn and formerSymbols walk the change
// list, and resolveDay combines rows, stored securities and the map into owners and notes. The
// later ones write real folders with SecurityWriter, then plan and apply renames or run the
// command line in process, and read the result back. A writer is closed before anything else opens
// its folder, and the map is handed from step to step because it carries what earlier days taught.
const QString kTata = QStringLiteral("INE155A01022");
const QString kAndhra = QStringLiteral("INE435A01028");

// Sorted by day, the paper company's chain is APPAPER to IPAPPM on 2012-12-10, to ANDPAPER on
// 2019-07-04, to ANDHRAPAP on 2019-09-27. The code under test has to find that order itself.
std::vector<SymbolChange> changeList()
{
    // As the exchange lists them: out of order, chained, a future one.
    return {
        {QDate(2025, 10, 24), "TATAMOTORS", "TMPV", "Tata Motors Passenger Vehicles Limited"},
        {QDate(2019, 7, 4), "IPAPPM", "ANDPAPER", "Andhra Paper Limited"},
        {QDate(2012, 12, 10), "APPAPER", "IPAPPM", "Andhra Paper Limited"},
        {QDate(2019, 9, 27), "ANDPAPER", "ANDHRAPAP", "Andhra Paper Limited"},
        {QDate(2099, 1, 1), "OLDFUT", "NEWFUT", "Future Co"},
        // A symbol given up and taken again: XYZ of 2010 is not XYZ of 2018.
        {QDate(2010, 5, 3), "XYZ", "XYZNEW", "First Co"},
    };
}

InstrumentMap sampleMap()
{
    InstrumentMap map;
    map.addChanges(changeList());
    map.noteListing({kTata, "TATAMOTORS", QDate(1998, 7, 22), QDate(), "EQ", "Tata Motors Limited"});
    // No change in the list names OLDANDHRA, so the ISIN noted here is the sole link between it
    // and a row under a new symbol. The EQ series of both listings is what a later row's series is
    // compared with.
    map.noteListing({kAndhra, "OLDANDHRA", QDate(1996, 1, 15), QDate(), "EQ", {}});
    return map;
}

// "SYMBOL/SERIES/ISIN;..." as rows.
std::vector<DayInstrument> rowsOf(const QString& text)
{
    std::vector<DayInstrument> rows;
    for (const QString& r : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = r.split(u'/');
        rows.push_back({f.value(0), f.value(1), f.value(2)});
    }
    return rows;
}

// "SYMBOL@yyyy-mm-dd;..." as stored securities (the day of their last record).
std::vector<StoredSecurity> storedOf(const QString& text)
{
    std::vector<StoredSecurity> out;
    for (const QString& s : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = s.split(u'@');
        out.push_back({f.value(0), f.value(0) + QStringLiteral(" Ltd"), QDate::fromString(f.value(1), Qt::ISODate)});
    }
    return out;
}

// The file is closed on return, so a command run next sees the whole content. A failed open ends
// this helper but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestResolution : public QObject {
    Q_OBJECT
private slots:
    void chains_data();
    void chains();
    void formerNames();
    void resolve_data();
    void resolve();
    void noteDayLearns();
    void udiffDayByIsin();
    void renameFolder();
    void cliIdentity();
    void createListed();
};

void TestResolution::chains_data()
{
    QTest::addColumn<QString>("symbol");
    // The day of the last stored record. A change counts only when it lies after this day and not
    // after the day asked for.
    QTest::addColumn<QDate>("after");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("now");
    QTest::newRow("whole chain") << "APPAPER" << QDate(2012, 1, 2) << QDate(2026, 1, 1) << "ANDHRAPAP";
    // On 2019-08-01 the changes of 2012-12-10 and 2019-07-04 have happened and that of 2019-09-27
    // has not, so the walk stops at ANDPAPER.
    QTest::newRow("chain cut by the day") << "APPAPER" << QDate(2012, 1, 2) << QDate(2019, 8, 1) << "ANDPAPER";
    QTest::newRow("chain from its middle") << "IPAPPM" << QDate(2015, 1, 1) << QDate(2026, 1, 1) << "ANDHRAPAP";
    // A change holds from its effective day on, that day included; the next row asks for the day
    // before and keeps the old symbol.
    QTest::newRow("on the effective day") << "TATAMOTORS" << QDate(2025, 10, 23) << QDate(2025, 10, 24) << "TMPV";
    QTest::newRow("the day before it") << "TATAMOTORS" << QDate(2025, 10, 22) << QDate(2025, 10, 23) << "TATAMOTORS";
    // Records up to 2024-06-28 lie past the change of 2010-05-03, so this XYZ cannot be the
    // company that became XYZNEW. Following the change would hand its data to the wrong security.
    QTest::newRow("records past the change: another company")
        << "XYZ" << QDate(2024, 6, 28) << QDate(2026, 1, 1) << "XYZ";
    QTest::newRow("future change not yet") << "OLDFUT" << QDate(2026, 1, 1) << QDate(2026, 12, 18) << "OLDFUT";
    QTest::newRow("future change on its day") << "OLDFUT" << QDate(2026, 1, 1) << QDate(2099, 1, 1) << "NEWFUT";
    // Without a last record there is no lower limit, and a change on or before the day asked for
    // is followed.
    QTest::newRow("no records yet") << "TATAMOTORS" << QDate() << QDate(2026, 1, 1) << "TMPV";
    QTest::newRow("unknown symbol") << "RELIANCE" << QDate() << QDate(2026, 1, 1) << "RELIANCE";
}

void TestResolution::chains()
{
    QFETCH(QString, symbol);
    QFETCH(QDate, after);
    QFETCH(QDate, day);
    QFETCH(QString, now);
    QCOMPARE(symbolOn(changeList(), symbol, after, day), now);
}

void TestResolution::formerNames()
{
    // The walk goes backwards from the current symbol, so the most recent former symbol comes
    // first.
    QCOMPARE(formerSymbols(changeList(), QStringLiteral("ANDHRAPAP")),
             (QStringList{"ANDPAPER", "IPAPPM", "APPAPER"}));
    QCOMPARE(formerSymbols(changeList(), QStringLiteral("RELIANCE")), QStringList());
    // A list that loops ends where it would turn back.
    std::vector<SymbolChange> loop{{QDate(2020, 1, 1), "A", "B", {}}, {QDate(2021, 1, 1), "B", "A", {}}};
    // A became B in 2020 and B became A in 2021. Going forward from A, the step back to A is
    // refused and B is the answer; going backward from A, only B is listed. Without that stop the
    // walk would never end.
    QCOMPARE(symbolOn(loop, QStringLiteral("A"), QDate(), QDate(2022, 1, 1)), QStringLiteral("B"));
    QCOMPARE(formerSymbols(loop, QStringLiteral("A")), QStringList{"B"});
}

void TestResolution::resolve_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("owners"); // "SECURITY=row:how;..." how s(ymbol) c(hange) i(sin)
    QTest::addColumn<QString>("note");   // one of the notes; empty: none
    // The day the change from TATAMOTORS to TMPV takes effect, used by most rows below; the others
    // set a day of their own to stand before or after a change.
    const QDate d(2025, 10, 24);
    // EQ outranks BE whatever the order in the file, so the second row, index 1, is taken. Both
    // rows carry the same symbol and ISIN, and one security gets one row.
    QTest::newRow("own symbol, EQ first") << "TATAMOTORS/BE/" + kTata + ";TATAMOTORS/EQ/" + kTata
                                          << "TATAMOTORS@2025-10-22" << QDate(2025, 10, 23) << "TATAMOTORS=1:s" << "";
    QTest::newRow("symbol change TATAMOTORS -> TMPV")
        << "TMPV/EQ/" + kTata << "TATAMOTORS@2025-10-23" << d << "TATAMOTORS=0:c"
        << "TATAMOTORS: taken from TMPV (symbol change of 2025-10-24)";
    // Three changes lie between the last record of 2012-12-07 and the day, and they are crossed in
    // one go. The note gives the date of the last of them.
    QTest::newRow("chain to ANDHRAPAP") << "ANDHRAPAP/EQ/" + kAndhra << "APPAPER@2012-12-07" << QDate(2020, 1, 2)
                                        << "APPAPER=0:c" << "APPAPER: taken from ANDHRAPAP (symbol change of 2019-09-27)";
    // The row's ISIN leads through the map to OLDANDHRA, which holds no row of its own that day.
    // The owner names the stored security, not the symbol in the row.
    QTest::newRow("by ISIN before the list shows the change")
        << "RELIANCE/EQ/INE002A01018;NEWANDHRA/EQ/" + kAndhra << "OLDANDHRA@2025-10-23" << d << "OLDANDHRA=1:i"
        << "OLDANDHRA: taken from NEWANDHRA (ISIN " + kAndhra + ")";
    QTest::newRow("ISIN row of another series than equities is not taken")
        << "NEWANDHRA/N1/" + kAndhra << "OLDANDHRA@2025-10-23" << d << "" << "";
    // NEWANDHRA is stored itself and matches by symbol, which goes before ISIN. OLDANDHRA gets
    // nothing, so one row never feeds two securities.
    QTest::newRow("ISIN row under a held symbol stays there")
        << "NEWANDHRA/EQ/" + kAndhra << "OLDANDHRA@2025-10-23;NEWANDHRA@2025-10-23" << d << "NEWANDHRA=0:s" << "";
    // The map recorded EQ for TATAMOTORS. With no EQ row that day the BE row continues the same
    // history, and the note tells of the move.
    QTest::newRow("EQ -> BE move: one history") << "TATAMOTORS/BE/" + kTata + ";TATAMOTORS/W3/X" << "TATAMOTORS@2025-10-22"
                                                << QDate(2025, 10, 23) << "TATAMOTORS=0:s"
                                                << "TATAMOTORS: series BE (EQ before)";
    QTest::newRow("series rule: BZ before SM") << "ABC/SM/I;ABC/BZ/I" << "ABC@2025-10-22" << d << "ABC=1:s" << "";
    // N1 has no rank either, but it is chosen over W1 although W1 comes first in the file.
    QTest::newRow("no ranked series: first that is not W1") << "ABC/W1/I;ABC/N1/I" << "ABC@2025-10-22" << d
                                                            << "ABC=1:s" << "";
    // The change would take TATAMOTORS to the TMPV row, but that row belongs to the stored TMPV.
    // The old security gets no row, and the note asks for a merge.
    QTest::newRow("both symbols held: merge")
        << "TMPV/EQ/" + kTata << "TATAMOTORS@2025-10-23;TMPV@2025-10-23" << d << "TMPV=0:s"
        << "TATAMOTORS and TMPV are one instrument since 2025-10-24: merge them";
    // With no ISIN or series to go by, the symbol alone decides. Owners come in the order of the
    // stored securities, not of the rows, which is why row 1 is listed before row 0.
    QTest::newRow("early file without ISIN or series") << "ABC//;TATAMOTORS//" << "TATAMOTORS@1995-01-01;ABC@1995-01-01"
                                                       << QDate(1995, 1, 2) << "TATAMOTORS=1:s;ABC=0:s" << "";
    // Both symbols have a row, and XYZ keeps its own in spite of the change of 2010. The next row
    // differs in that the change falls on the very day and TATAMOTORS has no row of its own.
    QTest::newRow("no records: a change of long ago is not followed")
        << "XYZ/EQ/INE1;XYZNEW/EQ/INE2" << "XYZ" << d << "XYZ=0:s" << "";
    QTest::newRow("no records: a change of the day is")
        << "TMPV/EQ/" + kTata << "TATAMOTORS" << d << "TATAMOTORS=0:c"
        << "TATAMOTORS: taken from TMPV (symbol change of 2025-10-24)";
    QTest::newRow("nothing for a security") << "RELIANCE/EQ/INE002A01018" << "ABC@2025-10-22" << d << "" << "";
}

void TestResolution::resolve()
{
    QFETCH(QString, rows);
    QFETCH(QString, stored);
    QFETCH(QDate, day);
    QFETCH(QString, owners);
    QFETCH(QString, note);
    const DayResolution r = resolveDay(rowsOf(rows), day, storedOf(stored), sampleMap());
    QStringList got;
    // The owners are flattened into one string in the order returned, so the comparison covers the
    // order too. A match that is neither by symbol nor by symbol change is written as i.
    for (const RowOwner& o : r.owners)
        got << QStringLiteral("%1=%2:%3").arg(o.security).arg(o.row).arg(
            QChar(o.by == MatchedBy::Symbol ? u's' : o.by == MatchedBy::SymbolChange ? u'c' : u'i'));
    QCOMPARE(got.join(u';'), owners);
    // An empty note demands that there be no notes at all; otherwise the expected one must be
    // among them and further notes are allowed.
    if (note.isEmpty())
        QVERIFY2(r.notes.isEmpty(), qPrintable(r.notes.join(u'\n')));
    else
        QVERIFY2(r.notes.contains(note), qPrintable(r.notes.join(u'\n')));
}

void TestResolution::noteDayLearns()
{
    // A resolved day gives the map the day's listings and series; the next
    // day's move shows against them.
    InstrumentMap map = sampleMap();
    DayInstruments day{QDate(2025, 10, 27), true, rowsOf("TMPV/EQ/" + kTata + ";XYZ/N1/INE9"), 0};
    const std::vector<StoredSecurity> stored = storedOf("TMPV@2025-10-24");
    // The day is resolved against the map as it stood before, then its rows are noted; true says
    // the map learned something. The sample lists the ISIN under TATAMOTORS, and this adds it
    // under TMPV.
    QVERIFY(noteDay(map, day, resolveDay(day.rows, day.day, stored, map)));
    QCOMPARE(map.isinsOf(QStringLiteral("TMPV")), QStringList{kTata});
    QVERIFY(map.isinsOf(QStringLiteral("XYZ")).isEmpty()); // debt rows are not recorded
    // The note can name EQ as the series before only because noteDay recorded it from the row of
    // the 27th.
    const DayResolution next = resolveDay(rowsOf("TMPV/BE/" + kTata), QDate(2025, 10, 28), stored, map);
    QVERIFY2(next.notes.contains(QStringLiteral("TMPV: series BE (EQ before)")), qPrintable(next.notes.join(u'\n')));
}

void TestResolution::udiffDayByIsin()
{
    // A newer-layout day file whose symbol changed before the change list
    // was read: its row lands in the stored security by ISIN, its BE row
    // passed over for the EQ one, a debt row of the ISIN never taken.
    const QByteArray text =
        "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,OpnPric,HghPric,LwPric,ClsPric,TtlTradgVol\n"
        "2025-10-24,2025-10-24,CM,NSE,STK,1,INE435A01028,NEWANDHRA,N1,1,1,1,1,1\n"
        "2025-10-24,2025-10-24,CM,NSE,STK,2,INE435A01028,NEWANDHRA,BE,2,2,2,2,2\n"
        "2025-10-24,2025-10-24,CM,NSE,STK,3,INE435A01028,NEWANDHRA,EQ,3,3,3,3,3\n"
        "2025-10-24,2025-10-24,CM,NSE,STK,4,INE002A01018,RELIANCE,EQ,4,4,4,4,4\n";
    const Outcome<DayInstruments> day = readDayInstruments(text);
    QVERIFY2(day, qPrintable(day.error()));
    QCOMPARE(day->day, QDate(2025, 10, 24));
    const DayResolution r = resolveDay(day->rows, day->day, storedOf("OLDANDHRA@2025-10-23;RELIANCE@2025-10-23"),
                                       sampleMap());
    // Rows count from 0 after the header line: 0 is N1, 1 is BE and 2 is EQ. RELIANCE is found by
    // its own symbol in row 3, so both ways of matching work side by side in one file.
    QCOMPARE(r.owners, (std::vector<RowOwner>{{"OLDANDHRA", 2, MatchedBy::Isin}, {"RELIANCE", 3, MatchedBy::Symbol}}));
}

void TestResolution::renameFolder()
{
    // A folder holding TATAMOTORS (and APPAPER, and both XYZ and XYZNEW
    // under their own meaning) gets its renames; the records stay, the map
    // journals the change.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    {
        // The writer lives in its own block and is closed there, so that the folder is complete
        // when storedSecurities reads it below. AddRecord adds to the security created just before
        // it.
        metastock::SecurityWriter w;
        w.OpenFolder(folder);
        w.CreateSecurity("TATAMOTORS", "Tata Motors Limited", 1);
        w.AddRecord(20251023, 0, 660, 670, 655, 661.5, 1000, 0);
        w.CreateSecurity("APPAPER", "Andhra Pradesh Paper Mills", 1);
        w.AddRecord(20121207, 0, 10, 11, 9, 10.5, 500, 0);
        w.CreateSecurity("OLDFUT", "Future Co", 1);
        w.AddRecord(20251023, 0, 1, 1, 1, 1, 1, 0);
        w.CloseFolder();
    }
    InstrumentMap map = sampleMap();
    map.addNameChanges({{QDate(2025, 10, 24), "TMPV", "Tata Motors Limited", "Tata Motors Passenger Vehicles Limited"}});
    const Outcome<std::vector<StoredSecurity>> stored = storedSecurities(dir.path());
    QVERIFY2(stored, qPrintable(stored.error()));
    QStringList notes;
    const std::vector<PlannedRename> plan = plannedRenames(*stored, map, QDate(2026, 12, 18), &notes);
    // Two of the three stored securities are due on 2026-12-18. OLDFUT stays out because its
    // change is dated 2099-01-01.
    QCOMPARE(plan.size(), size_t(2));
    QCOMPARE(plan[0], (PlannedRename{"TATAMOTORS", "TMPV", "Tata Motors Limited",
                                     "Tata Motors Passenger Vehicles Limited", QDate(2025, 10, 24)}));
    // APPAPER goes straight to the end of its chain in one rename, without passing through IPAPPM
    // and ANDPAPER.
    QCOMPARE(plan[1].newSymbol, QStringLiteral("ANDHRAPAP"));
    QCOMPARE(plan[1].newName, QStringLiteral("Andhra Pradesh Paper Mills")); // no name change listed
    QVERIFY(notes.isEmpty());
    {
        metastock::SecurityWriter w;
        w.OpenFolder(folder);
        for (const PlannedRename& r : plan) {
            // Each call changes two things: the open folder through the writer, and the map, which
            // gets a journal entry and has its listings moved. Both must come from the same state,
            // so the plan is applied to the map it was made from.
            const Outcome<QString> line = applyRename(w, map, r, QDate(2026, 12, 18));
            QVERIFY2(line, qPrintable(line.error()));
            if (r.symbol == QLatin1String("TATAMOTORS"))
                QCOMPARE(*line, QStringLiteral("TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): "
                                               "symbol change of 2025-10-24"));
        }
        // A rename the writer refuses changes neither the folder nor the map.
        const InstrumentMap before = map;
        const Outcome<QString> refused =
            applyRename(w, map, {"NOSUCH", "OTHER", "N", "N", QDate(2025, 1, 1)}, QDate(2026, 12, 18));
        QVERIFY(!refused);
        QCOMPARE(map.history(), before.history());
        w.CloseFolder();
    }
    metastock::SecurityReader r;
    r.OpenFolder(folder);
    r.SelectSecurity("TMPV");
    QCOMPARE(r.GetSecurityName(), std::string("Tata Motors Passenger Vehicles Limited"));
    // The record written under TATAMOTORS is found under TMPV with its date unchanged.
    QCOMPARE(r.GetRecordCount(), 1);
    QCOMPARE(r.GetLastDate(), 20251023);
    r.SelectSecurity("ANDHRAPAP");
    QCOMPARE(r.GetRecordCount(), 1);
    QCOMPARE(map.history().size(), size_t(2));
    QCOMPARE(map.history().front().oldSymbol, QStringLiteral("TATAMOTORS"));
    QCOMPARE(map.isinsOf(QStringLiteral("TMPV")), QStringList{kTata});
    // Renamed, nothing is planned again.
    const Outcome<std::vector<StoredSecurity>> after = storedSecurities(dir.path());
    QVERIFY(after);
    // The folder is read afresh, since the earlier list still has the old symbols. An empty plan
    // shows that running the renames again does no harm.
    QVERIFY(plannedRenames(*after, map, QDate(2026, 12, 18)).empty());
}

void TestResolution::cliIdentity()
{
    // quillon-cli identity: the lists read from files, the renames applied,
    // the map shown for a symbol.
    QUILLON_REQUIRE_FIXTURE("nse/lists/symbolchange_made_up.csv");
    QTemporaryDir dir;
    {
        metastock::SecurityWriter w;
        w.OpenFolder(dir.path().toStdString());
        w.CreateSecurity("TATAMOTORS", "Tata Motors Limited", 1);
        w.AddRecord(20251023, 0, 660, 670, 655, 661.5, 1000, 0);
        w.CloseFolder();
    }
    const QString lists = test::fixturePath(QStringLiteral("nse/lists/"));
    // The small fixture list falls under the default least number of changes and is refused with
    // exit code 1. The next run lowers that limit to 1.
    const CliResult short_ = runCli({"identity", dir.path(), "--read", lists + "symbolchange_made_up.csv"});
    QCOMPARE(short_.code, 1);
    QVERIFY2(short_.err.contains(QLatin1String("at least 500")), qPrintable(short_.err));

    // --read may be given more than once, here for the changes, the names and the listed equities.
    // --apply carries the renames out, and --on fixes the day so that the outcome does not hang on
    // the clock.
    const CliResult read = runCli({"identity", dir.path(), "--least-changes", "1", "--read",
                                   lists + "symbolchange_made_up.csv", "--read", lists + "namechange_made_up.csv",
                                   "--read", lists + "EQUITY_L_made_up.csv", "--apply", "--on", "2026-12-18"});
    QVERIFY2(read.code == 0, qPrintable(read.err));
    QVERIFY2(read.out.contains(QLatin1String("TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited)")),
             qPrintable(read.out));
    // A separate run that reads what the previous one saved in the folder. Given a symbol, it
    // prints that symbol's listings, changes and journal, hence no RELIANCE in the output.
    const CliResult shown = runCli({"identity", dir.path(), "TMPV"});
    QVERIFY2(shown.code == 0, qPrintable(shown.err));
    QVERIFY2(shown.out.contains(QLatin1String("TMPV\tINE155A01022")), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QLatin1String("2025-10-24\tTATAMOTORS -> TMPV")), qPrintable(shown.out));
    QVERIFY2(shown.out.contains(QLatin1String("\trenamed TATAMOTORS -> TMPV\tTata Motors Limited -> ")), qPrintable(shown.out));
    QVERIFY(!shown.out.contains(QLatin1String("RELIANCE")));

    const CliResult unknown = runCli({"identity", dir.path(), "--read", dir.path() + "/none.csv"});
    QCOMPARE(unknown.code, 1);
    // The file can be read but its header fits no known list. Exit code 1 covers this and the
    // missing file above, while 2 below is for a call without the folder.
    writeFile(dir.path() + "/other.csv", "Date,Open\n");
    const CliResult other = runCli({"identity", dir.path(), "--read", dir.path() + "/other.csv"});
    QCOMPARE(other.code, 1);
    QVERIFY2(other.err.contains(QLatin1String("none of the lists")), qPrintable(other.err));
    QCOMPARE(runCli({"identity"}).code, 2);
}

void TestResolution::createListed()
{
    // create --listed: a folder prepared with the listed equities of the
    // series asked for, named from the list; a security the folder holds
    // keeps its records; the ISINs go into the map.
    QTemporaryDir dir;
    {
        metastock::SecurityWriter w;
        w.OpenFolder(dir.path().toStdString());
        w.CreateSecurity("RELIANCE", "Reliance", 1);
        w.AddRecord(20241231, 0, 1, 1, 1, 1, 1, 0);
        w.CloseFolder();
    }
    const QString list = dir.path() + "/EQUITY_L.csv";
    // Each row tests one outcome: RELIANCE is held already, TMPV is new, BESHARE is of another
    // series, LONGNAME has a name too long to store whole, and WAYTOOLONGSYMBOL, with 16
    // characters, has a symbol too long to store at all.
    writeFile(list, "SYMBOL,NAME OF COMPANY, SERIES, DATE OF LISTING, PAID UP VALUE, MARKET LOT, ISIN NUMBER, FACE VALUE\n"
                    "RELIANCE,Reliance Industries Limited,EQ,29-NOV-1995,10,1,INE002A01018,10\n"
                    "TMPV,Tata Motors Passenger Vehicles Limited,EQ,22-JUL-1998,2,1,INE155A01022,2\n"
                    "BESHARE,Be Share Limited,BE,01-JAN-2010,1,1,INE000B01010,1\n"
                    "LONGNAME,A Company Whose Name Runs Well Past Forty Five Characters Limited,EQ,01-JAN-2010,1,1,"
                    "INE000C01010,1\n"
                    "WAYTOOLONGSYMBOL,Long Symbol Limited,EQ,01-JAN-2010,1,1,INE000D01010,1\n");
    // Without --series only EQ equities are created, which leaves BESHARE out. Of the four EQ rows
    // one is held and one is too long, so two are created.
    const CliResult r = runCli({"create", dir.path(), "--from", "2025-01-01", "--listed", list});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("Created 2 securities")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("1 listed equities the folder already holds")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("1 listed equities with a symbol longer")), qPrintable(r.out));
    metastock::SecurityReader reader;
    reader.OpenFolder(dir.path().toStdString());
    QStringList got;
    for (const metastock::SecuritySummary& s : reader.ListSecurities())
        got << QStringLiteral("%1|%2|%3").arg(QString::fromStdString(s.symbol), QString::fromStdString(s.name)).arg(s.recordCount);
    // RELIANCE keeps its old short name along with its record; the list does not rename what is
    // there. The long name is cut to its first 45 characters, and the new securities start with no
    // records.
    QCOMPARE(got, (QStringList{"RELIANCE|Reliance|1", "TMPV|Tata Motors Passenger Vehicles Limited|0",
                               "LONGNAME|A Company Whose Name Runs Well Past Forty Fiv|0"}));
    const Outcome<InstrumentMap> map = InstrumentMap::load(dir.path());
    QVERIFY(map);
    // The map takes in all five rows of the list, also those for which no security was created.
    QCOMPARE(map->listings().size(), size_t(5));
    QCOMPARE(map->isinsOf(QStringLiteral("TMPV")), QStringList{kTata});

    // The EQ securities now exist, so BESHARE is the one left to create.
    const CliResult withBe = runCli({"create", dir.path(), "--from", "2025-01-01", "--listed", list, "--series", "EQ,BE"});
    QVERIFY2(withBe.code == 0, qPrintable(withBe.err));
    QVERIFY2(withBe.out.contains(QLatin1String("Created 1 securities")), qPrintable(withBe.out));
}

QTEST_GUILESS_MAIN(TestResolution)
#include "tst_resolution.moc"
