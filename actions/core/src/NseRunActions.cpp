#include "actions/core/NseRunActions.h"

#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Dates.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"
#include "download/core/NseDayFile.h"

#include <QFile>

#include <algorithm>

namespace quillon::actions {

namespace {

QString dayText(const QDate& day)
{
    return QString::fromStdString(IsoDateText(dateNumber(day)));
}

} // namespace

NseRunActions::NseRunActions(QObject* parent) : QObject(parent) {}

NseRunActions::~NseRunActions()
{
    if (download_)
        disconnect(download_, nullptr, this, nullptr);
}

void NseRunActions::runStarting(const QString& folder)
{
    cancel();
    folder_ = folder.trimmed();
    found_.clear();
    failedDays_.clear();
    retry_ = readHeldActions(folder_).days;
    // An adjustment a kill cut short is settled before the run writes.
    settled_.clear();
    if (QFile::exists(Journal::pathOf(folder_))) {
        const Outcome<QStringList> settled = recoverJournal(folder_);
        settled_ = settled ? *settled : QStringList{settled.error()};
    }
}

void NseRunActions::dayStored(const QDate& day, NseRequester& requester, Done done)
{
    cancel();
    if (nseActionsArchiveUrl(day).isEmpty()) {
        done({});
        return;
    }
    requester_ = &requester;
    done_ = std::move(done);
    lines_.clear();
    // The days a run before could not fetch go first, once.
    queue_ = retry_;
    retry_.clear();
    queue_.removeAll(day);
    queue_ << day;
    fetchNext();
}

void NseRunActions::fetchNext()
{
    if (queue_.isEmpty()) {
        Done done = std::move(done_);
        done_ = nullptr;
        const QStringList lines = lines_;
        lines_.clear();
        if (done)
            done(lines);
        return;
    }
    asking_ = queue_.takeFirst();
    download_ = requester_->get(nseActionsArchiveUrl(asking_));
    connect(download_, &HttpDownload::finished, this, &NseRunActions::answered);
}

void NseRunActions::answered(const HttpResult& answer)
{
    download_ = nullptr;
    if (answer.failure == HttpFailure::Cancelled)
        return;
    const QDate day = asking_;
    QString why;
    if (answer.success) {
        const QByteArray bytes = answer.body;
        if (looksLikeHtml(bytes)) {
            why = QStringLiteral("a web page in place of the archive");
        } else {
            Outcome<std::vector<ExchangeAction>> read = readCorporateActionsArchive(bytes);
            if (read) {
                for (ExchangeAction& a : *read)
                    found_.push_back(std::move(a));
                failedDays_.removeAll(day);
            } else {
                why = read.error();
            }
        }
    } else if (answer.status == 404) {
        lines_ << QStringLiteral("%1 Corporate actions: the day has no archive (%2).").arg(dayText(day), answer.reasonFrom());
        failedDays_.removeAll(day);
    } else {
        why = answer.reasonFrom();
    }
    if (!why.isEmpty()) {
        lines_ << QStringLiteral("%1 Corporate actions not fetched (%2): the next run asks for them again.")
                      .arg(dayText(day), why);
        if (!failedDays_.contains(day))
            failedDays_ << day;
    }
    fetchNext();
}

void NseRunActions::cancel()
{
    if (download_) {
        disconnect(download_, nullptr, this, nullptr);
        download_->cancel();
        download_ = nullptr;
        // The day cut short and those after it are asked for again.
        if (!failedDays_.contains(asking_))
            failedDays_ << asking_;
    }
    for (const QDate& d : std::as_const(queue_))
        if (!failedDays_.contains(d))
            failedDays_ << d;
    queue_.clear();
    done_ = nullptr;
    lines_.clear();
}

QStringList NseRunActions::runEnding(WriterSession& session)
{
    cancel();
    QStringList lines;
    for (const QString& line : std::as_const(settled_))
        lines << QStringLiteral("Corporate actions: ") + line;
    settled_.clear();
    // The days still to be asked for: those that failed now, and the held
    // list's that no day of this run reached.
    QList<QDate> days = failedDays_ + retry_;
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    HeldActions held = readHeldActions(folder_);
    if (held.days != days) {
        held.days = days;
        if (const Outcome<void> written = writeHeldActions(folder_, held); !written)
            lines << written.error();
    }
    if (!found_.empty() || !held.actions.empty()) {
        int failures = 0;
        ApplyOptions options;
        options.folderOnly = true;
        options.session = &session;
        for (const QString& line : applyExchangeActions(folder_, found_, &failures, options))
            lines << QStringLiteral("Corporate action: ") + line;
    }
    found_.clear();
    failedDays_.clear();
    retry_.clear();
    return lines;
}

} // namespace quillon::actions
