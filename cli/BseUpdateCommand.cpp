#include "BseUpdateCommand.h"

#include "RunToEnd.h"
#include "SecurityArgs.h"

#include "download/core/BseUpdate.h"

#include <QDate>

#include <ostream>

namespace quillon::cli {

int BseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return UsageFailure(err, "bse-update takes one argument: FOLDER");
    const auto app = EnsureApplication();
    BseUpdateRun run;
    QObject::connect(&run, &BseUpdateRun::daySettled, [&out](const BseDayReport& report) {
        out << report.line(report.day.toString(Qt::ISODate)).toStdString() << std::endl;
    });
    RunToEnd(run, [&] { run.start(QString::fromStdString(args[0])); });
    const BseRunResult& r = run.result();
    switch (r.outcome) {
    case BseRunResult::Completed:
    case BseRunResult::Stopped:
        out << r.endLine([](const QDate& d) { return d.toString(Qt::ISODate); }).toStdString() << '\n';
        return kExitOk;
    case BseRunResult::NotPrepared:
    case BseRunResult::Refused:
    case BseRunResult::Failed:
        return JobFailure(err, r.message);
    }
    return kExitFailed;
}

std::string BseUsageText()
{
    return R"(  bse-update FOLDER
      Brings the folder up to date with BSE India's daily equity files:
      every weekday after the date in its values.dat up to today, one line
      per day stored ("yyyy-mm-dd Updated: 3 records"), then the run's last
      line ("Completed: 3 days stored, 1 day without a file. The folder is
      up to date to 2025-07-18."); values.dat holds the last day stored. A
      row goes to the security named by its ticker (RELIANCE), else by its
      scrip code (500325) or ISIN; the securities must exist. Addresses:
      the settings BseDayUrl, then BseOldDayUrls where it has no file;
      BseSpacingMs apart. A day that could not be fetched or stored ends the
      run, naming the day and the reason; exit status 1 then, when the
      folder has no values.dat or no securities, is being updated by
      another run, or the site refused a request (403).
)";
}

} // namespace quillon::cli
