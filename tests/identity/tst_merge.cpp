// Merging two securities that are one instrument, and undoing it: the
// records after (the newer one's win on shared dates), the folder back byte
// for byte, a merge cut short at every step finished by asking again or
// undone, and quillon-cli merge / merge-undo.

#include "common/RecordImport.h"
#include "identity/core/FolderIdentity.h"
#include "identity/core/Merge.h"
#include "support/CliRun.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>


using namespace quillon;
using quillon::test::CliResult;
using quillon::test::runCli;
using namespace quillon::identity;

namespace {

// OLDCO: 30 days from 2020-01-01; NEWCO: 10 days from day 27 (3 shared),
// values float32 does not hold exactly; a third security after them.
void writeFolder(const QString& folder)
{
    QDir().mkpath(folder);
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    const QDate start(2020, 1, 1);
    const auto day = [&](int i) {
        const QDate d = start.addDays(i);
        return d.year() * 10000 + d.month() * 100 + d.day();
    };
    w.CreateSecurity("OLDCO", "Old Company Ltd", 1);
    for (int i = 0; i < 30; ++i)
        w.AddRecord(day(i), 0, 100.37 + i * 0.71, 101.13 + i, 99.07, 100.41 + i * 0.73, 12345 + i, 0);
    w.CreateSecurity("OTHER", "Another Ltd", 1);
    w.AddRecord(day(0), 0, 5.1, 5.3, 5.0, 5.2, 10, 0);
    w.CreateSecurity("NEWCO", "New Company Ltd", 1);
    for (int i = 27; i < 37; ++i)
        w.AddRecord(day(i), 0, 200.37 + i * 0.71, 201.13 + i, 199.07, 200.41 + i * 0.73, 54321 + i, 0);
    w.CloseFolder();
}

// Every file of the folder but the merge journal.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        // The journal, and a temporary file of the writer's a kill left.
        if (name == QLatin1String("merges.txt") || (name.startsWith(u'~') && name.endsWith(QLatin1String(".tmp"))))
            continue;
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

std::vector<metastock::Record> recordsOf(const QString& folder, const char* symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol);
    return r.ReadRecords();
}

QStringList symbols(const QString& folder)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    QStringList out;
    for (const metastock::SecuritySummary& s : r.ListSecurities())
        out << QString::fromStdString(s.symbol + " " + s.name);
    return out;
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void init() { env_ = std::make_unique<test::TestEnvironment>(); }
    void cleanup() { env_.reset(); }
    void mergeAndUndo();
    void cutShort_data();
    void cutShort();
    void refused();
    void killedAtAnyMoment();

private:
    std::unique_ptr<test::TestEnvironment> env_;
};

void TestMerge::mergeAndUndo()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    writeFolder(folder);
    const QMap<QString, QByteArray> original = folderBytes(folder);
    QVERIFY(original.contains("MASTER") && original.contains("EMASTER") && original.contains("F3.DAT"));
    const auto oldBefore = recordsOf(folder, "OLDCO");
    const auto newBefore = recordsOf(folder, "NEWCO");

    const CliResult merged = runCli({"merge", folder, "OLDCO", "NEWCO"});
    QVERIFY2(merged.code == 0, qPrintable(merged.err));
    QCOMPARE(merged.out, QStringLiteral("NEWCO merged into OLDCO (10 records, 3 on dates both held), now NEWCO: merge 1\n"));
    // One security under the new symbol and name: OLDCO's days, then NEWCO's,
    // NEWCO's values on the days both held.
    QCOMPARE(symbols(folder), (QStringList{"NEWCO New Company Ltd", "OTHER Another Ltd"}));
    const auto after = recordsOf(folder, "NEWCO");
    QCOMPARE(after.size(), size_t(37));
    for (size_t i = 0; i < 27; ++i)
        QCOMPARE(after[i], oldBefore[i]);
    for (size_t i = 27; i < 37; ++i)
        QCOMPARE(after[i], newBefore[i - 27]);

    const CliResult undone = runCli({"merge-undo", folder, "1"});
    QVERIFY2(undone.code == 0, qPrintable(undone.err));
    QCOMPARE(undone.out, QStringLiteral("Merge 1 undone: OLDCO and NEWCO are back as they were.\n"));
    QCOMPARE(folderBytes(folder), original);
    const CliResult twice = runCli({"merge-undo", folder, "1"});
    QCOMPARE(twice.code, 1);
    QVERIFY2(twice.err.contains(QLatin1String("undone already")), qPrintable(twice.err));

    // --keep-symbol: OLDCO stays OLDCO; undone, byte for byte again.
    const CliResult kept = runCli({"merge", folder, "OLDCO", "NEWCO", "--keep-symbol"});
    QVERIFY2(kept.code == 0, qPrintable(kept.err));
    QCOMPARE(symbols(folder), (QStringList{"OLDCO Old Company Ltd", "OTHER Another Ltd"}));
    QVERIFY(runCli({"merge-undo", folder, "2"}).code == 0);
    QCOMPARE(folderBytes(folder), original);
}

