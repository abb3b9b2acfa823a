#pragma once
// The NSE bhavcopy update of a data folder: every calendar day after the date
// in the folder's values.dat up to today is asked for, each day's file is
// added to the securities of the folder that list its symbols, and values.dat
// moves on to each day settled. The screen frmDownloadNSE and the command
// "quillon-cli nse-update" both run it.
//
// A day has one of three outcomes:
// - stored: the answer is a real day file of that day (a 2xx answer, no
//   HTML page, a ZIP archive where the address asks for one, the columns of
//   a bhavcopy, and its date column (TIMESTAMP, TradDt) giving the day on
//   every row it takes: readNseDayFile in NseDayFile.h; rows of another date
//   are passed over and counted); its rows for the folder's securities are
//   stored, and the day's line says how many and how many rows were passed
//   over and why. A file none of whose rows the folder takes is reported as
//   such; it is still settled.
// - no file: a 404, an HTML page, a damaged or empty archive, a file
//   without its date column or of another day. Passed over without a line.
// - failed: anything in transit (time-out, a body cut short, refused
//   connection, a redirect refused, an answer over the size limit, 429, 5xx
//   and any other status) or a writer failure. The run ends there, naming the
//   day, the address and the reason; values.dat stays at the last day
//   stored before it, so the next run asks for the day again.
// A 403 ends the run as Refused (the archive turned the client away, and
// every further request would be turned away too).
//
// The run is driven by the HTTP client's answers (no waiting loop): start()
// returns at once, `finished` comes at the end. stop() aborts the request in
// flight and ends the run at once. The folder's writer (and so its lock) is
// held from the first request to the end: a second run on the same folder,
// here or in another process, is refused before it asks for anything. A
// folder without securities is refused before the first request.
#include "common/Outcome.h"
#include "common/RecordImport.h"
#include "download/core/NseDayFile.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quillon {

class HttpClient;
class HttpDownload;
class NseRequester;
struct HttpResult;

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

    // The run's last line, dates written by dateText:
    //   "Completed: 3 days stored, 2,094 days without a file. The folder is up to date to 09/12/2026."
    //   "Stopped at 10/12/2026. The folder is up to date to 09/12/2026."
    //   "Stopped: 10/12/2026 could not be fetched (Connection refused). The folder is up to date to 09/12/2026."
    QString endLine(const std::function<QString(const QDate&)>& dateText) const;
};

// What one stored day came to.
struct NseDayReport {
    QDate day;
    qint64 rows = 0;           // rows of the file
    int stored = 0;            // records stored
    int notInFolder = 0;       // rows for symbols the folder lacks
    ImportSummary passed;      // rows passed over, by why

    // "2026-12-10 Updated: 1,949 records, 3 rows passed over (not a number)",
    // or "2026-12-10 No record stored: none of the file's 1,949 symbols is in
    // the folder", with the date as given.
    QString line(const QString& dateText) const;
};

// The checks a downloaded day file answer goes through: the file's bytes
// (unpacked when zipped), or an empty array with why set.
QByteArray nseDayFileBytes(const QByteArray& body, bool zipped, QString* why);

// Adds one parsed day file to the securities of the session's folder; a
// writer failure fails the day (what was stored of it stays).
Outcome<NseDayReport> importNseDay(WriterSession& session, const QDate& day, const NseDayFile& file);

// importNseDay on a folder opened for the call. Throws metastock::Error when
// the folder cannot be opened or written. Returns the rows handed on;
// written (when given) gets those stored.
class NseDayImporter {
public:
    qint64 import(const QString& folder, const QDate& day, const NseDayFile& file, qint64* written = nullptr);
};

class NseBhavcopyRun : public QObject {
    Q_OBJECT
public:
    explicit NseBhavcopyRun(QObject* parent = nullptr);
    ~NseBhavcopyRun() override;

    // Starts the update of folder (trimmed) up to Clock::today(); returns at
    // once. `finished` always comes after this returns. Not while running.
    void start(const QString& folder);
    // Aborts the request in flight and ends the run (Stopped) before it
    // returns. Nothing happens when not running.
    void stop();
    void requestStop() { stop(); }
    bool isRunning() const { return running_; }
    const NseRunResult& result() const { return result_; }

    // The log line of an imported day: its short date, then the report's words.
    static QString logLine(const NseDayReport& report);

signals:
    // Asking for day, the n-th of m.
    void dayStarted(const QDate& day, int n, int m);
    // A day stored; line as logLine gives it.
    void dayImported(const QDate& day, const QString& line);
    void daySettled(const quillon::NseDayReport& report);
    void finished(const quillon::NseRunResult& result);

private:
    void begin();
    void askNext();
    void answered(const HttpResult& answer);
    void finish(NseRunResult::Outcome outcome, const QString& message = QString());

    QString folder_;
    NseRunResult result_;
    QDate day_;
    QDate today_;
    int n_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    std::unique_ptr<HttpClient> client_;
    std::unique_ptr<NseRequester> requester_;
    std::unique_ptr<WriterSession> session_;
    QPointer<HttpDownload> download_;
};

} // namespace quillon
