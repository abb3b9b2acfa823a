#pragma once
// What another part of the program adds to the daily quote run (QuoteRun)
// without the run knowing it: the adjustments attach one that takes in the
// splits the chart service reports (actions/core/QuoteRunActions.h).
//
// The service divides its prices before a split itself, so a security's
// stored history from before a split is out of step with what the service
// now sends. For a fetch whose answer reports splits, the run asks
// splitToTake; given one, it fetches the security's whole history again
// and hands it to replaceStored before it stores the fetch's own days.
// When that fetch or the replacement fails, none of the security's days
// is stored in this run (its line says why), so a later run tries again.
#include "common/ChartRecord.h"
#include "common/Outcome.h"
#include "download/core/QuoteSources.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillon {

class QuoteRunExtension {
public:
    virtual ~QuoteRunExtension() = default;

    // The split of the answer (the newest) that the folder's security has
    // not taken in yet, if any; nothing when there is nothing to do.
    virtual std::optional<quotes::QuoteSplit> splitToTake(const QString& folder, const QString& symbol,
                                                          const QList<quotes::QuoteSplit>& splits) = 0;
    // Replaces the stored days of the security with the service's values
    // of those days (its whole history, fetched again), as one journaled
    // change; the line for the run's log, or why it could not.
    virtual Outcome<QString> replaceStored(const QString& folder, const QString& symbol, const quotes::QuoteSplit& split,
                                           const QList<quotes::QuoteSplit>& splits, const QList<ChartRecord>& rows) = 0;
};

} // namespace quillon
