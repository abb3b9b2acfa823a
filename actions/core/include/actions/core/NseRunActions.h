#pragma once
// The NSE run's check of corporate actions (an NseRunExtension, attached
// by quillon-cli nse-update and the NSE Downloader): for each day the run
// stores it fetches that day's PR archive (the setting
// "NseActionsArchiveUrl", through the run's requester) and reads its
// corporate-action list; at the end of the run, with the run's writer
// still held, it applies what it found (applyExchangeActions: each action
// once, only the folder's securities, those not due yet held for a later
// run), a line per action of the folder's securities in the run's log.
//
// A day whose archive cannot be fetched or read is a line in the log
// ("2026-12-10 Corporate actions not fetched (HTTP 500 ...): asked for
// again by the next run"), never a failure of the day's prices: it is
// kept in the folder's held list (heldActions.txt) and the next run asks
// for it again before its first day, until it is fetched or shown to have
// no archive (404); quillon-cli actions-update over the day fetches it too.
// An empty "NseActionsArchiveUrl" fetches nothing (days pass at once).
// Before the run writes, an adjustment a kill cut short is settled
// (recoverJournal); what that did is told with the run's last lines.
#include "actions/core/ExchangeActions.h"
#include "download/core/NseRunExtension.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

namespace quillon {
class HttpDownload;
struct HttpResult;
}

namespace quillon::actions {

class NseRunActions : public QObject, public NseRunExtension {
    Q_OBJECT
public:
    explicit NseRunActions(QObject* parent = nullptr);
    ~NseRunActions() override;

    void runStarting(const QString& folder) override;
    void dayStored(const QDate& day, NseRequester& requester, Done done) override;
    void cancel() override;
    QStringList runEnding(WriterSession& session) override;

    // The actions found so far in this run (for tests).
    const std::vector<ExchangeAction>& found() const { return found_; }

private:
    void fetchNext();
    void answered(const HttpResult& answer);

    QString folder_;
    QStringList settled_;      // what settling the journal at the start did
    std::vector<ExchangeAction> found_;
    QList<QDate> retry_;       // the held list's days, asked for first
    QList<QDate> failedDays_;  // to be asked for again
    QList<QDate> queue_;       // the days of this call still to fetch
    QDate asking_;
    QStringList lines_;
    NseRequester* requester_ = nullptr;
    Done done_;
    QPointer<HttpDownload> download_;
};

} // namespace quillon::actions
