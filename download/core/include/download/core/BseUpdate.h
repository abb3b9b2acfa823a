#pragma once
// The BSE India update of a data folder: every weekday after the date in
// the folder's values.dat up to today is asked for, each day's equity file
// (BseDayFile.h) is added to the securities of the folder it names, and
// values.dat moves on to each day settled. "quillon-cli bse-update" runs it.
//
// Addresses (templates with the fields of expandDateTemplate and {YY}, the
// year's two last digits): the setting "BseDayUrl" first; where it has no
// file, each address of "BseOldDayUrls" (separated by blanks) in turn, so a
// day before the newer file's time is found under its older name. Requests
// go one after another, "BseSpacingMs" (500) apart at the least, with a
// browser's headers: the "UserAgent" setting, Accept, Accept-Language, and
// Origin and Referer naming the exchange's site (it turns other requests
// away).
//
// Which security a row goes to: the one whose symbol is the row's ticker
// (TckrSymb: RELIANCE); when the folder has none, the one named by the
// scrip code (500325), then by the ISIN. The older forms carry no ticker, so
// their days reach only securities named by scrip code or ISIN.
//
// Weekdays are asked, holidays included: an exchange holiday answers no
// file and is passed over.
//
// A day has one of three outcomes:
// - stored: an answer of every address tried is a real file of that day
//   (readBseDayAnswer); its rows for the folder's securities are stored and
//   the day's line says how many and how many rows were passed over and
//   why. A file none of whose rows the folder takes is still settled.
// - no file: every address answered 404, an HTML page, a damaged archive, a
//   file without its date or of another day, or a file without rows.
// - failed: anything in transit (time-out, a body cut short, a refused
//   connection, a redirect refused, an answer over the size limit, 429,
//   5xx, any other status) or a writer failure. The run ends there, naming
//   the day and the reason; values.dat stays at the last day stored before
//   it, so the next run asks for the day again.
// A 403 ends the run as Refused (the site's protection turned the client
// away; every further request would be turned away too).
//
// The run is driven by the HTTP client's answers: start() returns at once,
// `finished` comes at the end; stop() aborts the request in flight and ends
// the run at once. The folder's writer (and so its lock) is held from the
// first request to the end. A folder without values.dat or securities is
// refused before the first request.
#include "common/Outcome.h"
#include "common/RecordImport.h"
#include "download/core/BseDayFile.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillon {

class HttpClient;
class HttpDownload;
struct HttpResult;

// The addresses of a day's file, in the order asked: BseDayUrl, then
// BseOldDayUrls.
QList<QUrl> bseDayFileUrls(const QDate& day);

struct BseRunResult {
    enum Outcome { Completed, NotPrepared, Refused, Stopped, Failed };
    Outcome outcome = Completed;
    QString message;           // NotPrepared, Refused, Failed: for the user
    QString reason;            // Refused, Failed: the reason alone
    int daysImported = 0;      // days stored
    int daysWithoutFile = 0;
    int daysToAsk = 0;         // the weekdays the run was to ask for
    qint64 recordsWritten = 0; // records stored
    QDate upToDate;            // the folder's values.dat date at the end
    QDate failedDay;           // Failed, Refused: the day that ended the run
    QDate stoppedAt;           // Stopped: the day being asked for
    int requests = 0;

    // The run's last line, dates written by dateText:
    //   "Completed: 3 days stored, 2 days without a file. The folder is up to date to 09/12/2026."
    //   "Stopped: 10/12/2026 could not be fetched (HTTP 500). The folder is up to date to 09/12/2026."
    QString endLine(const std::function<QString(const QDate&)>& dateText) const;
};

// What one stored day came to.
struct BseDayReport {
    QDate day;
    qint64 rows = 0;       // rows of the file
    int stored = 0;        // records stored
    int notInFolder = 0;   // rows for instruments the folder lacks
    ImportSummary passed;  // rows passed over, by why (the file's and the writer's)

    // "2025-07-17 Updated: 3 records, 1 row passed over (of another day)",
    // or "2025-07-17 No record stored: none of the file's 4,512 instruments
    // is in the folder", with the date as given.
    QString line(const QString& dateText) const;
};

// Adds one day file to the securities of the session's folder; a writer
// failure fails the day (what was stored of it stays).
Outcome<BseDayReport> importBseDay(WriterSession& session, const BseDay& file);

class BseUpdateRun : public QObject {
    Q_OBJECT
public:
    explicit BseUpdateRun(QObject* parent = nullptr);
    ~BseUpdateRun() override;

    // Starts the update of folder (trimmed) up to Clock::today(); returns at
    // once. `finished` always comes after this returns. Not while running.
    void start(const QString& folder);
    // Aborts the request in flight and ends the run (Stopped) before it
    // returns. Nothing happens when not running.
    void stop();
    bool isRunning() const { return running_; }
    const BseRunResult& result() const { return result_; }

signals:
    // Asking for day, the n-th of m.
    void dayStarted(const QDate& day, int n, int m);
    void daySettled(const quillon::BseDayReport& report);
    void finished(const quillon::BseRunResult& result);

private:
    void begin();
    void askNext();
    void ask();
    void answered(const HttpResult& answer);
    void noFile();
    void finish(BseRunResult::Outcome outcome, const QString& message = QString());

    QString folder_;
    BseRunResult result_;
    QList<QDate> days_;
    QList<QUrl> urls_;   // the addresses of the day being asked for
    int next_ = 0;       // index into days_ of the day being asked for
    int url_ = 0;        // index into urls_
    bool running_ = false;
    bool stopping_ = false;
    std::unique_ptr<HttpClient> client_;
    std::unique_ptr<WriterSession> session_;
    QPointer<HttpDownload> download_;
};

} // namespace quillon
