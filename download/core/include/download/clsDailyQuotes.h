#pragma once
// Fetches the daily price history of one security from the daily quote
// service into QuoteRows. One object serves a whole download run; it keeps
// the service's session (cookies in the client's jar, the crumb here) and
// the spacing between requests.
//
// The source is the setting "QuoteSource": "chart" (the default; session
// from "QuoteCookieUrl" and "QuoteCrumbUrl", data from "QuoteChartHost") or
// "table.csv" (the older address form on "QuoteHost"). Requests are at
// least "QuoteSpacingMs" apart; the wait lets events through.
#include "download/HttpClient.h"

#include <QDate>
#include <QString>
#include <QUrl>

#include <cstdint>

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

class clsDailyQuotes {
public:
    // The client stays the caller's (the run window's); it must outlive
    // this object.
    explicit clsDailyQuotes(HttpClient* client, QuoteServiceOptions options = QuoteServiceOptions::fromSettings());

    // 0: the answer was read as price rows (QuoteRows holds at least one);
    // 2: no data: the fetch or the reading failed (ErrorText says why when
    // there is more to say than "no data").
    int16_t Error = 0;
    QString ErrorText;
    // The service said it was asked too fast.
    bool TooManyRequests = false;

    // Fills QuoteRows with the days FirstDate..LastDate of Symbol and sets
    // Error. Never throws.
    void DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate, const QDate& LastDate);

    // How many requests it has sent (for the run's bookkeeping and tests).
    int requestCount() const { return requests_; }

private:
    HttpResult request(const QUrl& url);
    bool openSession(); // cookies, then the crumb
    void fetchChart(const QString& symbol, const QDate& first, const QDate& last);
    void fetchTable(const QString& symbol, const QDate& first, const QDate& last);
    void fail(const QString& why);

    HttpClient* client_;
    QuoteServiceOptions options_;
    QString crumb_;
    bool haveSession_ = false;
    RequestSpacing spacing_;
    int requests_ = 0;
};

} // namespace quillon
