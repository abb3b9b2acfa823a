#pragma once
// Chart answers as the service writes them, and the settings that point
// the quote download at a local server.
#include "common/Settings.h"
#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <optional>

namespace quotetest {

struct Day {
    QDate date;
    std::optional<double> open, high, low, close;
    std::optional<double> volume;

    Day withShift(double by) const
    {
        Day d = *this;
        for (auto* v : {&d.open, &d.high, &d.low, &d.close})
            if (*v)
                **v += by;
        return d;
    }
};

inline Day Full(const QDate& d, double base, double volume = 1000)
{
    return {d, base, base + 1, base - 1, base + 0.5, volume};
}

// A chart answer of these days, each stamped at `openTime` local time in
// `zone` (the session open, as the service stamps it).
inline QByteArray ChartJson(const QList<Day>& days, const QByteArray& zone = "America/New_York",
                            const QTime& openTime = QTime(9, 30))
{
    QJsonArray stamps, open, high, low, close, volume;
    const QTimeZone tz(zone);
    auto value = [](const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    for (const Day& d : days) {
        stamps.append(QDateTime(d.date, openTime, tz).toSecsSinceEpoch());
        open.append(value(d.open));
        high.append(value(d.high));
        low.append(value(d.low));
        close.append(value(d.close));
        volume.append(value(d.volume));
    }
    QJsonObject quote{{"open", open}, {"high", high}, {"low", low}, {"close", close}, {"volume", volume}};
    QJsonObject meta{{"symbol", "X"}, {"exchangeTimezoneName", QString::fromLatin1(zone)}, {"gmtoffset", -14400}};
    QJsonObject result{{"meta", meta}, {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    if (!days.isEmpty())
        result.insert("timestamp", stamps);
    QJsonObject chart{{"result", QJsonArray{result}}, {"error", QJsonValue(QJsonValue::Null)}};
    return QJsonDocument(QJsonObject{{"chart", chart}}).toJson(QJsonDocument::Compact);
}

inline QByteArray ChartError(const QByteArray& code, const QByteArray& description)
{
    QJsonObject error{{"code", QString::fromLatin1(code)}, {"description", QString::fromLatin1(description)}};
    QJsonObject chart{{"result", QJsonValue(QJsonValue::Null)}, {"error", error}};
    return QJsonDocument(QJsonObject{{"chart", chart}}).toJson(QJsonDocument::Compact);
}

// The settings of the quote download aimed at the server, without spacing.
inline void PointAt(const quillon::test::LocalHttpServer& server, const char* source = "chart")
{
    using quillon::Settings;
    namespace K = quillon::SettingKey;
    const QString base = server.url(QString()).toString();
    Settings::setValue(K::QuoteSource, QString::fromLatin1(source));
    Settings::setValue(K::QuoteChartHost, base);
    Settings::setValue(K::QuoteHost, base);
    Settings::setValue(K::QuoteCookieUrl, server.url("/cookie").toString());
    Settings::setValue(K::QuoteCrumbUrl, server.url("/v1/test/getcrumb").toString());
    Settings::setValue(K::QuoteSpacingMs, "0");
}

// Scripts the session steps: a cookie and a crumb.
inline void ScriptSession(quillon::test::LocalHttpServer& server, const QByteArray& crumb = "AbC.d/e9")
{
    quillon::test::HttpRoute cookie = quillon::test::HttpRoute::text("");
    cookie.status = 404; // the real host answers 404 and sets the cookie anyway
    cookie.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "A3=d=session; Path=/"));
    server.route("/cookie", cookie);
    server.route("/v1/test/getcrumb", quillon::test::HttpRoute::text(crumb));
}

inline QString ChartPath(const QString& symbol)
{
    return QStringLiteral("/v8/finance/chart/") + symbol;
}

} // namespace quotetest
