// The instrument map's file: written and read back whole, damaged lines
// passed over and named while the rest is read, the damaged file kept
// before a save, and the merging of sightings, lists and renames.
#include "identity/core/InstrumentMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::identity;

namespace {

// Exercises the instrument map both in memory and through its text file. Each test gets a map by
// calls, by parsing bytes or by loading a temporary folder, and checks what the map then reports;
// the two file helpers let the raw bytes on disk be compared as well. sample() supplies a filled
// map for the tests that save. Loading and saving hand back an Outcome, which is tested before its
// value is used, while lines that cannot be read are reported by damage() and do not fail the
// load.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open ends this helper through QVERIFY but not the calling test, which goes on to its
// own checks. The file is closed when f is destroyed on return, so the caller can load it at once.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The listing has to be noted before moveListings, which works on what the map already holds. It
// ends the TATAMOTORS span on 2025-10-23, the day before the given day, and opens a TMPV span on
// 2025-10-24, so the result holds two listings of one ISIN.
InstrumentMap sample()
{
    InstrumentMap map;
    map.noteListing({QStringLiteral("INE155A01022"), QStringLiteral("TATAMOTORS"), QDate(1998, 7, 22), QDate(),
                     QStringLiteral("EQ"), QStringLiteral("Tata Motors Limited")});
    map.addChanges({{QDate(2025, 10, 24), QStringLiteral("TATAMOTORS"), QStringLiteral("TMPV"),
                     QStringLiteral("Tata Motors, Passenger \"Vehicles\"")}});
    map.addNameChanges({{QDate(2025, 10, 24), QStringLiteral("TMPV"), QStringLiteral("Tata Motors Limited"),
                         QStringLiteral("Tata Motors Passenger Vehicles Limited")}});
    map.moveListings(QStringLiteral("TATAMOTORS"), QStringLiteral("TMPV"), QDate(2025, 10, 24));
    // The first date is the day the rename was carried out, the last one the day the symbol change
    // took effect. The two are over a year apart here, so a mix-up in the file would show.
    map.addApplied({QDate(2026, 12, 18), QStringLiteral("renamed"), QStringLiteral("TATAMOTORS"),
                    QStringLiteral("TMPV"), QStringLiteral("Tata Motors Limited"),
                    QStringLiteral("Tata Motors Passenger Vehicles Limited"), QDate(2025, 10, 24)});
    return map;
}

} // namespace

class TestMap : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void missingFileIsEmpty();
    void damagedLines_data();
    void damagedLines();
    void damagedFileKeptOnSave();
    void sightings();
    void unreadable();
};

void TestMap::roundTrip()
{
    QTemporaryDir dir;
    const InstrumentMap map = sample();
    const Outcome<QString> saved = map.save(dir.path());
    QVERIFY2(saved, qPrintable(saved.error()));
    // A successful save returns a text about a damaged file it kept aside. The folder had no map
    // file before, so there is nothing to tell.
    QVERIFY(saved->isEmpty());
    const QByteArray text = readAll(InstrumentMap::fileIn(dir.path()));
    QVERIFY(text.startsWith("# quillon instrument map 1\n"));
    // The end of a span is its last day, inclusive; the open TMPV span leaves that field empty.
    // Both lines carry the company name of the first listing, because a name change is recorded
    // apart and does not rewrite listings.
    QVERIFY2(text.contains("listing,INE155A01022,TATAMOTORS,1998-07-22,2025-10-23,EQ,Tata Motors Limited\n"), text);
    QVERIFY2(text.contains("listing,INE155A01022,TMPV,2025-10-24,,EQ,Tata Motors Limited\n"), text);
    const Outcome<InstrumentMap> back = InstrumentMap::load(dir.path());
    QVERIFY(back);
    QVERIFY(back->damage().isEmpty());
    QCOMPARE(back->listings(), map.listings());
    QCOMPARE(back->changes(), map.changes()); // the quoted company with its comma and quotes
    QCOMPARE(back->nameChanges(), map.nameChanges());
    QCOMPARE(back->history(), map.history());
    // Text made from the loaded map equals the saved bytes, so a load and a save with no change
    // between them leave the file as it was.
    QCOMPARE(back->text(), text);
}

