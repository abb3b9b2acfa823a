#include "download/core/NseUpdate.h"

#include "common/Dates.h"

#include "common/Clock.h"
#include "common/SecurityListing.h"
#include "common/Numbers.h"
#include "common/Helpers.h"
#include "common/ValuesFile.h"
#include "common/FileSave.h"
#include "common/SideFiles.h"
#include "common/Settings.h"
#include "calendar/core/NseCalendar.h"
#include "download/core/CGUnzipFiles.h"
#include "download/core/ZipReader.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"
#include "download/core/NseRunExtension.h"
#include "identity/core/FolderIdentity.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

QString NseDayReport::line(const QString& dateText) const
{
    QString text;
    if (stored > 0) {
        text = dateText + QStringLiteral(" Updated: ") + CountText(stored, "record", "records");
        if (passed.passedOver > 0)
            text += QStringLiteral(", ") + passed.passedOverText();
    } else if (passed.passedOver > 0) {
        text = dateText + QStringLiteral(" No record stored: ") + passed.passedOverText();
    } else {
        text = dateText + QStringLiteral(" No record stored: none of the file's %1 is in the folder")
                              .arg(CountText(rows, "symbol", "symbols"));
    }
    for (const QString& note : notes)
        text += QStringLiteral("; ") + note;
    return text;
}

namespace {

// Stores one row in symbol's security; created (with name) first when asked.
Outcome<void> storeRow(WriterSession& session, const QString& symbol, const NseDayRow& row, int32_t date,
                       NseDayReport& report, CreateIfMissing create = CreateIfMissing::No, const QString& name = {})
{
    PriceRecord r;
    r.date = date;
    r.open = row.open;
    r.high = row.high;
    r.low = row.low;
    r.close = row.close;
    r.volume = row.volume;
    auto imported = importRecords(session, symbol, {r}, create, {}, name);
    if (!imported)
        return Failure(QStringLiteral("%1 could not be stored: %2").arg(symbol, imported.error()));
    report.stored += imported->stored;
    report.passed.passedOver += imported->passedOver;
    for (auto it = imported->passedOverWhy.cbegin(); it != imported->passedOverWhy.cend(); ++it)
        report.passed.passedOverWhy[it.key()] += it.value();
    return Success();
}

} // namespace

