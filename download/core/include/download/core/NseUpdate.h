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
#include "download/core/ExchangeDayRun.h"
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

// The NSE pending list of a data folder (pendingDays.txt,
// SideFiles::pendingDays), as readPendingList and writePendingList read
// and write it.
QList<QDate> readPendingDays(const QString& folder);
Outcome<void> writePendingDays(const QString& folder, const QList<QDate>& days);

// The NSE runs' part of the exchange day run (ExchangeDayRun.h): the NSE
// calendar with the exchange's holiday list, the pending list
// pendingDays.txt, the NSE requester's headers and spacing. A subclass
// says where a day's file is, what the days of a plain run are, and stores
// a day's answer.
class NseDayRun : public ExchangeDayRun {
    Q_OBJECT
public:
    ~NseDayRun() override;

signals:
    // A day stored; line as NseBhavcopyRun::logLine gives it.
    void dayImported(const QDate& day, const QString& line);
    void daySettled(const quillon::NseDayReport& report);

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

    virtual QUrl addressOf(const QDate& day) const = 0;
    virtual DayAnswer store(const QDate& day, const HttpResult& answer) = 0;

private:
    Outcome<calendar::TradingCalendar> loadCalendar(QStringList* notes) const override;
    QString pendingFile() const override;
    QString holidayListUrl() const override;
    QList<QUrl> addressesOf(const QDate& day) const override;
    QString refusedReason(const HttpResult& answer) const override;
    StoredDay storeDay(const QDate& day, const HttpResult& answer) override;
    void announceDay(const QDate& day) override;

    std::optional<Stored> stored_; // the day stored last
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
