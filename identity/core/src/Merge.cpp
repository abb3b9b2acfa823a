#include "identity/core/Merge.h"

#include "common/JournalFile.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>
#include <string>
#include <string_view>

namespace quillon::identity {

namespace {

constexpr const char* kFileName = "merges.txt";
constexpr int kMostRecords = 65534;

const char* stateWord(MergeState s)
{
    switch (s) {
    case MergeState::Pending: return "pending";
    case MergeState::Done: return "done";
    case MergeState::Undoing: return "undoing";
    case MergeState::Undone: return "undone";
    }
    return "pending";
}

Outcome<void> appendBytes(const QString& path, std::string_view bytes)
{
    return appendJournal(path, QStringLiteral("merge journal"), {bytes});
}

std::string text(const QString& s)
{
    return s.toStdString();
}

QString qtext(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string dateText(int32_t date)
{
    return std::to_string(date);
}

QString failureOf(const std::exception& e)
{
    return QString::fromStdString(e.what());
}

// Every record of symbol, read from the files.
std::vector<metastock::Record> recordsOf(const QString& folder, const QString& symbol)
{
    metastock::SecurityReader reader;
    reader.OpenFolder(text(folder));
    reader.SelectSecurity(text(symbol));
    return reader.ReadRecords();
}

std::optional<metastock::SecuritySummary> summaryOf(const QString& folder, const QString& symbol)
{
    metastock::SecurityReader reader;
    reader.OpenFolder(text(folder));
    for (const metastock::SecuritySummary& s : reader.ListIndex())
        if (qtext(s.symbol) == symbol)
            return s;
    return std::nullopt;
}

void addAll(metastock::SecurityWriter& writer, const std::vector<metastock::Record>& records)
{
    for (const metastock::Record& r : records)
        writer.AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
}

// The steps of a merge after its journal block, each done only when due.
void finishMerge(metastock::SecurityWriter& writer, const MergeEntry& e)
{
    const bool renamed = e.result != e.kept;
    if (writer.SecurityExists(text(e.other)) && !(renamed && e.other == e.result && !writer.SecurityExists(text(e.kept)))) {
        writer.SelectSecurity(text(e.kept));
        addAll(writer, e.otherRecords);
        writer.Flush();
        writer.CloseSecurity();
        writer.DeleteSecurity(text(e.other));
    }
    if (renamed && writer.SecurityExists(text(e.kept)))
        writer.ChangeSecurity(text(e.kept), text(e.resultName), text(e.result));
    else if (!renamed && e.resultName != e.keptName)
        writer.ChangeSecurity(text(e.kept), text(e.resultName), text(e.kept));
}

QString recordsText(int n)
{
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

// Runs step over a writer of the folder, opened for it and closed after;
// a failure to close is told when step succeeded.
template <typename T, typename Step>
Outcome<T> withWriter(const QString& dataFolder, Step step)
{
    metastock::SecurityWriter writer;
    try {
        writer.OpenFolder(text(dataFolder.trimmed()));
    } catch (const metastock::Error& e) {
        return Failure(failureOf(e));
    }
    Outcome<T> done = step(writer);
    try {
        writer.CloseFolder();
    } catch (const metastock::Error& e) {
        if (done)
            return Failure(failureOf(e));
    }
    return done;
}

} // namespace

QString MergeJournal::pathOf(const QString& dataFolder)
{
    return QDir(dataFolder.trimmed()).filePath(QString::fromLatin1(kFileName));
}

Outcome<MergeJournal> MergeJournal::load(const QString& dataFolder)
{
    MergeJournal j;
    j.path_ = pathOf(dataFolder);
    QFile file(j.path_);
    if (!file.exists())
        return j;
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read the merge journal \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(j.path_), file.errorString()));
    const QList<QByteArray> lines = file.readAll().split('\n');
    std::optional<MergeEntry> open;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        const QString v = QString::fromUtf8(value);
        bool ok = false;
        const int n = v.toInt(&ok);
        if (key == "entry") {
            if (!ok)
                break;
            open = MergeEntry();
            open->number = n;
            j.highest_ = std::max(j.highest_, n);
        } else if (open && key == "end") {
            if (ok && n == open->number)
                j.entries_.push_back(std::move(*open));
            open.reset();
        } else if (open) {
            metastock::Record r;
            if (key == "kept") open->kept = v;
            else if (key == "kept-name") open->keptName = v;
            else if (key == "other") open->other = v;
            else if (key == "other-name") open->otherName = v;
            else if (key == "result") open->result = v;
            else if (key == "result-name") open->resultName = v;
            else if (key == "source") open->source = v;
            else if (key == "time") open->time = QDateTime::fromString(v, Qt::ISODate);
            else if ((key == "other-record" || key == "kept-record") 
                     && parseRecordFields(value.constData(), value.constData() + value.size(), r))
                (key == "other-record" ? open->otherRecords : open->keptBefore).push_back(r);
            else
                open.reset(); // a damaged block counts as never written
        } else if (ok && (key == "done" || key == "undoing" || key == "undone")) {
            for (MergeEntry& e : j.entries_)
                if (e.number == n)
                    e.state = key == "done" ? MergeState::Done
                            : key == "undoing" ? MergeState::Undoing : MergeState::Undone;
        }
        // Any other line (one a kill cut short) is passed over.
    }
    return j;
}

