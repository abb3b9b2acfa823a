#include "download/core/BseUpdate.h"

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
    QString text;
    if (stored > 0) {
        text = dateText + QStringLiteral(" Updated: ") + CountText(stored, "record", "records");
        if (keptNse > 0)
            text += QStringLiteral(", %1 kept from NSE").arg(QLocale().toString(keptNse));
        if (passed.passedOver > 0)
            text += QStringLiteral(", ") + passed.passedOverText();
    } else if (keptNse > 0) {
        text = dateText + QStringLiteral(" No record stored: %1 kept from NSE").arg(QLocale().toString(keptNse));
        if (passed.passedOver > 0)
            text += QStringLiteral(", ") + passed.passedOverText();
    } else if (passed.passedOver > 0) {
        text = dateText + QStringLiteral(" No record stored: ") + passed.passedOverText();
    } else {
        text = dateText + QStringLiteral(" No record stored: none of the file's %1 is in the folder")
                              .arg(CountText(rows, "instrument", "instruments"));
    }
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
    QList<QDate> days;
    QFile file(bsePendingDaysFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return days;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QDate day = QDate::fromString(QString::fromLatin1(line.trimmed()), Qt::ISODate);
        if (day.isValid() && !days.contains(day))
            days << day;
    }
    std::sort(days.begin(), days.end());
    return days;
}

Outcome<void> writeBsePendingDays(const QString& folder, const QList<QDate>& days)
{
    const QString path = bsePendingDaysFile(folder);
    if (days.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return Failure(QStringLiteral("Cannot remove the file \"%1\".").arg(path));
        return Success();
    }
    QList<QDate> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    QByteArray text;
    for (const QDate& d : sorted)
        text += d.toString(Qt::ISODate).toLatin1() + '\n';
    return saveWholeFile(path, text);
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
        PriceRecord r;
        r.date = date;
        r.open = row.open;
        r.high = row.high;
        r.low = row.low;
        r.close = row.close;
        r.volume = row.volume;
        auto imported = importRecords(session, symbol, {r}, CreateIfMissing::No);
        if (!imported)
            return Failure(QStringLiteral("%1 could not be stored: %2").arg(symbol, imported.error()));
        report.stored += imported->stored;
        report.passed.passedOver += imported->passedOver;
        for (auto it = imported->passedOverWhy.cbegin(); it != imported->passedOverWhy.cend(); ++it)
            report.passed.passedOverWhy[it.key()] += it.value();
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
    const NsePassedOver& skipped = file.passedOver;
    report.passed.passedOver += skipped.total();
    const std::pair<int, const char*> whys[] = {{skipped.notANumber, "not a number"},
                                                {skipped.outOfRange, "out of range"},
                                                {skipped.otherDay, "of another day"},
                                                {skipped.cutShort, "cut short"}};
    for (const auto& [n, what] : whys)
        if (n > 0)
            report.passed.passedOverWhy[QLatin1String(what)] += n;
    return report;
}

BseUpdateRun::BseUpdateRun(QObject* parent) : QObject(parent) {}

BseUpdateRun::~BseUpdateRun()
{
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void BseUpdateRun::start(const QString& folder)
{
    launch(folder, false, {});
}

void BseUpdateRun::fill(const QString& folder, const QList<QDate>& days)
{
    launch(folder, true, days);
}

void BseUpdateRun::launch(const QString& folder, bool filling, const QList<QDate>& days)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    filling_ = filling;
    fillDays_ = days;
    folder_ = folder.trimmed();
    result_ = BseRunResult();
    QMetaObject::invokeMethod(this, &BseUpdateRun::begin, Qt::QueuedConnection);
}

