/*
 * Brings a folder of securities up to date from daily files, one weekday after another, starting
 * after the date in its values file. BseUpdateRun works by signals: start() queues begin(), which
 * opens the folder and lists the days; askNext() picks a day, ask() sends one request, and
 * answered() has importBseDay() store the file or turns to noFile() for another address. Once
 * started, a run ends in finish(), which releases the session and the client before it emits
 * finished.
 */
#include "download/core/BseUpdate.h"

#include "common/Clock.h"
#include "common/SecurityListing.h"
#include "common/Numbers.h"
#include "common/Dates.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QLocale>
#include <QRegularExpression>

namespace quillon {

namespace {

// {YY} is replaced here, after the general date template: 2005 gives "05".
QUrl expand(const QString& pattern, const QDate& day)
{
    QString text = expandDateTemplate(pattern.trimmed(), day);
    text.replace(QLatin1String("{YY}"), QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0')));
    return QUrl(text);
}

// The folder's security a row goes to; empty when none.
QString securityOf(const WriterSession& session, const BseDayRow& row)
{
    // Tried in this order; the first key the folder knows wins, so a row goes to one security at
    // most.
    for (const std::string* key : {&row.ticker, &row.scripCode, &row.isin}) {
        if (key->empty())
            continue;
        const QString symbol = QString::fromStdString(*key);
        if (session.hasSecurity(symbol))
            return symbol;
    }
    return QString();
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

QString BseRunResult::endLine(const std::function<QString(const QDate&)>& dateText) const
{
    const QString upTo = upToDate.isValid()
        ? QStringLiteral(" The folder is up to date to %1.").arg(dateText(upToDate))
        : QString();
    switch (outcome) {
    case Completed:
        return QStringLiteral("Completed: %1 stored, %2 without a file.")
                   .arg(CountText(daysImported, "day", "days"), CountText(daysWithoutFile, "day", "days"))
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

QString BseDayReport::line(const QString& dateText) const
{
    if (stored > 0) {
        QString text = dateText + QStringLiteral(" Updated: ") + CountText(stored, "record", "records");
        if (passed.passedOver > 0)
            text += QStringLiteral(", ") + passed.passedOverText();
        return text;
    }
    if (passed.passedOver > 0)
        return dateText + QStringLiteral(" No record stored: ") + passed.passedOverText();
    return dateText + QStringLiteral(" No record stored: none of the file's %1 is in the folder")
                          .arg(CountText(rows, "instrument", "instruments"));
}

// Each row is stored on its own under an existing security; rows the folder does not know are
// counted, not failed. The first storing error ends the import, with earlier rows already handed
// to the session.
Outcome<BseDayReport> importBseDay(WriterSession& session, const BseDay& file)
{
    BseDayReport report;
    report.day = file.day;
    const int32_t date = dateNumber(file.day);
    for (const BseDayRow& row : file.rows) {
        ++report.rows;
        const QString symbol = securityOf(session, row);
        if (symbol.isEmpty()) {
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
    // QObject drops connections only after this class's members are gone; a signal sent while
    // client_ is destroyed could otherwise reach answered().
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void BseUpdateRun::start(const QString& folder)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    folder_ = folder.trimmed();
    result_ = BseRunResult();
    // Queued, so start() returns before any signal is emitted and the caller can still connect.
    QMetaObject::invokeMethod(this, &BseUpdateRun::begin, Qt::QueuedConnection);
}

void BseUpdateRun::begin()
{
    if (!running_)
        return;
    // A stop() before this point finds no session or client and only sets the flag; the run ends
    // here.
    if (stopping_)
        return finish(BseRunResult::Stopped);
    const QDate from = ValuesFile::read(folder_);
    if (!from.isValid())
        return finish(BseRunResult::NotPrepared,
                      QStringLiteral("The folder %1 has no values.dat with a date: it is not prepared for the "
                                     "update.")
                          .arg(folder_));
    result_.upToDate = from;
    days_.clear();
    // The stored date itself is done, so asking starts one day later and runs to today inclusive.
    // With Friday stored and today Tuesday, the days are Monday and Tuesday.
    for (QDate d = from.addDays(1); d <= Clock::today(); d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days_ << d;
    result_.daysToAsk = int(days_.size());
    if (days_.isEmpty())
        return finish(BseRunResult::Completed);
    if (!folderHasSecurities(folder_))
        return finish(BseRunResult::NotPrepared,
                      QStringLiteral("The folder %1 holds no securities: make them with Create New Symbols first.")
                          .arg(folder_));
    session_ = std::make_unique<WriterSession>();
    if (auto opened = session_->open(folder_); !opened)
        return finish(BseRunResult::Failed,
                      QStringLiteral("The folder %1 cannot be opened for changes (is another run using it?): %2")
                          .arg(folder_, opened.error()));
    client_ = std::make_unique<HttpClient>();
    next_ = -1;
    askNext();
}

void BseUpdateRun::askNext()
{
    if (stopping_)
        return finish(BseRunResult::Stopped);
    ++next_;
    if (next_ >= days_.size())
        return finish(BseRunResult::Completed);
    const QDate day = days_[next_];
    result_.stoppedAt = day;
    urls_ = bseDayFileUrls(day);
    url_ = 0;
    emit dayStarted(day, next_ + 1, int(days_.size()));
    // A slot of dayStarted may have called stop(), which ends the run at once as no download is in
    // flight. The client is released by then, so going on to ask() would use a null pointer;
    // finish() just returns.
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

// Moves to the day's next address; only when the last one gives no file either does the day count
// as one without. upToDate is not moved.
void BseUpdateRun::noFile()
{
    if (++url_ < urls_.size())
        return ask(); // an older name of the file
    ++result_.daysWithoutFile;
    askNext();
}

void BseUpdateRun::answered(const HttpResult& answer)
{
    // Cleared first so that finish() does not cancel a download that has already answered.
    download_ = nullptr;
    if (!running_)
        return;
    const QDate day = days_[next_];
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(BseRunResult::Stopped);
    if (!answer.success) {
        // Only 404 means that the file is absent; other failures end the run at this day, so later
        // days are not stored past it.
        if (answer.status == 404)
            return noFile();
        result_.failedDay = day;
        if (answer.status == 403)
            return finish(BseRunResult::Refused,
                          QStringLiteral("the BSE site refused the request for %1 (HTTP 403)")
                              .arg(answer.finalUrl.toString(QUrl::RemoveQuery)));
        return finish(BseRunResult::Failed, answer.reasonFrom());
    }
    Outcome<BseDay> file = readBseDayAnswer(answer.body, day);
    // An HTML page, a file of another day or one without rows is treated like a missing file: the
    // next address may still have it.
    if (!file || file->rows.empty())
        return noFile();
    auto report = importBseDay(*session_, *file);
    if (!report) {
        result_.failedDay = day;
        return finish(BseRunResult::Failed, report.error());
    }
    result_.recordsWritten += report->stored;
    ++result_.daysImported;
    // Written after the import, so a day that failed is asked for again by the next run.
    if (auto written = ValuesFile::write(folder_, day); !written) {
        result_.failedDay = day;
        return finish(BseRunResult::Failed, written.error());
    }
    result_.upToDate = day;
    emit daySettled(*report);
    askNext();
}

// With a request in flight the end comes through its answer; between requests the run is finished
// here; before begin() only the flag is set.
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

// Takes effect once per run: later calls return at the first test. running_ is cleared before the
// signal, so a slot of finished may start a new run.
void BseUpdateRun::finish(BseRunResult::Outcome outcome, const QString& message)
{
    if (!running_)
        return;
    result_.outcome = outcome;
    result_.message = message;
    result_.reason = message;
    // For a failed day the message adds the last good date; reason keeps the bare text for
    // endLine().
    if (outcome == BseRunResult::Failed && result_.failedDay.isValid())
        result_.message = QStringLiteral("%1 could not be fetched: %2. The folder is up to date to %3.")
                              .arg(result_.failedDay.toString(Qt::ISODate), message,
                                   result_.upToDate.toString(Qt::ISODate));
    if (download_) {
        // Disconnected before cancelling, else the cancel would come back through answered() into
        // this function.
        disconnect(download_, nullptr, this, nullptr);
        download_->cancel();
    }
    download_ = nullptr;
    if (session_) {
        // A failing close turns a Completed run into Failed; for other outcomes the first reason
        // is kept.
        if (auto closed = session_->close(); !closed && outcome == BseRunResult::Completed) {
            result_.outcome = BseRunResult::Failed;
            result_.message = closed.error();
        }
        session_.reset();
    }
    // finish() can run inside a signal of the client's own download, so the client is deleted
    // later, from the event loop.
    if (client_)
        client_.release()->deleteLater();
    running_ = false;
    stopping_ = false;
    emit finished(result_);
}

} // namespace quillon
