#include "actions/core/Adjustment.h"

#include "actions/core/ActionText.h"
#include "common/Dates.h"
#include "common/RecordImport.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon::actions {

namespace {

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QString isoDate(int32_t date)
{
    return text(IsoDateText(date));
}

// Opens a new reader for each call. The library's exceptions end here and become a Failure with
// their text. periodicity is filled only when the caller passes a place for it.
Outcome<std::vector<metastock::Record>> readSecurity(const QString& folder, const QString& symbol, int32_t* periodicity = nullptr)
{
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        reader.SelectSecurity(symbol.toStdString());
        if (periodicity)
            *periodicity = reader.GetPeriodicity();
        return reader.ReadRecords();
    } catch (const metastock::Error& e) {
        return Failure(text(e.what()));
    }
}

// Works on its own copy, so the caller's record stays as stored. With f = 2 a close of 1000 and a
// volume of 300 become 500 and 600, which keeps price times volume the same; date and time are not
// touched.
metastock::Record adjusted(metastock::Record r, double f)
{
    r.open /= f;
    r.high /= f;
    r.low /= f;
    r.close /= f;
    r.volume *= f;
    r.openInterest *= f;
    return r;
}

// Stores the records (each replacing the record of its date) in one
// writer session.
// writer session, the one given (left open) or one opened for the call.
Outcome<void> store(const QString& folder, const QString& symbol, const std::vector<metastock::Record>& records,
                    WriterSession* held)
{
    WriterSession own;
    WriterSession& session = held ? *held : own;
    if (!held)
        if (Outcome<void> opened = session.open(folder); !opened)
            return opened;
    if (Outcome<void> selected = session.select(symbol); !selected)
        return selected;
    try {
        for (const metastock::Record& r : records)
            session.writer().AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
    } catch (const metastock::Error& e) {
        (void)session.discard();
        return Failure(text(e.what()));
    }
    if (Outcome<void> committed = session.commit(); !committed)
        return committed;
    return held ? Outcome<void>() : session.close();
}

// Held while a call changes the journal, so that two programs never
// number two entries alike: an advisory lock on adjustments.txt.lock (an
// empty file left in place), which the system lets go when its holder
// ends, killed or not.
class JournalLock {
public:
    explicit JournalLock(const QString& folder) : m_path(Journal::pathOf(folder) + QStringLiteral(".lock")) {}
    ~JournalLock()
    {
        // m_fd stays -1 until take() opens the file, so an object that never got that far has
        // nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);   // lets the lock go
    }
    // A copy would share the descriptor, and the first of the two to go would drop the lock while
    // the other still counts on it.
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;

    // Constructing the object locks nothing. The lock is held from a successful take() until the
    // object is destroyed, so a caller must keep it alive over both its loading of the journal and
    // its writes.
    Outcome<void> take()
    {
        // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, which
        // would hold the lock after this object is gone.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // chopped(5) takes ".lock" off the path, so the message names the journal the user knows.
        if (m_fd < 0)
            return Failure(QStringLiteral("Cannot lock the adjustment journal \"%1\": %2.")
                               .arg(m_path.chopped(5), QString::fromLocal8Bit(std::strerror(errno))));
        QElapsedTimer waited;
        waited.start();
        // LOCK_NB makes the call return at once instead of blocking, which is what allows a time
        // limit. A lock held elsewhere or an interrupting signal leads to another try 20 ms later;
        // other errors end the wait.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Failure(QStringLiteral("Cannot lock the adjustment journal \"%1\": %2.")
                                   .arg(m_path.chopped(5), QString::fromLocal8Bit(std::strerror(errno))));
            if (waited.elapsed() > 10000)
                return Failure(QStringLiteral("The adjustment journal \"%1\" is in use by another program; try again when it is done.")
                                   .arg(m_path.chopped(5)));
            QThread::msleep(20);
        }
        return {};
    }

private:
    QString m_path;
    int m_fd = -1;
};

QString entryName(const JournalEntry& e)
{
    return QStringLiteral("Entry %1 (%2, %3, ×%4)").arg(e.number).arg(e.symbol, isoDate(e.exDate), factorText(e.factor));
}

} // namespace

