/*
 * Reports the gaps of a folder's data against the NSE trading calendar, within optional date
 * bounds. The arguments and the folder are checked first, then the calendar is loaded, and the
 * report is built from both. Report lines go to out, while warnings and unreadable securities go
 * to err, so out can be processed by itself.
 */
#include "GapsCommand.h"

#include "SecurityArgs.h"

#include "calendar/core/GapReport.h"
#include "calendar/core/NseCalendar.h"

#include <ostream>

namespace quillon::cli {

int GapsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    calendar::GapOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        std::string value;
        const bool from = OptionValue(args, i, "--from", value, missing);
        // --to is tried only when --from did not match, so one argument is never taken as both.
        const bool to = !from && OptionValue(args, i, "--to", value, missing);
        if (from || to) {
            const std::string option = from ? "--from" : "--to";
            if (missing)
                return UsageFailure(err, option + " needs a date (yyyy-mm-dd)");
            const QDate date = IsoDate(value);
            if (!date.isValid())
                return UsageFailure(err, "\"" + value + "\" is not a date (yyyy-mm-dd)");
            (from ? options.from : options.to) = date;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1)
        return UsageFailure(err, "gaps takes one argument: FOLDER [--from DATE] [--to DATE]");
    // The order matters only when both bounds are valid dates; equal dates pass and ask for a
    // single day.
    if (options.from.isValid() && options.to.isValid() && options.to < options.from)
        return UsageFailure(err, "--to is before --from");
    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());

    QStringList notes;
    const Outcome<calendar::TradingCalendar> nse = calendar::loadNseCalendar(calendar::HolidayCache(), &notes);
    if (!nse)
        return JobFailure(err, nse.error());
    // Notes from loading the calendar are warnings: the report is still built and the exit code
    // does not change.
    for (const QString& note : notes)
        err << "quillon-cli: warning: " << StdText(note) << '\n';

    const Outcome<calendar::GapReport> report =
        calendar::buildGapReport(ArgText(positional[0]), *nse, options);
    if (!report)
        return JobFailure(err, report.error());
    for (const QString& line : calendar::gapReportLines(*report))
        out << line.toStdString() << '\n';
    for (const QString& failure : report->unreadable)
        err << "quillon-cli: " << StdText(failure) << " It is left out.\n";
    // Exit code 1 does not only mean that the command broke down: folder gaps or an unreadable
    // security give it too, after the whole report is written.
    return report->hasFolderGaps() || !report->unreadable.isEmpty() ? kExitFailed : kExitOk;
}

} // namespace quillon::cli
