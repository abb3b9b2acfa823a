#include "NseUpdateCommand.h"

#include "SecurityArgs.h"

#include "download/NseIndex.h"
#include "download/NseUpdate.h"

#include <QCoreApplication>
#include <QDate>

#include <ostream>

namespace quillon::cli {

namespace {

std::string isoLine(const QDate& day)
{
    return day.toString(Qt::ISODate).toStdString() + " Updated.";
}

int finish(const NseRunResult& r, std::ostream& out, std::ostream& err)
{
    switch (r.outcome) {
    case NseRunResult::Completed:
    case NseRunResult::Stopped:
        out << (r.daysImported == 0 ? "Nothing new to import.\n" : "Download Completed.\n");
        return kExitOk;
    case NseRunResult::NotPrepared:
    case NseRunResult::Refused:
    case NseRunResult::Failed:
        return JobFailure(err, r.message);
    }
    return kExitFailed;
}

} // namespace

int NseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        return UsageFailure(err, "nse-update takes one argument: FOLDER");
    const auto app = EnsureApplication();
    NseBhavcopyRun run;
    QObject::connect(&run, &NseBhavcopyRun::dayImported, [&out](const QDate& day, const QString&) {
        out << isoLine(day) << std::endl;
    });
    const NseRunResult r = run.run(QString::fromStdString(args[0]));
    if (r.outcome == NseRunResult::NotPrepared) {
        err << "quillon-cli: " << args[0]
            << ": the folder has no values.dat with a date (make its securities with Create New Symbols first)\n";
        return kExitFailed;
    }
    return finish(r, out, err);
}

int NseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string folder;
    QDate from;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--from") {
            if (i + 1 >= args.size())
                return UsageFailure(err, "--from needs a date (yyyy-mm-dd)");
            from = QDate::fromString(QString::fromStdString(args[++i]), Qt::ISODate);
            if (!from.isValid())
                return UsageFailure(err, "--from " + args[i] + ": not a date (yyyy-mm-dd)");
        } else if (folder.empty() && !args[i].empty() && args[i][0] != '-') {
            folder = args[i];
        } else {
            return UsageFailure(err, "nse-index-update takes FOLDER [--from DATE]");
        }
    }
    if (folder.empty())
        return UsageFailure(err, "nse-index-update takes FOLDER [--from DATE]");
    const auto app = EnsureApplication();
    if (from.isValid() && NseIndexRun::newestRecord(QString::fromStdString(folder)).isValid())
        err << "quillon-cli: the folder holds index data; --from is not used, the run goes on after its newest day\n";
    NseIndexRun run;
    QObject::connect(&run, &NseIndexRun::dayImported, [&out](const QDate& day, const QString&) {
        out << isoLine(day) << std::endl;
    });
    const NseRunResult r = run.run(QString::fromStdString(folder), from);
    if (r.outcome == NseRunResult::NotPrepared) {
        err << "quillon-cli: " << folder << ": the folder holds no index data yet; give the first day with --from DATE\n";
        return kExitFailed;
    }
    return finish(r, out, err);
}

std::string NseUsageText()
{
    return R"(  nse-update FOLDER
      Brings the folder up to date with the NSE daily files (bhavcopy): every
      day after the date in its values.dat up to today, one line per day
      imported ("yyyy-mm-dd Updated."), then values.dat holds the last day
      imported. The folder's securities must exist (Create New Symbols).
      The addresses are the settings NseClassicDayUrl, NseUdiffDayUrl,
      NseUdiffFrom; NseSpacingMs apart. Exit status 1 when the folder has no
      values.dat or the archive refused a request (HTTP 403).
  nse-index-update FOLDER [--from DATE]
      Fills an index folder from the NSE daily index closing files
      (NseIndexDayUrl): from the day after its newest record, or from DATE
      (yyyy-mm-dd) for a folder without records, to today; a security per
      index is made on first sight and found again by its name.
)";
}

} // namespace quillon::cli
