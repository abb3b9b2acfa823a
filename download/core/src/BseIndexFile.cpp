#include "download/core/BseIndexFile.h"

#include "download/core/NseDayFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillon {

namespace {

// The value of the first of keys the object has (case does not count).
QJsonValue field(const QJsonObject& row, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

// A number, or a string holding one (thousands commas and blanks dropped);
// no value for anything else ("", "-", null).
std::optional<double> number(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return std::nullopt;
    QString text = v.toString().trimmed();
    text.remove(u',');
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// "2026-08-11T00:00:00", "2026-08-11", "11/08/2026", "11-Aug-2026",
// "11 Aug 2026"; invalid for anything else.
QDate rowDate(const QJsonValue& v)
{
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return QDate();
    const QString head = text.left(10);
    for (const char* form : {"yyyy-MM-dd", "dd/MM/yyyy", "dd-MM-yyyy"}) {
        const QDate d = QDate::fromString(head, QLatin1String(form));
        if (d.isValid())
            return d;
    }
    const QLocale english(QLocale::English);
    for (const char* form : {"d-MMM-yyyy", "d MMM yyyy", "dd-MMM-yyyy", "dd MMM yyyy"}) {
        const QDate d = english.toDate(text.section(u'T', 0, 0), QLatin1String(form));
        if (d.isValid())
            return d;
    }
    return QDate();
}

// The rows: a bare array, or the first array of objects under a top-level
// key ("Table" first).
QJsonArray rowsOf(const QJsonDocument& doc)
{
    if (doc.isArray())
        return doc.array();
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it)
        if (it.key().compare(QLatin1String("Table"), Qt::CaseInsensitive) == 0 && it.value().isArray())
            return it.value().toArray();
    for (auto it = top.begin(); it != top.end(); ++it)
        if (it.value().isArray()) {
            const QJsonArray a = it.value().toArray();
            if (a.isEmpty() || a.first().isObject())
                return a;
        }
    return QJsonArray();
}

} // namespace

Outcome<BseIndexDay> readBseIndexAnswer(const QByteArray& body, const QDate& day)
{
    if (looksLikeHtml(body))
        return Failure(QStringLiteral("an HTML page"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return Failure(QStringLiteral("not JSON (%1)").arg(error.errorString()));
    const QJsonArray rows = rowsOf(doc);
    BseIndexDay out;
    int otherDay = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        if (row.isEmpty())
            continue;
        const auto pass = [&](const char* why) {
            ++out.passedOver;
            ++out.passedOverWhy[QLatin1String(why)];
        };
        const QString name =
            field(row, {"I_name", "IndexName", "IndxName", "Index_Name", "Name", "Index"}).toString().simplified();
        if (name.isEmpty()) {
            pass("no name");
            continue;
        }
        const QJsonValue dateValue = field(row, {"date", "TradeDate", "Trade_Date", "Tdate", "Dt"});
        if (!dateValue.isUndefined() && !dateValue.isNull()) {
            const QDate d = rowDate(dateValue);
            if (d.isValid() && d != day) {
                ++otherDay;
                pass("of another day");
                continue;
            }
        }
        const std::optional<double> close = number(field(row, {"I_close", "Close", "ClosingValue", "Closing"}));
        if (!close) {
            pass("no closing value");
            continue;
        }
        BseIndexRow r;
        r.name = name;
        r.close = *close;
        r.open = number(field(row, {"I_open", "Open", "OpenValue"})).value_or(*close);
        r.high = number(field(row, {"I_high", "High", "HighValue"})).value_or(*close);
        r.low = number(field(row, {"I_low", "Low", "LowValue"})).value_or(*close);
        r.volume = std::max(0.0, number(field(row, {"Volume", "I_volume", "Vol"})).value_or(0));
        out.rows.push_back(r);
    }
    if (out.rows.empty())
        return Failure(otherDay > 0 ? QStringLiteral("its rows are of another day") : QStringLiteral("no rows"));
    return out;
}

} // namespace quillon
