#pragma once
// The exchange's corporate-action list and applying it to a folder.
//
// The NSE daily archive PRddmmyy.zip holds bcDDMMYYYY.csv:
//   SERIES,SYMBOL,SECURITY,RECORD_DT,BC_STRT_DT,BC_END_DT,EX_DT,ND_STRT_DT,ND_END_DT,PURPOSE
// one row per action and series (a bonus of an equity listed in EQ and BE
// comes twice). Columns are found by name (case and blanks do not
// matter); dates may be written 17-Oct-2023, 17-OCT-23, 17/10/2023 or
// 2023-10-17.
#include "actions/core/ActionText.h"
#include "common/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <vector>

namespace quillon {
class WriterSession;
}

namespace quillon::actions {

struct ExchangeAction {
    QString series;
    QString symbol;
    QString isin;           // the site's list gives it; the archive does not
    int32_t exDate = 0;     // yyyymmdd; 0 when the row gives none
    QString purpose;
    QString source;         // "NSE corporate actions bc18122026.csv row 14"
    ActionReading reading;  // what the purpose means
};

// The address of the day's PR archive, from the setting
// "NseActionsArchiveUrl" ({DD}, {MM}, {YY} two digits, {YYYY}); an empty
// address when the setting is empty.
QUrl nseActionsArchiveUrl(const QDate& day);

// The address of the site's list for from..to, from the setting
// "NseActionsApiUrl" ({FROM} and {TO} as DD-MM-YYYY); empty when the
// setting is empty (the list is then not asked for).
QUrl nseActionsApiUrl(const QDate& from, const QDate& to);

// The site's list (a JSON array, or an object holding one under "data"):
// symbol, series, subject (the purpose), exDate ("17-Oct-2023"), isin;
// "-" reads as empty. Anything else is refused, saying what it is.
Outcome<std::vector<ExchangeAction>> readCorporateActionsJson(const QByteArray& json);

// The rows of a bcDDMMYYYY.csv file (sourceName names it in `source`). A
// file without the SYMBOL, EX_DT and PURPOSE columns is refused; rows
// without a symbol are passed over.
Outcome<std::vector<ExchangeAction>> readCorporateActions(const QByteArray& csv, const QString& sourceName);

// The bc*.csv of a PR archive (the archive's bytes), read as above.
Outcome<std::vector<ExchangeAction>> readCorporateActionsArchive(const QByteArray& zipBytes);

// Applies the actions that adjust prices to the folder's securities, in
// ex-date order, each once (the rows of several series, the same action
// from both lists, and an action the journal holds as done are applied
// once). An action's security is the folder's of its symbol; failing
// that, through the folder's instrument map (instruments.txt), the
// folder's security that carried the action's ISIN (or an ISIN the map
// knows for the symbol), newest listing first.
//
// An action is due when its security holds a record on or after the
// ex-date. One not due yet (the folder is not up to date to it) is held
// in the folder's list of held actions (heldActions.txt beside
// adjustments.txt) and taken up by every later call until it is due.
//
// One line per action, saying what became of it:
//   "BONUS 1:1 of TCS, ex 2024-03-14: applied (entry 4, 3,210 records)."
//   "... : applied already (entry 2)." / ": not in the folder." /
//   ": undone (entry 2): not applied again." (an entry the user undid) /
//   ": held until TCS has a day on or after the ex-date." /
//   ": rights: not applied." / ": demerger: decide by hand." / ": failed: ..."
// With folderOnly, the actions of securities the folder lacks get no line.
// failures counts the actions that could not be applied. With a session
// given (open on the folder: the NSE run's), the records are written
// through it.
struct ApplyOptions {
    bool folderOnly = false;
    WriterSession* session = nullptr;
};
QStringList applyExchangeActions(const QString& folder, const std::vector<ExchangeAction>& actions, int* failures = nullptr,
                                 const ApplyOptions& options = {});

// The folder's list of held actions and the days whose archive is to be
// fetched again (a run's fetch of it failed): heldActions.txt, tab-separated
// lines "action EX-DATE SYMBOL SERIES ISIN PURPOSE SOURCE" and "day DATE".
QString heldActionsPath(const QString& folder);
struct HeldActions {
    std::vector<ExchangeAction> actions;
    QList<QDate> days;
};
HeldActions readHeldActions(const QString& folder);
Outcome<void> writeHeldActions(const QString& folder, const HeldActions& held);

} // namespace quillon::actions
