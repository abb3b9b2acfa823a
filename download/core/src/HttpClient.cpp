/*
 * Fetches web addresses asynchronously and reports each outcome in one result. HttpClient::get()
 * creates an HttpDownload and passes its start to the HostQueue, which calls it now or later. The
 * download follows redirects itself, hop by hop, and watches for silence and for oversized
 * answers. Every ending, good or bad, goes through finish(), which emits finished once and
 * schedules the object's deletion. The client owns the network manager, the cookie jar and the
 * downloads, and saves the cookies after each finished one.
 */
#include "download/core/HttpClient.h"

#include "FileCookieJar.h"
#include "HostQueue.h"

#include "common/Settings.h"
#include "common/SideFiles.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillon {

namespace {

constexpr std::chrono::milliseconds DefaultTimeout{60000};

// The system's proxy for every address but the loopback ones, which a proxy
// could not reach for us anyway.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// The text goes into error messages; toDisplayString leaves out a password contained in the
// address.
QString addressText(const QUrl& url)
{
    return url.toDisplayString();
}

QString seconds(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0, 'g', 6) + QStringLiteral(" s");
}

// Other 3xx answers, such as 304, are not followed and end as a status failure in replyFinished().
bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Whole megabytes are shortened and anything else stays exact: 67108864 gives "64 MB", 524288
// gives "524288 bytes".
QString megabytes(qint64 bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace

HttpClientOptions HttpClientOptions::fromSettings()
{
    HttpClientOptions o;
    o.userAgent = Settings::value(SettingKey::UserAgent).trimmed();
    if (o.userAgent.isEmpty())
        o.userAgent = Settings::defaultValue(SettingKey::UserAgent);
    bool ok = false;
    const double secs = Settings::value(SettingKey::DownloadTimeout).trimmed().toDouble(&ok);
    // Fractions are allowed, so "2.5" becomes 2500 ms. Text that is no number, zero, a negative
    // value or more than a day gives DefaultTimeout.
    o.timeout = ok && secs > 0 && secs <= 24 * 3600
        ? std::chrono::milliseconds(qint64(secs * 1000.0))
        : DefaultTimeout;
    const double mb = Settings::value(SettingKey::DownloadMaxMB).trimmed().toDouble(&ok);
    // "0.5" becomes 524288 bytes. A value out of range or unreadable leaves maxBytes as the
    // options were constructed.
    if (ok && mb > 0 && mb <= 1024 * 1024)
        o.maxBytes = qint64(mb * 1024 * 1024);
    o.cookieFile = SideFiles::cookieFile();
    return o;
}

QString HttpResult::reasonFrom() const
{
    if (success)
        return QString();
    // Without the query, which may carry a session's token.
    return QStringLiteral("%1 from %2").arg(reason, finalUrl.toDisplayString(QUrl::RemoveQuery));
}

// Zero is a valid answer and means no gap; a negative or unreadable setting falls back to the
// default of the same key.
std::chrono::milliseconds spacingSetting(const char* key)
{
    bool ok = false;
    const int ms = Settings::value(key).trimmed().toInt(&ok);
    return std::chrono::milliseconds(ok && ms >= 0 ? ms : Settings::defaultValue(key).toInt());
}

// ---------------------------------------------------------------- download

HttpDownload::HttpDownload(HttpClient* client, QNetworkAccessManager* manager,
                           const HttpRequest& request, const QString& userAgent,
                           std::chrono::milliseconds timeout, int maxRedirects, qint64 maxBytes)
    : QObject(client)
    , manager_(manager)
    , request_(request)
    , userAgent_(userAgent)
    , timeout_(request.timeout.count() > 0 ? request.timeout : timeout)
    , maxRedirects_(maxRedirects)
    , maxBytes_(maxBytes > 0 ? maxBytes : 64LL * 1024 * 1024)
{
    result_.finalUrl = request.url;
    // The timer measures silence, not total time: each sign of data restarts it, so a slow
    // download may run longer than timeout_ as long as data keeps coming.
    idle_.setSingleShot(true);
    idle_.setInterval(timeout_);
    connect(&idle_, &QTimer::timeout, this, &HttpDownload::timedOut);
}

// Deleting a download ends its transfer without emitting finished; only the queue learns of it,
// through destroyed.
HttpDownload::~HttpDownload()
{
    dropReply();
}

// Works before start() too: without a reply only the result is set and finished is emitted, and
// the queue later skips the entry. The signal goes out before this call returns.
void HttpDownload::cancel()
{
    if (finished_)
        return;
    dropReply();
    fail(HttpFailure::Cancelled, QString());
}

// Runs once for the first address and again for every redirect hop. A previous reply must have
// been dropped by then, because reply_ is overwritten.
void HttpDownload::start(const QUrl& url)
{
    result_.finalUrl = url;
    QNetworkRequest req(url);
    // Qt must not follow redirects on its own, or replyFinished() could not check and count each
    // hop.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // Accept-Encoding stays Qt's own (gzip, deflate), which it then unpacks.
    for (const auto& [name, value] : request_.headers)
        req.setRawHeader(name, value);

    reply_ = manager_->get(req);
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::finished, this, &HttpDownload::replyFinished);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        idle_.start();
        // A declared length over the limit ends the download before its body has been received.
        const QVariant length = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (length.isValid())
            checkSize(length.toLongLong());
    });
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        idle_.start();
        // total is -1 when the length is unknown, so the larger value is then the count received
        // so far. checkSize() may finish the download, hence the test before progress is emitted.
        checkSize(std::max(received, total));
        if (!finished_)
            emit progress(received, total);
    });
    // Started here as well, so that a server which never answers also runs into the timeout.
    idle_.start();
}

