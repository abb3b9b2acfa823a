#include "download/core/NseUpdate.h"

#include "DayRows.h"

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

QString NseDayReport::line(const QString& dateText) const
{
    QString text = dayrows::storedDayLine(dateText, stored, 0, passed, rows, "symbol", "symbols");
    for (const QString& note : notes)
        text += QStringLiteral("; ") + note;
    return text;
}

namespace {

// Stores one row in symbol's security; created (with name) first when asked.
Outcome<void> storeRow(WriterSession& session, const QString& symbol, const NseDayRow& row, int32_t date,
                       NseDayReport& report, CreateIfMissing create = CreateIfMissing::No, const QString& name = {})
{
    auto imported = importRecords(session, symbol, {dayrows::recordOf(row, date)}, create, {}, name);
    if (!imported)
        return Failure(QStringLiteral("%1 could not be stored: %2").arg(symbol, imported.error()));
    dayrows::addImport(report.stored, report.passed, *imported);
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

// The same import with a session of its own and errors thrown as metastock::Error. It returns the
// file's row count, including symbols the folder lacks; the number of records stored goes to
// written, which may be null and is set only once the session has closed without error.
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

// Gets the file's text out of an answer, unpacked if need be; an empty result means there is none.
// why has to point to a string, since it is written to without a check.
QByteArray nseDayFileBytes(const QByteArray& body, bool zipped, QString* why)
{
    if (looksLikeHtml(body)) {
        *why = QStringLiteral("an HTML page");
        return {};
    }
    // The content counts as well as the address: a ZIP served under another ending starts with the
    // local header mark and is still unpacked.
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
    return readPendingList(SideFiles::pendingDays(folder));
}

Outcome<void> writePendingDays(const QString& folder, const QList<QDate>& days)
{
    return writePendingList(SideFiles::pendingDays(folder), days);
}

NseDayRun::NseDayRun(QObject* parent) : ExchangeDayRun(parent) {}
NseDayRun::~NseDayRun() = default;

Outcome<calendar::TradingCalendar> NseDayRun::loadCalendar(QStringList* notes) const
{
    return calendar::loadNseCalendar(calendar::HolidayCache(), notes);
}

QString NseDayRun::pendingFile() const
{
    return SideFiles::pendingDays(folder_);
}

QString NseDayRun::holidayListUrl() const
{
    return Settings::value(SettingKey::NseHolidayUrl);
}

QList<QUrl> NseDayRun::addressesOf(const QDate& day) const
{
    return {addressOf(day)};
}

QString NseDayRun::refusedReason(const HttpResult& answer) const
{
    return QStringLiteral("the NSE archive refused the request for %1 (HTTP 403 %2)")
        .arg(answer.finalUrl.toString(), QString::fromLatin1(answer.body.left(60)).simplified());
}

ExchangeDayRun::StoredDay NseDayRun::storeDay(const QDate& day, const HttpResult& answer)
{
    stored_.reset();
    DayAnswer stored = store(day, answer);
    if (!stored)
        return Failure(stored.error());
    if (!stored->has_value())
        return std::optional<DayCounts>();
    stored_ = **stored;
    return std::optional<DayCounts>(DayCounts{stored_->report.rows, stored_->report.stored});
}

void NseDayRun::announceDay(const QDate& day)
{
    const Stored done = *stored_;
    emit daySettled(done.report);
    emit dayImported(day, done.line);
}


NseBhavcopyRun::NseBhavcopyRun(QObject* parent) : NseDayRun(parent) {}
NseBhavcopyRun::~NseBhavcopyRun() = default;

QString NseBhavcopyRun::logLine(const NseDayReport& report)
{
    return report.line(DateText(dateNumber(report.day)));
}

void NseBhavcopyRun::start(const QString& folder)
{
    launch(folder, false, {});
}

void NseBhavcopyRun::fill(const QString& folder, const QList<QDate>& days)
{
    launch(folder, true, days);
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
    dayrows::addReaderPassedOver(report->passed, parsed->passedOver);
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
