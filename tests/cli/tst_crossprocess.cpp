// The writer across processes: a writer killed at any moment leaves a
// folder that holds every committed change, reads cleanly and can be
// written again; a second writer is refused while readers go on reading.
#include "WriteSeries.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using writeseries::Values;

// Both the model and the reader fill this type, so the defaulted comparison is the whole test of
// equality: the name and the complete date-keyed record map must agree, and one differing price
// makes two securities unequal.
struct Security {
    std::string name;
    std::map<int32_t, Values> records;
    bool operator==(const Security&) const = default;
};
using State = std::map<std::string, Security>;

// Replays the series in memory. Keeps a copy of the state after every call
// from the commit `from` up to the commit `from + 1`: a folder killed after
// "committed K" shows, security by security, one of those states.
struct ModelOps {
    long from = 0;
    long commits = 0;
    State state;
    std::string current;
    // Oldest first. front() is the state at commit `from`, the one compare() quotes as committed
    // when nothing matches.
    std::vector<State> window;

    // Thrown from inside a callback to leave writeseries::Run early, since the callbacks return
    // nothing that could stop it.
    struct Stop {};

    // With from = 3, the third commit resets the window to the state at that point, each change
    // after it adds a copy through record(), and the fourth commit adds the last copy and throws.
    // The count rises before the tests, so it is at least 1 here and never equals from = 0;
    // statesAfter() seeds the window for that case.
    void commit()
    {
        ++commits;
        if (commits == from)
            window.assign(1, state);
        if (commits == from + 1) {
            // This repeats the newest copy when the commit follows a change, which does no harm
            // because compare() needs only one matching state.
            window.push_back(state);
            throw Stop{};
        }
    }
    // Opening changes no state and is not counted as a commit; WriterOps prints no line for it
    // either.
    void openFolder() {}
    void create(const std::string& symbol, const std::string& name)
    {
        state[symbol] = Security{name, {}};
        current = symbol;
        // A copy is taken before the first record arrives, so a folder that shows the new security
        // with no records is accepted.
        record();
    }
    void select(const std::string& symbol) { current = symbol; }
    void add(int32_t date, const Values& v)
    {
        // Assignment replaces a record already held for the date, so adding the same date twice
        // leaves one record with the later values.
        state[current].records[date] = v;
        record();
    }
    void deleteRecord(int32_t date)
    {
        state[current].records.erase(date);
        record();
    }
    void deleteRecords(int32_t fromDate, int32_t toDate)
    {
        auto& r = state[current].records;
        // Both ends are deleted: a range 10 to 20 takes 10 and 20 and keeps 9 and 21. fromDate
        // must not be greater than toDate, or the two iterators could come in the wrong order.
        r.erase(r.lower_bound(fromDate), r.upper_bound(toDate));
        record();
    }
    void deleteSecurity(const std::string& symbol)
    {
        state.erase(symbol);
        // After this the series must create or select a security before its next record call;
        // otherwise state[current] would make an entry under the empty symbol.
        current.clear();
        record();
    }
    // Flush, closeSecurity and closeFolder are the three calls after which WriterOps prints a
    // "committed" line. Both sides must count the same calls, or K would point to a different
    // moment in the model.
    void flush() { commit(); }
    void closeSecurity() { commit(); }
    void closeFolder() { commit(); }

    void record()
    {
        // Changes before commit `from` alter the state but are not copied, so the window holds
        // only what a folder may show after that commit.
        if (commits == from)
            window.push_back(state);
    }
};

// The states the folder may be in after the driver printed "committed K".
std::vector<State> statesAfter(long k)
{
    ModelOps model;
    model.from = k;
    model.window.assign(1, State{});   // k == 0: nothing written yet
    try {
        writeseries::Run(model);
    } catch (const ModelOps::Stop&) {
    }
    // This is reached without Stop too: when k is the last commit of the series, Run simply ends
    // and the window holds the states since then.
    return model.window;
}

