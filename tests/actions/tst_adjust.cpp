// Adjusting a folder's history and undoing it: the values stored before and
// after, undo byte for byte, two actions on one day, an action arriving
// twice, the jump check, a kill at any moment, and quillon-cli's adjust,
// adjust-undo, actions and jumps.
#include "ActionFolder.h"

#include "ActionsCommands.h"
#include "actions/core/ActionText.h"
#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Dates.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::actions;

namespace {

// Each call opens a reader of its own and drops it on return, so the records come from the files
// as they stand at that moment and no reader is left open while an adjustment writes.
std::vector<metastock::Record> recordsOf(const QString& folder, const std::string& symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol);
    return r.ReadRecords();
}

// What the file stores for a value: the nearest float.
float asStored(double v)
{
    // The expected values are worked out as double, but the file holds floats. Close / 3 seldom
    // fits a float exactly, so both sides are narrowed before they are compared.
    return static_cast<float>(v);
}

// What one command left behind: its exit status and the text of both its streams.
struct Cli {
    int status = 0;
    std::string out, err;
};

// Calls a command function in this process, with string streams in place of the console. Any
// command of this signature fits, and its return value is taken as the exit status.
Cli run(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&), std::vector<std::string> args)
{
    std::ostringstream out, err;
    Cli c;
    c.status = command(args, out, err);
    c.out = out.str();
    c.err = err.str();
    return c;
}

} // namespace

class TestAdjust : public QObject {
    Q_OBJECT
private slots:
    // Records before the ex-date are divided (prices) and multiplied
    // (volume, open interest); the ex-date and after stay; undo restores
    // the data file byte for byte, and the journal tells the story.
    void adjustAndUndo()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("data");
        test::writeActionFolder(folder, "TCS", 60);
        const QString dataFile = QDir(folder).filePath("F1.DAT");
        const QByteArray original = test::fileBytes(dataFile);
        const auto before = recordsOf(folder, "TCS");
        // Days count from 0, so records 0 to 39 lie before this date and record 40 is the ex-date
        // itself. That gives the 40 changed records expected below.
        const int32_t exDate = test::dayOf(40);

