#include "download/core/BseUpdate.h"

#include "DayRows.h"

#include "calendar/core/BseCalendar.h"
#include "common/Clock.h"
#include "common/Dates.h"
#include "common/FileSave.h"
#include "common/Numbers.h"
#include "common/SecurityListing.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"
#include "identity/core/InstrumentMap.h"

#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace quillon {

namespace {

// {YY} is replaced here, after the general date template: 2005 gives "05".
QUrl expand(const QString& pattern, const QDate& day)
{
    QString text = expandDateTemplate(pattern.trimmed(), day);
    text.replace(QLatin1String("{YY}"), QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0')));
    return QUrl(text);
}

QString sideFile(const QString& folder, const char* name)
{
    return QDir(folder.trimmed()).filePath(QLatin1String(name));
}

// The folder's security a row goes to; empty when none. byIsinName is set
// when it is the security named by the row's ISIN.
QString securityOf(const WriterSession& session, const identity::InstrumentMap* map, const BseDayRow& row,
                   bool* byIsinName)
{
    *byIsinName = false;
    if (map && !row.isin.empty()) {
        const std::vector<identity::Listing> listings = map->listingsOf(QString::fromStdString(row.isin));
        for (auto it = listings.rbegin(); it != listings.rend(); ++it)
            if (session.hasSecurity(it->symbol))
                return it->symbol;
    }
    for (const std::string* key : {&row.ticker, &row.scripCode, &row.isin}) {
        if (key->empty())
            continue;
        const QString symbol = QString::fromStdString(*key);
        if (session.hasSecurity(symbol)) {
            *byIsinName = key == &row.isin;
            return symbol;
        }
    }
    return QString();
}

// Whether the security holds a record of date (yyyymmdd); nothing selected after.
Outcome<bool> hasRecordOf(WriterSession& session, const QString& symbol, int32_t date)
{
    if (auto selected = session.select(symbol); !selected)
        return Failure(selected.error());
    bool exists = false;
    try {
        exists = session.writer().RecordExists(std::to_string(date));
    } catch (const std::exception& e) {
        (void)session.discard();
        return Failure(QString::fromLocal8Bit(e.what()));
    }
    if (auto left = session.discard(); !left)
        return Failure(left.error());
    return exists;
}

} // namespace

// The order matters, since a run tries these from first to last for a day. The older patterns are
// separated by white space in their setting.
QList<QUrl> bseDayFileUrls(const QDate& day)
{
    QList<QUrl> urls;
    const QString newest = Settings::value(SettingKey::BseDayUrl).trimmed();
    if (!newest.isEmpty())
        urls << expand(newest, day);
    const QStringList older =
        Settings::value(SettingKey::BseOldDayUrls).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& pattern : older)
        urls << expand(pattern, day);
    return urls;
}

QString BseDayReport::line(const QString& dateText) const
{
    QString text = dayrows::storedDayLine(dateText, stored, keptNse, passed, rows, "instrument", "instruments");
    if (renamed > 0)
        text += QStringLiteral("; %1 named by the ticker").arg(CountText(renamed, "security", "securities"));
    return text;
}

QString bsePendingDaysFile(const QString& folder)
{
    return sideFile(folder, "bsePendingDays.txt");
}

QList<QDate> readBsePendingDays(const QString& folder)
{
    return readPendingList(bsePendingDaysFile(folder));
}

Outcome<void> writeBsePendingDays(const QString& folder, const QList<QDate>& days)
{
    return writePendingList(bsePendingDaysFile(folder), days);
}

QString bseCombinedMarkFile(const QString& folder)
{
    return sideFile(folder, "bse-combined.txt");
}

bool isBseCombined(const QString& folder)
{
    return QFile::exists(bseCombinedMarkFile(folder));
}

Outcome<void> markBseCombined(const QString& folder)
{
    return writeBseCombinedUpTo(folder, ValuesFile::read(folder));
}

QDate bseCombinedUpTo(const QString& folder)
{
    QFile file(bseCombinedMarkFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return QDate();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("up-to "))
            return QDate::fromString(QString::fromLatin1(text.mid(6).trimmed()), Qt::ISODate);
    }
    return QDate();
}