void BseUpdateRun::begin()
{
    if (!running_)
        return;
    if (stopping_)
        return finish(BseRunResult::Stopped);
    const QDate today = Clock::todayIn(QTimeZone(QByteArrayLiteral("Asia/Kolkata")));
    result_.today = today;
    combined_ = isBseCombined(folder_);
    QDate upTo;
    const Outcome<QDate> first = firstDay(&upTo);
    if (!first)
        return finish(BseRunResult::NotPrepared, first.error());
    const QDate from = *first;
    result_.upToDate = upTo;
    result_.stoppedAt = today;

    Outcome<calendar::TradingCalendar> loaded = calendar::loadBseCalendar();
    if (!loaded)
        result_.notes << loaded.error();
    // Only a damaged shipped table fails: the weekday rule then.
    const calendar::TradingCalendar cal = loaded ? *loaded : calendar::TradingCalendar();
    result_.todayIsSession = cal.isSession(today);

    steps_.clear();
    next_ = 0;
    n_ = 0;
    pending_ = readBsePendingDays(folder_);
    QList<QDate> asked;
    for (const QDate& d : pending_)
        if (d <= today) {
            steps_.append({d, true, QString()});
            asked << d;
            ++result_.pendingAsked;
        }
    if (filling_) {
        QList<QDate> days = fillDays_;
        std::sort(days.begin(), days.end());
        for (const QDate& d : days)
            if (d.isValid() && d <= today && !asked.contains(d)) {
                steps_.append({d, true, QString()});
                asked << d;
            }
    } else {
        // The sessions alone (no weekend is asked in case).
        const QList<calendar::DayToAsk> days = calendar::daysToAsk(cal, from, today, today, 0);
        int k = 0;
        for (QDate d = from; d.isValid() && d <= today; d = d.addDays(1)) {
            const bool ask = k < days.size() && days[k].date == d;
            if (ask)
                ++k;
            if (ask && !asked.contains(d)) {
                steps_.append({d, true, QString()});
            } else if (!ask) {
                const calendar::DayInfo info = cal.day(d);
                if (info.kind == calendar::DayKind::Holiday) {
                    steps_.append({d, false, calendar::dayText(info)});
                    ++result_.holidays;
                }
            }
        }
    }
    for (const Step& step : steps_)
        result_.daysToAsk += step.ask ? 1 : 0;
    if (result_.daysToAsk == 0) {
        askNext(); // the holidays' lines, then the end
        return;
    }
    if (needsSecurities() && !folderHasSecurities(folder_))
        return finish(BseRunResult::NotPrepared,
                      QStringLiteral("The folder %1 holds no securities: make them with Create New Symbols first.")
                          .arg(folder_));
    session_ = std::make_unique<WriterSession>();
    if (auto opened = session_->open(folder_); !opened)
        return finish(BseRunResult::Failed,
                      QStringLiteral("The folder %1 cannot be opened for changes (is another run using it?): %2")
                          .arg(folder_, opened.error()));
    Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(folder_);
    if (!map)
        return finish(BseRunResult::Failed, map.error());
    map_ = std::make_unique<identity::InstrumentMap>(std::move(*map));
    mapText_ = map_->isEmpty() ? QByteArray() : map_->text();
    client_ = std::make_unique<HttpClient>();
    askNext();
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

void BseUpdateRun::askNext()
{
    if (stopping_)
        return finish(BseRunResult::Stopped);
    while (next_ < steps_.size() && !steps_[next_].ask) {
        const Step step = steps_[next_++];
        emit dayPassed(step.day, step.text);
        if (!running_ || stopping_)
            return finish(BseRunResult::Stopped);
    }
    if (next_ >= steps_.size())
        return finish(BseRunResult::Completed);
    day_ = steps_[next_++].day;
    ++n_;
    result_.stoppedAt = day_;
    urls_ = addressesOf(day_);
    url_ = 0;
    emit dayStarted(day_, n_, result_.daysToAsk);
    if (!running_ || stopping_)
        return finish(BseRunResult::Stopped);
    if (urls_.isEmpty())
        return finish(BseRunResult::Failed, QStringLiteral("the setting BseDayUrl gives no address"));
    ask();
}

void BseUpdateRun::ask()
{
    const QUrl url = urls_[url_];
    client_->setHostSpacing(url.host(), spacingSetting(SettingKey::BseSpacingMs));
    HttpRequest request(url);
    request.headers = {
        {"Accept", "text/csv,application/zip,application/octet-stream,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.9"},
        {"Origin", "https://www.bseindia.com"},
        {"Referer", "https://www.bseindia.com/"},
    };
    ++result_.requests;
    download_ = client_->get(request);
    connect(download_, &HttpDownload::finished, this, &BseUpdateRun::answered);
}

void BseUpdateRun::settled(const QDate& day)
{
    if (pending_.removeAll(day) > 0)
        (void)writeBsePendingDays(folder_, pending_); // a list left behind asks again: no harm
}

void BseUpdateRun::noFile()
{
    if (++url_ < urls_.size())
        return ask(); // an older name of the file
    ++result_.daysWithoutFile;
    if (day_ == result_.today)
        result_.todayWithoutFile = true;
    settled(day_);
    askNext();
}

void BseUpdateRun::answered(const HttpResult& answer)
{
    download_ = nullptr;
    if (!running_)
        return;
    const QDate day = day_;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(BseRunResult::Stopped);
    if (!answer.success) {
        if (answer.status == 404)
            return noFile();
        result_.failedDay = day;
        if (!pending_.contains(day)) {
            pending_ << day;
            (void)writeBsePendingDays(folder_, pending_);
        }
        if (answer.status == 403)
            return finish(BseRunResult::Refused,
                          QStringLiteral("the BSE site refused the request for %1 (HTTP 403)")
                              .arg(answer.finalUrl.toString(QUrl::RemoveQuery)));
        return finish(BseRunResult::Failed, answer.reasonFrom());
    }
    DayAnswer report = store(day, answer);
    if (!report) {
        result_.failedDay = day;
        return finish(BseRunResult::Failed, report.error());
    }
    if (!report->has_value())
        return noFile();
    const BseDayReport done = **report;
    result_.records += done.rows;
    result_.recordsWritten += done.stored;
    result_.lastImported = day;
    ++result_.daysImported;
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
        if (!written) {
            result_.failedDay = day;
            return finish(BseRunResult::Failed, written.error());
        }
        result_.upToDate = day;
    }
    settled(day);
    emit daySettled(done);
    askNext();
}

