#include "download/NseUpdate.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/ValuesFile.h"
#include "download/CGUnzipFiles.h"
#include "download/HttpClient.h"
#include "download/NseArchive.h"

#include <metastock/Error.h>
#include <metastock/SecurityWriter.h>

namespace quillon {

struct NseDayImporter::Impl {
    metastock::SecurityWriter writer;
};

NseDayImporter::NseDayImporter() : d(new Impl) {}
NseDayImporter::~NseDayImporter() { delete d; }

qint64 NseDayImporter::import(const QString& folder, const QDate& day, const NseDayFile& file, qint64* written)
{
    metastock::SecurityWriter& w = d->writer;
    w.OpenFolder(folder.trimmed().toStdString());
    const int32_t date = day.year() * 10000 + day.month() * 100 + day.day();
    qint64 count = 0, stored = 0;
    for (const NseDayRow& row : file.rows) {
        ++count;
        try {
            if (!w.SecurityExists(row.symbol))
                continue;
            w.SelectSecurity(row.symbol);
            w.AddRecord(date, 0, row.open, row.high, row.low, row.close, row.volume, 0);
            w.Flush();
            w.CloseSecurity();
            ++stored;
        } catch (const metastock::Error&) {
            // One security that cannot take the record does not stop the day.
            try {
                w.CloseSecurity();
            } catch (const metastock::Error&) {
            }
        }
    }
    w.CloseFolder();
    if (written)
        *written = stored;
    return count;
}

QByteArray nseDayFileBytes(const QByteArray& body, bool zipped, QString* why)
{
    if (looksLikeHtml(body)) {
        *why = QStringLiteral("an HTML page");
        return {};
    }
    if (!zipped && !body.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return body;
    if (!body.startsWith("PK")) {
        *why = QStringLiteral("not a ZIP archive");
        return {};
    }
    QString error;
    QByteArray bytes = CGUnzipFiles::ReadFirstEntry(body, &error);
    if (bytes.isEmpty())
        *why = error;
    return bytes;
}

NseBhavcopyRun::NseBhavcopyRun(QObject* parent) : QObject(parent) {}
NseBhavcopyRun::~NseBhavcopyRun() = default;

QString NseBhavcopyRun::logLine(const QDate& day)
{
    return DateText(day.year() * 10000 + day.month() * 100 + day.day()) + QStringLiteral(" Updated.");
}

NseRunResult NseBhavcopyRun::run(const QString& folderText)
{
    NseRunResult result;
    const QString folder = folderText.trimmed();
    const QDate from = ValuesFile::read(folder);
    if (!from.isValid()) {
        result.outcome = NseRunResult::NotPrepared;
        result.message = QStringLiteral("NO Metastock Data Files Found in the Selected Directory.");
        stopRequested_ = false;
        return result;
    }
    running_ = true;
    HttpClient client;
    NseRequester requester(client);
    const QDate today = Clock::today();
    const qint64 n = from.daysTo(today);
    for (qint64 i = 1; i <= n; ++i) {
        const QDate day = from.addDays(i);
        const QUrl url = nseDayFileUrl(day);
        ++result.requests;
        const HttpResult answer = requester.fetch(url);
        if (!answer.success) {
            if (answer.status == 403) {
                result.outcome = NseRunResult::Refused;
                result.message = QStringLiteral("The NSE archive refused the request for %1 (HTTP 403 %2). "
                                                "The folder was brought up to the last day imported.")
                                     .arg(url.toString(), QString::fromLatin1(answer.body.left(60)).simplified());
                break;
            }
            continue; // the day has no file
        }
        QString why;
        const QByteArray bytes = nseDayFileBytes(answer.body, isZipAddress(url), &why);
        if (bytes.isEmpty())
            continue;
        Outcome<NseDay> parsed = readNseDayFile(bytes, day);
        if (!parsed)
            continue; // no file of this day (another day's, served under its name)
        NseDayFile file;
        file.valid = true;
        file.tradingDate = day;
        file.rows = std::move(parsed->rows);
        qint64 written = 0;
        try {
            result.records += importer_.import(folder, day, file, &written);
        } catch (const metastock::Error& e) {
            result.outcome = NseRunResult::Failed;
            result.message = QString::fromStdString(e.what());
            break;
        }
        result.recordsWritten += written;
        result.lastImported = day;
        ++result.daysImported;
        emit dayImported(day, logLine(day));
        if (stopRequested_) {
            result.outcome = NseRunResult::Stopped;
            break;
        }
    }
    if (result.records > 0 && result.lastImported.isValid()) {
        QString error;
        if (!ValuesFile::write(folder, result.lastImported, &error) && result.outcome == NseRunResult::Completed) {
            result.outcome = NseRunResult::Failed;
            result.message = error;
        }
    }
    stopRequested_ = false;
    running_ = false;
    return result;
}

} // namespace quillon
