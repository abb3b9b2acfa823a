#pragma once
// Fetches the daily price history of one security from the daily quote
// service. One object serves a whole download run; it keeps the service's
// session (cookies in the client's jar, the crumb here). A fetch is driven
// by the client's answers: DownloadDailyQuotes() returns at once and
// `finished` brings the rows (or why there are none) after it returned.
//
// The source is the setting "QuoteSource": "chart" (the default; session
// from "QuoteCookieUrl" and "QuoteCrumbUrl", data from "QuoteChartHost") or
// "table.csv" (the older address form on "QuoteHost"). Requests to one host
// are at least "QuoteSpacingMs" apart, queued in the client.
#include "common/ChartRecord.h"
#include "download/core/HttpClient.h"
#include "download/core/QuoteSources.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace quillon {

struct QuoteServiceOptions {
    enum class Source { Chart, TableCsv } source = Source::Chart;
    QUrl chartHost;
    QUrl cookieUrl;
    QUrl crumbUrl;
    QUrl tableHost;
    int spacingMs = 1000;

    static QuoteServiceOptions fromSettings();
};

// What one fetch came to.
struct QuoteFetch {
    bool ok = false;
    QList<ChartRecord> rows;  // ok: at least one
    QList<quotes::QuoteSplit> splits; // ok: the splits the chart answer reports
    QString why;              // not ok: why there is no data, with the
                              // client's reason where the transfer failed
                              // ("HTTP 500 from http://...")
    bool tooManyRequests = false; // the service said it was asked too fast
    bool cancelled = false;
};

class clsDailyQuotes : public QObject {
    Q_OBJECT
public:
    // The client stays the caller's (the run's); it must outlive this object.
    explicit clsDailyQuotes(HttpClient* client, QuoteServiceOptions options = QuoteServiceOptions::fromSettings(),
                            QObject* parent = nullptr);
    ~clsDailyQuotes() override;

    // The last fetch's outcome: 0 when it brought rows, 2 when not
    // (ErrorText says why).
    int16_t Error = 0;
    QString ErrorText;
    bool TooManyRequests = false;

    // Starts fetching the days FirstDate..LastDate of Symbol; `finished`
    // comes after this returns. Not while a fetch runs.
    void DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate, const QDate& LastDate);
    // Aborts the request in flight; `finished` (cancelled) before it returns.
    void cancel();
    bool isBusy() const { return busy_; }

    // How many requests it has sent (for the run's bookkeeping and tests).
    int requestCount() const { return requests_; }

signals:
    void finished(const quillon::QuoteFetch& fetch);

private:
    using Next = void (clsDailyQuotes::*)(const HttpResult&);
    void send(const QUrl& url, Next next);
    void answered(const HttpResult& r);
    void sessionThenChart();
    void openSession();
    void afterCookie(const HttpResult& r);
    void afterCrumb(const HttpResult& r);
    void sessionFailed();
    void requestChart();
    void afterChart(const HttpResult& r);
    void afterTable(const HttpResult& r);
    void fail(const QString& why);
    void succeed(QList<ChartRecord> rows, QList<quotes::QuoteSplit> splits = {});
    void deliver(QuoteFetch fetch);

    HttpClient* client_;
    QuoteServiceOptions options_;
    QString crumb_;
    bool haveSession_ = false;
    int requests_ = 0;

    // The fetch in progress.
    bool busy_ = false;
    QString symbol_;
    QDate first_, last_;
    int attempt_ = 0;
    bool sessionRetried_ = false;
    Next next_ = nullptr;
    QPointer<HttpDownload> download_;
};

} // namespace quillon