// Everything the reader sees. Fails the test on records out of order.
std::optional<State> readFolder(const QString& folder, QString* problem)
{
    State state;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        // The symbols are gathered in a first pass and opened by name in a second, so each listed
        // security must also be found by SelectSecurity.
        std::vector<std::string> symbols;
        while (reader.SecuritiesLeft() >= 1) {
            reader.MoveNextSecurity();
            symbols.push_back(reader.GetSymbol());
        }
        for (const std::string& symbol : symbols) {
            reader.SelectSecurity(symbol);
            Security s;
            s.name = reader.GetSecurityName();
            // Starting from 0 means that a first record with a zero or negative date is reported
            // as well.
            int32_t previous = 0;
            for (const metastock::Record& r : reader.ReadRecords()) {
                // The comparison includes equality, so a date that occurs twice is caught here;
                // the map below would silently merge the two records.
                if (r.date <= previous) {
                    *problem = QStringLiteral("%1: record %2 after %3").arg(QString::fromStdString(symbol)).arg(r.date).arg(previous);
                    return std::nullopt;
                }
                previous = r.date;
                s.records[r.date] = {r.open, r.high, r.low, r.close, r.volume};
            }
            // Without this check the second entry of a symbol would overwrite the first in the map
            // and the duplicate would go unseen.
            if (state.count(symbol)) {
                *problem = QStringLiteral("%1 listed twice").arg(QString::fromStdString(symbol));
                return std::nullopt;
            }
            state[symbol] = std::move(s);
            reader.CloseSecurity();
        }
        reader.CloseFolder();
    } catch (const metastock::Error& e) {
        *problem = QString::fromStdString(e.what());
        return std::nullopt;
    }
    return state;
}

QString describe(const std::optional<Security>& s)
{
    if (!s)
        return QStringLiteral("absent");
    QString text = QStringLiteral("\"%1\", %2 records").arg(QString::fromStdString(s->name)).arg(s->records.size());
    // The map is sorted by date, so begin and rbegin give the earliest and latest dates, as in
    // 20240101..20240103. An empty map has neither, hence the test.
    if (!s->records.empty())
        text += QStringLiteral(" %1..%2").arg(s->records.begin()->first).arg(s->records.rbegin()->first);
    return text;
}

// Empty when every security of the folder matches one of the states.
QString compare(const State& actual, const std::vector<State>& allowed)
{
    // The union of the symbols on both sides is checked, so a security the folder lost and one it
    // should no longer have are both noticed.
    std::set<std::string> symbols;
    for (const auto& [symbol, s] : actual)
        symbols.insert(symbol);
    for (const State& state : allowed)
        for (const auto& [symbol, s] : state)
            symbols.insert(symbol);
    for (const std::string& symbol : symbols) {
        // An empty optional stands for absence. It equals another empty one, so a missing security
        // matches any allowed state that lacks it too.
        std::optional<Security> have;
        if (auto it = actual.find(symbol); it != actual.end())
            have = it->second;
        bool matched = false;
        // Each security looks for its own match. After a kill one may already show a later state
        // of the window while another still shows the first, and the folder is accepted.
        for (const State& state : allowed) {
            std::optional<Security> want;
            if (auto it = state.find(symbol); it != state.end())
                want = it->second;
            if (want == have) {
                matched = true;
                break;
            }
        }
        if (!matched) {
            std::optional<Security> want;
            if (auto it = allowed.front().find(symbol); it != allowed.front().end())
                want = it->second;
            return QStringLiteral("%1: the folder holds %2, committed was %3")
                .arg(QString::fromStdString(symbol), describe(have), describe(want));
        }
    }
    return {};
}

