#include "download/core/QuoteRun.h"

#include "common/Clock.h"
#include "common/Dates.h"
#include "common/RecordImport.h"
#include "download/core/QuoteRunExtension.h"
#include "download/core/clsDailyQuotes.h"

#include <metastock/Limits.h>

namespace quillon {

// The rows are all checked before importRecords is called, so a refused row leaves nothing written
// by this call. The two ways a row can fail differ: a year outside the limits drops just that row,
// while a problem found by recordProblem ends the import.
Outcome<int> ImportQuoteRows(const QString& folder, const QString& symbol, const QList<ChartRecord>& rows,
                             const std::function<void(int, int)>& progress)
{
    std::vector<PriceRecord> records;
    records.reserve(size_t(rows.size()));
    for (const ChartRecord& row : rows) {
        const int32_t year = yearOf(row.DateNumber);
        if (year < metastock::kFirstYear || year > metastock::kLastYear)
            continue; // outside the years the files hold
        PriceRecord r;
        r.date = row.DateNumber;
        r.open = row.OpenPrice;
        r.high = row.High;
        r.low = row.Low;
        r.close = row.ClosePrice;
        r.volume = double(row.Volume);
        // All or nothing: a row the files cannot hold refuses the security.
        const QString problem = recordProblem(r);
        if (!problem.isEmpty()) {
            if (progress)
                progress(0, int(rows.size()));
            return Failure(QStringLiteral("the row of %1 is %2").arg(row.DateNumber).arg(problem));
        }
        records.push_back(r);
    }
    // The maximum counts the rows received, not the records kept: with 2 of 10 rows outside the
    // years, 8 records are imported but progress still gets 10.
    const int n = int(rows.size());
    auto imported = importRecords(folder, symbol, records, CreateIfMissing::No,
                                  [&](int done, int) { if (progress) progress(done, n); });
    if (progress)
        progress(0, n);
    if (!imported)
        return Failure(imported.error());
    return imported->stored;
}

QDate FirstFetchDate(const DownloadItem& item)
{
    if (item.NextDate.isValid() && item.LookbackDate.isValid())
        return item.LookbackDate;
    // This start lies before 1900, the first year DateNumber in QuoteSources.cpp accepts, so it
    // cuts off no row that could be kept.
    return QDate(1899, 12, 30);
}

QuoteRun::QuoteRun(QObject* parent)
    : QObject(parent), client_(HttpClientOptions::fromSettings()), quotes_(std::make_unique<clsDailyQuotes>(&client_))
{
    connect(quotes_.get(), &clsDailyQuotes::finished, this, &QuoteRun::fetched);
}

QuoteRun::~QuoteRun()
{
    // Cut before the members are destroyed, so a finished signal sent while quotes_ goes away
    // cannot reach fetched().
    disconnect(quotes_.get(), nullptr, this, nullptr);
}

int QuoteRun::requestCount() const
{
    return quotes_->requestCount();
}

void QuoteRun::addLine(const QString& line)
{
    lines.append(line);
    emit lineAdded(line);
}

void QuoteRun::showCounters()
{
    emit countersChanged(CompletedCount, UpToDateCount, NoDataCount);
}

void QuoteRun::start(const QList<DownloadItem>& items)
{
    if (running_)
        return;
    running_ = true;
    CancelRequested = false;
    CompletedCount = UpToDateCount = NoDataCount = 0;
    i = 0;
    ranToEnd = false;
    items_ = items;
    // The cap keeps k_ + 1 within int16_t, the type next() casts the position to; items beyond it
    // are not visited.
    n_ = int(std::min<qsizetype>(items.size(), 32767));
    // next() steps forward before it reads, so -1 makes item 0 the first.
    k_ = -1;
    // The first steps after start() returned.
    QMetaObject::invokeMethod(this, &QuoteRun::next, Qt::QueuedConnection);
}

void QuoteRun::next()
{
    // Securities that are up to date take no request: handled in a loop.
    while (running_) {
        if (CancelRequested)
            return end();
        ++k_;
        if (k_ >= n_) {
            // An empty list leaves this false, and end() then emits finished() without the
            // completion caption.
            ranToEnd = n_ > 0;
            return end();
        }
        i = int16_t(k_ + 1);
        const DownloadItem& item = items_[k_];
        const QString symbol = item.Symbol.trimmed();
        showCounters();
        emit securityStarted(i, n_, symbol);
        emit recordProgress(0, 0);
        const QDate today = Clock::today();
        // A last stored day of yesterday gives a NextDate of today, which already counts as up to
        // date.
        if (item.NextDate.isValid() && item.NextDate >= today) {
            addLine(QStringLiteral("Upto Date : ") + symbol);
            ++UpToDateCount;
            handled();
            continue;
        }
        emit fetching(symbol);
        // A slot connected to the signals above may have called cancel(); without this test a
        // request would still go out.
        if (CancelRequested)
            return end();
        quotes_->DownloadDailyQuotes(symbol, FirstFetchDate(item), today);
        return; // fetched() goes on
    }
}

void QuoteRun::fetched(const QuoteFetch& fetch)
{
    if (!running_)
        return;
    if (fetch.cancelled || CancelRequested) {
        refetching_ = false;
        firstFetch_.reset();
        return end();
    }
    const DownloadItem& item = items_[k_];
    const QString symbol = item.Symbol.trimmed();
    if (refetching_) {
        // The whole history, for the split: it replaces the stored days,
        // then the first answer's days are stored as usual.
        refetching_ = false;
        const std::unique_ptr<QuoteFetch> first = std::move(firstFetch_);
        const Outcome<QString> replaced = fetch.ok
            ? extension_->replaceStored(item.Folder, symbol, split_, first->splits, fetch.rows)
            : Outcome<QString>(Failure(QStringLiteral("the whole history could not be fetched again: ") + fetch.why));
        if (!replaced) {
            addLine(QStringLiteral("No Data Available : ") + symbol + QStringLiteral(" (a split of %1: %2)")
                                                                  .arg(split_.date.toString(Qt::ISODate), replaced.error()));
            ++NoDataCount;
            handled();
            return next();
        }
        addLine(*replaced);
        return stored(item, symbol, *first);
    }
    if (fetch.ok && extension_ && !fetch.splits.isEmpty()) {
        if (const std::optional<quotes::QuoteSplit> split = extension_->splitToTake(item.Folder, symbol, fetch.splits)) {
            refetching_ = true;
            split_ = *split;
            firstFetch_ = std::make_unique<QuoteFetch>(fetch);
            emit fetching(symbol);
            quotes_->DownloadDailyQuotes(symbol, quotes::WholeHistory(), Clock::today());
            return; // fetched() goes on
        }
    }
    stored(item, symbol, fetch);
}

void QuoteRun::stored(const DownloadItem& item, const QString& symbol, const QuoteFetch& fetch)
{
    if (fetch.ok) {
        const Outcome<int> imported = ImportQuoteRows(
            item.Folder, symbol, fetch.rows, [this](int value, int maximum) { emit recordProgress(value, maximum); });
        if (imported) {
            addLine(QStringLiteral("Download Complete : ") + symbol);
            ++CompletedCount;
        } else {
            addLine(QStringLiteral("Import Failed : ") + symbol + QStringLiteral(" (") + imported.error() + QLatin1Char(')'));
            ++NoDataCount;
        }
    } else {
        addLine(QStringLiteral("No Data Available : ") + symbol
                + (fetch.why.isEmpty() ? QString() : QStringLiteral(" (") + fetch.why + QLatin1Char(')')));
        ++NoDataCount;
    }
    handled();
    next();
}

void QuoteRun::handled()
{
    caption = QStringLiteral("%1 of %2 Completed.").arg(i).arg(n_);
    emit captionChanged(caption);
}

void QuoteRun::cancel()
{
    if (!running_) {
        CancelRequested = true;
        return;
    }
    // Set before the request is cancelled, so fetched() finds it whatever the answer holds.
    CancelRequested = true;
    if (quotes_->isBusy())
        quotes_->cancel(); // fetched() ends the run
    else
        end();
}

void QuoteRun::end()
{
    if (!running_)
        return;
    // Cleared before the signals, so a second call does nothing and a slot on finished() can start
    // a new run.
    running_ = false;
    if (ranToEnd) {
        caption = QStringLiteral("Download Completed.");
        emit captionChanged(caption);
    }
    showCounters();
    client_.cancelAll();
    emit finished();
}

} // namespace quillon
