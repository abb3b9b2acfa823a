// The HTTP client against the local server: answers and statuses,
// redirects, time-outs, cancelling, broken connections, a large body, the
// client or its owner going away mid-request, cookies kept in a file and the
// defaults the settings give.
#include "common/Settings.h"
#include "common/SideFiles.h"
#include "download/core/HttpClient.h"
#include "support/HttpWait.h"
#include "support/LocalHttpServer.h"
#include "support/TestSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quillon;
using quillon::test::HttpRoute;
using quillon::test::LocalHttpServer;
using quillon::test::TempSettings;
using namespace std::chrono_literals;

// Most tests here follow one path: set a route on the shared loopback server, build a client from
// options, send one request, then compare the result and often what the server logged. The _data
// functions hold the cases as table rows, and the two metatype declarations let a route and a
// failure kind be columns of such a table. One server serves the whole run, so its routes, request
// log and count of open connections carry over from test to test. For that reason paths differ per
// row, log sizes are compared with an earlier reading, and many tests end by waiting until no
// connection is open.
Q_DECLARE_METATYPE(quillon::HttpFailure)
Q_DECLARE_METATYPE(quillon::test::HttpRoute)

namespace {

// The reflected CRC-32 that gzip uses, taken bit by bit without a table. Empty input gives 0,
// since the start value is all ones and the result is inverted.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        // The bracket on the right is a mask: 0 - 1 wraps to all ones when the low bit is set and
        // 0 - 0 stays zero, so the polynomial is mixed in only for a set bit, with no branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip member: header, the raw deflate stream qCompress holds between its
// length prefix, zlib header and Adler-32, then CRC-32 and size.
QByteArray gzip(const QByteArray& data)
{
    // The data must not be empty: qCompress then returns only its length prefix, and there would
    // be no deflate stream to cut out below.
    const QByteArray zlib = qCompress(data);
    // The length is given because the literal holds zero bytes; without it the array would end at
    // the first of them.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Skips 4 + 2 bytes in front and drops 4 at the end, so a qCompress result of 110 bytes leaves
    // the 100 bytes from index 6 on.
    out += zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    const quint32 crc = crc32(data);
    const quint32 size = quint32(data.size());
    // Both trailer numbers go out lowest byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out += char((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        out += char((size >> (8 * i)) & 0xff);
    return out;
}

// Each byte value once, zero and sequences that are not valid UTF-8 included, so a body that was
// cut at a zero or passed through text would no longer match.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b;
}

// The server sends the body in pieces of chunk bytes with intervalMs between them: 60 bytes with a
// chunk of 10 make six pieces. Tests use it to act while a transfer is still running.
HttpRoute slowBody(const QByteArray& body, int chunk, int intervalMs)
{
    HttpRoute r = HttpRoute::text(body);
    r.chunkSize = chunk;
    r.chunkIntervalMs = intervalMs;
    return r;
}

// A path of its own for each data row.
QString tagPath(const char* prefix)
{
    // The row "200 text" with the prefix "/answer/" gives "/answer/200_text". Outside a
    // data-driven test there is no tag and the prefix alone is left, so such tests name their
    // paths themselves.
    return QLatin1String(prefix) + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
}

// What the settings give, but with a time-out of 1 s so that a test of a silent server ends soon.
// The tests that demand an end within 900 ms depend on this value: a longer run would mean that
// the time-out had done the work.
HttpClientOptions shortOptions()
{
    HttpClientOptions o = HttpClientOptions::fromSettings();
    o.timeout = 1s;
    return o;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each _data slot before
// its test. A new test therefore belongs above quitDuringFetch.
class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultsFromSettings_data();
    void defaultsFromSettings();
    void sendsUserAgentAndHeaders();
    void answers_data();
    void answers();
    void redirects_data();
    void redirects();
    void refusedRedirects_data();
    void refusedRedirects();
    void sizeLimit_data();
    void sizeLimit();
    void hostSpacingQueues();
    void redirectPolicy_data();
    void redirectPolicy();
    void httpsRedirects_data();
    void httpsRedirects();
    void timing_data();
    void timing();
    void brokenConnections_data();
    void brokenConnections();
    void unreachable_data();
    void unreachable();
    void asyncFinishesOnceWithProgress();
    void cancelMidway();
    void largeBody();
    void destroyClientMidRequest();
    void destroyOwnerDuringFetch();
    void cookiesKeptInFile();
    void quitDuringFetch(); // last: the application stays in "quitting"

private:
    // Filled in initTestCase and kept for the whole run. Tests that store values of their own put
    // a further TempSettings on the stack for their own length.
    std::unique_ptr<TempSettings> settings_;
    // Shared by all tests. A test that left a connection open would upset the later ones that wait
    // for an exact number of open connections.
    LocalHttpServer server_;
};

void HttpClientTest::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip all the tests, so none runs without a
    // settings store or a listening server.
    settings_ = std::make_unique<TempSettings>();
    QVERIFY(settings_->isValid());
    QVERIFY(server_.isListening());
}

