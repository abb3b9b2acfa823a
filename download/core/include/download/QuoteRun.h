#pragma once
// The daily quote download run without its window: for each selected
// security, the up-to-date test, the fetch (clsDailyQuotes) and the
// all-or-nothing import, with the lines, counters and progress the run
// window shows. The window and quillon-cli quotes-update both drive it.
//
// Lines: "Upto Date : SYM", "Download Complete : SYM", "No Data Available :
// SYM" (with " (Too Many Requests)" when the service said so), and
// "Import Failed : SYM (why)" when the folder or the security could not be
// written (nothing of that security changed; counted with No Data).
#include "common/SharedValues.h"
#include "download/HttpClient.h"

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

// What importing one security's rows came to.
struct QuoteImportResult {
    bool ok = false;
    QString why;       // when not ok
    int records = 0;   // rows written
};

// Writes the rows into the security `symbol` of `folder`, replacing stored
// records of the same dates; rows outside the years the format holds are
// passed over. All or nothing: a failure discards the security's changes.
// progress(value, maximum) after each row.
QuoteImportResult ImportQuoteRows(const QString& folder, const QString& symbol, const QList<ChartRecord>& rows,
                                  const std::function<void(int, int)>& progress = {});

// The first date a fetch asks for: the item's LookbackDate when it has
// one (recent corrections and gaps are repaired), else the whole history.
QDate FirstFetchDate(const DownloadItem& item);

class QuoteRun : public QObject {
    Q_OBJECT
public:
    explicit QuoteRun(QObject* parent = nullptr);
    ~QuoteRun() override;

    // Runs the loop over the items to its end or a cancel; events keep
    // running while it waits for the service.
    void run(const QList<DownloadItem>& items);
    // Stops the run after the security being handled.
    void cancel();

    HttpClient* client() { return &client_; }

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
    void addLine(const QString& line);
    void showCounters();

    HttpClient client_;
    std::unique_ptr<clsDailyQuotes> quotes_;
};

} // namespace quillon