const MergeEntry* MergeJournal::find(int number) const
{
    for (const MergeEntry& e : entries_)
        if (e.number == number)
            return &e;
    return nullptr;
}

const MergeEntry* MergeJournal::pending(const QString& kept, const QString& other) const
{
    for (const MergeEntry& e : entries_)
        if (e.state == MergeState::Pending && e.kept == kept && e.other == other)
            return &e;
    return nullptr;
}

Outcome<int> MergeJournal::append(MergeEntry e)
{
    e.number = highest_ + 1;
    std::string out = "entry " + std::to_string(e.number) + '\n';
    const auto put = [&out](const char* key, const QString& value) {
        out += key;
        out += ' ';
        out += text(value);
        out += '\n';
    };
    put("kept", e.kept);
    put("kept-name", e.keptName);
    put("other", e.other);
    put("other-name", e.otherName);
    put("result", e.result);
    put("result-name", e.resultName);
    put("source", e.source);
    put("time", e.time.toUTC().toString(Qt::ISODate));
    for (const metastock::Record& r : e.otherRecords)
        appendRecordLine(out, "other-record", r);
    for (const metastock::Record& r : e.keptBefore)
        appendRecordLine(out, "kept-record", r);
    out += "end " + std::to_string(e.number) + '\n';
    if (Outcome<void> written = appendBytes(path_, out); !written)
        return Failure(written.error());
    highest_ = e.number;
    entries_.push_back(std::move(e));
    return highest_;
}

Outcome<void> MergeJournal::setState(int number, MergeState state)
{
    if (Outcome<void> written = appendBytes(path_, std::string(stateWord(state)) + ' ' + std::to_string(number) + '\n');
        !written)
        return written;
    for (MergeEntry& e : entries_)
        if (e.number == number)
            e.state = state;
    return Success();
}

Outcome<MergeDone> mergeSecurities(metastock::SecurityWriter& writer, const QString& dataFolder,
                                   const MergeRequest& request)
{
    const QString folder = dataFolder.trimmed();
    const QString kept = request.kept.trimmed(), other = request.other.trimmed();
    Outcome<MergeJournal> journal = MergeJournal::load(folder);
    if (!journal)
        return Failure(journal.error());
    try {
        MergeEntry entry;
        int number = 0;
        if (const MergeEntry* left = journal->pending(kept, other)) {
            entry = *left; // a merge cut short: finished now
            number = left->number;
        } else {
            if (kept == other)
                return Failure(QStringLiteral("A security cannot be merged into itself."));
            for (const MergeEntry& e : journal->entries())
                if (e.state == MergeState::Undoing
                    && QSet<QString>{e.kept, e.other, e.result}.intersects(QSet<QString>{kept, other}))
                    return Failure(QStringLiteral("The undo of merge %1 was cut short: undo merge %1 again first.")
                                       .arg(e.number));
            const std::optional<metastock::SecuritySummary> a = summaryOf(folder, kept);
            const std::optional<metastock::SecuritySummary> b = summaryOf(folder, other);
            if (!a || !b)
                return Failure(QStringLiteral("The folder holds no security %1.").arg(a ? other : kept));
            if (a->periodicity != 1 || b->periodicity != 1)
                return Failure(QStringLiteral("%1 and %2 are not both daily securities: they are not merged.")
                                   .arg(kept, other));
            entry.kept = kept;
            entry.keptName = qtext(a->name);
            entry.other = other;
            entry.otherName = qtext(b->name);
            entry.result = request.result.trimmed().isEmpty() ? kept : request.result.trimmed();
            entry.resultName = request.resultName.trimmed().isEmpty() ? entry.keptName : request.resultName.trimmed();
            if (entry.result != kept && entry.result != other && writer.SecurityExists(text(entry.result)))
                return Failure(QStringLiteral("The folder holds %1 already: the merge cannot take that symbol.")
                                   .arg(entry.result));
            entry.source = request.source;
            entry.time = QDateTime::currentDateTimeUtc();
            entry.otherRecords = recordsOf(folder, other);
            const std::vector<metastock::Record> mine = recordsOf(folder, kept);
            QSet<int32_t> dates;
            for (const metastock::Record& r : entry.otherRecords)
                dates.insert(r.date);
            for (const metastock::Record& r : mine)
                if (dates.contains(r.date))
                    entry.keptBefore.push_back(r);
            const qsizetype total = qsizetype(mine.size() + entry.otherRecords.size() - entry.keptBefore.size());
            if (total > kMostRecords)
                return Failure(QStringLiteral("%1 and %2 hold %3 records together, more than a security holds "
                                              "(65,534): they are not merged.")
                                   .arg(kept, other).arg(total));
            const Outcome<int> appended = journal->append(entry);
            if (!appended)
                return Failure(appended.error());
            number = *appended;
        }
        finishMerge(writer, entry);
        if (Outcome<void> done = journal->setState(number, MergeState::Done); !done)
            return Failure(done.error());
        MergeDone out;
        out.entry = number;
        out.moved = int(entry.otherRecords.size());
        out.replaced = int(entry.keptBefore.size());
        out.line = QStringLiteral("%1 merged into %2 (%3, %4 on dates both held)%5: merge %6")
                       .arg(entry.other, entry.kept, recordsText(out.moved))
                       .arg(out.replaced)
                       .arg(entry.result != entry.kept ? QStringLiteral(", now %1").arg(entry.result) : QString())
                       .arg(number);
        return out;
    } catch (const metastock::Error& e) {
        return Failure(failureOf(e) + QStringLiteral(" The merge is journaled; asking for it again finishes it, "
                                                     "and merge-undo puts both back."));
    }
}