bool isJump(double closeBefore, double closeOn)
{
    // A close of 0 also stands for "no record on or after the ex-date" in applyWith, so a missing
    // close never counts as a jump and the division below has a positive divisor.
    if (closeBefore <= 0 || closeOn <= 0)
        return false;
    const double ratio = closeOn / closeBefore;
    // The limits themselves are no jump: 100 to 150 gives 1.5 and passes, 100 to 50 gives 0.5 and
    // is reported.
    return ratio < kJumpLow || ratio > kJumpHigh;
}

namespace {

// What recoverJournal does, on a journal loaded already.
Outcome<QStringList> settle(const QString& folder, Journal& journal, WriterSession* session = nullptr)
{
    QStringList lines;
    for (const JournalEntry& e : journal.entries()) {
        if (e.state != EntryState::Pending && e.state != EntryState::Undoing)
            continue;
        // The records as they were go back in either case: for a cut
        // adjustment that takes it back, for a cut undo that finishes it.
        Outcome<std::vector<metastock::Record>> now = readSecurity(folder, e.symbol);
        if (!now)
            return Failure(QStringLiteral("%1 was cut short and cannot be settled: %2").arg(entryName(e), now.error()));
        const Outcome<std::vector<metastock::Record>> before = journal.records(e);
        if (!before)
            return Failure(before.error());
        bool asBefore = true;
        for (const metastock::Record& r : *before) {
            auto it = std::lower_bound(now->begin(), now->end(), r.date,
                                       [](const metastock::Record& a, int32_t d) { return a.date < d; });
            if (it == now->end() || it->date != r.date || it->open != r.open || it->high != r.high ||
                it->low != r.low || it->close != r.close || it->volume != r.volume ||
                it->openInterest != r.openInterest) {
                asBefore = false;
                break;
            }
        }
        if (!asBefore)
            if (Outcome<void> restored = store(folder, e.symbol, *before, session); !restored)
                return Failure(QStringLiteral("%1 was cut short and cannot be settled: %2").arg(entryName(e), restored.error()));
        const bool undoing = e.state == EntryState::Undoing;
        if (Outcome<void> marked = journal.setState(e.number, undoing ? EntryState::Undone : EntryState::TakenBack); !marked)
            return Failure(marked.error());
        lines << (undoing ? QStringLiteral("%1: its undo was cut short and is finished.").arg(entryName(e))
                          : QStringLiteral("%1 was cut short and is taken back.").arg(entryName(e)));
    }
    return lines;
}

// The folder's journal, settled.
Outcome<Journal> settledJournal(const QString& folder, WriterSession* session = nullptr)
{
    Outcome<Journal> journal = Journal::load(folder);
    if (!journal)
        return journal;
    if (Outcome<QStringList> settled = settle(folder, *journal, session); !settled)
        return Failure(settled.error());
    return journal;
}

// The folder's journal, settled, once lock (the folder's) is taken.
Outcome<Journal> lockedJournal(JournalLock& lock, const QString& folder)
{
    if (Outcome<void> taken = lock.take(); !taken)
        return Failure(taken.error());
    return settledJournal(folder);
}

} // namespace

Outcome<QStringList> recoverJournal(const QString& folder)
{
    JournalLock lock(folder);
    if (Outcome<void> taken = lock.take(); !taken)
        return Failure(taken.error());
    // Loaded only once the lock is held; a journal read earlier could lack an entry another
    // program added in the meantime.
    Outcome<Journal> journal = Journal::load(folder);
    if (!journal)
        return Failure(journal.error());
    return settle(folder, *journal);
}

Outcome<std::vector<PreviewRow>> previewAdjustment(const AdjustRequest& request, int around)
{
    // Written as a negation so that a NaN is refused as well. A factor of 1 passes here, though
    // applyWith refuses it.
    if (!(request.factor > 0))
        return Failure(QStringLiteral("The factor must be above 0."));
    Outcome<std::vector<metastock::Record>> records = readSecurity(request.folder, request.symbol);
    if (!records)
        return Failure(records.error());
    // The first record on or after the ex-date, and the end when there is none; everything before
    // it is shown adjusted.
    const auto split = std::lower_bound(records->begin(), records->end(), request.exDate,
                                        [](const metastock::Record& a, int32_t d) { return a.date < d; });
    // Each side is cut to what exists: with around 5, three records before the ex-date and eight
    // from it on, the rows are 3 + 5 = 8.
    const auto from = split - std::min<std::ptrdiff_t>(around, split - records->begin());
    const auto to = split + std::min<std::ptrdiff_t>(around, records->end() - split);
    std::vector<PreviewRow> rows;
    for (auto it = from; it != to; ++it)
        rows.push_back({*it, it < split ? adjusted(*it, request.factor) : *it});
    return rows;
}

