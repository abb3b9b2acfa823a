#include "actions/core/Journal.h"

#include "actions/core/ActionText.h"
#include "common/Dates.h"
#include "common/JournalFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>


namespace quillon::actions {

namespace {

const char* kFileName = "adjustments.txt";

// Writes the shortest decimal that reads back as the same double, with a point whatever the
// locale. Such text takes at most 24 characters, so buf has room and r.ec needs no check.
void number(std::string& out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Accepts the text only if the number takes up all of it: "0.5" passes, while "0.5x", " 0.5" and
// an empty text fail.
bool parseNumber(const QByteArray& text, double& v)
{
    const char* b = text.constData();
    const auto r = std::from_chars(b, b + text.size(), v);
    return r.ec == std::errc() && r.ptr == b + text.size();
}

// Reads the state words that load() meets as line keys. "pending" is not among them, because
// append() writes a new block without a state line.
std::optional<EntryState> stateFromWord(const QByteArray& word)
{
    if (word == "done") return EntryState::Done;
    if (word == "undoing") return EntryState::Undoing;
    if (word == "undone") return EntryState::Undone;
    if (word == "taken-back") return EntryState::TakenBack;
    return std::nullopt;
}

const char* stateWord(EntryState s)
{
    switch (s) {
    case EntryState::Pending: return "pending";
    case EntryState::Done: return "done";
    case EntryState::Undoing: return "undoing";
    case EntryState::Undone: return "undone";
    case EntryState::TakenBack: return "taken-back";
    }
    return "pending";
}

Outcome<void> appendBytes(const QString& path, std::initializer_list<std::string_view> pieces)
{
    return appendJournal(path, QStringLiteral("adjustment journal"), pieces);
}

// The record lines of records, in order: formatted by up to four threads
// for a large entry (the shortest text of each float is most of an
// adjustment's time), each a run of the lines.
std::vector<std::string> recordLines(const std::vector<metastock::Record>& records)
{
    const size_t n = records.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = n >= 8192 ? std::min(4u, cores) : 1u;
    std::vector<std::string> parts(workers);
    const auto format = [&](unsigned k) {
        const size_t from = n * k / workers, to = n * (k + 1) / workers;
        parts[k].reserve((to - from) * 64);
        for (size_t i = from; i < to; ++i)
            appendRecordLine(parts[k], "record", records[i]);
    };
    std::vector<std::thread> threads;
    for (unsigned k = 1; k < workers; ++k)
        threads.emplace_back(format, k);
    format(0);
    for (std::thread& t : threads)
        t.join();
    return parts;
}

// One line of an entry's block; false for a line that is not one.
bool readBlockLine(JournalEntry& e, const QByteArray& key, const QByteArray& value)
{
    if (key == "record")
        return false;   // read in place by load(); here only when damaged
    // A factor of zero, below zero or "nan" fails, as nan > 0 is false. Symbol and exDate are
    // stored unchecked here; load() looks at them when it reaches the end line. An unknown key
    // returns false, and load() then treats the block as cut.
    if (key == "symbol")
        e.symbol = QString::fromUtf8(value);
    else if (key == "ex-date")
        e.exDate = dateNumber(dateFromIsoText(QString::fromLatin1(value)));
    else if (key == "factor")
        return parseNumber(value, e.factor) && e.factor > 0;
    else if (key == "source")
        e.source = QString::fromUtf8(value);
    else if (key == "time")
        e.time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
    else
        return key == "end";
    return true;
}

} // namespace

QString stateText(EntryState state)
{
    return QString::fromLatin1(stateWord(state));
}

QString Journal::pathOf(const QString& folder)
{
    return QDir(folder.trimmed()).filePath(QString::fromLatin1(kFileName));
}

Outcome<Journal> Journal::load(const QString& folder)
{
    Journal j;
    j.m_path = pathOf(folder);
    auto file = std::make_shared<QFile>(j.m_path);
    if (!file->exists())
        return j;
    if (!file->open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read the adjustment journal \"%1\": %2.").arg(j.m_path, file->errorString()));
    // Mapped, a large journal costs no copy; the mapping lives as long as
    // the journal (and its copies).
    const qint64 size = file->size();
    if (uchar* mapped = size > 0 ? file->map(0, size) : nullptr) {
        j.m_text = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
        j.m_mapped = std::move(file);
    } else {
        j.m_text = file->readAll();
    }
    const QByteArray& all = j.m_text;
    const auto bad = [&](int line) {
        return Failure(QStringLiteral("The adjustment journal \"%1\" is damaged at line %2.").arg(j.m_path).arg(line));
    };

