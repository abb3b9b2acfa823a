#pragma once
// What the exchange day runs share (the NSE bhavcopy and index runs,
// NseUpdate.h and NseIndex.h; the BSE equity and index runs, BseUpdate.h
// and BseIndex.h): the days to ask for, one request at a time over the HTTP
// client, the three outcomes of a day, the pending list, stop() and the end.
// A run says what differs: the calendar, the pending list's file, the
// holiday list fetched before the days are worked out (the NSE runs'), the
// addresses of a day's file and how they are asked for (headers, spacing),
// what a 403 is called, what the days of a plain run are, how a day's
// answer is stored and what follows a day stored (values.dat, or a
// combined folder's own date).
//
// The run's today is India's (Clock::todayIn Asia/Kolkata), whatever the
// machine's time zone: both exchanges keep it.
//
// A day has one of three outcomes:
// - stored: an answer the run reads as a file of the day (store); the run
//   announces it (the subclass's daySettled) and goes on.
// - no file: every address of the day answered 404, or an answer that is
//   no file of the day. The day leaves the pending list.
// - failed: anything in transit, any other status (a 403 ends the run as
//   Refused), a writer failure. The day goes on the pending list and the
//   run ends there, naming the day and the reason.
//
// The pending list: a day that failed in transit is written to the run's
// pending list file beside values.dat and asked for first by the next run,
// whatever values.dat says, until it is stored or shown to have no file.
//
// The extension seam (NseRunExtension.h) is the base's: the NSE bhavcopy
// run's callers set one; the other runs run with none.
#include "common/Outcome.h"
#include "common/RecordImport.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

namespace calendar {
class TradingCalendar;
}

class HttpClient;
class HttpDownload;
class NseRequester;
class NseRunExtension;
struct HttpResult;

// The result of every exchange day run.
struct NseRunResult {
    enum Outcome { Completed, NotPrepared, Refused, Stopped, Failed };
    Outcome outcome = Completed;
    QString message;          // NotPrepared, Refused, Failed: what went wrong, for the user
    QString reason;           // Refused, Failed: the reason alone ("HTTP 500 from <address>")
    int daysImported = 0;     // days stored (a file of the day, settled)
    int daysWithoutFile = 0;
    int daysToAsk = 0;        // the days the run was to ask for
    qint64 records = 0;       // rows handed to the writer (also for symbols the folder lacks)
    qint64 recordsWritten = 0; // records stored
    QDate lastImported;       // invalid when no day was imported
    QDate upToDate;           // the folder's values.dat date at the end
    QDate failedDay;          // Failed, Refused: the day that ended the run
    QDate stoppedAt;          // Stopped: the day being asked for
    int requests = 0;
    int holidays = 0;         // holidays of the span, passed over without a request
    int pendingAsked = 0;     // days of the pending list asked for first
    QStringList notes;        // the calendar's: a holiday list not fetched, a cache file passed over
    QDate today;              // the run's today (Clock::today())
    bool todayIsSession = true;    // today is a session of the calendar
    bool todayWithoutFile = false; // today was asked for and had no file (yet)

    // Today's file is what the run lacks: today is a session, it was asked
    // for and had no file, and nothing failed.
    bool todayNotPublished() const { return outcome == Completed && todayIsSession && todayWithoutFile; }
    // Today has no session and the folder holds no file of it.
    bool todayNoSession() const { return outcome == Completed && !todayIsSession && upToDate != today; }

    // The run's last line, dates written by dateText:
    //   "Completed: 3 days stored, 2,094 days without a file. The folder is up to date to 09/12/2026."
    //   "Completed: 0 days stored, 1 day without a file. The folder is up to date to 09/12/2026.
    //    Today's file (10/12/2026) is not published yet."   (todayNotPublished)
    //   "Stopped at 10/12/2026. The folder is up to date to 09/12/2026."
    //   "Stopped: 10/12/2026 could not be fetched (Connection refused). The folder is up to date to 09/12/2026."
    QString endLine(const std::function<QString(const QDate&)>& dateText) const;
};

// A pending list file: the days that failed in transit, in date order. A
// missing file holds none; lines that are no yyyy-mm-dd date are passed
// over.
QList<QDate> readPendingList(const QString& path);
// Replaces the list (removes the file when days is empty).
Outcome<void> writePendingList(const QString& path, const QList<QDate>& days);

class ExchangeDayRun : public QObject {
    Q_OBJECT
public:
    ~ExchangeDayRun() override;

