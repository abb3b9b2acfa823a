#pragma once
// The one HTTP client of the program: every download goes through it, and
// every default a download has is set here. Downloads are asynchronous: the
// caller connects to `finished` and goes on when it comes; nothing here
// waits in a nested event loop.
//
//   HttpClient client(this);                          // defaults from the settings
//   client.setHostSpacing(host, 334ms);               // one at a time, 334 ms apart
//   HttpDownload* d = client.get(HttpRequest(url));
//   connect(d, &HttpDownload::progress, bar, ...);
//   connect(d, &HttpDownload::finished, this, [](const HttpResult& r) { ... });
//   d->cancel();                                      // ends it at once
//
// Defaults: the User-Agent of the "UserAgent" setting; a transfer time-out of
// "DownloadTimeout" seconds (60) without a byte arriving; at most
// "DownloadMaxMB" megabytes (64) in one answer; redirects followed up to
// maxRedirects, never from https to http, nor to another scheme or an
// address that is not valid; the system proxy (loopback addresses are
// reached directly); gzip and deflate answers accepted and unpacked; cookies
// kept, in a file when one is given.
//
// Only a 2xx answer is a success. Any other status is a failure whatever the
// body holds; the body is kept for the message.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace quillon {

class FileCookieJar;
class HostQueue;
class HttpClient;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    HttpRequest() = default;
    explicit HttpRequest(QUrl address) : url(std::move(address)) {}

    QUrl url;
    HttpHeaders headers;                   // sent as given; a User-Agent here wins
    std::chrono::milliseconds timeout{0};  // 0: the client's transfer time-out
};

// Why a download failed.
enum class HttpFailure {
    None,
    Status,    // the server answered, with a status other than 2xx
    Network,   // no answer or a broken one: refused, dropped, bad host
    TimedOut,  // nothing arrived for the time-out
    Redirect,  // too many redirects, or one refused
    TooLarge,  // the answer is larger than the client's limit
    Cancelled, // cancel(), the client going away, or the program quitting
};

struct HttpResult {
    bool success = false;
    HttpFailure failure = HttpFailure::Cancelled;
    int status = 0;       // the last HTTP status received; 0 when none came
    QString errorText;    // empty on success; names the address and the status
    QString reason;       // empty on success; why, without the address ("HTTP 500",
                          // "Connection refused", "no data for 60 s")
    QByteArray body;      // on a failure, what arrived (the server's error page)
    QUrl finalUrl;        // the address answered, after redirects

    // The body as UTF-8 text.
    QString text() const { return QString::fromUtf8(body); }
    // The reason with the address, less its query: "HTTP 500 from http://host/x".
    QString reasonFrom() const;
};

struct HttpClientOptions {
    QString userAgent;
    std::chrono::milliseconds timeout{60000};
    int maxRedirects = 10;
    qint64 maxBytes = 64LL * 1024 * 1024; // the most one answer may bring
    QString cookieFile;   // empty: cookies live as long as the client

    // The User-Agent, time-out and size-limit settings and the user's cookies.txt, the
    // other fields at their defaults.
    static HttpClientOptions fromSettings();
};

// One download in progress. It belongs to its client, and deletes itself
// once `finished` has been delivered; keep the result, not the handle (or
// hold it in a QPointer). Deleting it, or its client, ends the transfer
// without `finished`.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    ~HttpDownload() override;

    // Stops the transfer (aborting the request in flight, or taking it out
    // of its host's queue) and delivers `finished` with
    // HttpFailure::Cancelled before it returns. Nothing happens once finished.
    void cancel();

    bool isFinished() const { return finished_; }
    const HttpResult& result() const { return result_; }
    QUrl url() const { return request_.url; }

signals:
    // Bytes received of the current answer, and its size (-1 when unknown).
    void progress(qint64 received, qint64 total);
    // Exactly once per download, unless it is deleted first.
    void finished(const quillon::HttpResult& result);

private:
    friend class HttpClient;
    HttpDownload(HttpClient* client, QNetworkAccessManager* manager, const HttpRequest& request,
                 const QString& userAgent, std::chrono::milliseconds timeout, int maxRedirects,
                 qint64 maxBytes);

    void start(const QUrl& url);
    void checkSize(qint64 size);
    void replyFinished();
    bool redirectAllowedFrom(const QUrl& from, const QUrl& to, const QByteArray& location); // fails when not
    void timedOut();
    void dropReply();
    void fail(HttpFailure failure, const QString& why, const QString& reason = QString());
    void finish();

    QNetworkAccessManager* manager_;
    HttpRequest request_;
    QString userAgent_;
    std::chrono::milliseconds timeout_;
    int maxRedirects_;
    qint64 maxBytes_;
    int redirects_ = 0;
    QPointer<QNetworkReply> reply_;
    QTimer idle_;
    HttpResult result_;
    bool finished_ = false;
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    explicit HttpClient(const HttpClientOptions& options, QObject* parent = nullptr);
    ~HttpClient() override; // ends every download still running

    const HttpClientOptions& options() const { return options_; }

    // Starts a download; `finished` always comes after this returns.
    HttpDownload* get(const HttpRequest& request);

    // Downloads to host (case-insensitive) go one at a time from now on,
    // each started at least `spacing` after the previous one to the host
    // ended; the rest wait in the client's queue, in the order asked for.
    void setHostSpacing(const QString& host, std::chrono::milliseconds spacing);

    // Cancels every download still running.
    void cancelAll();

    // Writes the cookie file now (it is written after each download too).
    void saveCookies();

    // Whether a redirect from `from` to `to` is followed: http and https
    // only, and never from https down to http.
    static bool redirectAllowed(const QUrl& from, const QUrl& to);

private:
    HttpClientOptions options_;
    QNetworkAccessManager* manager_;
    FileCookieJar* cookies_;
    HostQueue* queue_;
};

// A spacing setting in milliseconds: its value when a whole number of 0 or
// more, its default otherwise.
std::chrono::milliseconds spacingSetting(const char* key);

} // namespace quillon
