#include "download/core/clsDailyQuotes.h"

#include "common/Clock.h"
#include "common/Settings.h"
#include "download/core/HttpClient.h"
#include "download/core/QuoteSources.h"

namespace quillon {

QuoteServiceOptions QuoteServiceOptions::fromSettings()
{
    QuoteServiceOptions o;
    const QString source = Settings::value(SettingKey::QuoteSource).trimmed().toLower();
    // Chart is the fallback: " Table.CSV " still selects the table after trimming and lowering,
    // while an empty or unknown value gives Chart.
    o.source = source == QLatin1String("table.csv") ? Source::TableCsv : Source::Chart;
    o.chartHost = Settings::hostUrl(SettingKey::QuoteChartHost);
    o.cookieUrl = Settings::hostUrl(SettingKey::QuoteCookieUrl);
    o.crumbUrl = Settings::hostUrl(SettingKey::QuoteCrumbUrl);
    o.tableHost = Settings::hostUrl(SettingKey::QuoteHost);
    o.spacingMs = int(spacingSetting(SettingKey::QuoteSpacingMs).count());
    return o;
}

clsDailyQuotes::clsDailyQuotes(HttpClient* client, QuoteServiceOptions options, QObject* parent)
    : QObject(parent), client_(client), options_(std::move(options))
{
    // The spacing is set by host, so two addresses on one host share it. The loop reads options_,
    // since the options parameter has already been moved from. An address without a host is passed
    // over.
    for (const QUrl& url : {options_.chartHost, options_.cookieUrl, options_.crumbUrl, options_.tableHost})
        if (!url.host().isEmpty())
            client_->setHostSpacing(url.host(), std::chrono::milliseconds(options_.spacingMs));
}

clsDailyQuotes::~clsDailyQuotes()
{
    // Cuts the link so that a late answer cannot call into a destroyed object. The request itself
    // is not cancelled here.
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void clsDailyQuotes::send(const QUrl& url, Next next)
{
    // A single download can take up to eight requests: cookie and crumb, both again after a failed
    // session, a chart, then cookie, crumb and chart once more after a refused crumb.
    ++requests_;
    HttpRequest r(url);
    r.headers.append(std::pair<QByteArray, QByteArray>("Accept", "*/*"));
    next_ = next;
    download_ = client_->get(r);
    connect(download_, &HttpDownload::finished, this, &clsDailyQuotes::answered);
}

void clsDailyQuotes::answered(const HttpResult& r)
{
    download_ = nullptr;
    if (!busy_)
        return;
    // Handled before the next step is called, so a cancelled request is not taken for a failed one
    // and tried again.
    if (r.failure == HttpFailure::Cancelled) {
        QuoteFetch f;
        f.why = QStringLiteral("cancelled");
        f.cancelled = true;
        return deliver(f);
    }
    // Taken out and cleared before the call, because the step may call send(), which stores the
    // following step in next_.
    const Next next = next_;
    next_ = nullptr;
    (this->*next)(r);
}

void clsDailyQuotes::fail(const QString& why)
{
    QuoteFetch f;
    f.why = why;
    // Passes on the flag as it stands, so a step that meets the limit must set TooManyRequests
    // before it calls fail().
    f.tooManyRequests = TooManyRequests;
    deliver(f);
}

void clsDailyQuotes::succeed(QList<ChartRecord> rows, QList<quotes::QuoteSplit> splits)
{
    QuoteFetch f;
    f.ok = true;
    f.rows = std::move(rows);
    f.splits = std::move(splits);
    deliver(f);
}

void clsDailyQuotes::deliver(QuoteFetch fetch)
{
    // Cleared before the signal, so that a slot connected to finished can start the next download
    // at once. The public fields are also filled by then.
    busy_ = false;
    Error = fetch.ok ? 0 : 2;
    ErrorText = fetch.why;
    TooManyRequests = fetch.tooManyRequests;
    emit finished(fetch);
}

void clsDailyQuotes::cancel()
{
    if (!busy_)
        return;
    if (download_) {
        download_->cancel(); // answered() delivers
        return;
    }
    QuoteFetch f;
    f.why = QStringLiteral("cancelled");
    f.cancelled = true;
    deliver(f);
}

void clsDailyQuotes::DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate, const QDate& LastDate)
{
    // A call during a running download is dropped without a finished signal of its own.
    if (busy_)
        return;
    busy_ = true;
    Error = 0;
    ErrorText.clear();
    TooManyRequests = false;
    symbol_ = Symbol;
    first_ = FirstDate;
    last_ = LastDate;
    attempt_ = 0;
    sessionRetried_ = false;
    if (Symbol.trimmed().isEmpty() || !FirstDate.isValid() || !LastDate.isValid()) {
        // After this returns, as every answer.
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("no symbol or dates")); }, Qt::QueuedConnection);
        return;
    }
    if (options_.source == QuoteServiceOptions::Source::TableCsv)
        send(quotes::TableCsvAddress(options_.tableHost, symbol_, first_, last_), &clsDailyQuotes::afterTable);
    else
        sessionThenChart();
}