    // Aborts the request in flight and ends the run (Stopped) before it
    // returns. Nothing happens when not running.
    void stop();
    void requestStop() { stop(); }
    bool isRunning() const { return running_; }
    const NseRunResult& result() const { return result_; }
    // What the run calls per day stored and at its end (NseRunExtension.h);
    // not owned, and to outlive the run's use of it. Not while running.
    void setExtension(NseRunExtension* extension) { extension_ = extension; }

signals:
    // Asking for day, the n-th of m.
    void dayStarted(const QDate& day, int n, int m);
    // A holiday of the span, not asked for: text as dayText gives it
    // ("holiday (Republic Day)").
    void dayPassed(const QDate& day, const QString& text);
    void finished(const quillon::NseRunResult& result);
    // A line of the extension's for the run's log.
    void extensionLine(const QString& line);

protected:
    explicit ExchangeDayRun(QObject* parent);

    // What a stored day counts in the result.
    struct DayCounts {
        qint64 rows = 0;   // rows handed to the writer
        qint64 stored = 0; // records stored
    };
    // What a 2xx answer came to: stored, no file of the day (no value), or
    // failed (the writer's message).
    using StoredDay = quillon::Outcome<std::optional<DayCounts>>;

    // Queues begin(); start() of a subclass calls it after setting up.
    // filling and fillDays are taken only when the run is not running.
    void launch(const QString& folder, bool filling, const QList<QDate>& fillDays);
    // The subclass's start of the run: checks the folder, then calls
    // askDays (or finish).
    virtual void prepare() = 0;
    // The calendar of the days asked for; notes get what the user should know.
    virtual Outcome<calendar::TradingCalendar> loadCalendar(QStringList* notes) const = 0;
    // The weekend days before today asked in case (daysToAsk's recentDays).
    virtual int recentWeekendDays() const { return 60; }
    // The pending list's file of the run's folder.
    virtual QString pendingFile() const = 0;
    // The exchange's holiday list fetched into the calendar's cache
    // (calendar::HolidayCache) before the days are worked out; empty for
    // none.
    virtual QString holidayListUrl() const { return QString(); }
    // The addresses of a day's file, in the order asked; the next is asked
    // only when one has no file of the day.
    virtual QList<QUrl> addressesOf(const QDate& day) const = 0;
    // The reason a day without any address fails the run.
    virtual QString noAddressReason() const { return QStringLiteral("no address for the day"); }
    // Sends the request for url (by default through the NSE requester: its
    // headers and spacing).
    virtual HttpDownload* get(const QUrl& url);
    // The reason of a 403 (Refused).
    virtual QString refusedReason(const HttpResult& answer) const = 0;
    // Before the writer is taken for days to ask: a reason ends the run as
    // NotPrepared.
    virtual QString refusal() { return QString(); }
    // After the writer was taken: a reason ends the run (Failed).
    virtual QString writerTaken() { return QString(); }
    virtual StoredDay storeDay(const QDate& day, const HttpResult& answer) = 0;
    // After a day was stored; a failure (a message) ends the run.
    virtual QString afterStored(const QDate& /*day*/) { return QString(); }
    // The day stored last is settled: its signals.
    virtual void announceDay(const QDate& day) = 0;
    // At the end, after the writer was closed.
    virtual void ended() {}

    // Asks for the days of the calendar from..to (or the fill's days), the
    // pending list's first, with the folder's writer held. upToDate is the
    // folder's date before the run; stoppedAt the day a stop before the
    // first request names (from when not given).
    void askDays(const QDate& from, const QDate& to, const QDate& upToDate, const QDate& stoppedAt = QDate());
    void finish(NseRunResult::Outcome outcome, const QString& message = QString());
    HttpClient& client() { return *client_; }

    QString folder_;
    QList<QDate> fillDays_;
    bool filling_ = false;
    NseRunResult result_;
    QDate today_;
    std::unique_ptr<WriterSession> session_;

private:
    struct Step {
        QDate day;
        bool ask = true;
        QString text; // a holiday's
    };
    void begin();
    void askNext();
    void ask();
    void answered(const HttpResult& answer);
    void noFile();
    void settled(const QDate& day);
    bool holidayListDue() const;
    void holidayListAnswered(const HttpResult& answer, bool homePage);
    void planDays();
    void afterDay(const QDate& day);

    NseRunExtension* extension_ = nullptr;
    bool extensionWaiting_ = false;
    quint64 extensionCalls_ = 0;
    QDate from_;
    QDate to_;
    QList<Step> steps_;
    int next_ = 0;
    QDate day_;
    QList<QUrl> urls_; // the addresses of the day being asked for
    int url_ = 0;      // index into urls_
    int n_ = 0;
    QList<QDate> pending_;
    bool running_ = false;
    bool stopping_ = false;
    std::unique_ptr<HttpClient> client_;
    std::unique_ptr<NseRequester> requester_;
    QPointer<HttpDownload> download_;
};

} // namespace quillon