void TestMap::missingFileIsEmpty()
{
    QTemporaryDir dir;
    const Outcome<InstrumentMap> map = InstrumentMap::load(dir.path());
    // A folder without a map file is a valid start and gives an empty map. Compare unreadable(),
    // where something is there but cannot be read and the load fails.
    QVERIFY(map);
    QVERIFY(map->isEmpty());
    QVERIFY(map->damage().isEmpty());
}

void TestMap::damagedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("unknown kind") << QByteArray("lisitng,X,Y,,,,\n") << "no kind of line";
    QTest::newRow("too few fields") << QByteArray("listing,INE1,ABC\n") << "needs 7 fields";
    QTest::newRow("bad date") << QByteArray("change,24/10/2025,A,B,C\n") << "yyyy-mm-dd";
    QTest::newRow("no symbol") << QByteArray("listing,INE1,,2020-01-01,,EQ,N\n") << "without a symbol";
    QTest::newRow("binary") << QByteArray("\x01\x02\xff,\x7f\n") << "no kind of line";
    // The empty text is contained in any message, so this row checks the count of damaged lines
    // and the line number but not the wording.
    QTest::newRow("open quote") << QByteArray("change,2020-01-01,A,B,\"Co\n") << "";
}

void TestMap::damagedLines()
{
    // The line is passed over and named with its line number; the good
    // lines around it are read.
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    const QByteArray text = "# quillon instrument map 1\nchange,2012-12-10,APPAPER,IPAPPM,Andhra Paper\n" + line
                          + "change,2019-07-04,IPAPPM,ANDPAPER,Andhra Paper\n";
    const InstrumentMap map = InstrumentMap::parse(text);
    QCOMPARE(map.damage().size(), 1);
    QVERIFY2(map.damage().front().startsWith(QLatin1String("line 3: ")), qPrintable(map.damage().front()));
    QVERIFY2(map.damage().front().contains(why), qPrintable(map.damage().front()));
    // At least two, not exactly two: a damaged line may still yield a change of its own. The last
    // change must be the one from the line that follows it.
    QVERIFY(map.changes().size() >= 2);
    QCOMPARE(map.changes().back().newSymbol, QStringLiteral("ANDPAPER"));
}

void TestMap::damagedFileKeptOnSave()
{
    QTemporaryDir dir;
    const QString path = InstrumentMap::fileIn(dir.path());
    const QByteArray damaged = "# quillon instrument map 1\ngarbage line\nchange,2025-10-24,TATAMOTORS,TMPV,T\n";
    writeAll(path, damaged);
    // Two rounds with the same damaged bytes show how a name is chosen for the kept copy: the
    // plain one first, then one ending in -2 because the first is taken.
    for (int round = 1; round <= 2; ++round) {
        Outcome<InstrumentMap> map = InstrumentMap::load(dir.path());
        QVERIFY(map);
        QCOMPARE(map->damage().size(), 1);
        QCOMPARE(map->changes().size(), size_t(1));
        const Outcome<QString> saved = map->save(dir.path());
        QVERIFY2(saved, qPrintable(saved.error()));
        const QString kept = round == 1 ? QStringLiteral("instruments.damaged.txt")
                                        : QStringLiteral("instruments.damaged-2.txt");
        QVERIFY2(saved->contains(kept), qPrintable(*saved));
        QCOMPARE(readAll(QDir(dir.path()).filePath(kept)), damaged);
        // The save has replaced the damaged file with one that reads without complaint, so the
        // damaged line survives only in the kept copy.
        QCOMPARE(InstrumentMap::load(dir.path())->damage().size(), 0);
        writeAll(path, damaged); // damaged again: the first copy is not overwritten
    }
}

