#include "support/LocalHttpServer.h"

#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace quillon::test {

namespace {

// A self-signed P-256 certificate for 127.0.0.1 and localhost, valid from
// 2000 to 2099, and its key; made for these tests and trusted nowhere else.
constexpr char LocalCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBiDCCAS+gAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEyMzU5NTlaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPJpXUF2QZdRru0B
Flc8xqOOQaupV8t3Xk6rYGxCAW17Ewy9LbzC5vA74xycuAY4h+6FXEWaz5TFX9JF
/isor5SjcDBuMBoGA1UdEQQTMBGHBH8AAAGCCWxvY2FsaG9zdDAPBgNVHRMBAf8E
BTADAQH/MAsGA1UdDwQEAwIChDATBgNVHSUEDDAKBggrBgEFBQcDATAdBgNVHQ4E
FgQUiLTELsqn4UXx4EcNZ6lLrhBwkoQwCgYIKoZIzj0EAwIDRwAwRAIgHmpdgbhW
b7JIVcuBMWu5xpLyYuFQa9O/7iOUz1P+9W4CIFcAdS+4E5E+IYaPqhjYl/JC3AVj
8vx1zrfICwErwqLi
-----END CERTIFICATE-----
)";
constexpr char LocalKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgl0o6p/6Rz8c3oSPO
VeNAgOLiXGmikY1eXKYUCphSVJWhRANCAATyaV1BdkGXUa7tARZXPMajjkGrqVfL
d15Oq2BsQgFtexMMvS28wubwO+McnLgGOIfuhVxFms+UxV/SRf4rKK+U
-----END PRIVATE KEY-----
)";

QByteArray usualReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

HttpRoute HttpRoute::text(const QByteArray& body, int status)
{
    HttpRoute r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return r;
}

HttpRoute HttpRoute::redirect(const QByteArray& location, int status)
{
    HttpRoute r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

// One accepted connection: reads one request, answers it as its route says
// and closes. It goes when the socket does.
class HttpConnection : public QObject {
public:
    HttpConnection(LocalHttpServer* server, QTcpSocket* socket)
        : QObject(server), server_(server), socket_(socket)
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        // Over TLS the request may have come with the handshake.
        QMetaObject::invokeMethod(this, [this] { read(); }, Qt::QueuedConnection);
    }

private:
    void read()
    {
        if (answered_) {
            socket_->readAll(); // one request a connection; the rest is ignored
            return;
        }
        buffer_ += socket_->readAll();
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        answered_ = true;

        ReceivedRequest request;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.path = QUrl::fromEncoded(request.target).path();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        server_->requests_.append(request);
        route_ = server_->answerFor(request.path);

        if (route_.hangUp)
            return socket_->disconnectFromHost();
        if (route_.silent)
            return;
        if (route_.delayMs > 0)
            QTimer::singleShot(route_.delayMs, this, [this] { answer(); });
        else
            answer();
    }

    void answer()
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route_.status) + ' '
            + (route_.reason.isEmpty() ? usualReason(route_.status) : route_.reason) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : route_.headers) {
            hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
            head += name + ": " + value + "\r\n";
        }
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(route_.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket_->write(head);

        body_ = route_.body;
        if (route_.dropAfter >= 0)
            body_.truncate(route_.dropAfter);
        if (route_.chunkSize <= 0) {
            socket_->write(body_);
            return socket_->disconnectFromHost(); // after the data is out
        }
        auto* timer = new QTimer(this);
        timer->setInterval(route_.chunkIntervalMs);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            socket_->write(body_.mid(sent_, route_.chunkSize));
            sent_ += route_.chunkSize;
            if (sent_ >= body_.size()) {
                timer->stop();
                socket_->disconnectFromHost();
            }
        });
        timer->start();
    }

    LocalHttpServer* server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    HttpRoute route_;
    QByteArray body_;
    qsizetype sent_ = 0;
    bool answered_ = false;
};

LocalHttpServer::LocalHttpServer(Scheme scheme, QObject* parent) : QObject(parent), scheme_(scheme)
{
    if (scheme == Scheme::Https) {
        auto tls = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate());
        config.setPrivateKey(QSslKey(QByteArray(LocalKey), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(config);
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // Over TLS a connection is pending only after its handshake.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::accept);
    server_->listen(QHostAddress::LocalHost, 0);
}

QSslCertificate LocalHttpServer::certificate()
{
    return QSslCertificate(QByteArray(LocalCertificate), QSsl::Pem);
}

TrustLocalCertificate::TrustLocalCertificate() : previous_(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration config = previous_;
    config.addCaCertificate(LocalHttpServer::certificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

TrustLocalCertificate::~TrustLocalCertificate()
{
    QSslConfiguration::setDefaultConfiguration(previous_);
}

LocalHttpServer::~LocalHttpServer()
{
    server_->close();
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

QUrl LocalHttpServer::url(const QString& path) const
{
    const QLatin1String scheme(scheme_ == Scheme::Https ? "https" : "http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port()).arg(path));
}

int LocalHttpServer::openConnections() const
{
    int open = 0;
    for (const QTcpSocket* s : findChildren<QTcpSocket*>())
        if (s->state() != QAbstractSocket::UnconnectedState)
            ++open;
    return open;
}

HttpRoute LocalHttpServer::answerFor(const QString& path) const
{
    const auto it = routes_.constFind(path);
    if (it != routes_.constEnd())
        return *it;
    return HttpRoute::text("no route for " + path.toUtf8(), 404);
}

void LocalHttpServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection())
        new HttpConnection(this, socket);
}

} // namespace quillon::test
