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
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <vector>

namespace quillon::actions {

struct ExchangeAction {
    QString series;
    QString symbol;
    int32_t exDate = 0;     // yyyymmdd; 0 when the row gives none
    QString purpose;
    QString source;         // "NSE corporate actions bc18122026.csv row 14"
    ActionReading reading;  // what the purpose means
};

// The address of the day's PR archive, from the setting
// "NseActionsArchiveUrl" ({DD}, {MM}, {YY} two digits, {YYYY}).
QUrl nseActionsArchiveUrl(const QDate& day);

// The rows of a bcDDMMYYYY.csv file (sourceName names it in `source`). A
// file without the SYMBOL, EX_DT and PURPOSE columns is refused; rows
// without a symbol are passed over.
Outcome<std::vector<ExchangeAction>> readCorporateActions(const QByteArray& csv, const QString& sourceName);

// The bc*.csv of a PR archive (the archive's bytes), read as above.
Outcome<std::vector<ExchangeAction>> readCorporateActionsArchive(const QByteArray& zipBytes);

// Applies the actions that adjust prices to the folder's securities of
// their symbols, in ex-date order, each once (the rows of several series
// and an action the journal holds as done are applied once). One line per
// action, saying what became of it:
//   "BONUS 1:1 of TCS, ex 2024-03-14: applied (entry 4, 3,210 records)."
//   "... : applied already (entry 2)." / ": not in the folder." /
//   ": rights: not applied." / ": demerger: decide by hand." / ": failed: ..."
// failures counts the actions that could not be applied.
QStringList applyExchangeActions(const QString& folder, const std::vector<ExchangeAction>& actions, int* failures = nullptr);

} // namespace quillon::actions
