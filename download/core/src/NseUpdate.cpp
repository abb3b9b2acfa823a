#include "download/core/NseUpdate.h"

#include "common/Dates.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/ValuesFile.h"
#include "download/core/ZipReader.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QLocale>

namespace quillon {

namespace {

QString count(qint64 n)
{
    return QLocale::c().toString(n);
}

QString plural(qint64 n, const char* one, const char* many)
{
    return count(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// Whether the folder lists any security; a folder that cannot be read lists none.
bool hasSecurities(const QString& folder)
{
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        const bool any = !reader.ListSecurities().empty();
        reader.CloseFolder();
        return any;
    } catch (const metastock::Error&) {
        return false;
    }
}

} // namespace

QString NseRunResult::endLine(const std::function<QString(const QDate&)>& dateText) const
{
    const QString upTo = upToDate.isValid()
        ? QStringLiteral(" The folder is up to date to %1.").arg(dateText(upToDate))
        : QString();
    switch (outcome) {
    case Completed:
        return QStringLiteral("Completed: %1 stored, %2 without a file.")
                   .arg(plural(daysImported, "day", "days"), plural(daysWithoutFile, "day", "days"))
            + upTo;
    case Stopped:
        return QStringLiteral("Stopped at %1.").arg(dateText(stoppedAt)) + upTo;
    case Failed:
    case Refused:
        if (failedDay.isValid())
            return QStringLiteral("Stopped: %1 could not be fetched (%2).").arg(dateText(failedDay), reason) + upTo;
        return QStringLiteral("Stopped: %1.").arg(reason) + upTo;
    case NotPrepared:
        return message;
    }
    return message;
}

QString NseDayReport::line(const QString& dateText) const
{
    QString text;
    if (stored > 0) {
        text = dateText + QStringLiteral(" Updated: ") + plural(stored, "record", "records");
        if (passed.passedOver > 0)
            text += QStringLiteral(", ") + passed.passedOverText();
    } else if (passed.passedOver > 0) {
        text = dateText + QStringLiteral(" No record stored: ") + passed.passedOverText();
    } else {
        text = dateText + QStringLiteral(" No record stored: none of the file's %1 is in the folder")
                              .arg(plural(rows, "symbol", "symbols"));
    }
    return text;
}

Outcome<NseDayReport> importNseDay(WriterSession& session, const QDate& day, const NseDayFile& file)
{
    NseDayReport report;
    report.day = day;
    const int32_t date = dateNumber(day);
    for (const NseDayRow& row : file.rows) {
        ++report.rows;
        const QString symbol = QString::fromStdString(row.symbol);
        if (!session.hasSecurity(symbol)) {
            ++report.notInFolder;
            continue;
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
    }
    return report;
}

qint64 NseDayImporter::import(const QString& folder, const QDate& day, const NseDayFile& file, qint64* written)
{
    WriterSession session;
    if (auto opened = session.open(folder); !opened)
        throw metastock::Error(opened.error().toStdString());
    auto report = importNseDay(session, day, file);
    if (!report)
        throw metastock::Error(report.error().toStdString());
    if (auto closed = session.close(); !closed)
        throw metastock::Error(closed.error().toStdString());
    if (written)
        *written = report->stored;
    return report->rows;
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
    const Outcome<QByteArray> bytes = readArchivedFile(body);
    if (!bytes || bytes->isEmpty())
        *why = bytes.error();
    return bytes.value_or(QByteArray());
}

NseBhavcopyRun::NseBhavcopyRun(QObject* parent) : QObject(parent) {}
NseBhavcopyRun::~NseBhavcopyRun()
{
    // The download goes before its client; no `finished` then.
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

QString NseBhavcopyRun::logLine(const NseDayReport& report)
{
    return report.line(DateText(dateNumber(report.day)));
}

void NseBhavcopyRun::start(const QString& folderText)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    folder_ = folderText.trimmed();
    result_ = NseRunResult();
    // `finished` after start() returned, whatever comes of it.
    QMetaObject::invokeMethod(this, &NseBhavcopyRun::begin, Qt::QueuedConnection);
}

void NseBhavcopyRun::begin()
{
    if (!running_)
        return;
    if (stopping_)
        return finish(NseRunResult::Stopped);
    const QDate from = ValuesFile::read(folder_);
    if (!from.isValid())
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("NO Metastock Data Files Found in the Selected Directory."));
    result_.upToDate = from;
    today_ = Clock::today();
    result_.daysToAsk = int(std::max<qint64>(0, from.daysTo(today_)));
    if (result_.daysToAsk == 0)
        return finish(NseRunResult::Completed);
    if (!hasSecurities(folder_))
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("The folder %1 holds no securities: make them with Create New Symbols first.")
                          .arg(folder_));
    session_ = std::make_unique<WriterSession>();
    if (auto opened = session_->open(folder_); !opened)
        return finish(NseRunResult::Failed,
                      QStringLiteral("The folder %1 cannot be opened for changes (is another run using it?): %2")
                          .arg(folder_, opened.error()));
    client_ = std::make_unique<HttpClient>();
    requester_ = std::make_unique<NseRequester>(*client_);
    day_ = from;
    n_ = 0;
    askNext();
}

void NseBhavcopyRun::askNext()
{
    if (stopping_)
        return finish(NseRunResult::Stopped);
    day_ = day_.addDays(1);
    if (day_ > today_)
        return finish(NseRunResult::Completed);
    ++n_;
    result_.stoppedAt = day_;
    emit dayStarted(day_, n_, result_.daysToAsk);
    if (!running_ || stopping_)
        return finish(NseRunResult::Stopped);
    ++result_.requests;
    download_ = requester_->get(nseDayFileUrl(day_));
    connect(download_, &HttpDownload::finished, this, &NseBhavcopyRun::answered);
}

void NseBhavcopyRun::answered(const HttpResult& answer)
{
    download_ = nullptr;
    if (!running_)
        return;
    const QDate day = day_;
    const QUrl url = answer.finalUrl;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(NseRunResult::Stopped);
    if (!answer.success) {
        if (answer.status == 404) {
            ++result_.daysWithoutFile;
            return askNext();
        }
        result_.failedDay = day;
        if (answer.status == 403)
            return finish(NseRunResult::Refused,
                          QStringLiteral("the NSE archive refused the request for %1 (HTTP 403 %2)")
                              .arg(url.toString(), QString::fromLatin1(answer.body.left(60)).simplified()));
        return finish(NseRunResult::Failed, answer.reasonFrom());
    }
    QString why;
    const QByteArray bytes = nseDayFileBytes(answer.body, isZipAddress(url), &why);
    Outcome<NseDay> parsed = bytes.isEmpty() ? Outcome<NseDay>(Failure(why)) : readNseDayFile(bytes, day);
    if (!parsed || parsed->rows.empty()) {
        ++result_.daysWithoutFile; // no file of this day (another day's, served under its name)
        return askNext();
    }
    NseDayFile file;
    file.valid = true;
    file.tradingDate = day;
    file.rows = std::move(parsed->rows);
    auto report = importNseDay(*session_, day, file);
    if (!report) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, report.error());
    }
    // The rows the file reader passed over count in the day's line too.
    const NsePassedOver& skipped = parsed->passedOver;
    report->passed.passedOver += skipped.total();
    const std::pair<int, const char*> whys[] = {{skipped.notANumber, "not a number"},
                                                {skipped.outOfRange, "out of range"},
                                                {skipped.otherDay, "of another day"},
                                                {skipped.cutShort, "cut short"}};
    for (const auto& [count, what] : whys)
        if (count > 0)
            report->passed.passedOverWhy[QLatin1String(what)] += count;
    result_.records += report->rows;
    result_.recordsWritten += report->stored;
    result_.lastImported = day;
    ++result_.daysImported;
    if (const Outcome<void> written = ValuesFile::write(folder_, day); !written) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, written.error());
    }
    result_.upToDate = day;
    emit daySettled(*report);
    emit dayImported(day, logLine(*report));
    askNext();
}