Outcome<NseDayReport> importNseDay(WriterSession& session, const QDate& day, const NseDayFile& file,
                                   identity::FolderIdentity* identity)
{
    NseDayReport report;
    report.day = day;
    const int32_t date = dateNumber(day);
    if (!identity) {
        for (const NseDayRow& row : file.rows) {
            ++report.rows;
            const QString symbol = QString::fromStdString(row.symbol);
            if (!session.hasSecurity(symbol)) {
                ++report.notInFolder;
                continue;
            }
            if (auto stored = storeRow(session, symbol, row, date, report); !stored)
                return Failure(stored.error());
        }
        return report;
    }
    identity::DayInstruments day_;
    day_.day = day;
    for (const NseDayRow& row : file.rows) {
        day_.rows.push_back({QString::fromStdString(row.symbol), QString::fromStdString(row.series),
                             QString::fromStdString(row.isin)});
        day_.hasIsin = day_.hasIsin || !row.isin.empty();
    }
    const identity::DayPlan plan = identity->prepareDay(session, day, day_.rows);
    report.changes = plan.changes;
    report.notes = plan.notes;
    QStringList stored, created;
    for (size_t i = 0; i < file.rows.size(); ++i) {
        ++report.rows;
        const QString& target = plan.target[i];
        if (target.isEmpty()) {
            ++report.notInFolder;
            continue;
        }
        const int before = report.stored;
        if (plan.isNew[i]) {
            // A new listing that cannot be made is passed over with a line.
            if (auto made = storeRow(session, target, file.rows[i], date, report, CreateIfMissing::Yes,
                                     plan.newName[i]);
                !made) {
                report.changes << QStringLiteral("%1: the new listing was not made: %2").arg(target, made.error());
                continue;
            }
            created << target;
            report.changes << QStringLiteral("%1: new listing, security made (%2)").arg(target, plan.newName[i]);
        } else if (auto done = storeRow(session, target, file.rows[i], date, report); !done) {
            return Failure(done.error());
        }
        if (report.stored > before)
            stored << target;
    }
    identity->dayStored(day, day_, plan, stored, created);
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

QList<QDate> readPendingDays(const QString& folder)
{
    QList<QDate> days;
    QFile file(SideFiles::pendingDays(folder));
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

Outcome<void> writePendingDays(const QString& folder, const QList<QDate>& days)
{
    const QString path = SideFiles::pendingDays(folder);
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

NseDayRun::NseDayRun(QObject* parent) : QObject(parent) {}

NseDayRun::~NseDayRun()
{
    // The download goes before its client; no `finished` then.
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void NseDayRun::launch(const QString& folder, const QList<QDate>& fillDays)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    folder_ = folder.trimmed();
    fillDays_ = fillDays;
    result_ = NseRunResult();
    if (extension_)
        extension_->runStarting(folder_);
    // `finished` after start() returned, whatever comes of it.
    QMetaObject::invokeMethod(this, &NseDayRun::begin, Qt::QueuedConnection);
}

void NseDayRun::begin()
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

void NseDayRun::askDays(const QDate& from, const QDate& to, const QDate& upToDate)
{
    from_ = from;
    to_ = to;
    result_.upToDate = upToDate;
    result_.stoppedAt = from.isValid() ? from : today_;
    if (!holidayListDue())
        return planDays();
    // The list answers only within a browser session: the home page first.
    client_ = std::make_unique<HttpClient>();
    requester_ = std::make_unique<NseRequester>(*client_);
    QUrl home = Settings::value(SettingKey::NseHolidayUrl).trimmed();
    home.setPath(QStringLiteral("/"));
    home.setQuery(QString());
    ++result_.requests;
    download_ = requester_->get(home);
    connect(download_, &HttpDownload::finished, this,
            [this](const HttpResult& answer) { holidayListAnswered(answer, true); });
}

bool NseDayRun::holidayListDue() const
{
    const QString url = Settings::value(SettingKey::NseHolidayUrl).trimmed();
    if (url.isEmpty() || !QUrl(url).isValid())
        return false;
    const QFileInfo cached(calendar::HolidayCache().fileOf(today_.year()));
    return !cached.exists() || cached.lastModified().daysTo(QDateTime::currentDateTime()) > 7;
}

void NseDayRun::holidayListAnswered(const HttpResult& answer, bool homePage)
{
    download_ = nullptr;
    if (!running_)
        return;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(NseRunResult::Stopped);
    const QString url = Settings::value(SettingKey::NseHolidayUrl).trimmed();
    if (homePage) {
        // Whatever the home page answered, the list is asked for: it may
        // answer without the session.
        ++result_.requests;
        download_ = requester_->get(QUrl(url));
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

void NseDayRun::planDays()
{
    const QDate from = from_, to = to_;
    QStringList notes;
    Outcome<calendar::TradingCalendar> loaded = calendar::loadNseCalendar(calendar::HolidayCache(), &notes);
    result_.notes << notes;
    if (!loaded)
        result_.notes << loaded.error();
    // Only a damaged shipped table fails: the weekday rule then.
    const calendar::TradingCalendar cal = loaded ? *loaded : calendar::TradingCalendar();
    result_.todayIsSession = cal.isSession(today_);

    steps_.clear();
    next_ = 0;
    n_ = 0;
    pending_ = readPendingDays(folder_);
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
        const QList<calendar::DayToAsk> days = calendar::daysToAsk(cal, from, to, today_);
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
        session_ = std::make_unique<WriterSession>();
        if (auto opened = session_->open(folder_); !opened)
            return finish(NseRunResult::Failed,
                          QStringLiteral("The folder %1 cannot be opened for changes (is another run using it?): %2")
                              .arg(folder_, opened.error()));
        if (!client_) {
            client_ = std::make_unique<HttpClient>();
            requester_ = std::make_unique<NseRequester>(*client_);
        }
    }
    askNext();
}

void NseDayRun::askNext()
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
    emit dayStarted(day_, n_, result_.daysToAsk);
    if (!running_ || stopping_)
        return finish(NseRunResult::Stopped);
    ++result_.requests;
    download_ = requester_->get(addressOf(day_));
    connect(download_, &HttpDownload::finished, this, &NseDayRun::answered);
}

void NseDayRun::settled(const QDate& day)
{
    if (pending_.removeAll(day) > 0)
        (void)writePendingDays(folder_, pending_); // a list left behind asks again: no harm
}

void NseDayRun::answered(const HttpResult& answer)
{
    download_ = nullptr;
    if (!running_)
        return;
    const QDate day = day_;
    if (answer.failure == HttpFailure::Cancelled || stopping_)
        return finish(NseRunResult::Stopped);
    const auto withoutFile = [&] {
        ++result_.daysWithoutFile;
        if (day == today_)
            result_.todayWithoutFile = true;
        settled(day);
        askNext();
    };
    if (!answer.success) {
        if (answer.status == 404)
            return withoutFile();
        result_.failedDay = day;
        if (!pending_.contains(day)) {
            pending_ << day;
            // values.dat still asks a day after it again; a day before it is
            // lost to the list only when the list cannot be written.
            (void)writePendingDays(folder_, pending_);
        }
        if (answer.status == 403)
            return finish(NseRunResult::Refused,
                          QStringLiteral("the NSE archive refused the request for %1 (HTTP 403 %2)")
                              .arg(answer.finalUrl.toString(), QString::fromLatin1(answer.body.left(60)).simplified()));
        return finish(NseRunResult::Failed, answer.reasonFrom());
    }
    DayAnswer stored = store(day, answer);
    if (!stored) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, stored.error());
    }
    if (!stored->has_value())
        return withoutFile(); // no file of this day (maybe another day's, served under its name)
    const Stored& done = **stored;
    result_.records += done.report.rows;
    result_.recordsWritten += done.report.stored;
    result_.lastImported = day;
    ++result_.daysImported;
    if (const QString failed = afterStored(day); !failed.isEmpty()) {
        result_.failedDay = day;
        return finish(NseRunResult::Failed, failed);
    }
    settled(day);
    emit daySettled(done.report);
    emit dayImported(day, done.line);
    afterDay(day);
}

void NseDayRun::afterDay(const QDate& day)
{
    if (!extension_ || !running_ || stopping_ || !requester_)
        return askNext();
    extensionWaiting_ = true;
    const quint64 call = ++extensionCalls_;
    const QPointer<NseDayRun> self(this);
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

void NseDayRun::stop()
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

void NseDayRun::finish(NseRunResult::Outcome outcome, const QString& message)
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
    requester_.reset();
    // Maybe inside one of the client's signals: it goes once they are done.
    if (client_)
        client_.release()->deleteLater();
    steps_.clear();
    running_ = false;
    stopping_ = false;
    emit finished(result_);
}

NseBhavcopyRun::NseBhavcopyRun(QObject* parent) : NseDayRun(parent) {}
NseBhavcopyRun::~NseBhavcopyRun() = default;

QString NseBhavcopyRun::logLine(const NseDayReport& report)
{
    return report.line(DateText(dateNumber(report.day)));
}

void NseBhavcopyRun::start(const QString& folder)
{
    filling_ = false;
    launch(folder, {});
}

void NseBhavcopyRun::fill(const QString& folder, const QList<QDate>& days)
{
    filling_ = true;
    launch(folder, days);
}

void NseBhavcopyRun::prepare()
{
    const QDate from = ValuesFile::read(folder_);
    if (!from.isValid())
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("NO Metastock Data Files Found in the Selected Directory."));
    result_.upToDate = from;
    if (!filling_ && from >= today_ && readPendingDays(folder_).isEmpty())
        return finish(NseRunResult::Completed);
    const bool addNew = addNew_.value_or(Settings::value(SettingKey::NseAddNewListings).trimmed() == QLatin1String("1"));
    if (!addNew && !folderHasSecurities(folder_))
        return finish(NseRunResult::NotPrepared,
                      QStringLiteral("The folder %1 holds no securities: make them with Create New Symbols first.")
                          .arg(folder_));
    identity_.reset();
    QStringList notes;
    if (Outcome<identity::FolderIdentity> id = identity::FolderIdentity::load(folder_, &notes); id) {
        identity_ = std::make_unique<identity::FolderIdentity>(std::move(*id));
        if (addNew) {
            QStringList series;
            for (const QString& s : Settings::value(SettingKey::NseNewListingSeries).split(u','))
                if (!s.trimmed().isEmpty())
                    series << s.trimmed().toUpper();
            identity_->setNewListings(series);
        }
    } else {
        notes << QStringLiteral("%1 The days are stored by symbol alone, and the instrument map is left as it is.")
                     .arg(id.error());
    }
    result_.notes << notes;
    askDays(from.addDays(1), today_, from);
}