        // Dividing by 3 rounds, so multiplying back could miss the last bit of a price. Undo can
        // only be byte-exact if it has the old values, which the journal is checked for further
        // down.
        const Outcome<AdjustResult> r = applyAdjustment({folder, "TCS", exDate, 3.0, "by hand"});
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r->changed, 40);
        QCOMPARE(r->entry, 1);
        // The series had no action there: the check asks for a look.
        QVERIFY2(r->warning.startsWith("check this adjustment"), qPrintable(r->warning));
        const auto after = recordsOf(folder, "TCS");
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            if (i < 40) {
                QCOMPARE(asStored(after[i].close), asStored(before[i].close / 3));
                QCOMPARE(asStored(after[i].open), asStored(before[i].open / 3));
                QCOMPARE(asStored(after[i].high), asStored(before[i].high / 3));
                QCOMPARE(asStored(after[i].low), asStored(before[i].low / 3));
                QCOMPARE(asStored(after[i].volume), asStored(before[i].volume * 3));
                QCOMPARE(asStored(after[i].openInterest), asStored(before[i].openInterest * 3));
            } else {
                // From record 40 on, whole records are compared, not just their prices, because
                // nothing on or after the ex-date may move.
                QCOMPARE(after[i], before[i]);
            }
        }
        QVERIFY(test::fileBytes(dataFile) != original);

        Outcome<Journal> j = Journal::load(folder);
        QVERIFY(j);
        QCOMPARE(j->entries().size(), size_t(1));
        QCOMPARE(j->entries()[0].state, EntryState::Done);
        QCOMPARE(j->entries()[0].symbol, QStringLiteral("TCS"));
        QCOMPARE(j->entries()[0].exDate, exDate);
        QCOMPARE(j->entries()[0].factor, 3.0);
        QCOMPARE(j->entries()[0].source, QStringLiteral("by hand"));
        QCOMPARE(j->entries()[0].recordCount, 40);
        // The entry carries the records as they were before the change: the first close is the
        // undivided one, and the last record is number 39, the day before the ex-date.
        QCOMPARE(j->records(j->entries()[0])->size(), size_t(40));
        QCOMPARE(j->records(j->entries()[0])->front().close, before.front().close);
        QCOMPARE(j->records(j->entries()[0])->back().date, before[39].date);

        const Outcome<void> u = undoAdjustment(folder, 1);
        QVERIFY2(u, qPrintable(u.error()));
        QCOMPARE(test::fileBytes(dataFile), original);
        // The undo was given only the folder, so the journal read earlier knows nothing of it. It
        // has to be loaded again to show the new state.
        j = Journal::load(folder);
        QCOMPARE(j->entries()[0].state, EntryState::Undone);
        // Undone once, it cannot be undone again; the action can be applied again.
        QVERIFY(!undoAdjustment(folder, 1));
        // No entry 7 was ever written; an unknown number is refused just like one undone before.
        QVERIFY(!undoAdjustment(folder, 7));
        // Only a standing entry blocks the same action. Entry 1 is undone by now, so an identical
        // request goes through, where actionArrivingTwice sees it refused.
        QVERIFY(applyAdjustment({folder, "TCS", exDate, 3.0, "by hand"}));
    }

    // Undo on a folder written by another program: each data file back to
    // its bytes.
    void fixtureByteExact()
    {
        const QString fixture = QStringLiteral(QUILLON_FIXTURES "/metastock/equis_small");
        if (!QDir(fixture).exists())
            QSKIP("The fixture folder metastock/equis_small is not there.");
        // The work is done on a copy, so the fixture itself stays as it was delivered.
        QTemporaryDir dir;
        for (const QString& name : QDir(fixture).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(fixture).filePath(name), dir.filePath(name)));
        // The summaries are gathered first and the folder is closed before the loop, so this
        // reader does not hold the files while they are rewritten.
        metastock::SecurityReader reader;
        reader.OpenFolder(dir.path().toStdString());
        const auto securities = reader.ListSecurities();
        reader.CloseFolder();
        int adjusted = 0;
        for (const metastock::SecuritySummary& s : securities) {
            // The last date serves as the ex-date below, so a security needs at least one earlier
            // record. With a single record there would be nothing to adjust, and the request would
            // be refused.
            if (s.recordCount < 2 || s.periodicity == 4)
                continue;
            const QString file = dir.filePath(QString::fromStdString(s.fileName));
            const QByteArray original = test::fileBytes(file);
            const Outcome<AdjustResult> r = applyAdjustment({dir.path(), QString::fromStdString(s.symbol), s.lastDate, 7.0});
            QVERIFY2(r, qPrintable(r.error()));
            // Without this check an adjustment that wrote nothing would also pass the comparison
            // after the undo.
            QVERIFY(test::fileBytes(file) != original);
            // All securities share one journal, so the number goes up with each round and has to
            // come from the result.
            const Outcome<void> u = undoAdjustment(dir.path(), r->entry);
            QVERIFY2(u, qPrintable(u.error()));
            QCOMPARE(test::fileBytes(file), original);
            ++adjusted;
        }
        // If the condition above skipped every security, the loop would pass without having tested
        // anything. This asks for at least two real rounds.
        QVERIFY(adjusted >= 2);
    }

    // A bonus and a split on one day compose; undo goes newest first and
    // ends byte for byte where it began.
    void twoActionsOneDay()
    {
        QTemporaryDir dir;
        test::writeActionFolder(dir.path(), "INFY", 30);
        const QByteArray original = test::fileBytes(dir.filePath("F1.DAT"));
        const auto before = recordsOf(dir.path(), "INFY");
        const int32_t exDate = test::dayOf(20);
        // The bonus reads as factor 2 and the split from 10 to 2 as factor 5. Together they divide
        // prices by 10 and multiply volumes by 10.
        const ActionReading bonus = readPurpose("BONUS 1:1");
        const ActionReading split = readPurpose("FVSPLT FRM RS 10 TO RS 2");
        QVERIFY(applyAdjustment({dir.path(), "INFY", exDate, bonus.factor, "NSE row 1"}));
        // The same symbol and day do not make this a repeat, because the factor differs. In
        // actionArrivingTwice the factor is equal and the request is refused, although the source
        // differs there too.
        QVERIFY(applyAdjustment({dir.path(), "INFY", exDate, split.factor, "NSE row 2"}));
        const auto after = recordsOf(dir.path(), "INFY");
        for (int i = 0; i < 20; ++i) {
            // The stored price has been rounded to a float, while before / 10 is a double. The
            // margin is a millionth of the old price: for 100 that allows 0.0001 either side of
            // 10.
            QVERIFY(qAbs(after[i].close - before[i].close / 10) <= 1e-6 * before[i].close);
            QCOMPARE(asStored(after[i].volume), asStored(before[i].volume * 10));
        }
        QCOMPARE(after[20], before[20]);

        // Entry 1 holds the values from before both actions. Putting them back now would wipe out
        // the split as well, while entry 2 still read as done, so the undo has to be refused until
        // entry 2 is gone.
        const Outcome<void> early = undoAdjustment(dir.path(), 1);
        QVERIFY(!early);
        QVERIFY2(early.error().contains("undo that one first"), qPrintable(early.error()));
        QVERIFY(undoAdjustment(dir.path(), 2));
        QVERIFY(undoAdjustment(dir.path(), 1));
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), original);
    }

    // The same action from the exchange's file and then by hand is applied
    // once; nothing to adjust and bad requests change nothing.
    void actionArrivingTwice()
    {
        QTemporaryDir dir;
        test::writeActionFolder(dir.path(), "WIPRO", 30);
        const int32_t exDate = test::dayOf(10);
        const ActionReading fromFile = readPurpose("BONUS 1:1");
        QVERIFY(applyAdjustment({dir.path(), "WIPRO", exDate, fromFile.factor, "NSE corporate actions row 3"}));
        const QByteArray once = test::fileBytes(dir.filePath("F1.DAT"));
        // The typed wording goes through another reader than the exchange's, yet both give factor
        // 2. The repeat must be recognised although the texts and the sources differ.
        const ActionReading byHand = readTypedRatio("1:1 bonus");
        const Outcome<AdjustResult> again = applyAdjustment({dir.path(), "WIPRO", exDate, byHand.factor});
        QVERIFY(!again);
        QVERIFY2(again.error().contains("applied already: Entry 1"), qPrintable(again.error()));
        // A second application would have quartered the old prices, so the refusal has to come
        // before anything is written.
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), once);

        QVERIFY(!applyAdjustment({dir.path(), "WIPRO", test::dayOf(0), 2.0}));   // no record before
        // An unknown symbol is refused, and so is a factor of 1 on the next line, which would
        // change no value.
        QVERIFY(!applyAdjustment({dir.path(), "NOSUCH", exDate, 2.0}));
        QVERIFY(!applyAdjustment({dir.path(), "WIPRO", exDate, 1.0}));
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), once);
        // Refused requests leave no trace in the journal either: the one entry is the first bonus.
        QCOMPARE(Journal::load(dir.path())->entries().size(), size_t(1));
    }

    // The jump report finds an unadjusted bonus; adjusting explains it and
    // removes it; a wrong factor leaves a jump that the apply reports.
    void jumps()
    {
        QTemporaryDir dir;
        const int32_t exDate = test::dayOf(15);
        // Given the extra date, the helper writes a series that jumps at record 15, as an
        // unadjusted bonus would. Records 0 to 14 are on the old price level.
        test::writeActionFolder(dir.path(), "HDFC", 30, exDate);
        Outcome<JumpReport> report = findJumps(dir.path());
        QVERIFY(report);
        QCOMPARE(report->jumps.size(), size_t(1));
        QCOMPARE(report->jumps[0].symbol, QStringLiteral("HDFC"));
        QCOMPARE(report->jumps[0].date, exDate);
        // A jump is named by two dates: the first record on the new level and the last one on the
        // old.
        QCOMPARE(report->jumps[0].dateBefore, test::dayOf(14));

        // The old prices are about twice the new ones. Divided by 8 they end up near a quarter of
        // them, so the jump now goes the other way. The request still succeeds and only warns.
        const Outcome<AdjustResult> wrong = applyAdjustment({dir.path(), "HDFC", exDate, 8.0});
        QVERIFY(wrong);
        QVERIFY2(wrong->warning.startsWith("check this adjustment"), qPrintable(wrong->warning));
        // The wrong factor was really written, so it has to be undone before the right one is
        // tried. Otherwise the two would compound to 16.
        QVERIFY(undoAdjustment(dir.path(), wrong->entry));
        const Outcome<AdjustResult> right = applyAdjustment({dir.path(), "HDFC", exDate, 2.0});
        QVERIFY(right);
        QVERIFY2(right->warning.isEmpty(), qPrintable(right->warning));
        report = findJumps(dir.path());
        QVERIFY(report->jumps.empty());
    }

    // A journal block cut short by a kill reads as never written, the next
    // entry gets a number of its own, and a state line after a cut block
    // reads as written.
    void cutBlock()
    {
        QTemporaryDir dir;
        test::writeActionFolder(dir.path(), "TCS", 10);
        QFile f(Journal::pathOf(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("entry 1\nsymbol TCS\nex-date 2020-01-05\nfactor 2\nsource x\ntime 2026-12-18T10:00:00Z\nrecord 2020010");
        f.close();
        Outcome<Journal> j = Journal::load(dir.path());
        QVERIFY2(j, qPrintable(j.error()));
        QVERIFY(j->entries().empty());
        const Outcome<AdjustResult> r = applyAdjustment({dir.path(), "TCS", test::dayOf(5), 2.0});
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r->entry, 2);
        j = Journal::load(dir.path());
        QVERIFY2(j, qPrintable(j.error()));
        QCOMPARE(j->entries().size(), size_t(1));
        QCOMPARE(j->entries()[0].state, EntryState::Done);
        // A state line written after a block cut short stands on a line of
        // its own: an undo begun then is read as begun.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write("entry 3\nsymbol TCS\nrecord 2020");
        f.close();
        j = Journal::load(dir.path());
        QVERIFY2(j, qPrintable(j.error()));
        const Outcome<void> undoing = j->setState(2, EntryState::Undoing);
        QVERIFY2(undoing, qPrintable(undoing.error()));
        j = Journal::load(dir.path());
        QVERIFY2(j, qPrintable(j.error()));
        QCOMPARE(j->entries().size(), size_t(1));
        QCOMPARE(j->entries()[0].state, EntryState::Undoing);
    }

    // Killed at any moment while adjusting and undoing, the folder is left
    // as before or as after one whole adjustment once the journal is
    // settled, and the journal says which.
    void killAtAnyMoment_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("exIndex");
        QTest::newRow("small") << 400 << 300;
        // The writer filled on a thread of its own while the journal is written.
        QTest::newRow("large") << 12000 << 11000;
    }

    void killAtAnyMoment()
    {
        QFETCH(int, count);
        QFETCH(int, exIndex);
        QTemporaryDir dir;
        const QString seed = dir.filePath("seed");
        test::writeActionFolder(seed, "TCS", count);
        const int32_t exDate = test::dayOf(exIndex);
        const QByteArray original = test::fileBytes(QDir(seed).filePath("F1.DAT"));
        QByteArray adjusted;
        {
            QTemporaryDir probe;
            for (const QString& name : QDir(seed).entryList(QDir::Files))
                QFile::copy(QDir(seed).filePath(name), probe.filePath(name));
            QVERIFY(applyAdjustment({probe.path(), "TCS", exDate, 2.0}));
            adjusted = test::fileBytes(probe.filePath("F1.DAT"));
        }
        QElapsedTimer budget;
        budget.start();
        int runs = 0, leftAdjusted = 0;
        while (runs < 6 || (budget.elapsed() < 8000 && runs < 40)) {
            const QString folder = dir.filePath(QStringLiteral("kill%1").arg(runs));
            QDir().mkpath(folder);
            for (const QString& name : QDir(seed).entryList(QDir::Files))
                QFile::copy(QDir(seed).filePath(name), QDir(folder).filePath(name));
            QProcess p;
            p.start(QStringLiteral(KILL_DRIVER), {folder, "TCS", QString::number(exDate)});
            QVERIFY(p.waitForStarted());
            QVERIFY(p.waitForReadyRead(10000));
            QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(5, 150)));
            QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
            p.kill();
            p.waitForFinished();

            const Outcome<QStringList> settled = recoverJournal(folder);
            QVERIFY2(settled, qPrintable(settled.error()));
            const Outcome<Journal> j = Journal::load(folder);
            QVERIFY2(j, qPrintable(j.error()));
            int done = 0;
            for (const JournalEntry& e : j->entries()) {
                QVERIFY(e.state == EntryState::Done || e.state == EntryState::Undone || e.state == EntryState::TakenBack);
                done += e.state == EntryState::Done;
            }
            QVERIFY(done <= 1);
            const QByteArray now = test::fileBytes(QDir(folder).filePath("F1.DAT"));
            QCOMPARE(now, done ? adjusted : original);
            leftAdjusted += done;
            ++runs;
        }
        qInfo("%d killed runs, %d left adjusted", runs, leftAdjusted);
    }

    // quillon-cli: adjust (ratio or factor), a second time refused, the
    // journal listed, the jump report, undo; usage errors exit 2.
    void cli()
    {
        QTemporaryDir dir;
        const int32_t exDate = test::dayOf(15);
        test::writeActionFolder(dir.path(), "HDFC", 30, exDate);
        const std::string folder = dir.path().toStdString();
        const QByteArray original = test::fileBytes(dir.filePath("F1.DAT"));
        const std::string ex = IsoDateText(exDate);

        Cli c = run(cli::JumpsCommand, {folder});
        // The status tells whether jumps were found: 1 with a listing here, 0 with no output once
        // the bonus is adjusted.
        QCOMPARE(c.status, 1);
        // Just the first three fields are fixed: symbol, date before and date. The rest, from the
        // fourth field on, is copied from the output itself and so matches whatever it says.
        QCOMPARE(QString::fromStdString(c.out),
                 QStringLiteral("HDFC\t%1\t%2\t").arg(QString::fromStdString(IsoDateText(test::dayOf(14))),
                                                      QString::fromStdString(ex)) +
                     QString::fromStdString(c.out).section('\t', 3));
        c = run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", ex, "--ratio", "1:1 bonus"});
        QVERIFY2(c.status == 0, c.err.c_str());
        QCOMPARE(c.out, "Entry 1: HDFC adjusted by 2 before " + ex + ", 15 records.\n");
        QCOMPARE(c.err, std::string());
        // The factor 2 is the same action as the ratio 1:1. The command line is valid, so the
        // refusal gives 1 and not the 2 of a usage error.
        c = run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", ex, "--factor", "2"});
        QCOMPARE(c.status, 1);
        QVERIFY2(c.err.find("applied already") != std::string::npos, c.err.c_str());
        c = run(cli::JumpsCommand, {folder});
        QCOMPARE(c.status, 0);
        QCOMPARE(c.out, std::string());
        c = run(cli::ActionsCommand, {folder});
        QCOMPARE(c.status, 0);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the beginning of the line.
        QVERIFY2(c.out.rfind("1\tHDFC\t" + ex + "\t2\tdone\t15\t", 0) == 0, c.out.c_str());
        QVERIFY2(c.out.find("\tby hand: 1:1 bonus\n") != std::string::npos, c.out.c_str());
        c = run(cli::AdjustUndoCommand, {folder, "1"});
        QVERIFY2(c.status == 0, c.err.c_str());
        QCOMPARE(c.out, std::string("Entry 1 is undone.\n"));
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), original);
        c = run(cli::AdjustUndoCommand, {folder, "1"});
        QCOMPARE(c.status, 1);

        // Status 2 is for command lines that cannot be carried out as written: no ratio or factor,
        // a date not in ISO form, or both options at once.
        QCOMPARE(run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", ex}).status, 2);
        QCOMPARE(run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", "15/01/2020", "--factor", "2"}).status, 2);
        QCOMPARE(run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", ex, "--factor", "2", "--ratio", "1:1"}).status, 2);
        // This line is well formed, but a rights issue gives no factor to adjust by, so it fails
        // with 1.
        QCOMPARE(run(cli::AdjustCommand, {folder, "HDFC", "--ex-date", ex, "--ratio", "RIGHTS 1:5"}).status, 1);
        QCOMPARE(run(cli::AdjustUndoCommand, {folder, "x"}).status, 2);
        QCOMPARE(run(cli::ActionsCommand, {}).status, 2);
        QCOMPARE(run(cli::JumpsCommand, {dir.filePath("missing").toStdString()}).status, 1);
    }

    // The figures: a security of 65,534 records (the most a file holds)
    // adjusted before its last day, and undone.
    void measureLargest()
    {
        QTemporaryDir dir;
        const QDate start(1900, 1, 1);
        // One record a day from 1900 runs into 2079. The 0 stands for no ex-date, so the series
        // has no jump built in.
        test::writeActionFolder(dir.path(), "BIG", 65534, 0, start);
        const QByteArray original = test::fileBytes(dir.filePath("F1.DAT"));
        QElapsedTimer t;
        t.start();
        const Outcome<AdjustResult> r = applyAdjustment({dir.path(), "BIG", test::dayOf(65533, start), 2.0});
        // The time is taken before the result is checked. No limit is set on it; the figures are
        // only printed.
        const qint64 adjustMs = t.elapsed();
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r->changed, 65533);
        t.restart();
        QVERIFY(undoAdjustment(dir.path(), r->entry));
        const qint64 undoMs = t.elapsed();
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), original);
        qInfo("65,534 records: adjust %lld ms, undo %lld ms, journal %lld bytes", static_cast<long long>(adjustMs),
              static_cast<long long>(undoMs), static_cast<long long>(QFileInfo(Journal::pathOf(dir.path())).size()));
    }

    // 200 actions over a folder of 2,000 securities of 5,000 records (one
    // each for the first 200), in one run (as an update brings them), then
    // each undone. Some 60 s of disk work, most of it making the folder:
    // run when QUILLON_MEASURE is set.
    void measureFolder()
    {
        if (qEnvironmentVariableIsEmpty("QUILLON_MEASURE"))
            QSKIP("Set QUILLON_MEASURE=1 to measure a folder of 200 actions.");
        QTemporaryDir dir;
        const int securities = 2000, actions = 200, records = 5000;
        {
            metastock::SecurityWriter w;
            w.OpenFolder(dir.path().toStdString());
            for (int s = 0; s < securities; ++s) {
                w.CreateSecurity("S" + std::to_string(s), "SECURITY " + std::to_string(s), 1);
                for (int i = 0; i < records; ++i) {
                    const double c = 100.37 + (i % 37) * 0.73;
                    w.AddRecord(test::dayOf(i, QDate(2000, 1, 1)), 0, c, c + 1, c - 1, c, 1000 + i, 0);
                }
            }
            w.CloseFolder();
        }
        std::vector<AdjustRequest> requests;
        for (int s = 0; s < actions; ++s)
            requests.push_back({dir.path(), QStringLiteral("S%1").arg(s), test::dayOf(1000 + s * 17, QDate(2000, 1, 1)), 2.0});
        QElapsedTimer t;
        t.start();
        const auto results = applyAdjustments(dir.path(), requests);
        const qint64 applyMs = t.elapsed();
        for (const auto& r : results)
            QVERIFY2(r, qPrintable(r.error()));
        t.restart();
        for (auto it = results.rbegin(); it != results.rend(); ++it)
            QVERIFY(undoAdjustment(dir.path(), (*it)->entry));
        const qint64 undoMs = t.elapsed();
        qInfo("%d actions over %d securities of %d records: apply %lld ms, undo one by one %lld ms", actions,
              securities, records, static_cast<long long>(applyMs), static_cast<long long>(undoMs));
    }
};

QTEST_GUILESS_MAIN(TestAdjust)
#include "tst_adjust.moc"