void NseBhavcopyRun::stop()
{
    if (!running_)
        return;
    stopping_ = true;
    if (download_)
        download_->cancel(); // answered() ends the run
    else if (session_ || client_)
        finish(NseRunResult::Stopped);
    // Before begin(): begin() ends it.
}

void NseBhavcopyRun::finish(NseRunResult::Outcome outcome, const QString& message)
{
    if (!running_)
        return;
    result_.outcome = outcome;
    result_.message = message;
    result_.reason = message;
    if (outcome == NseRunResult::Failed && result_.failedDay.isValid())
        result_.message = QStringLiteral("%1 could not be fetched: %2. The folder is up to date to %3.")
                              .arg(result_.failedDay.toString(Qt::ISODate), message,
                                   result_.upToDate.toString(Qt::ISODate));
    if (download_) {
        disconnect(download_, nullptr, this, nullptr);
        download_->cancel();
    }
    download_ = nullptr;
    if (session_) {
        if (auto closed = session_->close(); !closed && outcome == NseRunResult::Completed) {
            result_.outcome = NseRunResult::Failed;
            result_.message = closed.error();
        }
        session_.reset();
    }
    requester_.reset();
    // Maybe inside one of the client's signals: it goes once they are done.
    if (client_)
        client_.release()->deleteLater();
    running_ = false;
    stopping_ = false;
    emit finished(result_);
}

} // namespace quillon
