#pragma once
// The adjustment journal: one text file beside a data folder's files,
// "adjustments.txt", that every adjustment is written to before the data
// file changes. Each entry holds the security, the ex-date, the factor,
// where the action came from, when it was applied, and every record it
// changed as it was stored, so that undo writes those values back exactly.
//
// The file only grows: an entry is a block
//   entry 3
//   symbol TATAMOTORS
//   ex-date 2024-03-14
//   factor 2
//   source by hand
//   time 2026-12-18T23:59:01Z
//   record 20240311 0 101.5 103 99.25 102 120000 0
//   ...
//   end 3
// (a record line: date, time, open, high, low, close, volume, open
// interest, each the shortest decimal that reads back as the stored value)
// and a change of its state is one line added later:
//   done 3 | undoing 3 | undone 3 | taken-back 3
// A block without its "end" line (a kill while writing it) counts as never
// written; the next addition starts on a line of its own. Each addition is
// flushed to the disk before the call returns (common/JournalFile.h).
#include "common/Outcome.h"

#include <metastock/Record.h>

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quillon::actions {

enum class EntryState {
    Pending,    // written, the data file may or may not be changed yet
    Done,       // the records are adjusted
    Undoing,    // undo began: the records may be adjusted or restored
    Undone,     // the records are restored
    TakenBack,  // an adjustment cut short, put back as it was
};

QString stateText(EntryState state);

struct JournalEntry {
    int number = 0;
    QString symbol;
    int32_t exDate = 0;   // yyyymmdd
    double factor = 1.0;
    QString source;       // "by hand", "NSE corporate actions 2026-12-10 row 14"
    QDateTime time;       // UTC
    EntryState state = EntryState::Pending;
    int recordCount = 0;                     // records it changed
    // The records as they were stored, for an entry being appended; an
    // entry loaded from the file leaves them there (Journal::records).
    std::vector<metastock::Record> before;
    qsizetype recordsFrom = -1, recordsTo = -1;   // where load() found them
};

class Journal {
public:
    // The journal of the folder (no file yet reads as empty). A file that
    // is not a journal is refused, naming it.
    static Outcome<Journal> load(const QString& folder);
    static QString pathOf(const QString& folder);

    const std::vector<JournalEntry>& entries() const { return m_entries; }
    const JournalEntry* find(int number) const;
    int nextNumber() const;
    // The entry of this security, ex-date and factor that is Done (or
    // Pending/Undoing), if any: an action applied already.
    const JournalEntry* applied(const QString& symbol, int32_t exDate, double factor) const;

    // The records the entry changed, as they were stored; fails when the
    // journal's lines of them are damaged.
    Outcome<std::vector<metastock::Record>> records(const JournalEntry& entry) const;

    // Adds the entry (numbered nextNumber()) and keeps it.
    Outcome<void> append(JournalEntry entry);
    Outcome<void> setState(int number, EntryState state);

private:
    QString m_path;
    // The file as loaded: mapped (the file only grows, so what was mapped
    // stays as it was), or read when it cannot be mapped.
    std::shared_ptr<QFile> m_mapped;
    QByteArray m_text;
    std::vector<JournalEntry> m_entries;
    int m_highest = 0;   // the highest number seen, cut-short blocks included
};

} // namespace quillon::actions