// --------------------------------------------------------------- chart

void clsDailyQuotes::sessionThenChart()
{
    if (haveSession_)
        return requestChart();
    openSession();
}

void clsDailyQuotes::openSession()
{
    haveSession_ = false;
    crumb_.clear();
    // Any answer will do: it is the cookies that count.
    if (options_.cookieUrl.isValid() && !options_.cookieUrl.isEmpty())
        send(options_.cookieUrl, &clsDailyQuotes::afterCookie);
    else
        send(options_.crumbUrl, &clsDailyQuotes::afterCrumb);
}

void clsDailyQuotes::afterCookie(const HttpResult&)
{
    send(options_.crumbUrl, &clsDailyQuotes::afterCrumb);
}

void clsDailyQuotes::afterCrumb(const HttpResult& r)
{
    if (quotes::IsTooManyRequests(r.status, r.body)) {
        TooManyRequests = true;
        return fail(QStringLiteral("Too Many Requests"));
    }
    const QString crumb = r.text().trimmed();
    // A crumb is a short token; a page or a message is no crumb.
    const bool looksRight = !crumb.isEmpty() && crumb.size() <= 64 && !crumb.contains(QLatin1Char('<')) &&
                            !crumb.contains(QLatin1Char('{')) && !crumb.contains(QLatin1Char(' '));
    if (!r.success || !looksRight) {
        // ErrorText carries the reason over to sessionFailed(), which reports it if no further try
        // is left. A successful answer with an unusable crumb has no failure reason, so it gets
        // its own text.
        ErrorText = r.success ? QStringLiteral("no session crumb from %1").arg(r.finalUrl.toDisplayString())
                              : r.reasonFrom();
        return sessionFailed();
    }
    crumb_ = crumb;
    haveSession_ = true;
    requestChart();
}

void clsDailyQuotes::sessionFailed()
{
    // One more try at a session on the first attempt; none after a refused crumb.
    if (attempt_ == 0 && !sessionRetried_) {
        sessionRetried_ = true;
        return openSession();
    }
    fail(ErrorText);
}

void clsDailyQuotes::requestChart()
{
    send(quotes::ChartAddress(options_.chartHost, symbol_, first_, last_, crumb_), &clsDailyQuotes::afterChart);
}

void clsDailyQuotes::afterChart(const HttpResult& r)
{
    if (quotes::IsTooManyRequests(r.status, r.body)) {
        TooManyRequests = true;
        return fail(QStringLiteral("Too Many Requests"));
    }
    const bool crumbRefused = r.status == 401 || r.status == 403 ||
                              (!r.success && r.body.left(4096).contains("Invalid Crumb"));
    if (crumbRefused && attempt_ == 0) {
        // One fresh session and one retry when the crumb is refused.
        attempt_ = 1;
        haveSession_ = false;
        return sessionThenChart();
    }
    QList<ChartRecord> rows;
    if (!r.success) {
        // chart.error of a failed answer says it better than the status.
        const Outcome<quotes::QuoteAnswer> said =
            quotes::readChartAnswer(r.body, quotes::QuoteRange{QDate(), last_, QDate()});
        return fail(!said && !said.error().isEmpty() && said.error() != QLatin1String("the answer is not a chart")
                        ? said.error() + QStringLiteral(", ") + r.reasonFrom()
                        : r.reasonFrom());
    }
    const Outcome<quotes::QuoteAnswer> answer =
        quotes::readChartAnswer(r.body, quotes::QuoteRange{first_, last_, Clock::today()});
    if (!answer)
        return fail(answer.error());
    if (answer->rows.isEmpty())
        return fail(QStringLiteral("no price rows in the answer"));
    rows = answer->rows;
    succeed(std::move(rows), answer->splits);
}

// ----------------------------------------------------------- table.csv

void clsDailyQuotes::afterTable(const HttpResult& r)
{
    // Asked before the success check, so that the limit is reported as such and sets its flag
    // instead of ending as an ordinary failure.
    if (quotes::IsTooManyRequests(r.status, r.body)) {
        TooManyRequests = true;
        return fail(QStringLiteral("Too Many Requests"));
    }
    if (!r.success)
        return fail(r.reasonFrom());
    const Outcome<quotes::QuoteAnswer> answer =
        quotes::readTableCsvAnswer(r.body, quotes::QuoteRange{first_, last_, Clock::today()});
    if (!answer)
        return fail(answer.error());
    if (answer->rows.isEmpty())
        return fail(QStringLiteral("no price rows in the answer"));
    QList<ChartRecord> rows = answer->rows;
    succeed(std::move(rows));
}

} // namespace quillon