void HttpClientTest::defaultsFromSettings_data()
{
    // The stored value is text in seconds, the expected one is in milliseconds. A null string
    // stands for a setting that was never written.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("timeoutMs");
    QTest::newRow("unset") << QString() << qint64(60000);
    QTest::newRow("seconds") << "5" << qint64(5000);
    QTest::newRow("fraction") << "0.5" << qint64(500);
    // Zero does not switch the time-out off: like text that is no number, it falls back to the 60
    // s of an unset value.
    QTest::newRow("zero") << "0" << qint64(60000);
    QTest::newRow("text") << "soon" << qint64(60000);
}

void HttpClientTest::defaultsFromSettings()
{
    QFETCH(QString, stored);
    QFETCH(qint64, timeoutMs);
    TempSettings temp;
    // The test is for null, not for empty, so only the "unset" row leaves the store untouched.
    if (!stored.isNull())
        Settings::setValue(SettingKey::DownloadTimeout, stored);
    // Read after the value is stored, since the options are a snapshot of the settings at this
    // moment.
    const HttpClientOptions o = HttpClientOptions::fromSettings();
    QCOMPARE(qint64(o.timeout.count()), timeoutMs);
    QVERIFY(o.userAgent.startsWith(QLatin1String("Mozilla/5.0")));
    // The fresh settings hold no user agent here, so the built-in default has to come through
    // unchanged.
    QCOMPARE(o.userAgent, Settings::defaultValue(SettingKey::UserAgent));
    QCOMPARE(o.cookieFile, SideFiles::cookieFile());
    QVERIFY(o.maxRedirects > 0);
}

void HttpClientTest::sendsUserAgentAndHeaders()
{
    TempSettings temp;
    // Stored before the client is made: a client built without options takes them from the
    // settings in its constructor.
    Settings::setValue(SettingKey::UserAgent, "TestAgent/1.0");
    server_.route("/echo", HttpRoute::text("ok"));
    HttpClient client;
    QCOMPARE(client.options().userAgent, QStringLiteral("TestAgent/1.0"));

    HttpRequest request(server_.url("/echo?s=IBM&x=1"));
    request.headers = {{"Referer", "http://example.org/"}, {"X-Test", "yes"}};
    // Earlier tests have already filled the log, so only the growth by one shows that a single
    // request went out.
    const qsizetype before = server_.requests().size();
    QVERIFY(test::fetch(client, request).success);
    QCOMPARE(server_.requests().size(), before + 1);
    const auto& got = server_.requests().last();
    QCOMPARE(got.method, QByteArray("GET"));
    QCOMPARE(got.target, QByteArray("/echo?s=IBM&x=1"));
    // The names are looked up in lower case, although the request spelled them "Referer" and
    // "X-Test".
    QCOMPARE(got.headers.value("user-agent"), QByteArray("TestAgent/1.0"));
    QCOMPARE(got.headers.value("referer"), QByteArray("http://example.org/"));
    QCOMPARE(got.headers.value("x-test"), QByteArray("yes"));
    // The client offers gzip without being asked to; the "gzip" row of answers() checks that it
    // also unpacks what comes back.
    QVERIFY(got.headers.value("accept-encoding").contains("gzip"));

    // A User-Agent of the request wins over the client's.
    request.headers = {{"User-Agent", "Other/2"}};
    QVERIFY(test::fetch(client, request).success);
    QCOMPARE(server_.requests().last().headers.value("user-agent"), QByteArray("Other/2"));
}