Outcome<QString> undoMerge(metastock::SecurityWriter& writer, const QString& dataFolder, int number)
{
    const QString folder = dataFolder.trimmed();
    Outcome<MergeJournal> journal = MergeJournal::load(folder);
    if (!journal)
        return Failure(journal.error());
    const MergeEntry* found = journal->find(number);
    if (!found)
        return Failure(QStringLiteral("The merge journal %1 has no merge %2.")
                           .arg(QDir::toNativeSeparators(MergeJournal::pathOf(folder)))
                           .arg(number));
    const MergeEntry e = *found;
    if (e.state == MergeState::Undone)
        return Failure(QStringLiteral("Merge %1 is undone already.").arg(number));
    for (const MergeEntry& later : journal->entries())
        if (later.number > number && later.state != MergeState::Undone
            && QSet<QString>{later.kept, later.other, later.result}.intersects(QSet<QString>{e.kept, e.other, e.result}))
            return Failure(QStringLiteral("Merge %1 came after it and touches the same securities: undo merge %1 first.")
                               .arg(later.number));
    if (e.state != MergeState::Undoing)
        if (Outcome<void> s = journal->setState(number, MergeState::Undoing); !s)
            return Failure(s.error());
    try {
        // The kept security back under its own symbol and name.
        if (e.result != e.kept && writer.SecurityExists(text(e.result)) && !writer.SecurityExists(text(e.kept)))
            writer.ChangeSecurity(text(e.result), text(e.keptName), text(e.kept));
        else if (e.resultName != e.keptName && writer.SecurityExists(text(e.kept)))
            writer.ChangeSecurity(text(e.kept), text(e.keptName), text(e.kept));
        if (!writer.SecurityExists(text(e.kept)))
            return Failure(QStringLiteral("The folder holds neither %1 nor %2 any more: merge %3 cannot be undone.")
                               .arg(e.kept, e.result)
                               .arg(number));
        // Its records on the other's dates as they were.
        QHash<int32_t, const metastock::Record*> before;
        for (const metastock::Record& r : e.keptBefore)
            before.insert(r.date, &r);
        writer.SelectSecurity(text(e.kept));
        for (const metastock::Record& r : e.otherRecords) {
            if (const auto it = before.constFind(r.date); it != before.constEnd())
                addAll(writer, {**it});
            else if (writer.RecordExists(dateText(r.date)))
                writer.DeleteRecord(dateText(r.date));
        }
        writer.Flush();
        writer.CloseSecurity();
        // The other with every record.
        if (!writer.SecurityExists(text(e.other)) || !e.otherRecords.empty()) {
            if (!writer.SecurityExists(text(e.other)))
                writer.CreateSecurity(text(e.other), text(e.otherName), 1);
            else
                writer.SelectSecurity(text(e.other));
            addAll(writer, e.otherRecords);
            writer.Flush();
            writer.CloseSecurity();
        }
    } catch (const metastock::Error& err) {
        return Failure(failureOf(err) + QStringLiteral(" Undoing merge %1 again finishes it.").arg(number));
    }
    if (Outcome<void> s = journal->setState(number, MergeState::Undone); !s)
        return Failure(s.error());
    return QStringLiteral("Merge %1 undone: %2 and %3 are back as they were.").arg(number).arg(e.kept, e.other);
}

Outcome<MergeDone> mergeSecurities(const QString& dataFolder, const MergeRequest& request)
{
    return withWriter<MergeDone>(dataFolder, [&](metastock::SecurityWriter& writer) {
        return mergeSecurities(writer, dataFolder, request);
    });
}

Outcome<QString> undoMerge(const QString& dataFolder, int number)
{
    return withWriter<QString>(dataFolder, [&](metastock::SecurityWriter& writer) {
        return undoMerge(writer, dataFolder, number);
    });
}

} // namespace quillon::identity
