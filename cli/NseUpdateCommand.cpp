#include "NseUpdateCommand.h"

#include "DayRunCli.h"
#include "RunToEnd.h"
#include "SecurityArgs.h"

#include "actions/core/NseRunActions.h"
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

using namespace dayrun;

namespace {

// The NSE calendar: a session announced late shows up on a weekend.
const ExchangeDays kNseDays{[] { return calendar::loadNseCalendar(); }, 60};

} // namespace

int NseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    bool addNew = false;
    if (auto usage = parse(args, "nse-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--add-new] [--log FILE]",
                           o, {{"--add-new", &addNew}}))
        return UsageFailure(err, *usage);
    const auto app = EnsureApplication();
    return withLines(o, out, err, [&](Lines& lines, const QString& folder) {
        const QDate upTo = valuesDate(folder, lines);
        if (!upTo.isValid())
            return kExitFailed;
        std::optional<QList<QDate>> days;
        if (!spanDays(o, kNseDays, folder, upTo, lines, days))
            return kExitFailed;
        // Each day's corporate actions, applied at the end of the run.
        actions::NseRunActions corporateActions;
        return runUpdate<NseBhavcopyRun, NseDayReport>(o, lines, [&](NseBhavcopyRun& run) {
            run.setExtension(&corporateActions);
            QObject::connect(&run, &NseBhavcopyRun::extensionLine, [&lines](const QString& line) { lines.out(line); });
            if (addNew)
                run.setAddNewListings(true);
            startOrFill(run, folder, days);
        });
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
    return withLines(o, out, err, [&](Lines& lines, const QString& folder) {
        return runIndexUpdate<NseIndexRun, NseDayReport>(o, lines, folder, NseIndexRun::newestRecord(folder), kNseDays);
    });
}

} // namespace quillon::cli
