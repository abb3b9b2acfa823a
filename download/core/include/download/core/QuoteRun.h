#pragma once
// The daily quote download run without its window: for each selected
// security, the up-to-date test, the fetch (clsDailyQuotes) and the
// all-or-nothing import, with the lines, counters and progress the run
// window shows. The window and quillon-cli quotes-update both drive it.
//
// Lines: "Upto Date : SYM", "Download Complete : SYM", "No Data Available :
// SYM (why)" (the client's reason, "HTTP 500 from <address>", or "Too Many
// Requests" when the service said so), and "Import Failed : SYM (why)" when
// the folder or the security could not be written (nothing of that security
// changed; counted with No Data).
//
// An answer that reports a split the folder's security has not taken in
// (asked of the extension, QuoteRunExtension.h) brings a fetch of the
// whole history, which replaces the stored days before the answer's own
// are stored; lines "Split 2:1 of SYM on 2024-06-10: ..." say so.
//
// The run is driven by the client's answers: start() returns at once and
// `finished` comes at the end; cancel() aborts the request in flight and
// ends the run at once (the security being fetched gets no line).
#include "common/ChartRecord.h"
#include "common/Outcome.h"
#include "download/core/HttpClient.h"
#include "download/core/QuoteSetup.h"
#include "download/core/QuoteSources.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace quillon {

class clsDailyQuotes;
class QuoteRunExtension;

struct QuoteFetch;

// Writes the rows into the security `symbol` of `folder`, replacing stored
// records of the same dates; rows outside the years the format holds are
// passed over. All or nothing: a row the files cannot hold, or a failure,
// leaves the security as it was. progress(value, maximum) after each row.
// The rows written, or why none was.
Outcome<int> ImportQuoteRows(const QString& folder, const QString& symbol, const QList<ChartRecord>& rows,
                                  const std::function<void(int, int)>& progress = {});

// The first date a fetch asks for: the item's LookbackDate when it has
// one (recent corrections and gaps are repaired), else the whole history.
QDate FirstFetchDate(const DownloadItem& item);

class QuoteRun : public QObject {
    Q_OBJECT
public:
    explicit QuoteRun(QObject* parent = nullptr);
    ~QuoteRun() override;

    // Starts the loop over the items; returns at once. Not while running.
    void start(const QList<DownloadItem>& items);
    // Aborts the request in flight and ends the run before it returns.
    void cancel();
    bool isRunning() const { return running_; }

    HttpClient* client() { return &client_; }
    // What the run asks about the splits an answer reports
    // (QuoteRunExtension.h); not owned. Not while running.
    void setExtension(QuoteRunExtension* extension) { extension_ = extension; }

    int16_t CompletedCount = 0;
    int16_t UpToDateCount = 0;
    int16_t NoDataCount = 0;
    int16_t i = 0;
    bool CancelRequested = false;
    bool ranToEnd = false;   // the loop reached its last security
    QStringList lines;
    QString caption;
    int requestCount() const;

signals:
    void securityStarted(int position, int count, const QString& symbol); // Label3, PB, PB1 = 0
    void fetching(const QString& symbol);                                 // Label1
    void recordProgress(int value, int maximum);                          // PB1
    void lineAdded(const QString& line);
    void countersChanged(int completed, int upToDate, int noData);
    void captionChanged(const QString& caption);
    void finished();

private:
    void next();
    void fetched(const QuoteFetch& fetch);
    void stored(const DownloadItem& item, const QString& symbol, const QuoteFetch& fetch);
    void handled();
    void end();
    void addLine(const QString& line);
    void showCounters();

    HttpClient client_;
    std::unique_ptr<clsDailyQuotes> quotes_;
    QuoteRunExtension* extension_ = nullptr;
    // A split being taken in: the whole history asked for again, and the
    // first fetch's answer kept until it comes.
    bool refetching_ = false;
    std::unique_ptr<QuoteFetch> firstFetch_;
    quotes::QuoteSplit split_;
    QList<DownloadItem> items_;
    int n_ = 0;
    int k_ = -1;
    bool running_ = false;
};

} // namespace quillon