namespace {

// Writes the entry to the journal, then the records to the data file,
// then "done": the entry's number. The records go into the writer's memory
// while the journal is written (nothing reaches the data file before the
// journal is on the disk; the commit comes after): for a large change on a
// thread of its own, since formatting and writing the journal and filling
// the writer take about as long each.
Outcome<int> journaledStore(Journal& journal, JournalEntry entry, const QString& folder, const QString& symbol,
                            const std::vector<metastock::Record>& changed, WriterSession* held)
{
    WriterSession own;
    WriterSession& session = held ? *held : own;
    Outcome<void> prepared;
    const auto prepare = [&] {
        if (!held)
            if (Outcome<void> opened = session.open(folder); !opened) {
                prepared = opened;
                return;
            }
        if (Outcome<void> selected = session.select(symbol); !selected) {
            prepared = selected;
            return;
        }
        try {
            for (const metastock::Record& r : changed)
                session.writer().AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
        } catch (const metastock::Error& e) {
            (void)session.discard();
            prepared = Failure(text(e.what()));
        }
    };
    Outcome<void> written;
    if (changed.size() >= 8192) {
        std::thread filling(prepare);
        written = journal.append(std::move(entry));
        filling.join();
    } else {
        written = journal.append(std::move(entry));
        if (written)
            prepare();
    }
    if (!written) {
        if (session.isOpen() && prepared)
            (void)session.discard();   // nothing reached the data file
        return Failure(written.error());
    }
    const int number = journal.entries().back().number;
    Outcome<void> stored = prepared;
    if (stored)
        stored = session.commit();
    if (!stored) {
        (void)journal.setState(number, EntryState::TakenBack);   // the data file is as it was
        return Failure(stored.error());
    }
    // Committed, the records are in the data file; closing only brings the
    // index files' dates up to date, which the readers take from the data
    // files anyway.
    if (!held)
        (void)session.close();
    if (Outcome<void> marked = journal.setState(number, EntryState::Done); !marked)
        return Failure(marked.error());
    return number;
}

// One adjustment, on the folder's settled journal.
Outcome<AdjustResult> applyWith(Journal* journal, const AdjustRequest& request, WriterSession* session = nullptr)
{
    if (!(request.factor > 0) || request.factor == 1.0)
        return Failure(QStringLiteral("The factor must be above 0 and not 1."));
    if (!isRealDate(request.exDate))
        return Failure(QStringLiteral("The ex-date is not a date."));
    if (const JournalEntry* done = journal->applied(request.symbol, request.exDate, request.factor))
        return Failure(QStringLiteral("This action is applied already: %1.").arg(entryName(*done)));

    int32_t periodicity = 0;
    Outcome<std::vector<metastock::Record>> records = readSecurity(request.folder, request.symbol, &periodicity);
    if (!records)
        return Failure(records.error());
    if (periodicity == 4)
        return Failure(QStringLiteral("%1 is an intraday security; its records cannot be adjusted.").arg(request.symbol));
    const auto split = std::lower_bound(records->begin(), records->end(), request.exDate,
                                        [](const metastock::Record& a, int32_t d) { return a.date < d; });
    if (split == records->begin())
        return Failure(QStringLiteral("%1 holds no record before %2: there is nothing to adjust.")
                           .arg(request.symbol, isoDate(request.exDate)));

    JournalEntry entry;
    entry.symbol = request.symbol;
    entry.exDate = request.exDate;
    entry.factor = request.factor;
    entry.source = request.source;
    entry.time = QDateTime::currentDateTimeUtc();
    const double closeOn = split != records->end() ? split->close : 0.0;
    std::vector<metastock::Record> changed;
    changed.reserve(static_cast<size_t>(split - records->begin()));
    for (auto it = records->begin(); it != split; ++it)
        changed.push_back(adjusted(*it, request.factor));
    // The records as stored, without a copy: those from the ex-date on go.
    records->resize(changed.size());
    entry.before = std::move(*records);

    const Outcome<int> journaled = journaledStore(*journal, std::move(entry), request.folder, request.symbol, changed, session);
    if (!journaled)
        return Failure(journaled.error());
    const int number = *journaled;

    AdjustResult result;
    result.entry = number;
    result.changed = static_cast<int>(changed.size());
    result.closeBefore = changed.back().close;
    result.closeOn = closeOn;
    if (isJump(result.closeBefore, result.closeOn))
        result.warning = QStringLiteral("check this adjustment: the close goes from %1 before %2 to %3 on it (×%4)")
                             .arg(result.closeBefore, 0, 'g', 7)
                             .arg(isoDate(request.exDate))
                             .arg(result.closeOn, 0, 'g', 7)
                             .arg(result.closeOn / result.closeBefore, 0, 'f', 2);
    return result;
}

} // namespace