    std::optional<JournalEntry> open;   // a block being read
    bool cut = false;                   // ... and found cut short
    int lineNo = 0;
    qsizetype at = 0;
    while (at < all.size()) {
        qsizetype end = all.indexOf('\n', at);
        const bool complete = end >= 0;
        if (!complete)
            end = all.size();
        const char* lineBegin = all.constData() + at;
        const char* lineEnd = all.constData() + end;
        at = end + 1;
        ++lineNo;
        if (!complete)
            break;   // a line cut short by a kill: what follows was never written
        if (lineBegin == lineEnd)
            continue;
        // The bulk of the file: record lines, read when asked for (records()).
        if (open && !cut && lineEnd - lineBegin > 7 && std::memcmp(lineBegin, "record ", 7) == 0) {
            if (open->recordsFrom < 0)
                open->recordsFrom = lineBegin - all.constData();
            ++open->recordCount;
            // The record lines after it, in a tight loop (a large journal
            // is almost all of them); a line cut short is left to the loop
            // above.
            const char* const fileEnd = all.constData() + all.size();
            const char* p = all.constData() + at;
            while (fileEnd - p > 7 && std::memcmp(p, "record ", 7) == 0) {
                const char* nl = static_cast<const char*>(std::memchr(p + 7, '\n', static_cast<size_t>(fileEnd - p - 7)));
                if (!nl)
                    break;
                ++open->recordCount;
                ++lineNo;
                p = nl + 1;
            }
            at = p - all.constData();
            open->recordsTo = at;
            continue;
        }
        const QByteArray line(lineBegin, lineEnd - lineBegin);
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (open) {
            // A block ends at its end line; an entry or state line before
            // that means the block was cut short by a kill (and the data
            // file never touched): it is dropped.
            const bool next = key == "entry" || stateFromWord(key).has_value();
            if (next) {
                j.m_highest = std::max(j.m_highest, open->number);
                open.reset();
                cut = false;
            } else {
                if (!cut && !readBlockLine(*open, key, value))
                    cut = true;
                if (key == "end" && !cut) {
                    if (value.toInt() != open->number || open->symbol.isEmpty() || open->exDate == 0)
                        return bad(lineNo);
                    j.m_highest = std::max(j.m_highest, open->number);
                    j.m_entries.push_back(std::move(*open));
                    open.reset();
                }
                continue;
            }
        }
        if (key == "entry") {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n <= 0)
                return bad(lineNo);
            open = JournalEntry{};
            open->number = n;
        } else if (const std::optional<EntryState> s = stateFromWord(key)) {
            bool ok = false;
            const int n = value.toInt(&ok);
            auto it = std::find_if(j.m_entries.begin(), j.m_entries.end(), [n](const JournalEntry& e) { return e.number == n; });
            if (!ok || it == j.m_entries.end())
                return bad(lineNo);
            it->state = *s;
        } else if (key.startsWith('#')) {
            continue;
        } else {
            return bad(lineNo);
        }
    }
    // A block without its end line was cut short by a kill before the data
    // file was touched: it is dropped (its number is not used again).
    if (open)
        j.m_highest = std::max(j.m_highest, open->number);
    return j;
}

