#include "common/Settings.h"

#include "quillon/Version.h"

#include <QSettings>

#include <cstring>

namespace quillon {

namespace {

// Organisation and application of the settings store: the program's name.
QString programName()
{
    return QString::fromLatin1(version::name);
}

// Every setting with its default. The folders start empty; the web
// addresses point at the project's site and at the public services the
// downloads talk to. A host without a scheme is reached over plain HTTP.
struct Default {
    const char* key;
    const char* value;
};
constexpr Default Defaults[] = {
    {SettingKey::LastFolder, ""},
    {SettingKey::IndexFolder, ""},
    // The project has no web site: Help opens the guide shipped with the
    // program, Check for Updates names the installed version, the About box
    // shows no link and the symbol lookup names no address, unless these
    // are set.
    {SettingKey::HelpUrl, ""},
    {SettingKey::UpdatesUrl, ""},
    {SettingKey::QuoteHost, "ichart.finance.yahoo.com"},
    {SettingKey::QuoteLookupHost, "finance.yahoo.com"},
    {SettingKey::MakerUrl, ""},
    // The NSE archive's day files by date: {YYYY}, {MM}, {MMM} (JAN..DEC),
    // {DD} (two digits), {D} (no leading zero).
    {SettingKey::NseClassicDayUrl,
     "https://nsearchives.nseindia.com/content/historical/EQUITIES/{YYYY}/{MMM}/cm{DD}{MMM}{YYYY}bhav.csv.zip"},
    {SettingKey::NseUdiffDayUrl,
     "https://nsearchives.nseindia.com/content/cm/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip"},
    {SettingKey::NseUdiffFrom, "2024-07-08"},
    {SettingKey::NseIndexDayUrl, "https://nsearchives.nseindia.com/content/indices/ind_close_all_{DD}{MM}{YYYY}.csv"},
    {SettingKey::NseSpacingMs, "334"},
    // A day's PR archive, holding the corporate actions of the day
    // (bcDDMMYYYY.csv): {DD}, {MM}, {YY} (two digits), {YYYY}.
    {SettingKey::NseActionsArchiveUrl, "https://nsearchives.nseindia.com/archives/equities/bhavcopy/pr/PR{DD}{MM}{YY}.zip"},
    // The exchange's list of trading holidays, by segment (the calendar).
    {SettingKey::NseHolidayUrl, "https://www.nseindia.com/api/holiday-master?type=trading"},
    // BSE India's day files: the same fields as NSE's, and {YY} (two digits).
    {SettingKey::BseDayUrl,
     "https://www.bseindia.com/download/BhavCopy/Equity/BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV"},
    {SettingKey::BseOldDayUrls,
     "https://www.bseindia.com/download/BhavCopy/Equity/EQ_ISINCODE_{DD}{MM}{YY}.zip "
     "https://www.bseindia.com/download/BhavCopy/Equity/EQ{DD}{MM}{YY}_CSV.ZIP"},
    {SettingKey::BseIndexUrl,
     "https://api.bseindia.com/BseIndiaAPI/api/IndexArchDailyAll/w?fmdt={DD}/{MM}/{YYYY}&todt={DD}/{MM}/{YYYY}"
     "&index=All&period=D"},
    {SettingKey::BseSpacingMs, "500"},
    // The lists the instrument map is filled from.
    {SettingKey::NseEquityListUrl, "https://nsearchives.nseindia.com/content/equities/EQUITY_L.csv"},
    {SettingKey::NseSymbolChangeUrl, "https://nsearchives.nseindia.com/content/equities/symbolchange.csv"},
    {SettingKey::NseNameChangeUrl, "https://nsearchives.nseindia.com/content/equities/namechange.csv"},
    // The exchange publishes the day's file after about 19:00 India time.
    {SettingKey::NseWaitMinutes, "15"},
    {SettingKey::NseWaitUntil, "23:30"},
    // The project has no download site for a ready-made index archive: the
    // index download builds the folder from the exchange's daily files
    // unless one is set here.
    {SettingKey::DownloadSiteHost, ""},
    // Some of the services answer a program's own name with an error page,
    // so the downloads introduce themselves as a common browser.
    {SettingKey::UserAgent,
     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/120.0.0.0 Safari/537.36"},
    {SettingKey::DownloadTimeout, "60"},
    {SettingKey::DownloadMaxMB, "64"},
    {SettingKey::SupportEmail, ""},
    {SettingKey::QuoteSource, "chart"},
    {SettingKey::QuoteChartHost, "https://query2.finance.yahoo.com"},
    {SettingKey::QuoteCookieUrl, "https://fc.yahoo.com"},
    {SettingKey::QuoteCrumbUrl, "https://query1.finance.yahoo.com/v1/test/getcrumb"},
    {SettingKey::QuoteSpacingMs, "1000"},
    // Empty: a window's own opening size until one has been closed.
    {SettingKey::DatasheetSize, ""},
    {SettingKey::ChartSize, ""},
    {SettingKey::ChartAverages, "50,200"},
    {SettingKey::ChartVolume, "1"},
    {SettingKey::ChartBlackWhite, "0"},
    {SettingKey::NseActionsApiUrl,
     "https://www.nseindia.com/api/corporates-corporateActions?index=equities&from_date={FROM}&to_date={TO}"},
    // A folder holds only the securities the user made unless asked.
    {SettingKey::NseAddNewListings, "0"},
    {SettingKey::NseNewListingSeries, "EQ"},
};

QString group() { return QStringLiteral("Settings"); }

} // namespace

QString Settings::defaultValue(const char* key)
{
    for (const Default& d : Defaults)
        if (std::strcmp(d.key, key) == 0)
            return QString::fromUtf8(d.value);
    return QString();
}

QString Settings::value(const char* key)
{
    QSettings s(programName(), programName());
    s.beginGroup(group());
    return s.value(QString::fromUtf8(key), defaultValue(key)).toString();
}

void Settings::setValue(const char* key, const QString& value)
{
    QSettings s(programName(), programName());
    s.beginGroup(group());
    s.setValue(QString::fromUtf8(key), value);
    s.endGroup();
    s.sync();
}

QUrl Settings::hostUrl(const char* key)
{
    const QString text = value(key).trimmed();
    if (text.isEmpty())
        return QUrl();
    if (text.contains(QLatin1String("://")))
        return QUrl(text);
    return QUrl(QStringLiteral("http://") + text);
}

} // namespace quillon