Outcome<AdjustResult> applyAdjustment(const AdjustRequest& request)
{
    JournalLock lock(request.folder);
    Outcome<Journal> journal = lockedJournal(lock, request.folder);
    if (!journal)
        return Failure(journal.error());
    return applyWith(&*journal, request);
}

std::vector<Outcome<AdjustResult>> applyAdjustments(const QString& folder, const std::vector<AdjustRequest>& requests,
                                                    WriterSession* session)
{
    std::vector<Outcome<AdjustResult>> results;
    JournalLock lock(folder);
    const Outcome<void> taken = lock.take();
    // Several adjustments share one writer session: the folder is opened
    // (its index read) once, not once an action.
    WriterSession own;
    Outcome<void> opened;
    if (!session && requests.size() > 1) {
        opened = own.open(folder);
        if (opened)
            session = &own;
    }
    Outcome<Journal> journal = !taken ? Outcome<Journal>(Failure(taken.error()))
                             : !opened ? Outcome<Journal>(Failure(opened.error()))
                                       : settledJournal(folder, session);
    for (AdjustRequest request : requests) {
        request.folder = folder;
        results.push_back(journal ? applyWith(&*journal, request, session)
                                  : Outcome<AdjustResult>(Failure(journal.error())));
    }
    // Each adjustment is stored (committed) by now; closing brings the
    // index files' dates up to date, which the readers take from the data
    // files anyway: a failure of it is told with the last adjustment.
    if (own.isOpen())
        if (Outcome<void> closed = own.close(); !closed && !results.empty() && results.back())
            results.back()->warning += (results.back()->warning.isEmpty() ? QString() : QStringLiteral("; "))
                                     + closed.error();
    return results;
}

Outcome<AdjustResult> replaceRecords(const ReplaceRequest& request)
{
    const AdjustRequest& action = request.action;
    JournalLock lock(action.folder);
    Outcome<Journal> journal = lockedJournal(lock, action.folder);
    if (!journal)
        return Failure(journal.error());
    if (const JournalEntry* done = journal->applied(action.symbol, action.exDate, action.factor))
        return Failure(QStringLiteral("This action is applied already: %1.").arg(entryName(*done)));
    Outcome<std::vector<metastock::Record>> records = readSecurity(action.folder, action.symbol);
    if (!records)
        return Failure(records.error());
    // The stored days the values replace, as stored, and their new values
    // (time and open interest kept).
    JournalEntry entry;
    entry.symbol = action.symbol;
    entry.exDate = action.exDate;
    entry.factor = action.factor;
    entry.source = action.source;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    entry.time = now;
    std::vector<metastock::Record> changed;
    auto v = request.values.begin();
    for (const metastock::Record& r : *records) {
        while (v != request.values.end() && v->date < r.date)
            ++v;
        if (v == request.values.end() || v->date != r.date)
            continue;
        metastock::Record sent = r;
        sent.open = v->open;
        sent.high = v->high;
        sent.low = v->low;
        sent.close = v->close;
        sent.volume = v->volume;
        entry.before.push_back(r);
        changed.push_back(sent);
    }
    if (changed.empty())
        return Failure(QStringLiteral("%1 holds none of the days sent: there is nothing to replace.").arg(action.symbol));
    const Outcome<int> journaled = journaledStore(*journal, std::move(entry), action.folder, action.symbol, changed, nullptr);
    if (!journaled)
        return Failure(journaled.error());
    const int number = *journaled;
    for (const auto& [exDate, factor] : request.alsoCovered) {
        if (journal->applied(action.symbol, exDate, factor))
            continue;
        JournalEntry covered;
        covered.symbol = action.symbol;
        covered.exDate = exDate;
        covered.factor = factor;
        covered.source = QStringLiteral("%1 (taken in with entry %2)").arg(action.source).arg(number);
        covered.time = now;
        if (Outcome<void> written = journal->append(std::move(covered)); !written)
            return Failure(written.error());
        if (Outcome<void> marked = journal->setState(journal->entries().back().number, EntryState::Done); !marked)
            return Failure(marked.error());
    }
    AdjustResult result;
    result.entry = number;
    result.changed = static_cast<int>(changed.size());
    return result;
}