void HttpClientTest::answers_data()
{
    // The body column is what the client has to hand over, which for a packed answer is the
    // unpacked data.
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200 text") << HttpRoute::text("Date,Open,Close\n20240102,1.5,2\n") << true << 200
                              << QByteArray("Date,Open,Close\n20240102,1.5,2\n");
    HttpRoute bytes;
    bytes.body = allBytes().repeated(4);
    bytes.headers = {{"Content-Type", "application/zip"}};
    QTest::newRow("200 bytes") << bytes << true << 200 << allBytes().repeated(4);
    QTest::newRow("200 empty") << HttpRoute::text("") << true << 200 << QByteArray();
    QTest::newRow("204") << HttpRoute::text("", 204) << true << 204 << QByteArray();
    // The 12-byte line repeated 500 times makes 6000 bytes, sent packed. The header added below
    // tells the client to unpack them.
    HttpRoute packed = HttpRoute::text(gzip(QByteArray("Symbol,Name\n").repeated(500)));
    packed.headers.push_back(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
    QTest::newRow("gzip") << packed << true << 200 << QByteArray("Symbol,Name\n").repeated(500);
    QTest::newRow("404 with body") << HttpRoute::text("<html>No such symbol</html>", 404) << false
                                   << 404 << QByteArray("<html>No such symbol</html>");
    QTest::newRow("500 with body") << HttpRoute::text("Date,Close\n20240102,1\n", 500) << false
                                   << 500 << QByteArray("Date,Close\n20240102,1\n");
    HttpRoute odd = HttpRoute::text("busy", 503);
    // A reason phrase other than the standard one, to see that the error text quotes what the
    // server really said.
    odd.reason = "Try Later";
    QTest::newRow("503 own reason") << odd << false << 503 << QByteArray("busy");
    // A 3xx status without a Location leaves nothing to follow, so it counts as a failed status
    // and not as a failed redirect.
    QTest::newRow("300 without location") << HttpRoute::text("choose", 300) << false << 300
                                          << QByteArray("choose");
}

void HttpClientTest::answers()
{
    QFETCH(HttpRoute, route);
    QFETCH(bool, success);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const QString path = tagPath("/answer/");
    server_.route(path, route);
    HttpClient client(shortOptions());
    const QUrl url = server_.url(path);
    const HttpResult r = test::fetch(client, HttpRequest(url));

    QCOMPARE(r.success, success);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    // No row redirects, so the final address has to be the one asked for.
    QCOMPARE(r.finalUrl, url);
    if (success) {
        QCOMPARE(r.failure, HttpFailure::None);
        QVERIFY(r.errorText.isEmpty());
        // Both sides decode the same bytes as UTF-8, so the row with all byte values compares
        // equal too, even though it is not valid text.
        QCOMPARE(r.text(), QString::fromUtf8(body));
    } else {
        // An error page, even one that looks like data, is a failure that
        // names the address and the status.
        QCOMPARE(r.failure, HttpFailure::Status);
        QVERIFY2(r.errorText.contains(url.toDisplayString()), qPrintable(r.errorText));
        QVERIFY2(r.errorText.contains(QString::number(status)), qPrintable(r.errorText));
        if (!route.reason.isEmpty())
            QVERIFY2(r.errorText.contains(QString::fromUtf8(route.reason)), qPrintable(r.errorText));
    }
}

void HttpClientTest::redirects_data()
{
    // Each entry after the first is the Location sent by the address before it. A list that
    // doesn't end in "" never arrives, which is how the loops and the refused schemes are written.
    QTest::addColumn<QStringList>("hops");     // path, then where it sends to ("" at the end)
    QTest::addColumn<QList<int>>("statuses"); // one per redirect
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<HttpFailure>("failure");
    QTest::addColumn<QString>("finalPath");

    // Relative, absolute and query locations, every followed status.
    QTest::newRow("chain") << QStringList{"/c/a", "b?step=2", "/c/d", "ABS/c/end", ""}
                           << QList<int>{301, 302, 303, 307} << 10 << HttpFailure::None
                           << "/c/end";
    QTest::newRow("308") << QStringList{"/p/a", "/p/b", ""} << QList<int>{308} << 10
                         << HttpFailure::None << "/p/b";
    // The limit counts redirects, not requests: three redirects with a limit of 3 arrive after
    // four requests.
    QTest::newRow("at the limit") << QStringList{"/l/1", "/l/2", "/l/3", "/l/4", ""}
                                  << QList<int>{302, 302, 302} << 3 << HttpFailure::None
                                  << "/l/4";
    // The same chain with a limit of 2: /o/1 to /o/2 and on to /o/3 use it up, and the third
    // redirect is refused while the client stands at /o/3.
    QTest::newRow("over the limit") << QStringList{"/o/1", "/o/2", "/o/3", "/o/4", ""}
                                    << QList<int>{302, 302, 302} << 2 << HttpFailure::Redirect
                                    << "/o/3";
    // Ten is an even number, so a client that goes round until the limit stands at /loop/a again.
    QTest::newRow("loop") << QStringList{"/loop/a", "/loop/b", "/loop/a"} << QList<int>{302, 302}
                          << 10 << HttpFailure::Redirect << "/loop/a";
    QTest::newRow("self") << QStringList{"/self", "/self"} << QList<int>{307} << 10
                          << HttpFailure::Redirect << "/self";
    // Another scheme, reported by the server: refused, the address named.
    QTest::newRow("to ftp") << QStringList{"/f/a", "ftp://127.0.0.1/file.csv"} << QList<int>{302}
                            << 10 << HttpFailure::Redirect << "/f/a";
    // A refused target never becomes the final address; that stays the one whose answer held the
    // redirect.
    QTest::newRow("to file") << QStringList{"/f/b", "file:///etc/passwd"} << QList<int>{301}
                             << 10 << HttpFailure::Redirect << "/f/b";
}

void HttpClientTest::redirects()
{
    QFETCH(QStringList, hops);
    QFETCH(QList<int>, statuses);
    QFETCH(int, maxRedirects);
    QFETCH(HttpFailure, failure);
    QFETCH(QString, finalPath);

    // The base has no path of its own: "ABS/c/end" loses its first three characters and the rest
    // brings the slash.
    const QString base = server_.url(QString()).toString();
    auto location = [&](QString to) {
        if (to.startsWith(QLatin1String("ABS")))
            to = base + to.mid(3);
        return to.toUtf8();
    };
    // Walks the chain the way the client should, so each route is set at the address the client
    // will really ask for.
    QUrl at = server_.url(hops[0]);
    for (qsizetype i = 1; i < hops.size(); ++i) {
        if (hops[i].isEmpty()) {
            // Routes are set by path alone. "b?step=2" sent from /c/a resolves to /c/b?step=2 and
            // is served by the route /c/b.
            server_.route(at.path(), HttpRoute::text("arrived"));
            break;
        }
        const QByteArray to = location(hops[i]);
        // Entry i of hops is the target of redirect i - 1, hence the shifted index. A status list
        // that is too short is filled up with 302.
        server_.route(at.path(), HttpRoute::redirect(to, statuses.value(i - 1, 302)));
        // Resolving against the current address is what makes relative targets work; a full
        // address simply replaces it.
        at = at.resolved(QUrl::fromEncoded(to));
    }

    HttpClientOptions options = shortOptions();
    options.maxRedirects = maxRedirects;
    HttpClient client(options);
    const HttpResult r = test::fetch(client, HttpRequest(server_.url(hops[0])));

    QCOMPARE(r.failure, failure);
    QCOMPARE(r.finalUrl.path(), finalPath);
    if (failure == HttpFailure::None) {
        QVERIFY(r.success);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("arrived"));
    } else {
        QVERIFY(!r.success);
        // The body of a redirect answer must not reach the caller as if it were the file asked
        // for.
        QVERIFY(r.body.isEmpty());
        QVERIFY2(r.errorText.contains(r.finalUrl.toDisplayString()), qPrintable(r.errorText));
        QVERIFY2(r.errorText.contains(QLatin1String("redirect")), qPrintable(r.errorText));
    }
}