void HttpDownload::checkSize(qint64 size)
{
    if (finished_ || size <= maxBytes_)
        return;
    dropReply();
    fail(HttpFailure::TooLarge, QStringLiteral("the answer is larger than the limit of %1 (setting %2)")
                                    .arg(megabytes(maxBytes_), QLatin1String(SettingKey::DownloadMaxMB)));
}

void HttpDownload::dropReply()
{
    idle_.stop();
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    // reply_ is cleared and the signals are cut before abort(), since abort() makes the reply emit
    // finished and replyFinished() would take that for an answer. deleteLater() is needed because
    // this can run inside one of the reply's own signals.
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    disconnect(reply, nullptr, &idle_, nullptr);
    reply->abort();
    reply->deleteLater();
}

void HttpDownload::replyFinished()
{
    if (!reply_ || finished_)
        return;
    idle_.stop();
    QNetworkReply* reply = reply_;
    const QUrl url = reply->url();
    result_.finalUrl = url;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    result_.status = status;
    result_.body = reply->readAll();

    if (isFollowedRedirect(status) && reply->hasRawHeader("Location")) {
        const QByteArray raw = reply->rawHeader("Location");
        const QUrl target = QUrl::fromEncoded(raw);
        const QUrl location = target.isValid() ? url.resolved(target) : target;
        dropReply();
        if (!redirectAllowedFrom(url, location, raw))
            return;
        // redirects_ counts the hops already followed. With a limit of 5, a redirect that arrives
        // after five hops fails the download.
        if (redirects_ >= maxRedirects_) {
            fail(HttpFailure::Redirect,
                 QStringLiteral("more than %1 redirects").arg(maxRedirects_));
            return;
        }
        ++redirects_;
        // The redirect's own body is discarded, so the result carries only the last answer. The
        // next hop starts directly, without another turn in the queue.
        result_.body.clear();
        start(location);
        return;
    }

    // Everything still needed from the reply is copied before dropReply() aborts it.
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    const QString phrase =
        QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    dropReply();
    // Success needs both a 2xx status and no transport error, so a 200 that breaks off midway ends
    // as a Network failure. A 404 becomes a Status failure with the reason "HTTP 404", and its
    // body stays in the result.
    if (status >= 200 && status < 300 && error == QNetworkReply::NoError) {
        result_.success = true;
        result_.failure = HttpFailure::None;
        result_.errorText.clear();
        result_.reason.clear();
        finish();
    } else if (status != 0 && (status < 200 || status >= 300)) {
        QString why = QStringLiteral("HTTP status %1").arg(status);
        if (!phrase.isEmpty())
            why += QLatin1Char(' ') + phrase;
        fail(HttpFailure::Status, why, QStringLiteral("HTTP %1").arg(status));
    } else {
        fail(HttpFailure::Network, errorString);
    }
}

// Returns true if the hop may go on. On false the download has already failed and finished, so the
// caller must simply return.
bool HttpDownload::redirectAllowedFrom(const QUrl& from, const QUrl& to, const QByteArray& location)
{
    if (HttpClient::redirectAllowed(from, to))
        return true;
    const bool downgrade = from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http");
    // An address that is not valid is named as the server sent it.
    const QString named = to.isValid() && !to.host().isEmpty()
        ? addressText(to)
        : QString::fromLatin1(location.left(200)).simplified();
    fail(HttpFailure::Redirect,
         (downgrade ? QStringLiteral("refused a redirect from https to http (%1)")
                    : QStringLiteral("refused a redirect to %1"))
             .arg(named));
    return false;
}

