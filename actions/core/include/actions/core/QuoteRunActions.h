#pragma once
// The daily quote run's splits (a QuoteRunExtension, attached by
// quillon-cli quotes-update and the World Exchanges download): the chart
// service divides its prices before a split itself, so a split it reports
// is taken in by fetching the security's whole history again and
// replacing the stored days with the service's values, never by dividing.
//
// A split is taken when the journal holds no entry of it (security,
// ex-date, factor; done, cut short, or one the user undid) and the
// security holds a record before it. The replacement is one journal entry
// (the split's date and factor, the source "chart service split 2:1 of
// 2024-06-10: history fetched again", the stored records of every day it
// replaces), written before the data file changes, so undo gives the
// records back byte for byte. Only the days stored are replaced: a day the
// service does not send stays as it was (the line counts them), and no day
// is added. The older splits the same answer reports get an entry each
// without records (they are taken in by the same replacement), so they
// are not taken again.
#include "download/core/QuoteRunExtension.h"

namespace quillon::actions {

class QuoteRunActions : public QuoteRunExtension {
public:
    std::optional<quotes::QuoteSplit> splitToTake(const QString& folder, const QString& symbol,
                                                  const QList<quotes::QuoteSplit>& splits) override;
    Outcome<QString> replaceStored(const QString& folder, const QString& symbol, const quotes::QuoteSplit& split,
                                   const QList<quotes::QuoteSplit>& splits, const QList<ChartRecord>& rows) override;
};

// The splits of the list the journal holds no entry of (by security,
// ex-date and factor), oldest first.
QList<quotes::QuoteSplit> splitsNotTaken(const QString& folder, const QString& symbol, const QList<quotes::QuoteSplit>& splits);

} // namespace quillon::actions