void HttpClientTest::refusedRedirects_data()
{
    QTest::addColumn<QByteArray>("location");
    // The piece of the refused address that the error text has to show, so that a user can see
    // where the server wanted to send the client.
    QTest::addColumn<QString>("named");
    QTest::newRow("host not valid") << QByteArray("http://[zz") << "http://[zz";
    QTest::newRow("port out of range") << QByteArray("http://127.0.0.1:99999/x") << "127.0.0.1:99999";
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/file.csv") << "ftp://127.0.0.1/file.csv";
}

void HttpClientTest::refusedRedirects()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, named);
    const QString path = tagPath("/refused/");
    server_.route(path, HttpRoute::redirect(location));
    HttpClientOptions options = shortOptions();
    options.timeout = 30s; // the refusal comes at once, not from the time-out
    HttpClient client(options);
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = test::fetch(client, HttpRequest(server_.url(path)));
    QVERIFY2(clock.elapsed() < 5000, "refused at once");
    QCOMPARE(r.failure, HttpFailure::Redirect);
    QVERIFY2(r.errorText.contains(QLatin1String("refused a redirect to")), qPrintable(r.errorText));
    QVERIFY2(r.errorText.contains(named), qPrintable(r.errorText));
}

void HttpClientTest::sizeLimit_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("success");

    // The limit is inclusive: 1000 bytes pass with a limit of 1000, and 1001 bytes fail.
    QTest::newRow("at the limit") << HttpRoute::text(QByteArray(1000, 'x')) << qint64(1000) << true;
    QTest::newRow("declared larger") << HttpRoute::text(QByteArray(1001, 'x')) << qint64(1000) << false;
    // 64 KiB in pieces of 4096 bytes. Two pieces are 8192 bytes and still fit the limit of 10000;
    // the third makes 12288 and goes over it, long before the body is complete.
    HttpRoute slow = slowBody(QByteArray(64 * 1024, 'y'), 4096, 5);
    QTest::newRow("larger, sent slowly") << slow << qint64(10000) << false;
    // 200 KiB of one repeated byte pack to far less than the 50 KiB limit, so this row fails only
    // if the client counts the unpacked bytes.
    HttpRoute packed = HttpRoute::text(gzip(QByteArray(200 * 1024, 'z')));
    packed.headers.push_back(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
    QTest::newRow("unpacks larger") << packed << qint64(50 * 1024) << false;
}

void HttpClientTest::sizeLimit()
{
    QFETCH(HttpRoute, route);
    QFETCH(qint64, limit);
    QFETCH(bool, success);
    const QString path = tagPath("/size/");
    server_.route(path, route);
    HttpClientOptions options = shortOptions();
    options.maxBytes = limit;
    HttpClient client(options);
    const HttpResult r = test::fetch(client, HttpRequest(server_.url(path)));
    QCOMPARE(r.success, success);
    if (!success) {
        QCOMPARE(r.failure, HttpFailure::TooLarge);
        QVERIFY2(r.errorText.contains(QLatin1String("larger than the limit of")), qPrintable(r.errorText));
        QVERIFY2(r.errorText.contains(QLatin1String("DownloadMaxMB")), qPrintable(r.errorText));
    }
    // A refused transfer has to close its connection and not go on reading in the background. The
    // wait also gives the next row a count of zero to start from.
    QTRY_COMPARE(server_.openConnections(), 0);
}

