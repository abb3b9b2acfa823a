#pragma once
// Merging two securities of a folder that are one instrument (the user made
// the new symbol of a renamed security by hand, or the folder held both
// symbols of a change): the other's records go into the kept security (the
// other's records win on the dates both hold), the other is deleted, and the
// kept security may take a new symbol and name (the other's, when the
// merge follows a symbol change). Undo puts both back.
//
// The merge journal is merges.txt beside the folder's files. It only grows,
// each addition flushed to the disk before the call goes on:
//   entry 2
//   kept TATAMOTORS
//   kept-name Tata Motors Limited
//   other TMPV
//   other-name Tata Motors Passenger Vehicles Limited
//   result TMPV
//   result-name Tata Motors Passenger Vehicles Limited
//   source NSE run, symbol change of 2025-10-24
//   time 2026-12-18T21:04:11Z
//   other-record 20251024 0 400 410 395 405 5000 0     every record of the other
//   kept-record 20251024 0 401 411 396 406 4000 0      the kept security's records on
//   ...                                                those dates, as they were
//   end 2
// then "done 2", and for an undo "undoing 2" and "undone 2". Values are the
// shortest decimals that read back as the stored ones. A block without its
// "end" line (a kill while writing it) counts as never written, and a line
// a kill cut short is passed over (the next addition starts on a line of
// its own).
//
// The order of the writes keeps a kill at any moment harmless: the journal
// block first; then the other's records into the kept security (one data
// file replaced whole); then the other deleted; then the kept one renamed;
// then "done". Until "done" the other's records are in the journal. A merge
// left without "done" is finished by the same merge asked for again (every
// step is done only when still due), and undone by undoMerge as a done one.
//
// Undo of entry N (done, or left unfinished): "undoing N"; the kept
// security renamed back; its records on the other's dates put back (those
// it lacked deleted); the other made again (when the folder lacks it) with
// every record as stored; "undone N". Each step is done only when still
// due, so an undo cut short is finished by undoing again. When nothing was
// written to the two securities since, their data files come back byte for
// byte (the other's in the same file when its number is free, as it is
// unless a security was made since). Only the newest merge touching a
// security can be undone before older ones ("undo merge 3 first"). Both
// securities must be daily ones.
#include "common/Outcome.h"

#include <metastock/Record.h>

#include <QDateTime>
#include <QString>

#include <vector>

namespace metastock {
class SecurityWriter;
}

namespace quillon::identity {

enum class MergeState { Pending, Done, Undoing, Undone };

struct MergeEntry {
    int number = 0;
    QString kept, keptName;
    QString other, otherName;
    QString result, resultName; // the kept security's symbol and name after
    QString source;             // "by hand", "NSE run, symbol change of 2025-10-24"
    QDateTime time;             // UTC
    MergeState state = MergeState::Pending;
    std::vector<metastock::Record> otherRecords;
    std::vector<metastock::Record> keptBefore;
};

class MergeJournal {
public:
    static QString pathOf(const QString& dataFolder);
    // No file reads as empty; fails only when the file cannot be read.
    static Outcome<MergeJournal> load(const QString& dataFolder);

    const std::vector<MergeEntry>& entries() const { return entries_; }
    const MergeEntry* find(int number) const;
    // An unfinished merge of these two securities, if any.
    const MergeEntry* pending(const QString& kept, const QString& other) const;

    // Writes the entry (numbered next) and returns its number.
    Outcome<int> append(MergeEntry entry);
    Outcome<void> setState(int number, MergeState state);

private:
    QString path_;
    std::vector<MergeEntry> entries_;
    int highest_ = 0;
};

struct MergeRequest {
    QString kept;        // the older security, which stays
    QString other;       // merged into it and deleted
    QString result;      // the kept one's symbol after; empty: its own
    QString resultName;  // its name after; empty: its own
    QString source = QStringLiteral("by hand");
};

struct MergeDone {
    int entry = 0;
    int moved = 0;    // records of the other
    int replaced = 0; // of them, on dates the kept security held
    // "TMPV merged into TATAMOTORS (12 records, 2 on dates both held), now TMPV: entry 2"
    QString line;
};

// Through a writer open on the folder, no security selected.
Outcome<MergeDone> mergeSecurities(metastock::SecurityWriter& writer, const QString& dataFolder,
                                   const MergeRequest& request);
// "Merge 2 undone: TATAMOTORS and TMPV are back as they were."
Outcome<QString> undoMerge(metastock::SecurityWriter& writer, const QString& dataFolder, int entry);

// The same on a folder opened for the call.
Outcome<MergeDone> mergeSecurities(const QString& dataFolder, const MergeRequest& request);
Outcome<QString> undoMerge(const QString& dataFolder, int entry);

} // namespace quillon::identity
