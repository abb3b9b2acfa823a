#pragma once
// What the day-by-day download commands share (nse-update,
// nse-index-update, bse-update): the options FOLDER [--from DATE] [--to
// DATE] [--wait] [--log FILE], the lines of a run (to the terminal, and time
// stamped to the --log file), the exit status of a run's result, the days a
// fill of --from..--to asks for on a calendar, and the run (once, or with
// --wait until today's file is there or the settings' deadline passed).
//
// Exit statuses: 0 done (stopped too), 1 failed or not prepared, 2 usage,
// 3 today's file is not published yet, 4 today is no session and the
// folder holds no file of it.
#include "CliCommands.h"
#include "RunToEnd.h"

#include "calendar/core/TradingCalendar.h"
#include "common/Outcome.h"
#include "common/Settings.h"
#include "download/core/NseUpdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillon::cli::dayrun {

constexpr int kExitNotPublished = 3;
constexpr int kExitNoSession = 4;

QTimeZone exchangeZone();
QDate exchangeToday();
QDateTime exchangeNow();
QString isoText(const QDate& d);

// The lines of a run: to standard output (or error), and with a time stamp
// to the --log file when one is given.
class Lines {
public:
    Lines(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    // False when the file cannot be opened for appending (logError says why).
    bool openLog(const QString& path);
    QString logError() const { return log_.errorString(); }
    void out(const QString& line) { say(out_, line); }
    void err(const QString& line) { say(err_, QStringLiteral("quillon-cli: ") + line); }

private:
    void say(std::ostream& stream, const QString& line);
    std::ostream& out_;
    std::ostream& err_;
    QFile log_;
};

// The exit status of a run that ended, its last line said.
int finish(const NseRunResult& r, Lines& lines);

struct Options {
    std::string folder;
    QDate from;
    QDate to;
    bool wait = false;
    QString log;
};

// FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE], and the flags in
// extraFlags (each set true when given); a message on a usage fault.
std::optional<std::string> parse(const std::vector<std::string>& args, const char* usage, Options& o,
                                 const std::vector<std::pair<std::string, bool*>>& extraFlags = {});

// The days a fill of from..to asks for on cal: the folder gaps of the span,
// then the days worth asking after the folder's date (upTo) up to to
// (recentDays as calendar::daysToAsk).
Outcome<QList<QDate>> fillDays(const calendar::TradingCalendar& cal, const QString& folder, const QDate& from,
                               const QDate& to, const QDate& upTo, int recentDays = 60);

// The exchange a command's days are asked on: its calendar, loaded when a
// fill needs it, and the weekend days asked in case (recentDays).
struct ExchangeDays {
    std::function<Outcome<calendar::TradingCalendar>()> calendar;
    int recentDays = 60;
};

// fillDays of from..to on the exchange's calendar, into days; false, the
// failure said, when the calendar or the gap report fails.
bool fillDaysOf(const ExchangeDays& exchange, const QString& folder, const QDate& from, const QDate& to,
                const QDate& upTo, Lines& lines, std::optional<QList<QDate>>& days);
// The days of --from/--to, into days: none when neither is given (a plain
// run), else the fill of from (1900-01-01 when not given) to to (the
// exchange's today when not given). False as fillDaysOf.
bool spanDays(const Options& o, const ExchangeDays& exchange, const QString& folder, const QDate& upTo,
              Lines& lines, std::optional<QList<QDate>>& days);

// Opens the --log file when one is given; the exit status (the failure
// said on err) when it cannot be opened.
std::optional<int> logFailure(const Options& o, Lines& lines, std::ostream& err);
// The folder's values.dat date; invalid (the failure said) when it has
// none.
QDate valuesDate(const QString& folder, Lines& lines);

// The --wait settings (NseWaitMinutes, NseWaitUntil); no value, with the
// usage message said, when --wait is given without them.
struct WaitPlan {
    double minutes = 0;
    QTime until;
    QDateTime deadline; // today's until, as the run started
};
std::optional<WaitPlan> waitPlan(const Options& o, Lines& lines);
// After a try whose today's file is not published: false (the line said)
// when no try is left before the deadline; else waits for the next try.
bool waitForNextTry(const WaitPlan& plan, const NseRunResult& r, Lines& lines);

// Runs the update (once, or with --wait until today's file is there or
// the deadline passed) and gives the exit status. Run has the signals
// daySettled(Report), dayPassed(QDate, QString) and finished, and result().
template <typename Run, typename Report, typename Start>
int runUpdate(const Options& o, Lines& lines, Start&& start)
{
    const std::optional<WaitPlan> plan = waitPlan(o, lines);
    if (!plan)
        return kExitUsage;
    for (;;) {
        Run run;
        QObject::connect(&run, &Run::daySettled, [&lines](const Report& report) {
            if constexpr (requires { report.changes; }) // the renames, merges and new listings before the day
                for (const QString& change : report.changes)
                    lines.out(isoText(report.day) + QLatin1Char(' ') + change);
            lines.out(report.line(isoText(report.day)));
        });
        QObject::connect(&run, &Run::dayPassed, [&lines](const QDate& day, const QString& text) {
            lines.out(isoText(day) + QLatin1Char(' ') + text);
        });
        RunToEnd(run, [&] { start(run); });
        const NseRunResult r = run.result();
        for (const QString& note : r.notes)
            lines.err(note); // the calendar's: the run went on
        if (!o.wait || !r.todayNotPublished() || !waitForNextTry(*plan, r, lines))
            return finish(r, lines);
    }
}

// The part of a day-run command after its options were read: the lines
// of the run, the --log file opened (the exit status of a log that cannot
// be opened), then body(lines, folder) gives the exit status.
template <typename Body>
int withLines(const Options& o, std::ostream& out, std::ostream& err, Body&& body)
{
    Lines lines(out, err);
    if (const std::optional<int> failed = logFailure(o, lines, err))
        return *failed;
    return body(lines, QString::fromStdString(o.folder));
}

// A plain run of folder, or the fill of days when there are any.
template <typename Run>
void startOrFill(Run& run, const QString& folder, const std::optional<QList<QDate>>& days)
{
    if (days)
        run.fill(folder, *days);
    else
        run.start(folder);
}

// An index update (nse-index-update, bse-index-update) of the folder:
// with --to and a folder with index data, a fill of --from..--to on the
// exchange's calendar; else a run from the day after the newest record, or
// from --from for a folder without index data. Run has fill(folder, days)
// and start(folder, first).
template <typename Run, typename Report>
int runIndexUpdate(const Options& o, Lines& lines, const QString& folder, const QDate& newest,
                   const ExchangeDays& exchange)
{
    // --to makes a fill of the span; --from alone is the first day of an
    // empty folder.
    std::optional<QList<QDate>> days;
    if (o.to.isValid() && newest.isValid()) {
        if (!fillDaysOf(exchange, folder, o.from.isValid() ? o.from : QDate(1900, 1, 1), o.to, newest, lines, days))
            return kExitFailed;
    } else if (o.from.isValid() && newest.isValid()) {
        lines.err(QStringLiteral("the folder holds index data; --from is not used, the run goes on after its newest day"));
    }
    const int code = runUpdate<Run, Report>(o, lines, [&](Run& run) {
        if (days)
            run.fill(folder, *days);
        else
            run.start(folder, o.from);
    });
    if (code == kExitFailed && !newest.isValid() && !o.from.isValid())
        lines.err(QStringLiteral("%1: the folder holds no index data yet; give the first day with --from DATE")
                      .arg(folder));
    return code;
}

} // namespace quillon::cli::dayrun