void TestMerge::cutShort_data()
{
    // The merge's writes, in order: the journal block, NEWCO's records into
    // OLDCO, NEWCO deleted, OLDCO renamed, "done". Cut after step n.
    QTest::addColumn<int>("steps");
    QTest::newRow("journal only") << 1;
    QTest::newRow("records moved") << 2;
    QTest::newRow("other deleted") << 3;
    QTest::newRow("renamed, not done") << 4;
}

void TestMerge::cutShort()
{
    QFETCH(int, steps);
    QTemporaryDir dir;
    const QString original = dir.filePath("original"), whole = dir.filePath("whole"), cut = dir.filePath("cut");
    writeFolder(original);
    QVERIFY(copyFolder(original, whole));
    QVERIFY(mergeSecurities(whole, {"OLDCO", "NEWCO", "NEWCO", "New Company Ltd"}));
    QFile journal(MergeJournal::pathOf(whole));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QByteArray block = journal.readAll();
    QVERIFY(block.endsWith("done 1\n"));
    block.chop(7);

    // The folder as the kill left it.
    QVERIFY(copyFolder(steps == 4 ? whole : original, cut));
    {
        QFile j(MergeJournal::pathOf(cut));
        QVERIFY(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
        j.write(block);
    }
    if (steps == 2 || steps == 3) {
        metastock::SecurityWriter w;
        w.OpenFolder(cut.toStdString());
        w.SelectSecurity("OLDCO");
        for (const metastock::Record& r : recordsOf(original, "NEWCO"))
            w.AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
        w.CloseSecurity();
        if (steps == 3)
            w.DeleteSecurity("NEWCO");
        w.CloseFolder();
    }
    // Nothing is lost: undone, the folder is as before the merge ...
    const QString undo = dir.filePath("undo");
    QVERIFY(copyFolder(cut, undo));
    const Outcome<QString> undone = undoMerge(undo, 1);
    QVERIFY2(undone, qPrintable(undone.error()));
    QCOMPARE(folderBytes(undo), folderBytes(original));
    // ... the next run over the folder finishes it ...
    const QString run = dir.filePath("run");
    QVERIFY(copyFolder(cut, run));
    {
        Outcome<FolderIdentity> id = FolderIdentity::load(run);
        QVERIFY2(id, qPrintable(id.error()));
        WriterSession session;
        QVERIFY(session.open(run));
        const QStringList lines = id->applyChanges(session, QDate(2026, 12, 18));
        QVERIFY(session.close());
        QCOMPARE(lines, QStringList{"NEWCO merged into OLDCO (10 records, 3 on dates both held), now NEWCO: merge 1 "
                                    "(finished; it was cut short)"});
    }
    QCOMPARE(folderBytes(run), folderBytes(whole));
    // ... and asked for again, the merge ends as one not cut short.
    const Outcome<MergeDone> again = mergeSecurities(cut, {"OLDCO", "NEWCO", "NEWCO", "New Company Ltd"});
    QVERIFY2(again, qPrintable(again.error()));
    QCOMPARE(again->entry, 1);
    QCOMPARE(folderBytes(cut), folderBytes(whole));
    const Outcome<MergeJournal> j = MergeJournal::load(cut);
    QVERIFY(j);
    QCOMPARE(j->entries().size(), size_t(1));
    QCOMPARE(j->entries().front().state, MergeState::Done);
}

void TestMerge::refused()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    writeFolder(folder);
    const QMap<QString, QByteArray> original = folderBytes(folder);
    struct Case {
        QStringList args;
        int code;
        const char* why;
    };
    const Case cases[] = {
        {{"merge", folder, "OLDCO", "NOSUCH"}, 1, "holds no security NOSUCH"},
        {{"merge", folder, "OLDCO", "OLDCO"}, 1, "into itself"},
        {{"merge", folder, "OLDCO"}, 2, "merge takes FOLDER OLD NEW"},
        {{"merge-undo", folder, "7"}, 1, "has no merge 7"},
        {{"merge-undo", folder, "x"}, 2, "the number of a merge"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        QCOMPARE(r.code, c.code);
        QVERIFY2(r.err.contains(QLatin1String(c.why)), qPrintable(r.err));
    }
    QCOMPARE(folderBytes(folder), original);
    // Two merges of one security: the older is undone only after the newer.
    QVERIFY(runCli({"merge", folder, "OLDCO", "NEWCO"}).code == 0);
    QVERIFY(runCli({"merge", folder, "NEWCO", "OTHER", "--keep-symbol"}).code == 0);
    const CliResult early = runCli({"merge-undo", folder, "1"});
    QCOMPARE(early.code, 1);
    QVERIFY2(early.err.contains(QLatin1String("undo merge 2 first")), qPrintable(early.err));
    QVERIFY(runCli({"merge-undo", folder, "2"}).code == 0);
    QVERIFY(runCli({"merge-undo", folder, "1"}).code == 0);
    QCOMPARE(folderBytes(folder), original);
}

void TestMerge::killedAtAnyMoment()
{
    // A process merging and undoing, killed at a random moment, three
    // times over in one folder: the merges not undone, undone now newest
    // first, leave every file as before the first.
    QTemporaryDir dir;
    const QString seed = dir.filePath("seed");
    writeFolder(seed);
    const QMap<QString, QByteArray> original = folderBytes(seed);
    int kills = 0, cut = 0;
    for (int run = 0; run < 10; ++run) {
        const QString folder = dir.filePath(QStringLiteral("kill%1").arg(run));
        QVERIFY(copyFolder(seed, folder));
        for (int again = 0; again < 3; ++again, ++kills) {
            QProcess p;
            p.start(QStringLiteral(KILL_DRIVER), {folder});
            QVERIFY(p.waitForStarted());
            QVERIFY(p.waitForReadyRead(10000));
            QTest::qWait(int(QRandomGenerator::global()->bounded(2, 60)));
            QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
            p.kill();
            p.waitForFinished();
            const Outcome<MergeJournal> j = MergeJournal::load(folder);
            QVERIFY2(j, qPrintable(j.error()));
            for (auto e = j->entries().rbegin(); e != j->entries().rend(); ++e)
                if (e->state != MergeState::Undone) {
                    cut += e->state != MergeState::Done;
                    const Outcome<QString> undone = undoMerge(folder, e->number);
                    QVERIFY2(undone, qPrintable(undone.error()));
                }
            // The next program to open the folder brings index dates a kill
            // left behind up to date (the writer's own recovery).
            {
                metastock::SecurityWriter w;
                w.OpenFolder(folder.toStdString());
                w.CloseFolder();
            }
            QCOMPARE(folderBytes(folder), original);
        }
    }
    qInfo("%d kills, %d inside a merge or an undo", kills, cut);
}

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