// The strict checker's verdict: empty when the folder passes, else its faults.
// Null when python3 is not there.
// After a kill, a data file may hold the bytes of an append whose count the
// writer had not yet written: readers trust the count, and the next append
// to that security cuts them away.
std::optional<QString> strictCheck(const QString& folder, bool staleDatesAllowed, bool afterKill,
                                   bool trailingAllowed)
{
    // PYTHON3 and STRICT_CHECK are string macros set by the build. Without an interpreter the
    // result is an empty optional, which the callers treat as nothing to report.
    const QString python = QStringLiteral(PYTHON3);
    if (python.isEmpty())
        return std::nullopt;
    QProcess p;
    QStringList args{QStringLiteral(STRICT_CHECK), folder};
    if (staleDatesAllowed)
        args << QStringLiteral("--allow-stale-dates");
    if (afterKill)
        args << QStringLiteral("--after-kill");
    if (trailingAllowed)
        args << QStringLiteral("--allow-trailing-data");
    p.start(python, args);
    // The wait also returns false when the process could not be started, so that case ends here
    // too instead of counting as a pass.
    if (!p.waitForFinished(60000))
        return QStringLiteral("the strict checker did not finish");
    // A pass is an optional that holds an empty string, distinct from the empty optional returned
    // when the check could not run.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).left(4000);
}

long lastCommitted(const QByteArray& output)
{
    // Later lines overwrite earlier ones, so the last number wins: "committed 11" followed by
    // "committed 12" gives 12. The prefix is ten characters long, blank included. With no such
    // line the result is 0, which statesAfter() takes as nothing committed yet.
    long k = 0;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("committed "))
            k = line.mid(10).toLong();
    return k;
}

// Whether the index dates may lag the data files after a kill.
constexpr bool kStaleDatesAfterKill = true;

} // namespace

class TestCrossProcess : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLosesNoCommittedChange();
    void secondWriterIsRefused();

private:
    // Returns the problem as text, empty when all is well, because a QVERIFY inside a helper would
    // leave only the helper and the test would run on.
    QString checkFolder(const QString& folder, long k, bool killed);
};

// The order matters: the folder is judged as the kill left it before a new writer changes it, and
// judged again afterwards. The folder is altered, so each call needs one of its own.
QString TestCrossProcess::checkFolder(const QString& folder, long k, bool killed)
{
    const std::vector<State> allowed = statesAfter(k);
    QString problem;
    // A kill can come before any index is written. The folder then counts as empty, which
    // compare() accepts only if every security may be absent at this point of the series.
    const bool anyIndex = QFile::exists(folder + "/MASTER");
    std::optional<State> actual;
    if (anyIndex) {
        actual = readFolder(folder, &problem);
        if (!actual)
            return QStringLiteral("after committed %1, the reader failed: %2").arg(k).arg(problem);
    } else {
        actual = State{};
    }
    if (QString diff = compare(*actual, allowed); !diff.isEmpty())
        return QStringLiteral("after committed %1: %2").arg(k).arg(diff);
    if (anyIndex) {
        if (auto verdict = strictCheck(folder, killed && kStaleDatesAfterKill, killed, killed); verdict && !verdict->isEmpty())
            return QStringLiteral("after committed %1, strict check:\n%2").arg(k).arg(*verdict);
    }

    // A writer takes the folder over and goes on.
    try {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.toStdString());
        if (!writer.SecurityExists("AFTER"))
            writer.CreateSecurity("AFTER", "WRITTEN AFTER THE KILL", 1);
        else
            writer.SelectSecurity("AFTER");
        writer.AddRecord(20300101, 0, 1, 2, 0.5, 1.5, 10, 0);
        writer.CloseSecurity();
        // Besides creating AFTER, the writer appends to a security that was there before the kill,
        // the case in which leftover bytes behind the counted records matter. The expected state
        // receives the same record, so the comparison below covers it.
        if (!actual->empty()) {
            const std::string symbol = actual->rbegin()->first;
            writer.SelectSecurity(symbol);
            writer.AddRecord(20300102, 0, 3, 4, 2.5, 3.5, 30, 0);
            writer.CloseSecurity();
            (*actual)[symbol].records[20300102] = {3, 4, 2.5, 3.5, 30};
        }
        writer.CloseFolder();
    } catch (const metastock::Error& e) {
        return QStringLiteral("after committed %1, a new writer failed: %2").arg(k).arg(e.what());
    }
    // No kill leaves a data file that no index names (it would use up its
    // number for ever).
    {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        QSet<QString> named;
        while (reader.SecuritiesLeft() >= 1) {
            reader.MoveNextSecurity();
            named.insert(QString::fromStdString(reader.GetFileName()));
        }
        // F12.DAT and F300.MWD match, while index files such as MASTER do not. The names found on
        // disk are held against those the reader lists.
        static const QRegularExpression dataFile(QStringLiteral("^F\\d+\\.(DAT|MWD)$"));
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (dataFile.match(name).hasMatch() && !named.contains(name))
                return QStringLiteral("after committed %1 and a new writer: %2 is named by no index").arg(k).arg(name);
            if (name.startsWith(QStringLiteral("~quillon-")))
                return QStringLiteral("after committed %1 and a new writer: %2 is left").arg(k).arg(name);
        }
    }
    (*actual)["AFTER"] = Security{"WRITTEN AFTER THE KILL", {{20300101, Values{1, 2, 0.5, 1.5, 10}}}};
    const std::optional<State> after = readFolder(folder, &problem);
    if (!after)
        return QStringLiteral("after committed %1 and a new writer, the reader failed: %2").arg(k).arg(problem);
    // Only one state is allowed now, since the new writer closed the folder and nothing is left
    // uncommitted.
    if (QString diff = compare(*after, {*actual}); !diff.isEmpty())
        return QStringLiteral("after committed %1 and a new writer: %2").arg(k).arg(diff);
    // The after-kill allowance is dropped here, as a writer has finished since. Trailing data
    // stays allowed after a kill because only the securities appended to above had theirs cut
    // away.
    if (auto verdict = strictCheck(folder, kStaleDatesAfterKill, false, killed); verdict && !verdict->isEmpty())
        return QStringLiteral("after committed %1 and a new writer, strict check:\n%2").arg(k).arg(*verdict);
    return {};
}