void BseUpdateRun::stop()
{
    if (!running_)
        return;
    stopping_ = true;
    if (download_)
        download_->cancel(); // answered() ends the run
    else if (session_ || client_)
        finish(BseRunResult::Stopped);
}

void BseUpdateRun::finish(BseRunResult::Outcome outcome, const QString& message)
{
    if (!running_)
        return;
    result_.outcome = outcome;
    result_.message = message;
    result_.reason = message;
    if (outcome == BseRunResult::Failed && result_.failedDay.isValid()) {
        result_.message = QStringLiteral("%1 could not be fetched: %2.")
                              .arg(result_.failedDay.toString(Qt::ISODate), message);
        if (result_.upToDate.isValid())
            result_.message += QStringLiteral(" The folder is up to date to %1.")
                                   .arg(result_.upToDate.toString(Qt::ISODate));
    }
    if (download_) {
        disconnect(download_, nullptr, this, nullptr);
        download_->cancel();
    }
    download_ = nullptr;
    if (session_) {
        if (auto closed = session_->close(); !closed && outcome == BseRunResult::Completed) {
            result_.outcome = BseRunResult::Failed;
            result_.message = closed.error();
        }
        session_.reset();
    }
    map_.reset();
    if (client_)
        client_.release()->deleteLater();
    steps_.clear();
    running_ = false;
    stopping_ = false;
    emit finished(result_);
}

} // namespace quillon
