#include "actions/core/QuoteRunActions.h"

#include "actions/core/ActionText.h"
#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Dates.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QLocale>

#include <algorithm>

namespace quillon::actions {

namespace {

QString ratioText(const quotes::QuoteSplit& s)
{
    return QStringLiteral("%1:%2").arg(factorText(s.numerator), factorText(s.denominator));
}

// The first stored day of the security; 0 when it has none or cannot be read.
int32_t firstStored(const QString& folder, const QString& symbol)
{
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            if (QString::fromStdString(s.symbol) == symbol)
                return s.recordCount > 0 ? s.firstDate : 0;
    } catch (const metastock::Error&) {
    }
    return 0;
}

} // namespace

QList<quotes::QuoteSplit> splitsNotTaken(const QString& folder, const QString& symbol, const QList<quotes::QuoteSplit>& splits)
{
    QList<quotes::QuoteSplit> out;
    const Outcome<Journal> journal = Journal::load(folder);
    if (!journal)
        return out;
    for (const quotes::QuoteSplit& s : splits) {
        const int32_t date = dateNumber(s.date);
        const QString factor = factorText(s.factor());
        const bool known = std::any_of(journal->entries().begin(), journal->entries().end(), [&](const JournalEntry& e) {
            return e.symbol == symbol && e.exDate == date && factorText(e.factor) == factor &&
                   e.state != EntryState::TakenBack;
        });
        if (!known)
            out << s;
    }
    return out;
}

std::optional<quotes::QuoteSplit> QuoteRunActions::splitToTake(const QString& folder, const QString& symbol,
                                                               const QList<quotes::QuoteSplit>& splits)
{
    const QList<quotes::QuoteSplit> open = splitsNotTaken(folder, symbol, splits);
    if (open.isEmpty())
        return std::nullopt;
    // Only a history that reaches back before the split is out of step.
    const int32_t first = firstStored(folder, symbol);
    if (first == 0 || first >= dateNumber(open.back().date))
        return std::nullopt;
    return open.back();
}

Outcome<QString> QuoteRunActions::replaceStored(const QString& folder, const QString& symbol, const quotes::QuoteSplit& split,
                                                const QList<quotes::QuoteSplit>& splits, const QList<ChartRecord>& rows)
{
    ReplaceRequest request;
    request.action.folder = folder;
    request.action.symbol = symbol;
    request.action.exDate = dateNumber(split.date);
    request.action.factor = split.factor();
    request.action.source = QStringLiteral("chart service split %1 of %2: history fetched again")
                                .arg(ratioText(split), split.date.toString(Qt::ISODate));
    for (const ChartRecord& r : rows) {
        metastock::Record v;
        v.date = r.DateNumber;
        v.open = r.OpenPrice;
        v.high = r.High;
        v.low = r.Low;
        v.close = r.ClosePrice;
        v.volume = double(r.Volume);
        request.values.push_back(v);
    }
    std::sort(request.values.begin(), request.values.end(),
              [](const metastock::Record& a, const metastock::Record& b) { return a.date < b.date; });
    for (const quotes::QuoteSplit& s : splitsNotTaken(folder, symbol, splits))
        if (s.date < split.date)
            request.alsoCovered.emplace_back(dateNumber(s.date), s.factor());
    const Outcome<AdjustResult> replaced = replaceRecords(request);
    if (!replaced)
        return Failure(replaced.error());
    int stored = 0;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        reader.SelectSecurity(symbol.toStdString());
        stored = static_cast<int>(reader.ReadRecords().size());
    } catch (const metastock::Error&) {
    }
    QString line = QStringLiteral("Split %1 of %2 on %3: history fetched again, %4 records replaced (entry %5)")
                       .arg(ratioText(split), symbol, split.date.toString(Qt::ISODate),
                            QLocale::c().toString(replaced->changed))
                       .arg(replaced->entry);
    if (stored > replaced->changed)
        line += QStringLiteral(", %1 days the service did not send left as they were").arg(QLocale::c().toString(stored - replaced->changed));
    return line + QLatin1Char('.');
}

} // namespace quillon::actions