Outcome<void> undoAdjustment(const QString& folder, int number)
{
    JournalLock lock(folder);
    Outcome<Journal> journal = lockedJournal(lock, folder);
    if (!journal)
        return Failure(journal.error());
    const JournalEntry* e = journal->find(number);
    if (!e)
        return Failure(QStringLiteral("The adjustment journal has no entry %1.").arg(number));
    if (e->state != EntryState::Done)
        return Failure(QStringLiteral("%1 is %2, not done: there is nothing to undo.").arg(entryName(*e), stateText(e->state)));
    for (const JournalEntry& later : journal->entries())
        if (later.number > number && later.symbol == e->symbol && later.state == EntryState::Done)
            return Failure(QStringLiteral("%1 came after it: undo that one first.").arg(entryName(later)));
    const Outcome<std::vector<metastock::Record>> before = journal->records(*e);
    if (!before)
        return Failure(before.error());
    const QString symbol = e->symbol;
    if (Outcome<void> marked = journal->setState(number, EntryState::Undoing); !marked)
        return marked;
    if (Outcome<void> stored = store(folder, symbol, *before, nullptr); !stored) {
        (void)journal->setState(number, EntryState::Done);   // the data file is as it was
        return stored;
    }
    return journal->setState(number, EntryState::Undone);
}

Outcome<JumpReport> findJumps(const QString& folder)
{
    // Only loaded, not settled, because this function writes nothing. An entry still Pending or
    // Undoing therefore explains no jump.
    Outcome<Journal> journal = Journal::load(folder);
    if (!journal)
        return Failure(journal.error());
    JumpReport report;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        std::vector<metastock::Record> records;
        for (const metastock::SecuritySummary& s : reader.ListSecurities()) {
            // The inner try keeps one unreadable security from ending the scan; the outer one is
            // for the folder as a whole.
            try {
                reader.SelectSecurity(s.symbol);
                reader.ReadRecords(records);
            } catch (const metastock::Error& e) {
                report.unreadable << text(e.what());
                continue;
            }
            const QString symbol = text(s.symbol);
            // Starting at 1 gives each record an earlier neighbour, and securities with fewer than
            // two records are passed over.
            for (size_t i = 1; i < records.size(); ++i) {
                const metastock::Record& a = records[i - 1];
                const metastock::Record& b = records[i];
                if (!isJump(a.close, b.close))
                    continue;
                // The ex-date need not be a day with a record: between records of 20240308 and
                // 20240312, an ex-date of 20240311 explains the jump. One equal to the earlier day
                // does not, as that record was left unadjusted.
                const bool explained = std::any_of(journal->entries().begin(), journal->entries().end(), [&](const JournalEntry& e) {
                    return e.symbol == symbol && e.state == EntryState::Done && e.exDate > a.date && e.exDate <= b.date;
                });
                if (!explained)
                    report.jumps.push_back({symbol, a.date, b.date, a.close, b.close});
            }
        }
    } catch (const metastock::Error& e) {
        return Failure(text(e.what()));
    }
    return report;
}

} // namespace quillon::actions