void TestMap::sightings()
{
    InstrumentMap map;
    const QString isin = QStringLiteral("INE435A01028");
    // noteListing returns whether the map changed. The second sighting, a day later in the same
    // open span and series, adds nothing; the third is earlier, so it moves the start back to
    // 2019-09-27 and brings the series BE with it.
    QVERIFY(map.noteListing({isin, QStringLiteral("ANDHRAPAP"), QDate(2020, 3, 2), QDate(), QStringLiteral("EQ"), {}}));
    QVERIFY(!map.noteListing({isin, QStringLiteral("ANDHRAPAP"), QDate(2020, 3, 3), QDate(), QStringLiteral("EQ"), {}}));
    QVERIFY(map.noteListing({isin, QStringLiteral("ANDHRAPAP"), QDate(2019, 9, 27), QDate(), QStringLiteral("BE"), {}}));
    QCOMPARE(map.listings().size(), size_t(1));
    QCOMPARE(map.listings().front().from, QDate(2019, 9, 27));
    QCOMPARE(map.seriesOf(QStringLiteral("ANDHRAPAP")), QStringLiteral("BE"));
    QCOMPARE(map.isinsOf(QStringLiteral("ANDHRAPAP")), QStringList{isin});
    // The same change twice is kept once; the newest name on a day.
    const SymbolChange c{QDate(2019, 9, 27), QStringLiteral("ANDPAPER"), QStringLiteral("ANDHRAPAP"), {}};
    QCOMPARE(map.addChanges({c, c}), 1);
    map.addNameChanges({{QDate(2019, 9, 27), QStringLiteral("ANDHRAPAP"), {}, QStringLiteral("Andhra Paper Limited")},
                        {QDate(2030, 1, 1), QStringLiteral("ANDHRAPAP"), {}, QStringLiteral("Later Name")}});
    // The name in force is the latest one dated on or before the day asked for. For 2026-01-01
    // that is the name of 2019-09-27, as the one of 2030 lies ahead; a day before the first name
    // change gives an empty string.
    QCOMPARE(map.nameOn(QStringLiteral("ANDHRAPAP"), QDate(2026, 1, 1)), QStringLiteral("Andhra Paper Limited"));
    QCOMPARE(map.nameOn(QStringLiteral("ANDHRAPAP"), QDate(2019, 9, 1)), QString());
    // A rename ends the old symbol's listing and opens the new one's.
    map.moveListings(QStringLiteral("ANDHRAPAP"), QStringLiteral("APL"), QDate(2027, 1, 4));
    const std::vector<Listing> spans = map.listingsOf(isin);
    // The size is checked first because QCOMPARE leaves the test on a mismatch, which keeps
    // spans[1] from being read out of range. The spans come oldest first and do not overlap: one
    // ends on 3 January 2027, the next starts on the 4th.
    QCOMPARE(spans.size(), size_t(2));
    QCOMPARE(spans[0].to, QDate(2027, 1, 3));
    QCOMPARE(spans[1].symbol, QStringLiteral("APL"));
    QCOMPARE(spans[1].from, QDate(2027, 1, 4));
    QVERIFY(!spans[1].to.isValid());
}

void TestMap::unreadable()
{
    // A map that is there but cannot be read fails with the file named;
    // a folder that cannot be written keeps the old file.
    QTemporaryDir dir;
    const QString path = InstrumentMap::fileIn(dir.path());
    // A folder of that name exists but cannot be opened as a file, which forces the failure
    // without relying on file permissions.
    QVERIFY(QDir().mkpath(path)); // a folder in the file's place
    const Outcome<InstrumentMap> map = InstrumentMap::load(dir.path());
    QVERIFY(!map);
    QVERIFY2(map.error().contains(QLatin1String("instruments.txt")), qPrintable(map.error()));
    const Outcome<QString> saved = sample().save(dir.path());
    QVERIFY(!saved);
    QVERIFY2(saved.error().contains(QLatin1String("instruments.txt")), qPrintable(saved.error()));
}

// No GUI is needed, so the tests run on a plain core application. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMap)
#include "tst_map.moc"
