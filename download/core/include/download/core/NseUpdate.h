#pragma once
// The NSE bhavcopy update of a data folder: the days after the date in the
// folder's values.dat up to today that are worth asking for are asked for,
// each day's file is added to the securities of the folder that list its
// symbols, and values.dat moves on to each day stored. The screen
// frmDownloadNSE and the command "quillon-cli nse-update" both run it.
//
// The days asked for are the NSE calendar's (calendar/core/NseCalendar.h,
// loadNseCalendar): its sessions, and within the 60 days before today every
// Saturday and Sunday too (a session announced after the calendar was made
// then shows up as a file of its date and is stored). Holidays are never
// asked for: each gets a line ("holiday (Republic Day)", dayPassed) without
// a request. A session of the calendar without a file is a day without a
// file like any other: a gap of the folder, which the gap report shows.
// "day n of m" counts the days asked for only.
//
// A fill (fill()) asks for given days in place of the span after values.dat
// (the folder gaps a gap report found, see calendar/core/GapReport.h), and
// moves values.dat only forward: a day before it is stored without
// touching it.
//
// The exchange's holiday list (the setting NseHolidayUrl) is fetched into
// the calendar's cache (HolidayCache) before the days are worked out, when
// the cache has no file of today's year or the file is more than a week
// old: first the site's home page (the list answers only within a browser
// session, whose cookies the home page sets), then the list. Any failure is
// soft: a note in the result, and the cache and the shipped table stand. An
// empty NseHolidayUrl fetches nothing.
//
// The pending list: a day that failed in transit (see "failed" below, and
// the 403) is written to the folder's pending list (pendingDays.txt beside
// values.dat, SideFiles::pendingDays) and asked for first by the next run,
// whatever values.dat says, until it is stored or shown to have no file.
//
// One history per instrument: the bhavcopy run loads the folder's
// instrument map (instruments.txt, identity/core/FolderIdentity.h) at its
// start; before each day's rows are stored it applies the merges and
// renames the symbol changes bring by that day (a log line each, before the
// day's line), and each row goes to the security resolveDay gives it (ISIN
// first, symbol second, the series rule); the day's line names a row taken
// under another symbol or from another series than the day before. The map
// learns every day's symbols and ISINs and is saved after each day that
// changed it. With new listings on (setAddNewListings, the setting
// NseAddNewListings), a row of a series of NseNewListingSeries that no
// security of the folder takes makes a new security. A map that cannot be
// read is a note: the run then stores by symbol alone and leaves the map.
//
#include "common/Outcome.h"
#include "common/RecordImport.h"
#include "download/core/NseDayFile.h"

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

namespace identity {
class FolderIdentity;
}

class HttpClient;
class HttpDownload;
class NseRequester;
class NseRunExtension;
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

// What one stored day came to.
struct NseDayReport {
    QDate day;
    qint64 rows = 0;           // rows of the file
    int stored = 0;            // records stored
    int notInFolder = 0;       // rows for symbols the folder lacks
    ImportSummary passed;      // rows passed over, by why
    QStringList changes;       // merges, renames and new listings before the day's rows, a log line each
    QStringList notes;         // rows taken under another symbol or series, added to the day's line

    // "2026-12-10 Updated: 1,949 records, 3 rows passed over (not a number)",
    // or "2026-12-10 No record stored: none of the file's 1,949 symbols is in
    // the folder", with the date as given; the notes follow after "; ".
    QString line(const QString& dateText) const;
};

// The checks a downloaded day file answer goes through: the file's bytes
// (unpacked when zipped), or an empty array with why set.
QByteArray nseDayFileBytes(const QByteArray& body, bool zipped, QString* why);

// Adds one parsed day file to the securities of the session's folder; a
// writer failure fails the day (what was stored of it stays). With an
// identity, its merges and renames go first and the rows go where it
// resolves them (see above); without, a row goes to the security of its
// symbol.
Outcome<NseDayReport> importNseDay(WriterSession& session, const QDate& day, const NseDayFile& file,
                                   identity::FolderIdentity* identity = nullptr);

