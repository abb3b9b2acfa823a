#include "NseUpdateCommand.h"

#include "RunToEnd.h"
#include "SecurityArgs.h"

#include "calendar/core/GapReport.h"
#include "calendar/core/NseCalendar.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"

#include "download/core/NseIndex.h"
#include "download/core/NseUpdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <ostream>

namespace quillon::cli {

namespace {

constexpr int kExitNotPublished = 3;
constexpr int kExitNoSession = 4;

QTimeZone exchangeZone()
{
    return QTimeZone(QByteArrayLiteral("Asia/Kolkata"));
}

QDate exchangeToday()
{
    return Clock::todayIn(exchangeZone());
}

QDateTime exchangeNow()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(exchangeZone());
}

// The lines of a run: to standard output (or error), and with a time stamp
// to the --log file when one is given.
class Lines {
public:
    Lines(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    // Fails naming the file when it cannot be opened for appending.
    bool openLog(const QString& path)
    {
        log_.setFileName(path);
        return log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    QString logError() const { return log_.errorString(); }

    void out(const QString& line) { say(out_, line); }
    void err(const QString& line) { say(err_, QStringLiteral("quillon-cli: ") + line); }

private:
    void say(std::ostream& stream, const QString& line)
    {
        stream << line.toStdString() << std::endl;
        if (log_.isOpen()) {
            log_.write(exchangeNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + " IST " + line.toUtf8()
                       + '\n');
            log_.flush();
        }
    }

    std::ostream& out_;
    std::ostream& err_;
    QFile log_;
};

QString isoText(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// The exit status of a run that ended, its last line said.
int finish(const NseRunResult& r, Lines& lines)
{
    switch (r.outcome) {
    case NseRunResult::Completed:
        lines.out(r.endLine(isoText));
        if (r.todayNotPublished())
            return kExitNotPublished;
        if (r.todayNoSession())
            return kExitNoSession;
        return kExitOk;
    case NseRunResult::Stopped:
        lines.out(r.endLine(isoText));
        return kExitOk;
    case NseRunResult::Refused:
    case NseRunResult::Failed:
        lines.err(r.message);
        lines.out(r.endLine(isoText));
        return kExitFailed;
    case NseRunResult::NotPrepared:
        lines.err(r.message);
        return kExitFailed;
    }
    return kExitFailed;
}

struct Options {
    std::string folder;
    QDate from;
    QDate to;
    bool wait = false;
    bool addNew = false;
    QString log;
};

// FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]; a message on a
// usage fault.
std::optional<std::string> parse(const std::vector<std::string>& args, const char* usage, Options& o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--to") {
            if (i + 1 >= args.size())
                return a + " needs a date (yyyy-mm-dd)";
            const QDate d = QDate::fromString(QString::fromStdString(args[++i]), Qt::ISODate);
            if (!d.isValid())
                return a + " " + args[i] + ": not a date (yyyy-mm-dd)";
            if (d.year() < 1900 || d.year() > 2099)
                return a + " " + args[i] + ": not a date of the years 1900 to 2099";
            if (d > exchangeToday())
                return a + " " + args[i] + ": after today";
            (a == "--from" ? o.from : o.to) = d;
        } else if (a == "--wait") {
            o.wait = true;
        } else if (a == "--add-new" && std::string(usage).find("--add-new") != std::string::npos) {
            o.addNew = true;
        } else if (a == "--log") {
            if (i + 1 >= args.size())
                return std::string("--log needs a file");
            o.log = QString::fromStdString(args[++i]);
        } else if (o.folder.empty() && !a.empty() && a[0] != '-') {
            o.folder = a;
        } else {
            return std::string(usage);
        }
    }
    if (o.folder.empty())
        return std::string(usage);
    if (o.from.isValid() && o.to.isValid() && o.to < o.from)
        return "--to " + isoText(o.to).toStdString() + " is before --from " + isoText(o.from).toStdString();
    return std::nullopt;
}

// The days a fill of from..to asks for: the folder gaps of the span, then
// the days worth asking after the folder's date (upTo) up to to.
Outcome<QList<QDate>> fillDays(const QString& folder, const QDate& from, const QDate& to, const QDate& upTo)
{
    Outcome<calendar::TradingCalendar> cal = calendar::loadNseCalendar();
    if (!cal)
        return Failure(cal.error());
    calendar::GapOptions span;
    span.from = from;
    span.to = to;
    Outcome<calendar::GapReport> report = calendar::buildGapReport(folder, *cal, span);
    if (!report)
        return Failure(report.error());
    QList<QDate> days;
    for (const calendar::SessionRange& gap : report->folderGaps)
        days << cal->sessions(gap.first, gap.last);
    const QDate after = upTo.isValid() ? std::max(from, upTo.addDays(1)) : from;
    for (const calendar::DayToAsk& d : calendar::daysToAsk(*cal, after, to, exchangeToday()))
        if (!days.contains(d.date))
            days << d.date;
    std::sort(days.begin(), days.end());
    return days;
}

// Runs the update (once, or with --wait until today's file is there or
// the deadline passed) and gives the exit status.
template <typename Run, typename Start>
int runUpdate(const Options& o, Lines& lines, Start&& start)
{
    const double minutes = Settings::value(SettingKey::NseWaitMinutes).toDouble();
    const QString untilText = Settings::value(SettingKey::NseWaitUntil).trimmed();
    QTime until = QTime::fromString(untilText, QStringLiteral("HH:mm:ss"));
    if (!until.isValid())
        until = QTime::fromString(untilText, QStringLiteral("HH:mm"));
    if (o.wait && (!until.isValid() || !(minutes > 0))) {
        lines.err(QStringLiteral("--wait needs the settings NseWaitMinutes (a number above 0, now \"%1\") and "
                                 "NseWaitUntil (HH:mm, now \"%2\")")
                      .arg(Settings::value(SettingKey::NseWaitMinutes), untilText));
        return kExitUsage;
    }
    const QDateTime deadline(exchangeNow().date(), until, exchangeZone());
    for (;;) {
        Run run;
        QObject::connect(&run, &Run::daySettled, [&lines](const NseDayReport& report) {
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
        if (!o.wait || !r.todayNotPublished())
            return finish(r, lines);
        const QDateTime next = exchangeNow().addMSecs(qint64(minutes * 60000));
        if (next > deadline) {
            lines.out(QStringLiteral("%1: the file is not published yet, and no try is left before %2 IST.")
                          .arg(isoText(r.today), until.toString(QStringLiteral("HH:mm"))));
            return finish(r, lines);
        }
        lines.out(QStringLiteral("%1: the file is not published yet; next try at %2 IST.")
                      .arg(isoText(r.today), next.toString(QStringLiteral("HH:mm:ss"))));
        QTimer::singleShot(std::max<qint64>(0, exchangeNow().msecsTo(next)), QCoreApplication::instance(),
                           [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

} // namespace

int NseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (auto usage = parse(args, "nse-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--add-new] [--log FILE]", o))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    Lines lines(out, err);
    if (!o.log.isEmpty() && !lines.openLog(o.log))
        return JobFailure(err, QStringLiteral("the log %1 cannot be opened: %2").arg(o.log, lines.logError()));
    const QString folder = QString::fromStdString(o.folder);
    const QDate upTo = ValuesFile::read(folder);
    if (!upTo.isValid()) {
        lines.err(QStringLiteral("%1: the folder has no values.dat with a date (make its securities with Create New "
                                 "Symbols first)")
                      .arg(folder));
        return kExitFailed;
    }
    std::optional<QList<QDate>> days;
    if (o.from.isValid() || o.to.isValid()) {
        Outcome<QList<QDate>> found =
            fillDays(folder, o.from.isValid() ? o.from : QDate(1900, 1, 1), o.to.isValid() ? o.to : exchangeToday(), upTo);
        if (!found) {
            lines.err(found.error());
            return kExitFailed;
        }
        days = *found;
    }
    return runUpdate<NseBhavcopyRun>(o, lines, [&](NseBhavcopyRun& run) {
        if (o.addNew)
            run.setAddNewListings(true);
        if (days)
            run.fill(folder, *days);
        else
            run.start(folder);
    });
}

int NseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (auto usage = parse(args, "nse-index-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]", o))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    // With a download site set, the folder comes whole from its index
    // archive, as the screen takes it.
    const QUrl site = Settings::hostUrl(SettingKey::DownloadSiteHost);
    if (site.isValid() && !site.host().isEmpty()) {
        NseIndexArchiveDownload archive;
        NseIndexArchiveResult got;
        QObject::connect(&archive, &NseIndexArchiveDownload::finished,
                         [&got](const NseIndexArchiveResult& r) { got = r; });
        RunToEnd(archive, [&] { archive.start(site, QString::fromStdString(o.folder)); });
        if (!got.ok) {
            err << "quillon-cli: " << got.message.toStdString() << '\n';
            return kExitFailed;
        }
        if (!got.message.isEmpty())
            out << got.message.toStdString() << '\n';
        out << "Download Complete." << std::endl;
        return kExitOk;
    }
    Lines lines(out, err);
    if (!o.log.isEmpty() && !lines.openLog(o.log))
        return JobFailure(err, QStringLiteral("the log %1 cannot be opened: %2").arg(o.log, lines.logError()));
    const QString folder = QString::fromStdString(o.folder);
    const QDate newest = NseIndexRun::newestRecord(folder);
    // --to makes a fill of the span; --from alone is the first day of an
    // empty folder.
    std::optional<QList<QDate>> days;
    if (o.to.isValid() && newest.isValid()) {
        Outcome<QList<QDate>> found = fillDays(folder, o.from.isValid() ? o.from : QDate(1900, 1, 1), o.to, newest);
        if (!found) {
            lines.err(found.error());
            return kExitFailed;
        }
        days = *found;
    } else if (o.from.isValid() && newest.isValid()) {
        lines.err(QStringLiteral("the folder holds index data; --from is not used, the run goes on after its newest day"));
    }
    const int code = runUpdate<NseIndexRun>(o, lines, [&](NseIndexRun& run) {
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

} // namespace quillon::cli
