#include "download/core/NseIndex.h"

#include "DayRows.h"

#include "common/Clock.h"
#include "common/Dates.h"
#include "common/FileSave.h"
#include "common/SideFiles.h"
#include "download/core/CGUnzipFiles.h"
#include "download/core/HttpClient.h"
#include "download/core/IndexArchive.h"
#include "download/core/NseArchive.h"
#include "download/core/NseDayFile.h"

#include <metastock/Error.h>
#include <metastock/Limits.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>

#include <map>

namespace quillon {

QString indexArchivePath()
{
    return SideFiles::downloadCache() + QStringLiteral("/index.zip");
}

NseIndexArchiveDownload::NseIndexArchiveDownload(QObject* parent) : QObject(parent) {}

NseIndexArchiveDownload::~NseIndexArchiveDownload()
{
    // No answer may reach an object that is being destroyed.
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void NseIndexArchiveDownload::start(const QUrl& site, const QString& folder)
{
    if (running_)
        return;
    running_ = true;
    folder_ = folder;
    QUrl url = site;
    // The site address works with or without a closing slash: "/data/" and "/data" both give
    // "/data/downloads/index.zip".
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
                + QStringLiteral("/downloads/index.zip"));
    client_ = std::make_unique<HttpClient>();
    HttpRequest request(url);
    request.timeout = std::chrono::milliseconds(60000);
    download_ = client_->get(request);
    connect(download_, &HttpDownload::finished, this, &NseIndexArchiveDownload::answered);
}

void NseIndexArchiveDownload::stop()
{
    if (download_)
        download_->cancel();
}

void NseIndexArchiveDownload::answered(const HttpResult& answer)
{
    download_ = nullptr;
    NseIndexArchiveResult result;
    if (!answer.success) {
        result.message = QStringLiteral("The index archive could not be downloaded: %1").arg(answer.errorText);
        return finish(result);
    }
    const QString path = indexArchivePath();
    if (const Outcome<void> saved = saveWholeFile(path, answer.body); !saved) {
        result.message = QStringLiteral("The index archive could not be saved: %1").arg(saved.error());
        return finish(result);
    }
    const Outcome<IndexArchiveReport> unpacked = unpackIndexArchive(path, folder_);
    if (!unpacked) {
        // Each unpacking failure carries this one code; the message tells them apart.
        result.unzipCode = CGUnzipFiles::UnzipEntryRefused;
        result.message = QStringLiteral("The index archive could not be extracted: %1").arg(unpacked.error());
        return finish(result);
    }
    result.message = unpacked->summary();
    result.ok = true;
    finish(result);
}

void NseIndexArchiveDownload::finish(NseIndexArchiveResult result)
{
    // Cleared before the signal, so that a slot of finished can call start again.
    running_ = false;
    if (client_)
        client_.release()->deleteLater(); // maybe inside its signal
    emit finished(result);
}

NseIndexRun::NseIndexRun(QObject* parent)
    : NseDayRun(parent), securities_(std::make_unique<dayrows::IndexSecurities>())
{
}

NseIndexRun::~NseIndexRun() = default;

QDate NseIndexRun::newestRecord(const QString& folder)
{
    // Dates are numbers of the form yyyymmdd, so the largest is the latest: 20240708 splits into
    // 2024, 7 and 8. A folder that cannot be read and one without dates both give an invalid
    // QDate.
    int32_t newest = 0;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.trimmed().toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            newest = std::max(newest, s.lastDate);
        reader.CloseFolder();
    } catch (const metastock::Error&) {
        return QDate();
    }
    if (newest == 0)
        return QDate();
    return QDate(newest / 10000, newest / 100 % 100, newest % 100);
}

// Builds a symbol of at most 14 letters and digits that is not in taken. "Nifty Midcap 150
// Quality" is cut to NIFTYMIDCAP150; if that is taken, the last character gives way to a counter:
// NIFTYMIDCAP151, then NIFTYMIDCAP152. A name without a Latin letter or digit starts from INDEX.
std::string NseIndexRun::indexSymbol(const QString& name, const std::set<std::string>& taken)
{
    std::string base;
    for (QChar c : name.toUpper())
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            base += static_cast<char>(c.unicode());
    if (base.empty())
        base = "INDEX";
    base = base.substr(0, 14);
    if (!taken.count(base))
        return base;
    for (int n = 1;; ++n) {
        const std::string digit = std::to_string(n);
        const std::string candidate = base.substr(0, 14 - digit.size()) + digit;
        if (!taken.count(candidate))
            return candidate;
    }
}

void NseIndexRun::start(const QString& folder, const QDate& firstDay)
{
    firstDay_ = firstDay;
    launch(folder, false, {});
}

void NseIndexRun::fill(const QString& folder, const QList<QDate>& days)
{
    firstDay_ = QDate();
    launch(folder, true, days);
}

void NseIndexRun::prepare()
{
    const QDate newest = newestRecord(folder_);
    if (!filling_ && !newest.isValid() && firstDay_.isValid()
        && (firstDay_.year() < metastock::kFirstYear || firstDay_.year() > metastock::kLastYear || firstDay_ > today_))
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("The first day %1 is not a day of the years %2 to %3 up to today.")
                          .arg(firstDay_.toString(Qt::ISODate))
                          .arg(metastock::kFirstYear)
                          .arg(metastock::kLastYear));
    const QDate from = newest.isValid() ? newest.addDays(1) : firstDay_;
    if (!filling_ && !from.isValid())
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("The index folder holds no index data yet: give the first day."));
    if (!QDir().mkpath(folder_))
        return finish(NseRunResult::Failed, QStringLiteral("The folder %1 could not be created.").arg(folder_));

    securities_->read(folder_);
    askDays(from, today_, newest);
}

QUrl NseIndexRun::addressOf(const QDate& day) const
{
    return nseIndexFileUrl(day);
}

NseDayRun::DayAnswer NseIndexRun::store(const QDate& day, const HttpResult& answer)
{
    QString why;
    const QByteArray bytes = nseDayFileBytes(answer.body, isZipAddress(answer.finalUrl), &why);
    const NseIndexFile file = bytes.isEmpty() ? NseIndexFile() : parseNseIndexFile(bytes);
    NseDayReport report;
    report.day = day;
    for (const NseIndexRow& row : file.valid ? file.rows : std::vector<NseIndexRow>()) {
        if (row.date != day)
            continue; // another day's values, served under this day's name
        ++report.rows;
        auto imported = securities_->store(*session_, row.name, dayrows::recordOf(row, dateNumber(day)));
        if (!imported)
            return Failure(imported.error());
        dayrows::addImport(report.stored, report.passed, *imported);
    }
    if (report.rows > 0 && file.passedOver > 0) {
        // Rows the file reader left out: no name, date or closing value, or
        // a negative volume.
        report.passed.passedOver += file.passedOver;
        report.passed.passedOverWhy[QStringLiteral("incomplete or out of range")] += file.passedOver;
    }
    if (report.rows == 0)
        return std::optional<Stored>(); // no values of this day
    if (!result_.upToDate.isValid() || day > result_.upToDate)
        result_.upToDate = day;
    QString line = NseBhavcopyRun::logLine(report);
    if (file.namesReplaced > 0)
        line += QStringLiteral("; %1 index name%2 stored with replaced characters (no Windows-1252 form, "
                               "or control characters).")
                    .arg(file.namesReplaced)
                    .arg(file.namesReplaced == 1 ? QString() : QStringLiteral("s"));
    return std::optional<Stored>(Stored{report, line});
}

} // namespace quillon
