#pragma once
// The BSE India update of a data folder: the BSE sessions after the date in
// the folder's values.dat up to today in India are asked for, each day's
// equity file (BseDayFile.h) is added to the securities of the folder it
// names, and values.dat moves on to each day stored. The screen
// frmDownloadBSE and "quillon-cli bse-update" run it.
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
// The days asked for are the BSE calendar's sessions
// (calendar/core/BseCalendar.h), weekend sessions included, and no other
// day: each holiday of the span gets a line ("holiday (Christmas)",
// dayPassed) without a request. "day n of m" counts the days asked for.
//
// Which security a row goes to (the keys of a BSE folder): the row's ISIN
// first, through the folder's instrument map (instruments.txt): the newest
// listing of that ISIN whose symbol is a security of the folder; then the
// security whose symbol is the row's ticker (TckrSymb: RELIANCE), its scrip
// code (500325), its ISIN. A security named by the ISIN (a folder prepared
// with ISINs) is renamed on first sight to the ticker, with the file's name
// (scrip code and name in the older forms, which carry no ticker). Each day
// stored notes, in the instrument map, the ISIN's listing under its ticker
// (with the BSE group as the series and the file's name) and under its
// scrip code, so the ISIN finds its security after a change of ticker.
//
// A combined folder (markBseCombined; both exchanges in one folder): the
// NSE run fills it as any NSE folder, and the BSE run stores a row only
// for a security without a record of that day, so NSE's row stands where
// both traded and BSE's fills the days NSE's file lacks the instrument. An
// NSE row of a day BSE filled replaces BSE's (a record of a date already
// stored is replaced). A combined folder's securities are NSE's: the BSE
// run renames none and writes nothing to the instrument map, and finds a
// row's security by the ISIN (through the map), the ticker or the scrip
// code. Its values.dat is the NSE run's: the BSE run keeps its own date in
// the mark (bseCombinedUpTo), so whichever of the two runs first, the NSE
// run still asks for its days and its rows replace BSE's.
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
//   it.
// A 403 ends the run as Refused (the site's protection turned the client
// away; every further request would be turned away too).
//
// The pending list: a day that failed in transit (a 403 too) is written to
// the folder's BSE pending list (bsePendingDays.txt beside values.dat, apart
// from the NSE run's) and asked for first by the next run, whatever
// values.dat says, until it is stored or shown to have no file.
//
// A fill (fill()) asks for given days in place of the span after
// values.dat, and moves values.dat only forward.
//
// The run is driven by the HTTP client's answers: start() returns at once,
// `finished` comes at the end; stop() aborts the request in flight and ends
// the run at once. The folder's writer (and so its lock) is held from the
// first request to the end. A folder without values.dat or securities is
// refused before the first request.
#include "common/Outcome.h"
#include "common/RecordImport.h"
#include "download/core/BseDayFile.h"
#include "download/core/NseUpdate.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class HttpClient;
class HttpDownload;
struct HttpResult;

namespace identity {
class InstrumentMap;
}

// The addresses of a day's file, in the order asked: BseDayUrl, then
// BseOldDayUrls.
QList<QUrl> bseDayFileUrls(const QDate& day);

// The run's result has the NSE run's shape (fields, end line, today's file
// not published yet).
using BseRunResult = NseRunResult;

// What one stored day came to.
struct BseDayReport {
    QDate day;
    qint64 rows = 0;       // rows of the file
    int stored = 0;        // records stored
    int notInFolder = 0;   // rows for instruments the folder lacks
    int keptNse = 0;       // combined folder: rows left out for NSE's record of the day
    int renamed = 0;       // securities named by their ISIN, renamed to the ticker
    ImportSummary passed;  // rows passed over, by why (the file's and the writer's)

    // "2025-07-17 Updated: 3 records, 1 row passed over (of another day)",
    // "2025-07-17 Updated: 1 record, 2 kept from NSE", or "2025-07-17 No
    // record stored: none of the file's 4,512 instruments is in the
    // folder", with the date as given.
    QString line(const QString& dateText) const;
};

