/*
 * Builds the addresses of the exchange's daily files from templates in the settings and sends
 * requests for them at a set pace. expandDateTemplate fills a day into the template; for the day
 * file the date also picks which of two templates applies. NseRequester works on an HttpClient it
 * does not own, which has to outlive it.
 */
#include "download/core/NseArchive.h"

#include "common/Helpers.h"
#include "common/Settings.h"

namespace quillon {

QString expandDateTemplate(const QString& pattern, const QDate& day)
{
    // 2024-07-08 turns {YYYY}{MM}{DD} into 20240708 and {D} into 8; text outside the placeholders
    // stays.
    QString out = pattern;
    out.replace(QLatin1String("{YYYY}"), QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0')));
    out.replace(QLatin1String("{MMM}"), MonthAbbreviation(static_cast<int16_t>(day.month())));
    out.replace(QLatin1String("{MM}"), QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')));
    out.replace(QLatin1String("{DD}"), QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0')));
    out.replace(QLatin1String("{D}"), QString::number(day.day()));
    return out;
}

QDate nseUdiffFrom()
{
    // A setting that does not parse as an ISO date is replaced by the default.
    QDate d = QDate::fromString(Settings::value(SettingKey::NseUdiffFrom).trimmed(), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(Settings::defaultValue(SettingKey::NseUdiffFrom), Qt::ISODate);
    return d;
}

QUrl nseDayFileUrl(const QDate& day)
{
    // The switch day itself already uses the newer template.
    const char* key = day < nseUdiffFrom() ? SettingKey::NseClassicDayUrl : SettingKey::NseUdiffDayUrl;
    return QUrl(expandDateTemplate(Settings::value(key).trimmed(), day));
}

QUrl nseIndexFileUrl(const QDate& day)
{
    return QUrl(expandDateTemplate(Settings::value(SettingKey::NseIndexDayUrl).trimmed(), day));
}

bool isZipAddress(const QUrl& url)
{
    return url.path().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

NseRequester::NseRequester(HttpClient& client)
    : client_(client), spacing_(spacingSetting(SettingKey::NseSpacingMs))
{
}

HttpDownload* NseRequester::get(const QUrl& url)
{
    client_.setHostSpacing(url.host(), spacing_);
    HttpRequest request(url);
    request.headers = {
        {"Accept", "*/*"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Referer", "https://www.nseindia.com/"},
    };
    return client_.get(request);
}

} // namespace quillon
