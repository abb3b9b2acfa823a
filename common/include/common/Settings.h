#pragma once
// The per-user settings: QSettings of organisation and application
// "Quillon", group "Settings". Web addresses the program uses are settings
// with defaults, so a user or an administrator can point them elsewhere.
#include <QString>
#include <QUrl>

namespace quillon {

namespace SettingKey {
inline constexpr const char* LastFolder = "LastFolder";
inline constexpr const char* IndexFolder = "IndexFolder";
inline constexpr const char* HelpUrl = "HelpUrl";
inline constexpr const char* UpdatesUrl = "UpdatesUrl";
inline constexpr const char* QuoteHost = "QuoteHost";          // historical quotes service
inline constexpr const char* QuoteLookupHost = "QuoteLookupHost"; // its web site, lookup page "/l"
inline constexpr const char* MakerUrl = "MakerUrl";
inline constexpr const char* NseClassicDayUrl = "NseClassicDayUrl"; // day file before NseUdiffFrom
inline constexpr const char* NseUdiffDayUrl = "NseUdiffDayUrl";     // day file from NseUdiffFrom on
inline constexpr const char* NseUdiffFrom = "NseUdiffFrom";         // yyyy-mm-dd
inline constexpr const char* NseIndexDayUrl = "NseIndexDayUrl";     // a day's index closing file
inline constexpr const char* NseSpacingMs = "NseSpacingMs";         // between two archive requests
inline constexpr const char* NseHolidayUrl = "NseHolidayUrl";       // the exchange's holiday list (JSON)
// BSE India: the day file, its older names (blank-separated, tried in turn
// where the ones before them have no file), the daily index archive and the
// least time between two requests.
inline constexpr const char* BseDayUrl = "BseDayUrl";
inline constexpr const char* BseOldDayUrls = "BseOldDayUrls";
inline constexpr const char* BseIndexUrl = "BseIndexUrl";
inline constexpr const char* BseSpacingMs = "BseSpacingMs";
// The exchange's lists behind the instrument map: the listed equities with
// their ISINs, the symbol changes and the name changes.
inline constexpr const char* NseEquityListUrl = "NseEquityListUrl";
inline constexpr const char* NseSymbolChangeUrl = "NseSymbolChangeUrl";
inline constexpr const char* NseNameChangeUrl = "NseNameChangeUrl";
// nse-update --wait: minutes between two tries of today's file (may have a
// fraction), and the time of day (Asia/Kolkata, "HH:mm" or "HH:mm:ss") after
// which it tries no more.
inline constexpr const char* NseWaitMinutes = "NseWaitMinutes";
inline constexpr const char* NseWaitUntil = "NseWaitUntil";
inline constexpr const char* NseActionsArchiveUrl = "NseActionsArchiveUrl"; // a day's PR archive (corporate actions)
inline constexpr const char* DownloadSiteHost = "DownloadSiteHost";
inline constexpr const char* UserAgent = "UserAgent";            // sent with every download
inline constexpr const char* DownloadTimeout = "DownloadTimeout"; // seconds without data
inline constexpr const char* DownloadMaxMB = "DownloadMaxMB";     // the most one download may bring
inline constexpr const char* SupportEmail = "SupportEmail";      // named by the symbol lookup's notice
// The daily quote download: which source ("chart" or "table.csv"), the chart
// service with its session addresses, and the least time between requests.
inline constexpr const char* QuoteSource = "QuoteSource";
inline constexpr const char* QuoteChartHost = "QuoteChartHost";
inline constexpr const char* QuoteCookieUrl = "QuoteCookieUrl";
inline constexpr const char* QuoteCrumbUrl = "QuoteCrumbUrl";
inline constexpr const char* QuoteSpacingMs = "QuoteSpacingMs";
// The outer size of the last datasheet and chart window closed ("800x600").
inline constexpr const char* DatasheetSize = "DatasheetSize";
inline constexpr const char* ChartSize = "ChartSize";
// The chart: moving averages of the close ("50,200"; empty for none), the
// volume pane ("1" shown), black and white candles ("1": up hollow, down filled).
inline constexpr const char* ChartAverages = "ChartAverages";
inline constexpr const char* ChartVolume = "ChartVolume";
inline constexpr const char* ChartBlackWhite = "ChartBlackWhite";
// The site's corporate-action list (JSON, within a browser session), the
// second source of actions-update: {FROM} and {TO} as DD-MM-YYYY; empty
// for none.
inline constexpr const char* NseActionsApiUrl = "NseActionsApiUrl";
// The NSE run makes a security for a new listing ("1": on), of these series
// (comma-separated: "EQ,BE").
inline constexpr const char* NseAddNewListings = "NseAddNewListings";
inline constexpr const char* NseNewListingSeries = "NseNewListingSeries";
} // namespace SettingKey

class Settings {
public:
    // The stored text, or the key's default (empty for the folders).
    static QString value(const char* key);
    static void setValue(const char* key, const QString& value);
    static QString defaultValue(const char* key);

    // A host setting as a base address: "https://host" kept as it is,
    // "host" becomes "http://host".
    static QUrl hostUrl(const char* key);
};

} // namespace quillon
