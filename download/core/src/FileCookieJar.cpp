/*
 * Keeps a cookie jar in step with a text file. The constructor loads the file, setCookiesFromUrl
 * raises changed_ when the jar took a cookie, and save() writes only while that flag is set.
 * Loading leaves the flag clear, so an unchanged jar never rewrites its file.
 */
#include "FileCookieJar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSaveFile>

namespace quillon {

FileCookieJar::FileCookieJar(QString path, QObject* parent) : QNetworkCookieJar(parent), path_(std::move(path))
{
    load();
}

bool FileCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    changed_ = changed_ || added;
    return added;
}

void FileCookieJar::save()
{
    if (path_.isEmpty() || !changed_)
        return;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QSaveFile fills a temporary file and replaces the old one only in commit(), so a failed
    // write leaves the earlier cookies in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie& c : allCookies()) {
        if (c.isSessionCookie() || c.expirationDate() <= now)
            continue;
        file.write(c.toRawForm(QNetworkCookie::Full));
        file.write("\n");
    }
    // After a failed commit changed_ stays set, so the next save() tries again.
    if (file.commit())
        changed_ = false;
}

void FileCookieJar::load()
{
    if (path_.isEmpty())
        return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QNetworkCookie> cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (!file.atEnd()) {
        for (const QNetworkCookie& c : QNetworkCookie::parseCookies(file.readLine().trimmed()))
            if (!c.isSessionCookie() && c.expirationDate() > now && !c.domain().isEmpty())
                cookies.append(c);
    }
    setAllCookies(cookies);
}

} // namespace quillon