void TestCrossProcess::killedWriterLosesNoCommittedChange()
{
    // The full run comes first because it supplies the upper limit for the kill delays and proves
    // that the model and the driver agree; the killed runs rely on both.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // One full run: the whole series, and how long it takes here.
    const QString full = dir.filePath("full");
    QVERIFY(QDir().mkpath(full));
    QProcess driver;
    QElapsedTimer clock;
    clock.start();
    driver.start(QStringLiteral(WRITE_DRIVER), {QStringLiteral("series"), full});
    QVERIFY(driver.waitForFinished(120000));
    const qint64 fullMs = clock.elapsed();
    QVERIFY2(driver.exitCode() == 0, driver.readAllStandardError().constData());
    const QByteArray out = driver.readAllStandardOutput();
    QVERIFY(out.endsWith("done\n"));
    const long total = lastCommitted(out);
    {
        ModelOps model;
        model.from = total + 10;   // never stops: the final state
        writeseries::Run(model);
        // If the counts differed, a K read from a killed driver would select the wrong window and
        // every later verdict would mean nothing.
        QCOMPARE(model.commits, total);
        QString problem;
        const auto actual = readFolder(full, &problem);
        QVERIFY2(actual, qPrintable(problem));
        const QString diff = compare(*actual, {model.state});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Nothing was killed, so no allowance is made; an empty optional still passes.
        const auto verdict = strictCheck(full, false, false, false);
        QVERIFY2(!verdict || verdict->isEmpty(), qPrintable(*verdict));
    }
    qInfo("full series: %ld commits in %lld ms", total, static_cast<long long>(fullMs));

    // Killed at random moments, from the start to the end of the series.
    QRandomGenerator random(20241218);
    // The limit stays within 1 and 300 ms: a full run of 5000 ms gives 300, one of 0 ms gives 1.
    // bounded() excludes its argument, so the + 1 below lets the limit itself be drawn.
    const int maxDelay = static_cast<int>(std::clamp<qint64>(fullMs, 1, 300));
    QElapsedTimer budget;
    budget.start();
    int runs = 0;
    // At least 8 runs are made however slow they are; after that the loop goes on to 30 runs or
    // until 30 seconds have passed.
    for (; runs < 30 && (runs < 8 || budget.elapsed() < 30000); ++runs) {
        const QString folder = dir.filePath(QStringLiteral("kill%1").arg(runs));
        QVERIFY(QDir().mkpath(folder));
        const int delay = random.bounded(maxDelay + 1);
        QProcess p;
        p.start(QStringLiteral(WRITE_DRIVER), {QStringLiteral("series"), folder});
        QVERIFY(p.waitForStarted());
        // The result is ignored on purpose. A driver that finishes within the delay has written
        // the whole series, and its last commit number is checked like any other.
        p.waitForFinished(delay);
        p.kill();
        // The process must be gone before its output is read and its folder opened, or K could be
        // too low and the folder still held.
        p.waitForFinished();
        const long k = lastCommitted(p.readAllStandardOutput());
        const QString problem = checkFolder(folder, k, true);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("run %1 (killed after %2 ms): %3")
                                                   .arg(runs).arg(delay).arg(problem)));
    }
    qInfo("%d killed runs in %lld ms", runs, static_cast<long long>(budget.elapsed()));
}

