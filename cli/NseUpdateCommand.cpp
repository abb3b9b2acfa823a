#include "NseUpdateCommand.h"

#include "RunToEnd.h"
#include "SecurityArgs.h"

#include "common/Clock.h"
#include "common/Settings.h"

#include "download/core/NseIndex.h"
#include "download/core/NseUpdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QUrl>

#include <ostream>

namespace quillon::cli {

namespace {

std::string isoLine(const NseDayReport& report)
{
    return report.line(report.day.toString(Qt::ISODate)).toStdString();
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
    QObject::connect(&run, &NseBhavcopyRun::daySettled, [&out](const NseDayReport& report) {
        out << isoLine(report) << std::endl;
    });
    RunToEnd(run, [&] { run.start(QString::fromStdString(args[0])); });
    const NseRunResult& r = run.result();
    if (r.outcome == NseRunResult::NotPrepared && !r.upToDate.isValid()) {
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
            if (from.year() < 1900 || from.year() > 2099)
                return UsageFailure(err, "--from " + args[i] + ": not a date of the years 1900 to 2099");
            if (from > Clock::today())
                return UsageFailure(err, "--from " + args[i] + ": after today");
        } else if (folder.empty() && !args[i].empty() && args[i][0] != '-') {
            folder = args[i];
        } else {
            return UsageFailure(err, "nse-index-update takes FOLDER [--from DATE]");
        }
    }
    if (folder.empty())
        return UsageFailure(err, "nse-index-update takes FOLDER [--from DATE]");
    const auto app = EnsureApplication();
    // With a download site set, the folder comes whole from its index
    // archive, as the screen takes it.
    const QUrl site = Settings::hostUrl(SettingKey::DownloadSiteHost);
    if (site.isValid() && !site.host().isEmpty()) {
        NseIndexArchiveDownload archive;
        NseIndexArchiveResult got;
        QObject::connect(&archive, &NseIndexArchiveDownload::finished,
                         [&got](const NseIndexArchiveResult& r) { got = r; });
        RunToEnd(archive, [&] { archive.start(site, QString::fromStdString(folder)); });
        if (!got.ok) {
            err << "quillon-cli: " << got.message.toStdString() << '\n';
            return kExitFailed;
        }
        if (!got.message.isEmpty())
            out << got.message.toStdString() << '\n';
        out << "Download Complete." << std::endl;
        return kExitOk;
    }
    if (from.isValid() && NseIndexRun::newestRecord(QString::fromStdString(folder)).isValid())
        err << "quillon-cli: the folder holds index data; --from is not used, the run goes on after its newest day\n";
    NseIndexRun run;
    QObject::connect(&run, &NseIndexRun::daySettled, [&out](const NseDayReport& report) {
        out << isoLine(report) << std::endl;
    });
    RunToEnd(run, [&] { run.start(QString::fromStdString(folder), from); });
    const NseRunResult& r = run.result();
    if (r.outcome == NseRunResult::NotPrepared && !from.isValid()) {
        err << "quillon-cli: " << folder << ": the folder holds no index data yet; give the first day with --from DATE\n";
        return kExitFailed;
    }
    return finish(r, out, err);
}

} // namespace quillon::cli
