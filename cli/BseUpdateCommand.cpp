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


} // namespace quillon::cli
