#pragma once
// Cookies that outlive the HTTP client in a text file, one cookie a line in
// its Set-Cookie form. Session cookies and expired ones are not written; an
// empty path keeps cookies in memory only.
#include <QNetworkCookieJar>
#include <QString>

namespace quillon {

class FileCookieJar : public QNetworkCookieJar {
public:
    FileCookieJar(QString path, QObject* parent);

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;

    // Writes the file when a cookie changed since the last save.
    void save();

private:
    void load();

    QString path_;
    bool changed_ = false;
};

} // namespace quillon