Outcome<void> writeBseCombinedUpTo(const QString& folder, const QDate& day)
{
    QByteArray text = QByteArrayLiteral(
        "# This folder holds NSE and BSE data: the NSE run's rows, and BSE's for the days NSE's file lacks an\n"
        "# instrument. The BSE run's own date (values.dat is the NSE run's):\n");
    if (day.isValid())
        text += "up-to " + day.toString(Qt::ISODate).toLatin1() + '\n';
    return saveWholeFile(bseCombinedMarkFile(folder), text);
}

QDate bseFolderUpTo(const QString& folder)
{
    if (isBseCombined(folder)) {
        const QDate own = bseCombinedUpTo(folder);
        if (own.isValid())
            return own;
    }
    return ValuesFile::read(folder);
}

Outcome<BseDayReport> importBseDay(WriterSession& session, const BseDay& file, const BseImportOptions& options)
{
    BseDayReport report;
    report.day = file.day;
    const int32_t date = dateNumber(file.day);
    identity::InstrumentMap* map = options.map;
    for (const BseDayRow& row : file.rows) {
        ++report.rows;
        bool byIsinName = false;
        QString symbol = securityOf(session, map, row, &byIsinName);
        if (symbol.isEmpty()) {
            ++report.notInFolder;
            continue;
        }
        if (options.combined) {
            Outcome<bool> has = hasRecordOf(session, symbol, date);
            if (!has)
                return Failure(QStringLiteral("%1 could not be read: %2").arg(symbol, has.error()));
            if (*has) {
                ++report.keptNse;
                continue;
            }
        } else if (byIsinName) {
            // A folder prepared with ISINs: the security takes the ticker and the file's name.
            const QString ticker = QString::fromStdString(row.ticker.empty() ? row.scripCode : row.ticker);
            if (!ticker.isEmpty() && !session.hasSecurity(ticker)) {
                try {
                    session.writer().ChangeSecurity(symbol.toStdString(), row.name.empty() ? ticker.toStdString() : row.name,
                                                    ticker.toStdString());
                } catch (const std::exception& e) {
                    return Failure(QStringLiteral("%1 could not be renamed to %2: %3")
                                       .arg(symbol, ticker, QString::fromLocal8Bit(e.what())));
                }
                symbol = ticker;
                ++report.renamed;
            }
        }
        auto imported = importRecords(session, symbol, {dayrows::recordOf(row, date)}, CreateIfMissing::No);
        if (!imported)
            return Failure(QStringLiteral("%1 could not be stored: %2").arg(symbol, imported.error()));
        dayrows::addImport(report.stored, report.passed, *imported);
        if (map && !options.combined && !row.isin.empty() && imported->stored > 0) {
            const QString isin = QString::fromStdString(row.isin);
            const QString group = QString::fromStdString(row.group);
            const QString name = QString::fromStdString(row.name);
            for (const std::string* key : {&row.ticker, &row.scripCode})
                if (!key->empty())
                    map->noteListing({isin, QString::fromStdString(*key), file.day, QDate(), group, name});
        }
    }
    // The rows the file reader passed over count in the day's line too.
    dayrows::addReaderPassedOver(report.passed, file.passedOver);
    return report;
}

BseUpdateRun::BseUpdateRun(QObject* parent) : ExchangeDayRun(parent) {}
BseUpdateRun::~BseUpdateRun() = default;

void BseUpdateRun::start(const QString& folder)
{
    launch(folder, false, {});
}

void BseUpdateRun::fill(const QString& folder, const QList<QDate>& days)
{
    launch(folder, true, days);
}

void BseUpdateRun::prepare()
{
    combined_ = isBseCombined(folder_);
    QDate upTo;
    const Outcome<QDate> first = firstDay(&upTo);
    if (!first)
        return finish(BseRunResult::NotPrepared, first.error());
    // A stop before the first request names today.
    askDays(*first, today_, upTo, today_);
}

Outcome<calendar::TradingCalendar> BseUpdateRun::loadCalendar(QStringList* /*notes*/) const
{
    return calendar::loadBseCalendar();
}

