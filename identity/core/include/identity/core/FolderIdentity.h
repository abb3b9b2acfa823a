#pragma once
// The instrument map at work in a run over a folder's days (the NSE run):
// one history per instrument while the days are stored.
//
//   auto id = FolderIdentity::load(folder, &notes);   // before the writer opens it
//   per day, with the folder's writer session open:
//     DayPlan plan = id->prepareDay(session, day, rows);
//                         the merges and renames due by the day, applied
//                         before its rows (plan.changes: a log line each),
//                         and the security each row is stored in
//     ... the rows stored ...
//     id->dayStored(day, rows, plan, symbolsStored, created);
//     if (id->isDirty()) id->save();   the map kept after a day that changed it
//
// The map is the folder's instruments.txt (InstrumentMap). A row goes to a
// security by resolveDay (ISIN first through the map, symbol second, the
// series rule). Before that, for each security of the folder:
//  - a symbol change of the map's list effective after its last record and
//    up to the day, to a symbol the folder holds as well: the two are
//    merged (mergeSecurities, journaled in merges.txt) into the older one,
//    which takes the new symbol and name;
//  - such a change to a symbol the folder lacks: the security is renamed
//    (plannedRenames, applyRename);
//  - a day whose row of the security's ISIN (as the map records it) comes
//    under a symbol the folder lacks, while its own symbol has no row: the
//    exchange changed the symbol (the change list may not show it yet); the
//    security is renamed to it, and the map keeps the change as seen that
//    day ("company" reads "seen by ISIN ...").
// Each applied change is journaled in the map's "applied" lines. A merge of
// the folder's merge journal that a kill cut short is finished first; a
// merge the user undid is not made again (a line says the two are left
// apart).
//
// A security whose own symbol's row comes with another ISIN than the map's
// open listing of it (a face-value change brings a new ISIN) stays the same
// security: the day's line says so ("TATASTEEL: ISIN INE081A01020
// (INE081A01012 before)") and the old ISIN's listing ends the day before.
//
// With new listings taken (setNewListings), a row of one of the chosen
// series whose symbol the folder lacks, whose ISIN belongs to none of the
// folder's securities and that no security took is a new listing: the plan
// names it, and the caller creates the security with the name the map
// gives (EQUITY_L.csv's, else the symbol).
//
// Nothing here fails a run: a merge or rename the writer refuses is a log
// line (given once a run), and the securities stay as they were. A map that
// cannot be read makes load fail: the caller then stores by symbol alone
// and never writes the map.
#include "identity/core/InstrumentMap.h"
#include "identity/core/Merge.h"
#include "identity/core/NseLists.h"
#include "identity/core/Resolution.h"

#include "common/Outcome.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon {
class WriterSession;
}

namespace quillon::identity {

struct DayPlan {
    // Lines for the log, before the day's line: merges, renames.
    QStringList changes;
    // Per row (the index of the rows given): the security it is stored in,
    // empty when none.
    std::vector<QString> target;
    // Per row: a new listing to create (with newName) before storing it.
    std::vector<bool> isNew;
    std::vector<QString> newName;
    // For the day's line: rows taken under another symbol, series moves.
    QStringList notes;
    DayResolution resolution;
};

class FolderIdentity {
public:
    // The folder's map and daily securities. Damage of the map goes to
    // notes; fails when the map or the folder cannot be read.
    static Outcome<FolderIdentity> load(const QString& dataFolder, QStringList* notes = nullptr);

    // The same over a map given (read and changed by the caller) in place
    // of the folder's file.
    static Outcome<FolderIdentity> over(const QString& dataFolder, InstrumentMap map);

    // The merges and renames due by day alone (identity --apply,
    // identity-update): a line each; failed counts those refused.
    QStringList applyChanges(WriterSession& session, const QDate& day, int* failed = nullptr);

    // New listings of these series (EQ, BE ...) are created; none when empty.
    void setNewListings(const QStringList& series) { newSeries_ = series; }

    // Through the session (open, no security selected).
    DayPlan prepareDay(WriterSession& session, const QDate& day, const std::vector<DayInstrument>& rows);

    // After the day's rows were stored: the map learns the day (noteDay),
    // the securities that got a record (symbols) have it as their last,
    // and the new listings made (created) are the folder's.
    void dayStored(const QDate& day, const DayInstruments& rows, const DayPlan& plan, const QStringList& symbols,
                   const QStringList& created);

    bool isDirty() const { return dirty_; }
    // Saves the map (InstrumentMap::save); the note it gives.
    Outcome<QString> save();

    const InstrumentMap& map() const { return map_; }
    const std::vector<StoredSecurity>& securities() const { return stored_; }

private:
    void mergesAndRenames(WriterSession& session, const QDate& day, QStringList& lines, int* failed = nullptr);
    bool renamesByIsin(WriterSession& session, const QDate& day, const std::vector<DayInstrument>& rows,
                       const DayResolution& resolution, QStringList& lines);
    void onceOnly(const QString& line, QStringList& lines);
    bool leftApart(const QString& note) const;
    StoredSecurity* security(const QString& symbol);
    QString listedName(const QString& symbol, const QString& isin) const;

    QString folder_;
    InstrumentMap map_;
    std::vector<StoredSecurity> stored_;
    QStringList newSeries_;
    QSet<QString> said_; // lines given once a run
    bool dirty_ = false;
    bool pendingChecked_ = false;
    QSet<QString> undone_; // "KEPT OTHER" of merges undone: not made again
};

} // namespace quillon::identity
