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

// The days a fill of from..to asks for on the NSE calendar.
Outcome<QList<QDate>> fillDays(const QString& folder, const QDate& from, const QDate& to, const QDate& upTo)
{
    Outcome<calendar::TradingCalendar> cal = calendar::loadNseCalendar();
    if (!cal)
        return Failure(cal.error());
    return dayrun::fillDays(*cal, folder, from, to, upTo);
}

} // namespace

int NseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    bool addNew = false;
    if (auto usage = parse(args, "nse-update takes FOLDER [--from DATE] [--to DATE] [--wait] [--add-new] [--log FILE]",
                           o, {{"--add-new", &addNew}}))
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
    // Each day's corporate actions, applied at the end of the run.
    actions::NseRunActions corporateActions;
    return runUpdate<NseBhavcopyRun, NseDayReport>(o, lines, [&](NseBhavcopyRun& run) {
        run.setExtension(&corporateActions);
        QObject::connect(&run, &NseBhavcopyRun::extensionLine, [&lines](const QString& line) { lines.out(line); });
        if (addNew)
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
    const int code = runUpdate<NseIndexRun, NseDayReport>(o, lines, [&](NseIndexRun& run) {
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