QString BseUpdateRun::pendingFile() const
{
    return bsePendingDaysFile(folder_);
}

QString BseUpdateRun::noAddressReason() const
{
    return QStringLiteral("the setting BseDayUrl gives no address");
}

HttpDownload* BseUpdateRun::get(const QUrl& url)
{
    client().setHostSpacing(url.host(), spacingSetting(SettingKey::BseSpacingMs));
    HttpRequest request(url);
    request.headers = {
        {"Accept", "text/csv,application/zip,application/octet-stream,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Origin", "https://www.bseindia.com"},
        {"Referer", "https://www.bseindia.com/"},
    };
    return client().get(request);
}

QString BseUpdateRun::refusedReason(const HttpResult& answer) const
{
    return QStringLiteral("the BSE site refused the request for %1 (HTTP 403)")
        .arg(answer.finalUrl.toString(QUrl::RemoveQuery));
}

QString BseUpdateRun::refusal()
{
    if (needsSecurities() && !folderHasSecurities(folder_))
        return QStringLiteral("The folder %1 holds no securities: make them with Create New Symbols first.")
            .arg(folder_);
    return QString();
}

QString BseUpdateRun::writerTaken()
{
    Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(folder_);
    if (!map)
        return map.error();
    map_ = std::make_unique<identity::InstrumentMap>(std::move(*map));
    mapText_ = map_->isEmpty() ? QByteArray() : map_->text();
    return QString();
}

Outcome<QDate> BseUpdateRun::firstDay(QDate* upTo)
{
    const QDate from = bseFolderUpTo(folder_);
    if (!from.isValid())
        return Failure(QStringLiteral("The folder %1 has no values.dat with a date: it is not prepared for the "
                                      "update.")
                           .arg(folder_));
    *upTo = from;
    return from.addDays(1);
}

QList<QUrl> BseUpdateRun::addressesOf(const QDate& day) const
{
    return bseDayFileUrls(day);
}

BseUpdateRun::DayAnswer BseUpdateRun::store(const QDate& day, const HttpResult& answer)
{
    Outcome<BseDay> file = readBseDayAnswer(answer.body, day);
    if (!file || file->rows.empty())
        return std::optional<BseDayReport>();
    BseImportOptions options;
    options.combined = combined_;
    options.map = map_.get();
    auto report = importBseDay(*session_, *file, options);
    if (!report)
        return Failure(report.error());
    return std::optional<BseDayReport>(*report);
}

ExchangeDayRun::StoredDay BseUpdateRun::storeDay(const QDate& day, const HttpResult& answer)
{
    DayAnswer report = store(day, answer);
    if (!report)
        return Failure(report.error());
    if (!report->has_value())
        return std::optional<DayCounts>();
    stored_ = **report;
    return std::optional<DayCounts>(DayCounts{stored_.rows, stored_.stored});
}

QString BseUpdateRun::afterStored(const QDate& day)
{
    if (!combined_ && map_ && keepsValuesFile()) {
        // The map after the records: a map not saved is noted again by the next day.
        const QByteArray text = map_->text();
        if (text != mapText_) {
            if (auto saved = map_->save(folder_); !saved)
                result_.notes << saved.error();
            else if (Outcome<identity::InstrumentMap> again = identity::InstrumentMap::load(folder_); again) {
                *map_ = std::move(*again); // a damaged file was kept once: the map read again is whole
                mapText_ = map_->text();
            }
        }
    }
    // values.dat only moves forward: a filled day before it leaves it.
    if (!result_.upToDate.isValid() || day > result_.upToDate) {
        // A combined folder's values.dat is the NSE run's: the BSE run keeps its own date.
        const Outcome<void> written = !keepsValuesFile() ? Outcome<void>(Success())
            : combined_                                   ? writeBseCombinedUpTo(folder_, day)
                                                          : ValuesFile::write(folder_, day);
        if (!written)
            return written.error();
        result_.upToDate = day;
    }
    return QString();
}

void BseUpdateRun::announceDay(const QDate& /*day*/)
{
    emit daySettled(stored_);
}

void BseUpdateRun::ended()
{
    map_.reset();
}

} // namespace quillon