void HttpClientTest::hostSpacingQueues()
{
    server_.route("/spaced", HttpRoute::text("ok"));
    HttpClient client(shortOptions());
    // The spacing is kept per host name, so this string has to match the host in the server's
    // addresses.
    client.setHostSpacing(QStringLiteral("127.0.0.1"), 200ms);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> ends;
    QList<QPointer<HttpDownload>> downloads;
    for (int k = 0; k < 3; ++k) {
        HttpDownload* d = client.get(HttpRequest(server_.url("/spaced")));
        // A failed QVERIFY leaves only this lambda, before the time is added; the wait for three
        // ends further down then fails as well.
        connect(d, &HttpDownload::finished, this, [&](const HttpResult& r) {
            QVERIFY(r.success);
            ends.append(clock.elapsed());
        });
        downloads.append(d);
    }
    // A download cancelled while it waits its turn is dropped from the queue.
    HttpDownload* dropped = client.get(HttpRequest(server_.url("/spaced")));
    QSignalSpy droppedSpy(dropped, &HttpDownload::finished);
    dropped->cancel();
    // No event loop has run since cancel(), so the signal must have been sent from inside that
    // call.
    QCOMPARE(droppedSpy.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 3, 5000);
    // The three downloads were asked for at once, so the gaps between their ends come from the
    // queue. The bound is 190 and not 200 ms to leave room for timers that fire a little early.
    QVERIFY2(ends[1] - ends[0] >= 190 && ends[2] - ends[1] >= 190, qPrintable(QString::number(ends[2])));
    QCOMPARE(server_.requests().size() >= 3, true);
}

// These rows test the rule alone, with no request sent, so the example hosts need not exist.
void HttpClientTest::redirectPolicy_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("http to http") << "http://a.example/x" << "http://b.example/y" << true;
    QTest::newRow("http to https") << "http://a.example/x" << "https://a.example/x" << true;
    QTest::newRow("https to https") << "https://a.example/x" << "https://b.example/y" << true;
    // Host and path are the same on both sides, so only the step down from https can be the reason
    // for the refusal.
    QTest::newRow("https to http") << "https://a.example/x" << "http://a.example/x" << false;
    // QUrl turns the scheme into lower case when it parses, so the upper-case spelling must not
    // slip past the rule.
    QTest::newRow("https to HTTP upper") << "https://a.example/x" << "HTTP://a.example/x" << false;
    QTest::newRow("to ftp") << "http://a.example/x" << "ftp://a.example/x" << false;
    QTest::newRow("to file") << "http://a.example/x" << "file:///etc/passwd" << false;
    QTest::newRow("to data") << "http://a.example/x" << "data:text/plain,hi" << false;
    // Three slashes leave the host empty: the scheme is allowed, but there is nobody to connect
    // to.
    QTest::newRow("no host") << "http://a.example/x" << "http:///x" << false;
}

void HttpClientTest::redirectPolicy()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(HttpClient::redirectAllowed(QUrl(from), QUrl(to)), allowed);
}

void HttpClientTest::httpsRedirects_data()
{
    // A short form, not a full address: the scheme picks one of the two servers and the rest is
    // the path. An empty target means that the https page is fetched directly.
    QTest::addColumn<QString>("target"); // where the https server sends to
    QTest::addColumn<HttpFailure>("failure");
    QTest::newRow("https itself") << "" << HttpFailure::None;
    QTest::newRow("https to https") << "https:/tls/end" << HttpFailure::None;
    QTest::newRow("https to http") << "http:/plain" << HttpFailure::Redirect;
}

void HttpClientTest::httpsRedirects()
{
    QFETCH(QString, target);
    QFETCH(HttpFailure, failure);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    // Needs a name: an unnamed object would be destroyed at the end of this statement, before the
    // first connection is made.
    quillon::test::TrustLocalCertificate trust;
    LocalHttpServer tls(LocalHttpServer::Scheme::Https);
    QVERIFY(tls.isListening());
    tls.route("/tls/end", HttpRoute::text("secure"));
    server_.route("/plain", HttpRoute::text("plain"));

    QUrl start = tls.url("/tls/end");
    if (!target.isEmpty()) {
        const bool toTls = target.startsWith(QLatin1String("https:"));
        // section() returns all that follows the first colon, so "https:/tls/end" gives
        // "/tls/end", and the chosen server adds its own host and port.
        const QUrl to = (toTls ? tls : server_).url(target.section(u':', 1));
        tls.route("/tls/start", HttpRoute::redirect(to.toEncoded()));
        start = tls.url("/tls/start");
    }
    const qsizetype plainRequests = server_.requests().size();
    HttpClient client(shortOptions());
    const HttpResult r = test::fetch(client, HttpRequest(start));
    QCOMPARE(r.failure, failure);
    if (failure == HttpFailure::None) {
        QCOMPARE(r.body, QByteArray("secure"));
        QCOMPARE(r.finalUrl, tls.url("/tls/end"));
    } else {
        // Refused before a byte goes out in the clear.
        QCOMPARE(server_.requests().size(), plainRequests);
        // The client stays at the https address that sent the redirect, and the error text names
        // that one.
        QCOMPARE(r.finalUrl, start);
        QVERIFY2(r.errorText.contains(QLatin1String("from https to http")), qPrintable(r.errorText));
        QVERIFY2(r.errorText.contains(start.toDisplayString()), qPrintable(r.errorText));
    }
}