// importNseDay on a folder opened for the call. Throws metastock::Error when
// the folder cannot be opened or written. Returns the rows handed on;
// written (when given) gets those stored.
class NseDayImporter {
public:
    qint64 import(const QString& folder, const QDate& day, const NseDayFile& file, qint64* written = nullptr);
};

// The pending list of a data folder: the days that failed in transit, in
// date order. A folder without the file has none; lines that are no
// yyyy-mm-dd date are passed over.
QList<QDate> readPendingDays(const QString& folder);
// Replaces the list (removes the file when days is empty).
Outcome<void> writePendingDays(const QString& folder, const QList<QDate>& days);

// What the bhavcopy and the index runs share: the days to ask for, one
// request at a time over the HTTP client, the three outcomes of a day, the
// pending list, stop() and the end. A subclass says where a day's file is,
// what the days of a plain run are, and stores a day's answer.
class NseDayRun : public QObject {
    Q_OBJECT
public:
    ~NseDayRun() override;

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
    // A day stored; line as NseBhavcopyRun::logLine gives it.
    void dayImported(const QDate& day, const QString& line);
    void daySettled(const quillon::NseDayReport& report);
    // A holiday of the span, not asked for: text as dayText gives it
    // ("holiday (Republic Day)").
    void dayPassed(const QDate& day, const QString& text);
    void finished(const quillon::NseRunResult& result);
    // A line of the extension's for the run's log.
    void extensionLine(const QString& line);

protected:
    explicit NseDayRun(QObject* parent);

    // A day's answer that is a file of the day, stored: its report and line.
    struct Stored {
        NseDayReport report;
        QString line;
    };
    // What a 2xx answer came to: stored, no file of the day (no value), or
    // failed (the writer's message).
    using DayAnswer = quillon::Outcome<std::optional<Stored>>;

    // Queues begin(); start() of a subclass calls it after setting up.
    void launch(const QString& folder, const QList<QDate>& fillDays);
    // The subclass's start of the run: checks the folder, then calls
    // askDays (or finish).
    virtual void prepare() = 0;
    virtual QUrl addressOf(const QDate& day) const = 0;
    virtual DayAnswer store(const QDate& day, const HttpResult& answer) = 0;
    // After a day was stored; a failure (a message) ends the run.
    virtual QString afterStored(const QDate& /*day*/) { return QString(); }

    // Asks for the days of the calendar from..to (or the fill's days), the
    // pending list's first, with the folder's writer held. upToDate is the
    // folder's date before the run.
    void askDays(const QDate& from, const QDate& to, const QDate& upToDate);
    void finish(NseRunResult::Outcome outcome, const QString& message = QString());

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
    void answered(const HttpResult& answer);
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
    int n_ = 0;
    QList<QDate> pending_;
    bool running_ = false;
    bool stopping_ = false;
    std::unique_ptr<HttpClient> client_;
    std::unique_ptr<NseRequester> requester_;
    QPointer<HttpDownload> download_;
};

class NseBhavcopyRun : public NseDayRun {
    Q_OBJECT
public:
    explicit NseBhavcopyRun(QObject* parent = nullptr);
    ~NseBhavcopyRun() override;

    // Starts the update of folder (trimmed) up to today in India
    // (Clock::todayIn Asia/Kolkata); returns at
    // once. `finished` always comes after this returns. Not while running.
    void start(const QString& folder);
    // Starts a fill of folder: asks for days (the pending list's first),
    // moving values.dat only forward. Days after today are left out.
    void fill(const QString& folder, const QList<QDate>& days);

    // New listings made by the runs started after this call (by default
    // the setting NseAddNewListings, "1" for on).
    void setAddNewListings(bool on) { addNew_ = on; }

    // The log line of an imported day: its short date, then the report's words.
    static QString logLine(const NseDayReport& report);

private:
    std::unique_ptr<identity::FolderIdentity> identity_;
    std::optional<bool> addNew_;

    void prepare() override;
    QUrl addressOf(const QDate& day) const override;
    DayAnswer store(const QDate& day, const HttpResult& answer) override;
    QString afterStored(const QDate& day) override;
};

} // namespace quillon