void HttpDownload::timedOut()
{
    if (finished_)
        return;
    dropReply();
    fail(HttpFailure::TimedOut, QStringLiteral("no data for %1").arg(seconds(timeout_)));
}

// Sets the failure and ends the download. errorText is the full sentence with the address of the
// latest hop; reason is the short form and repeats why when no shorter text is given.
void HttpDownload::fail(HttpFailure failure, const QString& why, const QString& reason)
{
    result_.success = false;
    result_.failure = failure;
    result_.reason = failure == HttpFailure::Cancelled ? QStringLiteral("cancelled")
        : reason.isEmpty()                             ? why
                                                       : reason;
    // Both values go into a single arg() call, so a percent sign in the address, as in "%20", is
    // not mistaken for a placeholder.
    result_.errorText = failure == HttpFailure::Cancelled
        ? QStringLiteral("Download of %1 cancelled").arg(addressText(result_.finalUrl))
        : QStringLiteral("Download of %1 failed: %2").arg(addressText(result_.finalUrl), why);
    finish();
}

void HttpDownload::finish()
{
    if (finished_)
        return;
    // Set before the signal, so a handler that calls cancel() finds the download ended and does
    // nothing. Deletion waits for the event loop; whoever keeps the pointer longer needs a
    // QPointer.
    finished_ = true;
    idle_.stop();
    emit finished(result_);
    deleteLater();
}

// ------------------------------------------------------------------ client

HttpClient::HttpClient(QObject* parent) : HttpClient(HttpClientOptions::fromSettings(), parent) {}

HttpClient::HttpClient(const HttpClientOptions& options, QObject* parent)
    : QObject(parent)
    , options_(options)
    , manager_(new QNetworkAccessManager(this))
    , cookies_(new FileCookieJar(options.cookieFile, this))
    , queue_(new HostQueue(this))
{
    // Options built by hand may lack these values, and a timeout under one millisecond from the
    // settings was cut to 0; both get the defaults.
    if (options_.timeout.count() <= 0)
        options_.timeout = DefaultTimeout;
    if (options_.userAgent.isEmpty())
        options_.userAgent = Settings::defaultValue(SettingKey::UserAgent);
    manager_->setProxyFactory(new SystemProxyFactory); // the manager owns it
    manager_->setCookieJar(cookies_);
    cookies_->setParent(this); // setCookieJar took it; the client keeps it
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Cancelling at quit gives the callers of running and waiting downloads their finished signal.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &HttpClient::cancelAll);
}

HttpClient::~HttpClient()
{
    // The downloads go first: their replies must not outlive the manager.
    const QList<HttpDownload*> running = findChildren<HttpDownload*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(running);
    saveCookies();
    delete manager_;
    manager_ = nullptr;
}

HttpDownload* HttpClient::get(const HttpRequest& request)
{
    auto* download = new HttpDownload(this, manager_, request, options_.userAgent, options_.timeout,
                                      options_.maxRedirects, options_.maxBytes);
    // Connected before the caller gets the pointer, so the cookies are saved by the time the
    // caller's own directly connected handler runs.
    connect(download, &HttpDownload::finished, this, &HttpClient::saveCookies);
    const QUrl url = request.url;
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty()) {
        // Failed later, so that a caller connects to `finished` first.
        QMetaObject::invokeMethod(download, [download] {
            download->fail(HttpFailure::Network, QStringLiteral("not a web address"));
        }, Qt::QueuedConnection);
    } else {
        // The callback can wait in the queue longer than the download lives, so it holds a guarded
        // pointer instead of a plain one.
        QPointer<HttpDownload> guard(download);
        queue_->enqueue(url.host(), download, [guard, url] {
            if (guard && !guard->isFinished())
                guard->start(url);
        });
    }
    return download;
}

void HttpClient::setHostSpacing(const QString& host, std::chrono::milliseconds spacing)
{
    queue_->setSpacing(host, spacing);
}

void HttpClient::cancelAll()
{
    // The list is a snapshot taken first, since handlers of finished may add downloads; those new
    // ones are not cancelled. Finished ones awaiting deletion ignore the call.
    const QList<HttpDownload*> running = findChildren<HttpDownload*>(Qt::FindDirectChildrenOnly);
    for (HttpDownload* d : running)
        d->cancel();
}

void HttpClient::saveCookies()
{
    cookies_->save();
}

// Allows http to https and hops within one scheme, but refuses https to http, other schemes and
// addresses without a host.
bool HttpClient::redirectAllowed(const QUrl& from, const QUrl& to)
{
    if (!to.isValid() || !isWebScheme(to.scheme()) || to.host().isEmpty())
        return false;
    return !(from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"));
}

} // namespace quillon