void HttpClientTest::timing_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<HttpFailure>("failure");
    // The range around the expected end. Its lower bound shows that the client did wait, its upper
    // bound that it did not wait for something else.
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<bool>("requestTimeout"); // 1 s from the request, not the setting

    HttpRoute silent;
    silent.silent = true;
    QTest::newRow("silent server") << silent << HttpFailure::TimedOut << 900 << 2500 << false;
    QTest::newRow("silent, request time-out") << silent << HttpFailure::TimedOut << 900 << 2500
                                             << true;
    HttpRoute late = HttpRoute::text("late");
    // The answer would come at 2500 ms, after the row's upper bound of 2200, so an end inside the
    // range can only come from the time-out.
    late.delayMs = 2500;
    QTest::newRow("answer after the time-out") << late << HttpFailure::TimedOut << 900 << 2200 << false;
    HttpRoute soon = HttpRoute::text("soon");
    soon.delayMs = 400;
    QTest::newRow("answer within the time-out") << soon << HttpFailure::None << 300 << 2000 << false;
    // Pieces 250 ms apart for 1.5 s: each one restarts the 1 s time-out.
    QTest::newRow("slow body") << slowBody(QByteArray("0123456789").repeated(6), 10, 250)
                               << HttpFailure::None << 1200 << 4000 << false;
    // Two pieces of 5 bytes with 1.5 s between them: the pause is longer than the time-out, and
    // having received the first half doesn't help.
    QTest::newRow("body stalls") << slowBody(QByteArray("x").repeated(10), 5, 1500)
                                 << HttpFailure::TimedOut << 900 << 2500 << false;
}

void HttpClientTest::timing()
{
    QFETCH(HttpRoute, route);
    QFETCH(HttpFailure, failure);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(bool, requestTimeout);

    const QString path = tagPath("/timing/");
    server_.route(path, route);
    TempSettings temp;
    // For a request with its own time-out the setting is raised to 30 s. An end after about 1 s
    // then proves that the request's value wins.
    Settings::setValue(SettingKey::DownloadTimeout, requestTimeout ? "30" : "1");
    HttpClient client; // the time-out of the settings
    QCOMPARE(qint64(client.options().timeout.count()), requestTimeout ? 30000 : 1000);
    HttpRequest request(server_.url(path));
    if (requestTimeout)
        request.timeout = 1s;
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = test::fetch(client, request);
    const qint64 ms = clock.elapsed();

    QCOMPARE(r.failure, failure);
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
    if (failure == HttpFailure::None) {
        QCOMPARE(r.body, route.body);
    } else {
        QVERIFY2(r.errorText.contains(request.url.toDisplayString()), qPrintable(r.errorText));
        // The text gives the time-out that was in force, which is 1 s in both cases, also where
        // the setting says 30.
        QVERIFY2(r.errorText.contains(QLatin1String("1 s")), qPrintable(r.errorText));
    }
}

void HttpClientTest::brokenConnections_data()
{
    QTest::addColumn<HttpRoute>("route");
    HttpRoute hangUp;
    hangUp.hangUp = true;
    QTest::newRow("closed before answering") << hangUp;
    HttpRoute midBody = HttpRoute::text(QByteArray("1234567890").repeated(100));
    // The body has 1000 bytes and the line is cut after 300, so the client must notice that the
    // rest is missing and not pass off a part as the whole.
    midBody.dropAfter = 300;
    QTest::newRow("closed mid-body") << midBody;
    HttpRoute afterHead = HttpRoute::text("never sent");
    // Zero is a real value here: the head is sent in full and then no byte of the body.
    afterHead.dropAfter = 0;
    QTest::newRow("closed after the head") << afterHead;
}

void HttpClientTest::brokenConnections()
{
    QFETCH(HttpRoute, route);
    const QString path = tagPath("/broken/");
    server_.route(path, route);
    HttpClient client(shortOptions());
    const QUrl url = server_.url(path);
    const HttpResult r = test::fetch(client, HttpRequest(url));
    QVERIFY(!r.success);
    QCOMPARE(r.failure, HttpFailure::Network);
    QVERIFY2(r.errorText.contains(url.toDisplayString()), qPrintable(r.errorText));
}

void HttpClientTest::unreachable_data()
{
    QTest::addColumn<QUrl>("url");
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so nobody listens there when the request is made and the connection is
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QTest::newRow("refused") << QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
    QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x");
    // Without a scheme QUrl reads the whole string as a relative path, so there is no host either.
    QTest::newRow("no scheme") << QUrl("127.0.0.1/x");
    QTest::newRow("empty") << QUrl();
}

void HttpClientTest::unreachable()
{
    QFETCH(QUrl, url);
    HttpClient client(shortOptions());
    HttpDownload* d = client.get(HttpRequest(url));
    // The spy is attached after get() has returned; a failure reported inside get() would be
    // missed by every caller.
    QSignalSpy finished(d, &HttpDownload::finished);
    // Even a refusal known at once comes after get() returned.
    QCOMPARE(finished.count(), 0);
    const HttpResult r = test::wait(d);
    QCOMPARE(r.failure, HttpFailure::Network);
    // A status of 0 means that no answer came at all.
    QCOMPARE(r.status, 0);
    QVERIFY(r.errorText.startsWith(QLatin1String("Download of")));
}

