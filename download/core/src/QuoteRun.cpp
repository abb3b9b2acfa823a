#include "download/QuoteRun.h"

#include "common/Clock.h"
#include "common/Regional.h"
#include "download/clsDailyQuotes.h"

#include <metastock/Error.h>
#include <metastock/Limits.h>
#include <metastock/SecurityWriter.h>

#include <exception>

namespace quillon {

QuoteImportResult ImportQuoteRows(const QString& folder, const QString& symbol, const QList<ChartRecord>& rows,
                                  const std::function<void(int, int)>& progress)
{
    QuoteImportResult result;
    metastock::SecurityWriter writer;
    bool selected = false;
    try {
        writer.OpenFolder(folder.trimmed().toStdString());
        writer.SelectSecurity(symbol.trimmed().toStdString());
        selected = true;
        const int n = int(rows.size());
        int done = 0;
        for (const ChartRecord& row : rows) {
            ++done;
            const int32_t year = row.DateNumber / 10000;
            if (year >= metastock::kFirstYear && year <= metastock::kLastYear) {
                // A date already stored is replaced by the service's values.
                writer.AddRecord(row.DateNumber, 0, row.OpenPrice, row.High, row.Low, row.ClosePrice,
                                 double(row.Volume), 0.0);
                ++result.records;
            }
            if (progress)
                progress(done, n);
        }
        writer.Flush();
        writer.CloseSecurity();
        writer.CloseFolder();
        result.ok = true;
    } catch (const std::exception& e) {
        result.ok = false;
        result.why = QString::fromStdString(e.what());
        result.records = 0;
        if (selected) {
            try {
                writer.DiscardChanges();
            } catch (const std::exception&) {
            }
        }
        try {
            writer.CloseFolder();
        } catch (const std::exception&) {
        }
    }
    if (progress)
        progress(0, int(rows.size()));
    return result;
}

QDate FirstFetchDate(const DownloadItem& item)
{
    const QDate next = Regional::parseDate(item.NextDate.trimmed());
    const QDate lookback = Regional::parseDate(item.LookbackDate.trimmed());
    if (next.isValid() && lookback.isValid())
        return lookback;
    return QDate(1899, 12, 30);
}

QuoteRun::QuoteRun(QObject* parent)
    : QObject(parent), client_(HttpClientOptions::fromSettings()), quotes_(std::make_unique<clsDailyQuotes>(&client_))
{
}

QuoteRun::~QuoteRun() = default;

int QuoteRun::requestCount() const
{
    return quotes_->requestCount();
}

void QuoteRun::cancel()
{
    CancelRequested = true;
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

void QuoteRun::run(const QList<DownloadItem>& items)
{
    CancelRequested = false;
    CompletedCount = UpToDateCount = NoDataCount = 0;
    i = 0;
    ranToEnd = false;
    const int n = int(std::min<qsizetype>(items.size(), 32767));
    for (int k = 0; k < n; ++k) {
        i = int16_t(k + 1);
        const DownloadItem& item = items[k];
        const QString symbol = item.Symbol.trimmed();
        showCounters();
        emit securityStarted(i, n, symbol);
        emit recordProgress(0, 0);

        const QDate today = Clock::today();
        const QDate next = Regional::parseDate(item.NextDate.trimmed());
        if (next.isValid() && next >= today) {
            addLine(QStringLiteral("Upto Date : ") + symbol);
            ++UpToDateCount;
        } else {
            emit fetching(symbol);
            quotes_->DownloadDailyQuotes(symbol, FirstFetchDate(item), today);
            if (quotes_->Error == 0) {
                const QuoteImportResult imported = ImportQuoteRows(
                    item.Folder, symbol, QuoteRows, [this](int value, int maximum) { emit recordProgress(value, maximum); });
                if (imported.ok) {
                    addLine(QStringLiteral("Download Complete : ") + symbol);
                    ++CompletedCount;
                } else {
                    addLine(QStringLiteral("Import Failed : ") + symbol + QStringLiteral(" (") + imported.why + QLatin1Char(')'));
                    ++NoDataCount;
                }
            } else {
                addLine(QStringLiteral("No Data Available : ") + symbol +
                        (quotes_->TooManyRequests ? QStringLiteral(" (Too Many Requests)") : QString()));
                ++NoDataCount;
            }
            QuoteRows.clear();
        }
        caption = QStringLiteral("%1 of %2 Completed.").arg(i).arg(n);
        emit captionChanged(caption);
        if (CancelRequested)
            break;
        if (k == n - 1)
            ranToEnd = true;
    }
    if (ranToEnd) {
        caption = QStringLiteral("Download Completed.");
        emit captionChanged(caption);
    }
    showCounters();
    client_.cancelAll();
    emit finished();
}

} // namespace quillon
