#pragma once
// Adjusting a security's stored history for an action (a split, a bonus, a
// consolidation) and undoing it, through the journal of Journal.h.
//
// Adjusting by a factor f stores, for every record dated before the
// ex-date, open, high, low and close divided by f and volume and open
// interest multiplied by f; records on or after the ex-date stay. Two
// actions of one day compose (each adjusts what the other left); actions
// are to be applied in ex-date order.
//
// The order of the writes: the journal entry with the records as stored,
// then the data file, then "done". Every call here first settles what a
// kill left (recoverJournal): an adjustment cut short is taken back, an
// undo cut short is finished, so the folder is always as before or after
// one whole adjustment and the journal says which.
//
// An action the journal holds as done (same security, ex-date and factor)
// is refused, however it arrives. Undo writes the journal's values back
// (byte for byte the records as they were, not a division undone) and is
// refused while a later done entry of that security stands.
//
// Every function takes the folder by path, opens it for the call, and
// returns a failure with a sentence for the user; one writer at a time per
// folder (another writer's folder fails, naming it). The calls that change
// the journal hold adjustments.txt.lock beside it for their length (a
// second program waits up to 10 s, then fails; a killed program's lock
// goes with it).
#include "actions/core/Journal.h"
#include "common/Outcome.h"

#include <metastock/Record.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {
class WriterSession;
}

namespace quillon::actions {

// A close ratio (on / before the ex-date) outside 0.67..1.5 asks for a look.
constexpr double kJumpLow = 0.67;
constexpr double kJumpHigh = 1.5;
bool isJump(double closeBefore, double closeOn);

struct AdjustRequest {
    QString folder;
    QString symbol;
    int32_t exDate = 0;   // yyyymmdd
    double factor = 1.0;
    QString source = QStringLiteral("by hand");
};

struct AdjustResult {
    int entry = 0;         // the journal entry's number
    int changed = 0;       // records adjusted
    // The closes around the ex-date after adjusting (0 when there is no
    // record on or after it) and the warning when they jump.
    double closeBefore = 0;
    double closeOn = 0;
    QString warning;       // "check this adjustment: ..." or empty
};

// The records of the days around the ex-date (up to `around` each side),
// as stored and as adjusting would store them; nothing is written.
struct PreviewRow {
    metastock::Record stored;
    metastock::Record adjusted;   // equal to stored for days on or after the ex-date
};
Outcome<std::vector<PreviewRow>> previewAdjustment(const AdjustRequest& request, int around = 5);

Outcome<AdjustResult> applyAdjustment(const AdjustRequest& request);
// Several adjustments of one folder (each request's folder is taken to be
// it), in the order given, over one reading of the journal: an outcome
// for each. With a session given (open on the folder, as the NSE run holds
// it), the records are written through it and each change committed; the
// session stays open.
std::vector<Outcome<AdjustResult>> applyAdjustments(const QString& folder, const std::vector<AdjustRequest>& requests,
                                                    WriterSession* session = nullptr);
Outcome<void> undoAdjustment(const QString& folder, int entry);

// Replaces the values of stored records with the ones given (the days a
// source that adjusts for itself sends again; a day not stored is passed
// over), as one journal entry of the request's ex-date and factor written
// before the data file changes, so undo gives the records back byte for
// byte. alsoCovered: further (ex-date, factor) entries written without
// records, for the actions the same values take in. changed in the result
// counts the records replaced; refused when the journal holds the action.
struct ReplaceRequest {
    AdjustRequest action;
    std::vector<metastock::Record> values;   // in date order
    std::vector<std::pair<int32_t, double>> alsoCovered;
};
Outcome<AdjustResult> replaceRecords(const ReplaceRequest& request);

// Settles the entries a kill left pending or undoing; one line for each
// ("Entry 4 (TCS, 2024-03-14) was cut short and is taken back."). Nothing
// to settle: an empty list.
Outcome<QStringList> recoverJournal(const QString& folder);

// Day-to-day close jumps outside kJumpLow..kJumpHigh over the folder's
// securities that no done journal entry explains (an entry of that
// security with its ex-date after the earlier day and on or before the
// later): likely missed actions. Securities that cannot be read are named
// in unreadable.
struct Jump {
    QString symbol;
    int32_t dateBefore = 0;
    int32_t date = 0;
    double closeBefore = 0;
    double close = 0;
};
struct JumpReport {
    std::vector<Jump> jumps;
    QStringList unreadable;
};
Outcome<JumpReport> findJumps(const QString& folder);

} // namespace quillon::actions