void HttpClientTest::asyncFinishesOnceWithProgress()
{
    // 100 bytes in four pieces of 25, 80 ms apart. The test asks for just two progress signals,
    // because pieces may arrive together.
    server_.route("/async", slowBody(QByteArray("abcdefghij").repeated(10), 25, 80));
    HttpClient client(shortOptions());
    // A QPointer turns null when its object is deleted, which makes it possible to watch the
    // handle remove itself.
    QPointer<HttpDownload> d = client.get(HttpRequest(server_.url("/async")));
    QSignalSpy progress(d.data(), &HttpDownload::progress);
    QSignalSpy finished(d.data(), &HttpDownload::finished);
    QTRY_COMPARE(finished.count(), 1);
    // Taken from the copy in the spy and not from the handle, which may already be gone.
    const auto r = finished.at(0).at(0).value<HttpResult>();
    QVERIFY(r.success);
    QCOMPARE(r.body.size(), 100);
    QVERIFY(progress.count() >= 2);
    QCOMPARE(progress.last().at(0).toLongLong(), 100);
    QCOMPARE(progress.last().at(1).toLongLong(), 100);
    // The handle goes by itself once delivered.
    QTRY_VERIFY(d.isNull());
    QCOMPARE(finished.count(), 1);
}

void HttpClientTest::cancelMidway()
{
    // A hundred pieces at 30 ms take about 3 s, so the cancel at the first bytes comes long before
    // the end.
    server_.route("/cancel", slowBody(QByteArray("x").repeated(1000), 10, 30));
    HttpClient client(shortOptions());
    QPointer<HttpDownload> d = client.get(HttpRequest(server_.url("/cancel")));
    QSignalSpy finished(d.data(), &HttpDownload::finished);
    // Cancels from inside a signal of the same handle, so the client must cope with being stopped
    // while it reports progress. The lambda holds a copy of the QPointer and checks it first, as a
    // further signal may come late.
    connect(d, &HttpDownload::progress, this, [d](qint64 received, qint64) {
        if (received > 0 && d)
            d->cancel();
    });
    QTRY_COMPARE(finished.count(), 1);
    const auto r = finished.at(0).at(0).value<HttpResult>();
    QCOMPARE(r.failure, HttpFailure::Cancelled);
    QVERIFY(!r.success);
    QVERIFY2(r.errorText.contains(QLatin1String("cancelled")), qPrintable(r.errorText));
    // The server sees the line closed; nothing is left running.
    QTRY_COMPARE(server_.openConnections(), 0);
    QTRY_VERIFY(d.isNull());
    // Counted again after the handle is gone, to catch a second finished signal from the aborted
    // transfer.
    QCOMPARE(finished.count(), 1);
}

