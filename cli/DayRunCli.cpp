#include "DayRunCli.h"

#include "CliCommands.h"
#include "SecurityArgs.h"

#include "calendar/core/GapReport.h"
#include "common/Clock.h"
#include "common/ValuesFile.h"

namespace quillon::cli::dayrun {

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

QString isoText(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

bool Lines::openLog(const QString& path)
{
    log_.setFileName(path);
    return log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void Lines::say(std::ostream& stream, const QString& line)
{
    stream << line.toStdString() << std::endl;
    if (log_.isOpen()) {
        log_.write(exchangeNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + " IST " + line.toUtf8()
                   + '\n');
        log_.flush();
    }
}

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

std::optional<std::string> parse(const std::vector<std::string>& args, const char* usage, Options& o,
                                 const std::vector<std::pair<std::string, bool*>>& extraFlags)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto extra = std::find_if(extraFlags.begin(), extraFlags.end(),
                                        [&a](const std::pair<std::string, bool*>& f) { return f.first == a; });
        if (extra != extraFlags.end()) {
            *extra->second = true;
        } else if (a == "--from" || a == "--to") {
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

Outcome<QList<QDate>> fillDays(const calendar::TradingCalendar& cal, const QString& folder, const QDate& from,
                               const QDate& to, const QDate& upTo, int recentDays)
{
    calendar::GapOptions span;
    span.from = from;
    span.to = to;
    Outcome<calendar::GapReport> report = calendar::buildGapReport(folder, cal, span);
    if (!report)
        return Failure(report.error());
    QList<QDate> days;
    for (const calendar::SessionRange& gap : report->folderGaps)
        days << cal.sessions(gap.first, gap.last);
    const QDate after = upTo.isValid() ? std::max(from, upTo.addDays(1)) : from;
    for (const calendar::DayToAsk& d : calendar::daysToAsk(cal, after, to, exchangeToday(), recentDays))
        if (!days.contains(d.date))
            days << d.date;
    std::sort(days.begin(), days.end());
    return days;
}

bool fillDaysOf(const ExchangeDays& exchange, const QString& folder, const QDate& from, const QDate& to,
                const QDate& upTo, Lines& lines, std::optional<QList<QDate>>& days)
{
    Outcome<calendar::TradingCalendar> cal = exchange.calendar();
    if (!cal) {
        lines.err(cal.error());
        return false;
    }
    Outcome<QList<QDate>> found = fillDays(*cal, folder, from, to, upTo, exchange.recentDays);
    if (!found) {
        lines.err(found.error());
        return false;
    }
    days = *found;
    return true;
}

bool spanDays(const Options& o, const ExchangeDays& exchange, const QString& folder, const QDate& upTo,
              Lines& lines, std::optional<QList<QDate>>& days)
{
    if (!o.from.isValid() && !o.to.isValid())
        return true;
    return fillDaysOf(exchange, folder, o.from.isValid() ? o.from : QDate(1900, 1, 1),
                      o.to.isValid() ? o.to : exchangeToday(), upTo, lines, days);
}

std::optional<int> logFailure(const Options& o, Lines& lines, std::ostream& err)
{
    if (!o.log.isEmpty() && !lines.openLog(o.log))
        return JobFailure(err, QStringLiteral("the log %1 cannot be opened: %2").arg(o.log, lines.logError()));
    return std::nullopt;
}

QDate valuesDate(const QString& folder, Lines& lines)
{
    const QDate upTo = ValuesFile::read(folder);
    if (!upTo.isValid())
        lines.err(QStringLiteral("%1: the folder has no values.dat with a date (make its securities with Create New "
                                 "Symbols first)")
                      .arg(folder));
    return upTo;
}

std::optional<WaitPlan> waitPlan(const Options& o, Lines& lines)
{
    WaitPlan plan;
    plan.minutes = Settings::value(SettingKey::NseWaitMinutes).toDouble();
    const QString untilText = Settings::value(SettingKey::NseWaitUntil).trimmed();
    plan.until = QTime::fromString(untilText, QStringLiteral("HH:mm:ss"));
    if (!plan.until.isValid())
        plan.until = QTime::fromString(untilText, QStringLiteral("HH:mm"));
    if (o.wait && (!plan.until.isValid() || !(plan.minutes > 0))) {
        lines.err(QStringLiteral("--wait needs the settings NseWaitMinutes (a number above 0, now \"%1\") and "
                                 "NseWaitUntil (HH:mm, now \"%2\")")
                      .arg(Settings::value(SettingKey::NseWaitMinutes), untilText));
        return std::nullopt;
    }
    plan.deadline = QDateTime(exchangeNow().date(), plan.until, exchangeZone());
    return plan;
}

bool waitForNextTry(const WaitPlan& plan, const NseRunResult& r, Lines& lines)
{
    const QDateTime next = exchangeNow().addMSecs(qint64(plan.minutes * 60000));
    if (next > plan.deadline) {
        lines.out(QStringLiteral("%1: the file is not published yet, and no try is left before %2 IST.")
                      .arg(isoText(r.today), plan.until.toString(QStringLiteral("HH:mm"))));
        return false;
    }
    lines.out(QStringLiteral("%1: the file is not published yet; next try at %2 IST.")
                  .arg(isoText(r.today), next.toString(QStringLiteral("HH:mm:ss"))));
    QTimer::singleShot(std::max<qint64>(0, exchangeNow().msecsTo(next)), QCoreApplication::instance(),
                       [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return true;
}

} // namespace quillon::cli::dayrun