// The pointer leads into m_entries, so a later append() may invalidate it. Null means no such
// entry.
const JournalEntry* Journal::find(int n) const
{
    for (const JournalEntry& e : m_entries)
        if (e.number == n)
            return &e;
    return nullptr;
}

int Journal::nextNumber() const
{
    // m_highest covers the dropped blocks, the loop those appended since load(). With entries 1
    // and 2 and a cut block 3, the next number is 4.
    int n = m_highest;
    for (const JournalEntry& e : m_entries)
        n = std::max(n, e.number);
    return n + 1;
}

// Factors match within a relative 1e-9, so 0.5 allows a difference of 5e-10. Pending and Undoing
// count as applied, so an unfinished entry also blocks a repeat; Undone and TakenBack do not.
const JournalEntry* Journal::applied(const QString& symbol, int32_t exDate, double factor) const
{
    for (const JournalEntry& e : m_entries)
        if (e.symbol == symbol && e.exDate == exDate && std::abs(e.factor - factor) <= 1e-9 * factor &&
            (e.state == EntryState::Done || e.state == EntryState::Pending || e.state == EntryState::Undoing))
            return &e;
    return nullptr;
}

Outcome<std::vector<metastock::Record>> Journal::records(const JournalEntry& e) const
{
    if (e.recordsFrom < 0)
        return e.before;
    std::vector<metastock::Record> out;
    out.reserve(static_cast<size_t>(e.recordCount));
    const char* p = m_text.constData() + e.recordsFrom;
    const char* end = m_text.constData() + e.recordsTo;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            lineEnd = end;
        metastock::Record r;
        if (lineEnd - p <= 7 || std::memcmp(p, "record ", 7) != 0 || !parseRecordFields(p + 7, lineEnd, r))
            return Failure(QStringLiteral("The adjustment journal \"%1\" is damaged in the records of entry %2.")
                               .arg(m_path)
                               .arg(e.number));
        out.push_back(r);
        p = lineEnd + 1;
    }
    return out;
}

Outcome<void> Journal::append(JournalEntry entry)
{
    entry.number = nextNumber();
    entry.state = EntryState::Pending;
    entry.recordCount = static_cast<int>(entry.before.size());
    entry.recordsFrom = entry.recordsTo = -1;
    std::string text;
    text.reserve(512);
    const std::string n = std::to_string(entry.number);
    text += "entry " + n + '\n';
    text += "symbol " + entry.symbol.toStdString() + '\n';
    text += "ex-date " + IsoDateText(entry.exDate) + '\n';
    text += "factor ";
    number(text, entry.factor);
    text += '\n';
    QString source = entry.source;
    source.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text += "source " + source.toStdString() + '\n';
    text += "time " + entry.time.toUTC().toString(Qt::ISODate).toStdString() + '\n';
    const std::vector<std::string> lines = recordLines(entry.before);
    std::string tail = "end " + n + '\n';
    // A block cut short by an earlier kill is closed off first (by the
    // append), so that this one starts on a line of its own and the cut
    // block reads as such.
    const std::string_view none;
    if (Outcome<void> written = appendBytes(m_path, {text, lines.size() > 0 ? lines[0] : none,
                                                     lines.size() > 1 ? lines[1] : none,
                                                     lines.size() > 2 ? lines[2] : none,
                                                     lines.size() > 3 ? lines[3] : none, tail});
        !written)
        return written;
    m_entries.push_back(std::move(entry));
    return {};
}

Outcome<void> Journal::setState(int n, EntryState state)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [n](const JournalEntry& e) { return e.number == n; });
    if (it == m_entries.end())
        return Failure(QStringLiteral("The adjustment journal has no entry %1.").arg(n));
    const std::string line = std::string(stateWord(state)) + ' ' + std::to_string(n) + '\n';
    if (Outcome<void> written = appendBytes(m_path, {line}); !written)
        return written;
    it->state = state;
    return {};
}

} // namespace quillon::actions