// The BSE pending list of a data folder (bsePendingDays.txt), in date
// order; lines that are no yyyy-mm-dd date are passed over.
QString bsePendingDaysFile(const QString& folder);
QList<QDate> readBsePendingDays(const QString& folder);
// Replaces the list (removes the file when days is empty).
Outcome<void> writeBsePendingDays(const QString& folder, const QList<QDate>& days);

// The mark of a combined folder (bse-combined.txt beside values.dat). It
// holds the BSE run's own date ("up-to yyyy-mm-dd"): values.dat is the NSE
// run's there. Marking a folder starts that date at values.dat's.
QString bseCombinedMarkFile(const QString& folder);
bool isBseCombined(const QString& folder);
Outcome<void> markBseCombined(const QString& folder);
QDate bseCombinedUpTo(const QString& folder);      // invalid when none
Outcome<void> writeBseCombinedUpTo(const QString& folder, const QDate& day);
// The date the BSE run goes on after: a combined folder's own, else
// values.dat's.
QDate bseFolderUpTo(const QString& folder);

struct BseImportOptions {
    bool combined = false;               // the rules of a combined folder
    identity::InstrumentMap* map = nullptr; // the folder's map: read, and noted into unless combined
};

// Adds one day file to the securities of the session's folder; a writer
// failure fails the day (what was stored of it stays).
Outcome<BseDayReport> importBseDay(WriterSession& session, const BseDay& file,
                                   const BseImportOptions& options = {});

// The BSE run over the exchange day run (ExchangeDayRun.h): the BSE
// calendar (sessions alone, no weekend asked in case), no holiday list, the
// pending list bsePendingDays.txt, the addresses of bseDayFileUrls asked in
// turn with the browser's headers and BseSpacingMs, the folder's date
// (values.dat, or a combined folder's own).
class BseUpdateRun : public ExchangeDayRun {
    Q_OBJECT
public:
    explicit BseUpdateRun(QObject* parent = nullptr);
    ~BseUpdateRun() override;

    // Starts the update of folder (trimmed) up to today in India
    // (Clock::todayIn Asia/Kolkata); returns at once. `finished` always
    // comes after this returns. Not while running.
    void start(const QString& folder);
    // Starts a fill of folder: asks for days (the pending list's first),
    // moving values.dat only forward. Days after today are left out.
    void fill(const QString& folder, const QList<QDate>& days);

signals:
    void daySettled(const quillon::BseDayReport& report);

protected:
    // What a 2xx answer came to: the day's report (stored), no file of the
    // day (no value), or failed (the writer's message).
    using DayAnswer = Outcome<std::optional<BseDayReport>>;

    // The first day of a plain run (the day after values.dat), or a failure
    // ending the run as NotPrepared. upTo gets the folder's date now.
    virtual Outcome<QDate> firstDay(QDate* upTo);
    // The addresses of a day, in the order asked.
    QList<QUrl> addressesOf(const QDate& day) const override;
    virtual DayAnswer store(const QDate& day, const HttpResult& answer);
    // Whether a day stored moves values.dat (forward only).
    virtual bool keepsValuesFile() const { return true; }
    // Whether a folder without securities is refused.
    virtual bool needsSecurities() const { return true; }

private:
    void prepare() override;
    Outcome<calendar::TradingCalendar> loadCalendar(QStringList* notes) const override;
    int recentWeekendDays() const override { return 0; } // the sessions alone
    QString pendingFile() const override;
    QString noAddressReason() const override;
    HttpDownload* get(const QUrl& url) override;
    QString refusedReason(const HttpResult& answer) const override;
    QString refusal() override;
    QString writerTaken() override;
    StoredDay storeDay(const QDate& day, const HttpResult& answer) override;
    QString afterStored(const QDate& day) override;
    void announceDay(const QDate& day) override;
    void ended() override;

    bool combined_ = false;
    std::unique_ptr<identity::InstrumentMap> map_;
    QByteArray mapText_; // the map as last saved
    BseDayReport stored_; // the day stored last
};

} // namespace quillon