void TestCrossProcess::secondWriterIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    {
        metastock::SecurityWriter writer;
        writer.OpenFolder(folder.toStdString());
        writer.CreateSecurity("READ", "READ WHILE HELD", 1);
        writer.AddRecord(20240101, 0, 5, 6, 4, 5.5, 50, 0);
        writer.AddRecord(20240102, 0, 6, 7, 5, 6.5, 60, 0);
        writer.CloseFolder();
    }

    QProcess holder;
    holder.start(QStringLiteral(WRITE_DRIVER), {QStringLiteral("hold"), folder});
    QVERIFY(holder.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    // Waits in steps of 100 ms for up to 10 seconds. The check on the next line then rules out a
    // holder that has ended with an error, and shows its message.
    while (!holder.readAllStandardOutput().contains("holding") && clock.elapsed() < 10000)
        holder.waitForReadyRead(100);
    QVERIFY2(holder.state() == QProcess::Running, holder.readAllStandardError().constData());

    // Our writer is refused, with a message that names the folder.
    {
        metastock::SecurityWriter writer;
        QString message;
        try {
            writer.OpenFolder(folder.toStdString());
        } catch (const metastock::Error& e) {
            message = QString::fromStdString(e.what());
        }
        // The message stays empty only if OpenFolder did not throw an Error with some text, so
        // this one test covers the refusal itself.
        QVERIFY2(!message.isEmpty(), "a second writer opened a folder another writer holds");
        QVERIFY2(message.contains(folder), qPrintable(message));
        // Refused, it holds nothing: record calls fail too.
        QVERIFY_THROWS_EXCEPTION(metastock::Error, writer.SelectSecurity("READ"));
    }

    // A reader meanwhile reads normally, the holder's flushed record included.
    QString problem;
    const auto state = readFolder(folder, &problem);
    QVERIFY2(state, qPrintable(problem));
    // READ was written above and HOLD by the driver, whose single record can be seen because it
    // flushes before it prints "holding".
    QCOMPARE(state->size(), size_t{2});
    QCOMPARE(state->at("READ").records.size(), size_t{2});
    QCOMPARE(state->at("READ").records.at(20240102), (Values{6, 7, 5, 6.5, 60}));
    QCOMPARE(state->at("HOLD").records.size(), size_t{1});

    // Once the holder is gone, even killed, the folder can be written again.
    holder.kill();
    // kill() only asks for the end of the process; without this wait the new writer could still
    // find the folder held.
    QVERIFY(holder.waitForFinished());
    metastock::SecurityWriter writer;
    writer.OpenFolder(folder.toStdString());
    writer.SelectSecurity("READ");
    writer.AddRecord(20240103, 0, 7, 8, 6, 7.5, 70, 0);
    writer.CloseFolder();
    const auto after = readFolder(folder, &problem);
    QVERIFY2(after, qPrintable(problem));
    QCOMPARE(after->at("READ").records.size(), size_t{3});
}

QTEST_GUILESS_MAIN(TestCrossProcess)
#include "tst_crossprocess.moc"
