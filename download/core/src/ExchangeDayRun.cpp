#include "download/core/ExchangeDayRun.h"

#include "calendar/core/NseCalendar.h"
#include "common/Clock.h"
#include "common/FileSave.h"
#include "common/Numbers.h"
#include "common/Settings.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"
#include "download/core/NseRunExtension.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace quillon {

QString NseRunResult::endLine(const std::function<QString(const QDate&)>& dateText) const
{
    const QString upTo = upToDate.isValid()
        ? QStringLiteral(" The folder is up to date to %1.").arg(dateText(upToDate))
        : QString();
    switch (outcome) {
    case Completed:
        return QStringLiteral("Completed: %1 stored, %2 without a file.")
                   .arg(CountText(daysImported, "day", "days"), CountText(daysWithoutFile, "day", "days"))
            + upTo
            + (todayNotPublished() ? QStringLiteral(" Today's file (%1) is not published yet.").arg(dateText(today))
                                   : QString());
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

QList<QDate> readPendingList(const QString& path)
{
    QList<QDate> days;
    QFile file(path);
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

Outcome<void> writePendingList(const QString& path, const QList<QDate>& days)
{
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

ExchangeDayRun::ExchangeDayRun(QObject* parent) : QObject(parent) {}

ExchangeDayRun::~ExchangeDayRun()
{
    // The download goes before its client; no `finished` then.
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void ExchangeDayRun::launch(const QString& folder, bool filling, const QList<QDate>& fillDays)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    filling_ = filling;
    folder_ = folder.trimmed();
    fillDays_ = fillDays;
    result_ = NseRunResult();
    if (extension_)
        extension_->runStarting(folder_);
    // `finished` after start() returned, whatever comes of it.
    QMetaObject::invokeMethod(this, &ExchangeDayRun::begin, Qt::QueuedConnection);
}

void ExchangeDayRun::begin()
{
    if (!running_)
        return;
    if (stopping_)
        return finish(NseRunResult::Stopped);
    // The exchange's today, whatever the machine's time zone.
    today_ = Clock::todayIn(QTimeZone(QByteArrayLiteral("Asia/Kolkata")));
    result_.today = today_;
    prepare();
}

void ExchangeDayRun::askDays(const QDate& from, const QDate& to, const QDate& upToDate, const QDate& stoppedAt)
{
    from_ = from;
    to_ = to;
    result_.upToDate = upToDate;
    result_.stoppedAt = stoppedAt.isValid() ? stoppedAt : from.isValid() ? from : today_;
    if (!holidayListDue())
        return planDays();
    // The list answers only within a browser session: the home page first.
    client_ = std::make_unique<HttpClient>();
    requester_ = std::make_unique<NseRequester>(*client_);
    QUrl home = holidayListUrl().trimmed();
    home.setPath(QStringLiteral("/"));
    home.setQuery(QString());
    ++result_.requests;
    download_ = get(home);
    connect(download_, &HttpDownload::finished, this,
            [this](const HttpResult& answer) { holidayListAnswered(answer, true); });
}

bool ExchangeDayRun::holidayListDue() const
{
    const QString url = holidayListUrl().trimmed();
    if (url.isEmpty() || !QUrl(url).isValid())
        return false;
    const QFileInfo cached(calendar::HolidayCache().fileOf(today_.year()));
    return !cached.exists() || cached.lastModified().daysTo(QDateTime::currentDateTime()) > 7;
}

void ExchangeDayRun::holidayListAnswered(const HttpResult& answer, bool homePage)
{
    download_ = nullptr;
    if (!running_)
        return;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(NseRunResult::Stopped);
    const QString url = holidayListUrl().trimmed();
    if (homePage) {
        // Whatever the home page answered, the list is asked for: it may
        // answer without the session.
        ++result_.requests;
        download_ = get(QUrl(url));
        connect(download_, &HttpDownload::finished, this,
                [this](const HttpResult& list) { holidayListAnswered(list, false); });
        return;
    }
    if (!answer.success) {
        result_.notes << QStringLiteral("The holiday list could not be fetched (%1); the calendar's table stands.")
                             .arg(answer.reasonFrom());
        return planDays();
    }
    Outcome<QList<calendar::ExchangeHoliday>> list = calendar::parseHolidayList(answer.body);
    if (!list) {
        result_.notes << QStringLiteral("The holiday list from %1 was not read: %2").arg(url, list.error());
        return planDays();
    }
    if (auto written = calendar::HolidayCache().writeAll(*list); !written)
        result_.notes << written.error();
    planDays();
}

void ExchangeDayRun::planDays()
{
    const QDate from = from_, to = to_;
    QStringList notes;
    Outcome<calendar::TradingCalendar> loaded = loadCalendar(&notes);
    result_.notes << notes;
    if (!loaded)
        result_.notes << loaded.error();
    // Only a damaged shipped table fails: the weekday rule then.
    const calendar::TradingCalendar cal = loaded ? *loaded : calendar::TradingCalendar();
    result_.todayIsSession = cal.isSession(today_);

    steps_.clear();
    next_ = 0;
    n_ = 0;
    pending_ = readPendingList(pendingFile());
    QList<QDate> asked;
    for (const QDate& d : pending_)
        if (d <= today_) {
            steps_.append({d, true, QString()});
            asked << d;
            ++result_.pendingAsked;
        }
    if (filling_) {
        QList<QDate> days = fillDays_;
        std::sort(days.begin(), days.end());
        for (const QDate& d : days)
            if (d.isValid() && d <= today_ && !asked.contains(d)) {
                steps_.append({d, true, QString()});
                asked << d;
            }
    } else if (from.isValid() && to.isValid() && from <= to) {
        const QList<calendar::DayToAsk> days = calendar::daysToAsk(cal, from, to, today_, recentWeekendDays());
        int k = 0;
        for (QDate d = from; d <= to; d = d.addDays(1)) {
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
    if (result_.daysToAsk > 0) {
        if (const QString refused = refusal(); !refused.isEmpty())
            return finish(NseRunResult::NotPrepared, refused);
        session_ = std::make_unique<WriterSession>();
        if (auto opened = session_->open(folder_); !opened)
            return finish(NseRunResult::Failed,
                          QStringLiteral("The folder %1 cannot be opened for changes (is another run using it?): %2")
                              .arg(folder_, opened.error()));
        if (const QString failed = writerTaken(); !failed.isEmpty())
            return finish(NseRunResult::Failed, failed);
        if (!client_) {
            client_ = std::make_unique<HttpClient>();
            requester_ = std::make_unique<NseRequester>(*client_);
        }
    }
    askNext();
}

void ExchangeDayRun::askNext()
{
    if (stopping_)
        return finish(NseRunResult::Stopped);
    while (next_ < steps_.size() && !steps_[next_].ask) {
        const Step step = steps_[next_++];
        emit dayPassed(step.day, step.text);
        if (!running_ || stopping_)
            return finish(NseRunResult::Stopped);
    }
    if (next_ >= steps_.size())
        return finish(NseRunResult::Completed);
    day_ = steps_[next_++].day;
    ++n_;
    result_.stoppedAt = day_;
    urls_ = addressesOf(day_);
    url_ = 0;
    emit dayStarted(day_, n_, result_.daysToAsk);
    if (!running_ || stopping_)
        return finish(NseRunResult::Stopped);
    if (urls_.isEmpty())
        return finish(NseRunResult::Failed, noAddressReason());
    ask();
}

void ExchangeDayRun::ask()
{
    ++result_.requests;
    download_ = get(urls_[url_]);
    connect(download_, &HttpDownload::finished, this, &ExchangeDayRun::answered);
}

HttpDownload* ExchangeDayRun::get(const QUrl& url)
{
    return requester_->get(url);
}

void ExchangeDayRun::settled(const QDate& day)
{
    if (pending_.removeAll(day) > 0)
        (void)writePendingList(pendingFile(), pending_); // a list left behind asks again: no harm
}

void ExchangeDayRun::answered(const HttpResult& answer)
{
    download_ = nullptr;
    if (!running_)
        return;
    const QDate day = day_;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(NseRunResult::Stopped);
    if (!answer.success) {
        if (answer.status == 404)
            return noFile();
        result_.failedDay = day;
        if (!pending_.contains(day)) {
            pending_ << day;
            // values.dat still asks a day after it again; a day before it is
            // lost to the list only when the list cannot be written.
            (void)writePendingList(pendingFile(), pending_);
        }
        if (answer.status == 403)
            return finish(NseRunResult::Refused, refusedReason(answer));
        return finish(NseRunResult::Failed, answer.reasonFrom());
    }
    StoredDay stored = storeDay(day, answer);
    if (!stored) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, stored.error());
    }
    if (!stored->has_value())
        return noFile(); // no file of this day (maybe another day's, served under its name)
    const DayCounts done = **stored;
    result_.records += done.rows;
    result_.recordsWritten += done.stored;
    result_.lastImported = day;
    ++result_.daysImported;
    if (const QString failed = afterStored(day); !failed.isEmpty()) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, failed);
    }
    settled(day);
    announceDay(day);
    afterDay(day);
}

void ExchangeDayRun::noFile()
{
    if (++url_ < urls_.size())
        return ask(); // an older name of the file
    ++result_.daysWithoutFile;
    if (day_ == today_)
        result_.todayWithoutFile = true;
    settled(day_);
    askNext();
}

void ExchangeDayRun::afterDay(const QDate& day)
{
    if (!extension_ || !running_ || stopping_ || !requester_)
        return askNext();
    extensionWaiting_ = true;
    const quint64 call = ++extensionCalls_;
    const QPointer<ExchangeDayRun> self(this);
    extension_->dayStored(day, *requester_, [self, call](const QStringList& lines) {
        if (!self || !self->running_ || !self->extensionWaiting_ || call != self->extensionCalls_)
            return;
        self->extensionWaiting_ = false;
        for (const QString& line : lines)
            emit self->extensionLine(line);
        if (self->running_)
            self->askNext();
    });
}

void ExchangeDayRun::stop()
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

void ExchangeDayRun::finish(NseRunResult::Outcome outcome, const QString& message)
{
    if (!running_)
        return;
    result_.outcome = outcome;
    result_.message = message;
    result_.reason = message;
    if (outcome == NseRunResult::Failed && result_.failedDay.isValid()) {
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
    if (extension_) {
        if (extensionWaiting_) {
            extensionWaiting_ = false;
            extension_->cancel();
        }
        if (session_)
            for (const QString& line : extension_->runEnding(*session_))
                emit extensionLine(line);
    }
    if (session_) {
        if (auto closed = session_->close(); !closed && outcome == NseRunResult::Completed) {
            result_.outcome = NseRunResult::Failed;
            result_.message = closed.error();
        }
        session_.reset();
    }
    ended();
    requester_.reset();
    // Maybe inside one of the client's signals: it goes once they are done.
    if (client_)
        client_.release()->deleteLater();
    steps_.clear();
    running_ = false;
    stopping_ = false;
    emit finished(result_);
}

} // namespace quillon