QUrl NseBhavcopyRun::addressOf(const QDate& day) const
{
    return nseDayFileUrl(day);
}

NseDayRun::DayAnswer NseBhavcopyRun::store(const QDate& day, const HttpResult& answer)
{
    QString why;
    const QByteArray bytes = nseDayFileBytes(answer.body, isZipAddress(answer.finalUrl), &why);
    Outcome<NseDay> parsed = bytes.isEmpty() ? Outcome<NseDay>(Failure(why)) : readNseDayFile(bytes, day);
    if (!parsed || parsed->rows.empty())
        return std::optional<Stored>();
    NseDayFile file;
    file.valid = true;
    file.tradingDate = day;
    file.rows = std::move(parsed->rows);
    auto report = importNseDay(*session_, day, file, identity_.get());
    if (!report)
        return Failure(report.error());
    // The rows the file reader passed over count in the day's line too.
    const NsePassedOver& skipped = parsed->passedOver;
    report->passed.passedOver += skipped.total();
    const std::pair<int, const char*> whys[] = {{skipped.notANumber, "not a number"},
                                                {skipped.outOfRange, "out of range"},
                                                {skipped.otherDay, "of another day"},
                                                {skipped.cutShort, "cut short"}};
    for (const auto& [n, what] : whys)
        if (n > 0)
            report->passed.passedOverWhy[QLatin1String(what)] += n;
    return std::optional<Stored>(Stored{*report, logLine(*report)});
}

QString NseBhavcopyRun::afterStored(const QDate& day)
{
    // The map after each day that changed it: a kill loses no rename's line.
    if (identity_ && identity_->isDirty()) {
        const Outcome<QString> saved = identity_->save();
        const QString note = saved ? *saved : saved.error();
        if (!note.isEmpty() && !result_.notes.contains(note))
            result_.notes << note;
    }
    // values.dat only moves forward: a filled day before it leaves it.
    if (result_.upToDate.isValid() && day <= result_.upToDate)
        return QString();
    if (const Outcome<void> written = ValuesFile::write(folder_, day); !written)
        return written.error();
    result_.upToDate = day;
    return QString();
}

} // namespace quillon