void HttpClientTest::largeBody()
{
    // The size is a multiple of 4, so filling it as 32-bit numbers below reaches the last byte and
    // leaves nothing uninitialised.
    QByteArray big(10 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator gen(12);
    gen.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    HttpRoute route;
    route.body = big;
    route.headers = {{"Content-Type", "application/octet-stream"}};
    server_.route("/big.zip", route);

    // The 1 s time-out is no limit for the whole transfer: it starts again with the data that
    // arrives, as the "slow body" row of timing() shows.
    HttpClient client(shortOptions());
    HttpDownload* d = client.get(HttpRequest(server_.url("/big.zip")));
    qint64 lastReceived = 0;
    qint64 lastTotal = 0;
    connect(d, &HttpDownload::progress, this, [&](qint64 received, qint64 total) {
        // The count of received bytes must never go back. The last report has to give the full
        // size for both numbers, which is checked after the wait.
        QVERIFY(received >= lastReceived);
        lastReceived = received;
        lastTotal = total;
    });
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = test::wait(d);
    qDebug() << "10 MB in" << clock.elapsed() << "ms";
    QVERIFY2(r.success, qPrintable(r.errorText));
    QCOMPARE(r.body.size(), big.size());
    QVERIFY(r.body == big);
    QCOMPARE(lastReceived, qint64(big.size()));
    QCOMPARE(lastTotal, qint64(big.size()));
}

void HttpClientTest::destroyClientMidRequest()
{
    HttpRoute silent;
    silent.silent = true;
    server_.route("/hold", silent);
    server_.route("/slow", slowBody(QByteArray("y").repeated(500), 10, 30));

    auto* client = new HttpClient(shortOptions());
    // Two different states on purpose: one request still waits for its answer, the other is in the
    // middle of its body.
    QPointer<HttpDownload> waiting = client->get(HttpRequest(server_.url("/hold")));
    QPointer<HttpDownload> flowing = client->get(HttpRequest(server_.url("/slow")));
    int delivered = 0;
    connect(waiting, &HttpDownload::finished, this, [&] { ++delivered; });
    connect(flowing, &HttpDownload::finished, this, [&] { ++delivered; });
    // Both connections must be open before the client is deleted; otherwise the test could pass
    // without any transfer having begun.
    QTRY_COMPARE(server_.openConnections(), 2);
    QSignalSpy progress(flowing.data(), &HttpDownload::progress);
    QTRY_VERIFY(progress.count() > 0);

    delete client;
    // Checked directly after the delete, with no event loop in between: the handles go together
    // with the client and not at some later time.
    QVERIFY(waiting.isNull());
    QVERIFY(flowing.isNull());
    QTRY_COMPARE(server_.openConnections(), 0);
    // Gives signals that might still be queued the time to arrive before the count is checked.
    QTest::qWait(100);
    QCOMPARE(delivered, 0);

    // A handle deleted by its caller ends its transfer; the client lives on.
    HttpClient kept(shortOptions());
    HttpDownload* d = kept.get(HttpRequest(server_.url("/hold")));
    QTRY_COMPARE(server_.openConnections(), 1);
    delete d;
    QTRY_COMPARE(server_.openConnections(), 0);
    server_.route("/after", HttpRoute::text("fine"));
    QCOMPARE(test::fetch(kept, HttpRequest(server_.url("/after"))).body, QByteArray("fine"));
}

void HttpClientTest::destroyOwnerDuringFetch()
{
    HttpRoute silent;
    silent.silent = true;
    server_.route("/owner", silent);

    // A window owns the client and closes while its step waits in fetch().
    auto* owner = new QObject;
    auto* client = new HttpClient(shortOptions(), owner);
    // The timer fires inside the event loop that fetch() runs, so the client is destroyed beneath
    // its own waiting call. After that the client pointer dangles and must not be used again.
    QTimer::singleShot(150, [owner] { delete owner; });
    QElapsedTimer clock;
    clock.start();
    const QUrl url = server_.url("/owner");
    const HttpResult r = test::fetch(*client, HttpRequest(url));
    // As the test before shows, a destroyed client sends no finished signal, yet fetch() has to
    // return a result well before the 1 s time-out.
    QVERIFY2(clock.elapsed() < 900, "ended by the owner, not by the time-out");
    QCOMPARE(r.failure, HttpFailure::Cancelled);
    QCOMPARE(r.finalUrl, url);
    QVERIFY(r.errorText.contains(url.toDisplayString()));
    QTRY_COMPARE(server_.openConnections(), 0);
}

void HttpClientTest::cookiesKeptInFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder "cache" doesn't exist yet in the new temporary directory, so the client has to
    // create it as well.
    const QString file = dir.filePath("cache/cookies.txt");
    HttpRoute set = HttpRoute::text("set");
    // Max-Age makes this cookie outlast the client. The second one has no lifetime and ends with
    // the session.
    set.headers.push_back(std::pair<QByteArray, QByteArray>("Set-Cookie", "kept=abc; Path=/; Max-Age=3600"));
    set.headers.push_back(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=s1; Path=/"));
    server_.route("/cookie/set", set);
    server_.route("/cookie/check", HttpRoute::text("checked"));

    HttpClientOptions options = shortOptions();
    options.cookieFile = file;
    {
        HttpClient client(options);
        QVERIFY(test::fetch(client, HttpRequest(server_.url("/cookie/set"))).success);
        QVERIFY(test::fetch(client, HttpRequest(server_.url("/cookie/check"))).success);
        const QByteArray sent = server_.requests().last().headers.value("cookie");
        QVERIFY2(sent.contains("kept=abc") && sent.contains("session=s1"), sent.constData());
    }
    QVERIFY(QFile::exists(file));
    {
        HttpClient client(options);
        QVERIFY(test::fetch(client, HttpRequest(server_.url("/cookie/check"))).success);
        // The lasting cookie came back from the file; the session one did not.
        QCOMPARE(server_.requests().last().headers.value("cookie"), QByteArray("kept=abc"));
    }
    {
        // Built without this test's cookie file. That it sends no cookie shows that clients don't
        // share cookies inside the process.
        HttpClient memoryOnly(shortOptions());
        QVERIFY(test::fetch(memoryOnly, HttpRequest(server_.url("/cookie/check"))).success);
        QVERIFY(!server_.requests().last().headers.contains("cookie"));
    }
}

void HttpClientTest::quitDuringFetch()
{
    HttpRoute silent;
    silent.silent = true;
    server_.route("/quit", silent);
    HttpClient client(shortOptions());
    // exit() ends the event loop that fetch() is waiting in, so the call must notice this and
    // return instead of starting to wait again.
    QTimer::singleShot(150, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    const HttpResult r = test::fetch(client, HttpRequest(server_.url("/quit")));
    QVERIFY2(clock.elapsed() < 900, "ended by quitting, not by the time-out");
    QCOMPARE(r.failure, HttpFailure::Cancelled);
    // Still works after the exit, because QTRY_COMPARE handles events in short steps and doesn't
    // need a running event loop.
    QTRY_COMPARE(server_.openConnections(), 0);
}

// Creates a QCoreApplication, which the sockets and timers need, but no GUI. The include below is
// required because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
