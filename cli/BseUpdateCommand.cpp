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

namespace {

// BSE's sessions alone: no weekend is asked in case.
const ExchangeDays kBseDays{[] { return calendar::loadBseCalendar(); }, 0};

} // namespace

int BseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    bool combined = false;
    if (auto usage = parse(args, "bse-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE] [--combined]",
                           o, {{"--combined", &combined}}))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    return withLines(o, out, err, [&](Lines& lines, const QString& folder) {
        if (!valuesDate(folder, lines).isValid())
            return kExitFailed;
        if (combined && !isBseCombined(folder)) {
            if (auto marked = markBseCombined(folder); !marked) {
                lines.err(marked.error());
                return kExitFailed;
            }
            lines.out(QStringLiteral("%1: marked as a folder of both exchanges (BSE rows only where NSE has none).")
                          .arg(folder));
        }
        std::optional<QList<QDate>> days;
        if (!spanDays(o, kBseDays, folder, bseFolderUpTo(folder), lines, days))
            return kExitFailed;
        return runUpdate<BseUpdateRun, BseDayReport>(o, lines,
                                                     [&](BseUpdateRun& run) { startOrFill(run, folder, days); });
    });
}

int BseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    if (auto usage = parse(args, "bse-index-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]", o))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    return withLines(o, out, err, [&](Lines& lines, const QString& folder) {
        return runIndexUpdate<BseIndexRun, BseDayReport>(o, lines, folder, NseIndexRun::newestRecord(folder), kBseDays);
    });
}

} // namespace quillon::cli
