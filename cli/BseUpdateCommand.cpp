#include "BseUpdateCommand.h"

#include "DayRunCli.h"
#include "SecurityArgs.h"

#include "calendar/core/BseCalendar.h"
#include "common/ValuesFile.h"
#include "download/core/BseIndex.h"
#include "download/core/BseUpdate.h"
#include "download/core/NseIndex.h"

#include <QDate>

#include <ostream>

namespace quillon::cli {

using namespace dayrun;

int BseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    bool combined = false;
    if (auto usage = parse(args, "bse-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE] [--combined]",
                           o, {{"--combined", &combined}}))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    Lines lines(out, err);
    if (!o.log.isEmpty() && !lines.openLog(o.log))
        return JobFailure(err, QStringLiteral("the log %1 cannot be opened: %2").arg(o.log, lines.logError()));
    const QString folder = QString::fromStdString(o.folder);
    if (!ValuesFile::read(folder).isValid()) {
        lines.err(QStringLiteral("%1: the folder has no values.dat with a date (make its securities with Create New "
                                 "Symbols first)")
                      .arg(folder));
        return kExitFailed;
    }
    if (combined && !isBseCombined(folder)) {
        if (auto marked = markBseCombined(folder); !marked) {
            lines.err(marked.error());
            return kExitFailed;
        }
        lines.out(QStringLiteral("%1: marked as a folder of both exchanges (BSE rows only where NSE has none).")
                      .arg(folder));
    }
    const QDate upTo = bseFolderUpTo(folder);
    std::optional<QList<QDate>> days;
    if (o.from.isValid() || o.to.isValid()) {
        Outcome<calendar::TradingCalendar> cal = calendar::loadBseCalendar();
        if (!cal) {
            lines.err(cal.error());
            return kExitFailed;
        }
        // BSE's sessions alone: no weekend is asked in case.
        Outcome<QList<QDate>> found = fillDays(*cal, folder, o.from.isValid() ? o.from : QDate(1900, 1, 1),
                                               o.to.isValid() ? o.to : exchangeToday(), upTo, 0);
        if (!found) {
            lines.err(found.error());
            return kExitFailed;
        }
        days = *found;
    }
    return runUpdate<BseUpdateRun, BseDayReport>(o, lines, [&](BseUpdateRun& run) {
        if (days)
            run.fill(folder, *days);
        else
            run.start(folder);
    });
}

int BseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (auto usage = parse(args, "bse-index-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]", o))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    Lines lines(out, err);
    if (!o.log.isEmpty() && !lines.openLog(o.log))
        return JobFailure(err, QStringLiteral("the log %1 cannot be opened: %2").arg(o.log, lines.logError()));
    const QString folder = QString::fromStdString(o.folder);
    const QDate newest = NseIndexRun::newestRecord(folder);
    // --to makes a fill of the span; --from alone is the first day of an
    // empty folder.
    std::optional<QList<QDate>> days;
    if (o.to.isValid() && newest.isValid()) {
        Outcome<calendar::TradingCalendar> cal = calendar::loadBseCalendar();
        if (!cal) {
            lines.err(cal.error());
            return kExitFailed;
        }
        Outcome<QList<QDate>> found =
            fillDays(*cal, folder, o.from.isValid() ? o.from : QDate(1900, 1, 1), o.to, newest, 0);
        if (!found) {
            lines.err(found.error());
            return kExitFailed;
        }
        days = *found;
    } else if (o.from.isValid() && newest.isValid()) {
        lines.err(QStringLiteral("the folder holds index data; --from is not used, the run goes on after its newest day"));
    }
    const int code = runUpdate<BseIndexRun, BseDayReport>(o, lines, [&](BseIndexRun& run) {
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
