#pragma once
// A real HTTP/1.1 server on 127.0.0.1 (a free port) for the download tests.
// Each path answers as the test scripts it: status, headers, body, a delay,
// a body sent slowly, silence, a redirect, a dropped connection. Every
// connection serves one request and is then closed.
//
//   quillon::test::LocalHttpServer server;
//   QVERIFY(server.isListening());
//   server.route("/quotes.csv", HttpRoute::text("Date,Close\n"));
//   server.route("/old", HttpRoute::redirect("/quotes.csv"));
//   QUrl url = server.url("/old");
//
// A path nobody scripted answers 404. The query does not take part in
// matching. LocalHttpServer::Scheme::Https serves over TLS with a
// self-signed certificate for 127.0.0.1, which a TrustLocalCertificate
// guard makes the client accept.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <utility>

namespace quillon::test {

struct HttpRoute {
    int status = 200;
    QByteArray reason;                              // empty: the usual phrase
    QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length added unless given
    QByteArray body;
    int delayMs = 0;          // wait this long before the status line
    int chunkSize = 0;        // > 0: the body goes in pieces of this size ...
    int chunkIntervalMs = 0;  // ... this far apart
    bool silent = false;      // read the request, never answer, keep the line open
    bool hangUp = false;      // close the connection as soon as the request arrived
    qint64 dropAfter = -1;    // >= 0: close after this many bytes of the body

    static HttpRoute text(const QByteArray& body, int status = 200);
    static HttpRoute redirect(const QByteArray& location, int status = 302);
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;                      // as sent: path and query
    QString path;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Http, Https };

    explicit LocalHttpServer(QObject* parent = nullptr) : LocalHttpServer(Scheme::Http, parent) {}
    explicit LocalHttpServer(Scheme scheme, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    bool isListening() const { return server_->isListening(); }
    quint16 port() const { return server_->serverPort(); }
    QUrl url(const QString& path) const; // "http://127.0.0.1:port" + path (or https)

    // The certificate the https server presents.
    static QSslCertificate certificate();

    void route(const QString& path, const HttpRoute& answer) { routes_.insert(path, answer); }

    // Every request read so far, oldest first.
    const QList<ReceivedRequest>& requests() const { return requests_; }
    // Connections the server still holds open.
    int openConnections() const;

private:
    friend class HttpConnection;
    HttpRoute answerFor(const QString& path) const;
    void accept();

    Scheme scheme_;
    std::unique_ptr<QTcpServer> server_;
    QHash<QString, HttpRoute> routes_;
    QList<ReceivedRequest> requests_;
};

// Adds the local server's certificate to the trusted ones of every TLS
// connection made while the guard lives.
class TrustLocalCertificate {
public:
    TrustLocalCertificate();
    ~TrustLocalCertificate();
    TrustLocalCertificate(const TrustLocalCertificate&) = delete;
    TrustLocalCertificate& operator=(const TrustLocalCertificate&) = delete;

private:
    QSslConfiguration previous_;
};

} // namespace quillon::test
