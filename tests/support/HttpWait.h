#pragma once
// Waiting for downloads in a test: the client is asynchronous, a test often
// wants the result where it stands. Waits in a local event loop (tests
// only; the program never does).
#include "download/core/HttpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace quillon::test {

// The result of a download started by get(); Cancelled when the download or
// its client went away meanwhile, or the program quit.
inline HttpResult wait(HttpDownload* download)
{
    HttpResult cancelled;
    cancelled.failure = HttpFailure::Cancelled;
    if (!download)
        return cancelled;
    cancelled.finalUrl = download->url();
    cancelled.errorText = QStringLiteral("Download of %1 cancelled").arg(download->url().toDisplayString());
    if (download->isFinished())
        return download->result();
    QPointer<HttpDownload> guard(download);
    HttpResult result;
    bool done = false;
    QEventLoop loop;
    QObject::connect(download, &HttpDownload::finished, &loop, [&](const HttpResult& r) {
        result = r;
        done = true;
        loop.quit();
    });
    QObject::connect(download, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
    if (!done && guard)
        guard->cancel();
    return done ? result : cancelled;
}

inline HttpResult fetch(HttpClient& client, const HttpRequest& request)
{
    return wait(client.get(request));
}

} // namespace quillon::test
