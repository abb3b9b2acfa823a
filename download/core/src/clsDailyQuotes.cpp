#include "download/clsDailyQuotes.h"

#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SharedValues.h"
#include "download/HttpClient.h"
#include "download/QuoteSources.h"

namespace quillon {

QuoteServiceOptions QuoteServiceOptions::fromSettings()
{
    QuoteServiceOptions o;
    const QString source = Settings::value(SettingKey::QuoteSource).trimmed().toLower();
    o.source = source == QLatin1String("table.csv") ? Source::TableCsv : Source::Chart;
    o.chartHost = Settings::hostUrl(SettingKey::QuoteChartHost);
    o.cookieUrl = Settings::hostUrl(SettingKey::QuoteCookieUrl);
    o.crumbUrl = Settings::hostUrl(SettingKey::QuoteCrumbUrl);
    o.tableHost = Settings::hostUrl(SettingKey::QuoteHost);
    o.spacingMs = RequestSpacing::fromSetting(SettingKey::QuoteSpacingMs);
    return o;
}

clsDailyQuotes::clsDailyQuotes(HttpClient* client, QuoteServiceOptions options)
    : client_(client), options_(std::move(options)), spacing_(options_.spacingMs)
{
}

HttpResult clsDailyQuotes::request(const QUrl& url)
{
    spacing_.wait();
    ++requests_;
    HttpRequest r(url);
    r.headers.append(std::pair<QByteArray, QByteArray>("Accept", "*/*"));
    HttpResult result = client_->fetch(r);
    spacing_.restart();
    return result;
}

void clsDailyQuotes::fail(const QString& why)
{
    Error = 2;
    ErrorText = why;
}

bool clsDailyQuotes::openSession()
{
    haveSession_ = false;
    crumb_.clear();
    // Any answer will do: it is the cookies that count.
    if (options_.cookieUrl.isValid() && !options_.cookieUrl.isEmpty())
        request(options_.cookieUrl);
    const HttpResult r = request(options_.crumbUrl);
    if (r.failure == HttpFailure::Cancelled) {
        fail(QStringLiteral("cancelled"));
        return false;
    }
    if (quotes::IsTooManyRequests(r.status, r.body)) {
        TooManyRequests = true;
        fail(QStringLiteral("Too Many Requests"));
        return false;
    }
    const QString crumb = r.text().trimmed();
    // A crumb is a short token; a page or a message is no crumb.
    const bool looksRight = !crumb.isEmpty() && crumb.size() <= 64 && !crumb.contains(QLatin1Char('<')) &&
                            !crumb.contains(QLatin1Char('{')) && !crumb.contains(QLatin1Char(' '));
    if (!r.success || !looksRight) {
        fail(r.success ? QStringLiteral("no session crumb") : r.errorText);
        return false;
    }
    crumb_ = crumb;
    haveSession_ = true;
    return true;
}

void clsDailyQuotes::DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate, const QDate& LastDate)
{
    Error = 0;
    ErrorText.clear();
    TooManyRequests = false;
    QuoteRows.clear();
    try {
        if (Symbol.trimmed().isEmpty() || !FirstDate.isValid() || !LastDate.isValid()) {
            fail(QStringLiteral("no symbol or dates"));
            return;
        }
        if (options_.source == QuoteServiceOptions::Source::TableCsv)
            fetchTable(Symbol, FirstDate, LastDate);
        else
            fetchChart(Symbol, FirstDate, LastDate);
    } catch (...) {
        QuoteRows.clear();
        fail(QStringLiteral("the answer could not be read"));
    }
}

void clsDailyQuotes::fetchChart(const QString& symbol, const QDate& first, const QDate& last)
{
    HttpResult r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One fresh session and one retry when the crumb is refused.
        if (!haveSession_ && !openSession()) {
            if (TooManyRequests || attempt == 1 || ErrorText == QLatin1String("cancelled"))
                return;
            if (!openSession())
                return;
        }
        r = request(quotes::ChartAddress(options_.chartHost, symbol, first, last, crumb_));
        if (r.failure == HttpFailure::Cancelled)
            return fail(QStringLiteral("cancelled"));
        if (quotes::IsTooManyRequests(r.status, r.body)) {
            TooManyRequests = true;
            return fail(QStringLiteral("Too Many Requests"));
        }
        const bool crumbRefused = r.status == 401 || r.status == 403 ||
                                  (!r.success && r.body.left(4096).contains("Invalid Crumb"));
        if (crumbRefused && attempt == 0) {
            haveSession_ = false;
            continue;
        }
        break;
    }
    if (!r.success) {
        // chart.error of a failed answer says it better than the status.
        QList<ChartRecord> none;
        const quotes::QuoteReading said = quotes::ReadChartAnswer(r.body, last, none);
        return fail(!said.why.isEmpty() && said.why != QLatin1String("the answer is not a chart") ? said.why
                                                                                               : r.errorText);
    }
    const Outcome<quotes::QuoteAnswer> answer =
        quotes::readChartAnswer(r.body, quotes::QuoteRange{first, last, Clock::today()});
    QuoteRows = answer ? answer->rows : QList<ChartRecord>();
    if (QuoteRows.isEmpty())
        fail(answer ? QString() : answer.error());
}

void clsDailyQuotes::fetchTable(const QString& symbol, const QDate& first, const QDate& last)
{
    const HttpResult r = request(quotes::TableCsvAddress(options_.tableHost, symbol, first, last));
    if (r.failure == HttpFailure::Cancelled)
        return fail(QStringLiteral("cancelled"));
    if (quotes::IsTooManyRequests(r.status, r.body)) {
        TooManyRequests = true;
        return fail(QStringLiteral("Too Many Requests"));
    }
    if (!r.success)
        return fail(r.errorText);
    const Outcome<quotes::QuoteAnswer> answer =
        quotes::readTableCsvAnswer(r.body, quotes::QuoteRange{first, last, Clock::today()});
    QuoteRows = answer ? answer->rows : QList<ChartRecord>();
    if (QuoteRows.isEmpty())
        fail(answer ? QString() : answer.error());
}

} // namespace quillon
