#include "ActionsCommands.h"

#include "SecurityArgs.h"

#include "actions/core/ActionText.h"
#include "actions/core/Adjustment.h"
#include "actions/core/ExchangeActions.h"
#include "actions/core/Journal.h"
#include "common/Clock.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <ostream>

namespace quillon::cli {

namespace {

std::string Iso(int32_t date)
{
    return IsoDateText(date);
}

// Prints what settling the journal did; false (with the message) when it failed.
bool Settle(const QString& folder, std::ostream& out, std::ostream& err)
{
    const Outcome<QStringList> settled = actions::recoverJournal(folder);
    if (!settled) {
        JobFailure(err, settled.error());
        return false;
    }
    for (const QString& line : *settled)
        out << StdText(line) << '\n';
    return true;
}

} // namespace


int AdjustCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    std::string exDate, ratio, factor;
    bool haveRatio = false, haveFactor = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        std::string value;
        if (OptionValue(args, i, "--ex-date", value, missing)) {
            if (missing)
                return UsageFailure(err, "--ex-date needs a date (yyyy-mm-dd)");
            exDate = value;
        } else if (OptionValue(args, i, "--ratio", value, missing)) {
            if (missing)
                return UsageFailure(err, "--ratio needs a ratio (\"1:1 bonus\", \"split 10 to 2\")");
            ratio = value;
            haveRatio = true;
        } else if (OptionValue(args, i, "--factor", value, missing)) {
            if (missing)
                return UsageFailure(err, "--factor needs a number");
            factor = value;
            haveFactor = true;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2)
        return UsageFailure(err, "adjust takes two arguments: FOLDER SYMBOL --ex-date DATE (--ratio TEXT | --factor F)");
    if (exDate.empty())
        return UsageFailure(err, "adjust needs --ex-date");
    if (haveRatio == haveFactor)
        return UsageFailure(err, "adjust takes one of --ratio and --factor");
    const QDate date = IsoDate(exDate);
    if (!date.isValid())
        return UsageFailure(err, "\"" + exDate + "\" is not a date (yyyy-mm-dd)");

    double f = 0;
    QString source;
    if (haveFactor) {
        bool ok = false;
        f = ArgText(factor).toDouble(&ok);
        if (!ok || !(f > 0))
            return UsageFailure(err, "\"" + factor + "\" is not a factor above 0");
        source = QStringLiteral("by hand: factor %1").arg(ArgText(factor));
    } else {
        const actions::ActionReading reading = actions::readTypedRatio(ArgText(ratio));
        if (reading.verdict != actions::ActionVerdict::Apply)
            return JobFailure(err, QStringLiteral("\"%1\" gives no factor: %2.").arg(ArgText(ratio), reading.what));
        f = reading.factor;
        source = QStringLiteral("by hand: %1").arg(ArgText(ratio));
    }
    if (const Outcome<void> there = CheckFolder(positional[0]); !there)
        return JobFailure(err, there.error());
    const QString folder = ArgText(positional[0]);
    if (!Settle(folder, out, err))
        return kExitFailed;

    actions::AdjustRequest request{folder, ArgText(positional[1]), dateNumber(date), f, source};
    const Outcome<actions::AdjustResult> result = actions::applyAdjustment(request);
    if (!result)
        return JobFailure(err, result.error());
    out << "Entry " << result->entry << ": " << positional[1] << " adjusted by " << StdText(actions::factorText(f))
        << " before " << Iso(request.exDate) << ", " << result->changed << " records.\n";
    if (!result->warning.isEmpty())
        err << "quillon-cli: warning: " << positional[1] << ": " << StdText(result->warning) << '\n';
    return kExitOk;
}

int AdjustUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2)
        return UsageFailure(err, "adjust-undo takes two arguments: FOLDER ENTRY");
    bool ok = false;
    const int entry = ArgText(args[1]).toInt(&ok);
    if (!ok || entry <= 0)
        return UsageFailure(err, "\"" + args[1] + "\" is not an entry number");
    if (const Outcome<void> there = CheckFolder(args[0]); !there)
        return JobFailure(err, there.error());
    const QString folder = ArgText(args[0]);
    if (!Settle(folder, out, err))
        return kExitFailed;
    if (const Outcome<void> undone = actions::undoAdjustment(folder, entry); !undone)
        return JobFailure(err, undone.error());
    out << "Entry " << entry << " is undone.\n";
    return kExitOk;
}

int ActionsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        return UsageFailure(err, "actions takes one argument: FOLDER");
    if (const Outcome<void> there = CheckFolder(args[0]); !there)
        return JobFailure(err, there.error());
    const QString folder = ArgText(args[0]);
    if (!Settle(folder, err, err))
        return kExitFailed;
    const Outcome<actions::Journal> journal = actions::Journal::load(folder);
    if (!journal)
        return JobFailure(err, journal.error());
    for (const actions::JournalEntry& e : journal->entries())
        out << e.number << '\t' << StdText(e.symbol) << '\t' << Iso(e.exDate) << '\t'
            << StdText(actions::factorText(e.factor)) << '\t' << StdText(actions::stateText(e.state)) << '\t'
            << e.recordCount << '\t' << StdText(e.time.toString(Qt::ISODate)) << '\t' << StdText(e.source) << '\n';
    return kExitOk;
}

int JumpsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        return UsageFailure(err, "jumps takes one argument: FOLDER");
    if (const Outcome<void> there = CheckFolder(args[0]); !there)
        return JobFailure(err, there.error());
    const Outcome<actions::JumpReport> report = actions::findJumps(ArgText(args[0]));
    if (!report)
        return JobFailure(err, report.error());
    for (const actions::Jump& j : report->jumps)
        out << StdText(j.symbol) << '\t' << Iso(j.dateBefore) << '\t' << Iso(j.date) << '\t'
            << StdText(QString::number(j.closeBefore, 'g', 9)) << '\t' << StdText(QString::number(j.close, 'g', 9)) << '\t'
            << StdText(QString::number(j.close / j.closeBefore, 'f', 3)) << '\n';
    for (const QString& failure : report->unreadable)
        err << "quillon-cli: " << StdText(failure) << " It is left out.\n";
    return report->jumps.empty() && report->unreadable.isEmpty() ? kExitOk : kExitFailed;
}

int ActionsUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    QDate from, to;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        std::string value;
        const bool isFrom = OptionValue(args, i, "--from", value, missing);
        const bool isTo = !isFrom && OptionValue(args, i, "--to", value, missing);
        if (isFrom || isTo) {
            const std::string option = isFrom ? "--from" : "--to";
            if (missing)
                return UsageFailure(err, option + " needs a date (yyyy-mm-dd)");
            const QDate date = IsoDate(value);
            if (!date.isValid())
                return UsageFailure(err, "\"" + value + "\" is not a date (yyyy-mm-dd)");
            (isFrom ? from : to) = date;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1)
        return UsageFailure(err, "actions-update takes one argument: FOLDER [--from DATE] [--to DATE]");
    if (!to.isValid())
        to = Clock::today();
    if (!from.isValid())
        from = to;
    if (to < from)
        return UsageFailure(err, "--to is before --from");
    if (from.daysTo(to) > 365)
        return UsageFailure(err, "actions-update takes at most 366 days at a time");
    if (const Outcome<void> there = CheckFolder(positional[0]); !there)
        return JobFailure(err, there.error());
    const QString folder = ArgText(positional[0]);
    if (!Settle(folder, out, err))
        return kExitFailed;

    const std::unique_ptr<QCoreApplication> app = EnsureApplication();
    const auto wait = [](HttpDownload* download) {
        HttpResult result;
        QEventLoop loop;
        QObject::connect(download, &HttpDownload::finished, &loop, [&](const HttpResult& r) {
            result = r;
            loop.quit();
        });
        loop.exec();
        return result;
    };
    HttpClient client(HttpClientOptions::fromSettings());
    NseRequester requester(client);
    std::vector<actions::ExchangeAction> all;
    int failed = 0;
    QList<QDate> fetched;   // days the held list no longer needs to ask for
    const bool archives = !actions::nseActionsArchiveUrl(from).isEmpty();
    for (QDate day = from; archives && day <= to; day = day.addDays(1)) {
        if (day.dayOfWeek() >= 6)
            continue;
        const HttpResult result = wait(requester.get(actions::nseActionsArchiveUrl(day)));
        const std::string dayText = IsoDateText(dateNumber(day));
        if (!result.success) {
            if (result.status == 404) {
                out << dayText << ": no corporate-action archive (no session that day).\n";
                fetched << day;
                continue;
            }
            ++failed;
            err << "quillon-cli: " << dayText << ": " << StdText(result.errorText) << '\n';
            continue;
        }
        Outcome<std::vector<actions::ExchangeAction>> dayActions = actions::readCorporateActionsArchive(result.body);
        if (!dayActions) {
            ++failed;
            err << "quillon-cli: " << dayText << ": " << StdText(dayActions.error()) << '\n';
            continue;
        }
        for (actions::ExchangeAction& a : *dayActions)
            all.push_back(std::move(a));
        fetched << day;
    }

    // The site's list, the second source: within a browser session (the
    // home page's cookies first, then the list with the site as Referer).
    if (const QUrl api = actions::nseActionsApiUrl(from, to); !api.isEmpty()) {
        HttpClientOptions options = HttpClientOptions::fromSettings();
        options.cookieFile.clear();   // the session lives as long as this fetch
        HttpClient site(options);
        QUrl home = api;
        home.setPath(QStringLiteral("/"));
        home.setQuery(QString());
        HttpRequest first(home);
        first.headers = {{"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"}, {"Accept-Language", "en-US,en;q=0.9"}};
        const HttpResult homeAnswer = wait(site.get(first));
        HttpRequest list(api);
        list.headers = {{"Accept", "application/json, text/plain, */*"},
                        {"Accept-Language", "en-US,en;q=0.9"},
                        {"Referer", home.resolved(QUrl(QStringLiteral("/companies-listing/corporate-filings-actions")))
                                        .toString()
                                        .toLatin1()}};
        const HttpResult answer = wait(site.get(list));
        Outcome<std::vector<actions::ExchangeAction>> listed =
            answer.success ? actions::readCorporateActionsJson(answer.body)
                           : Outcome<std::vector<actions::ExchangeAction>>(Failure(answer.reasonFrom()));
        if (!listed) {
            ++failed;
            err << "quillon-cli: the site's corporate-action list could not be read: " << StdText(listed.error());
            if (answer.status == 401 || answer.status == 403)
                err << " (it answers only within a browser session: the home page " << StdText(home.toString())
                    << (homeAnswer.success ? " answered" : " did not answer") << ", and the list still refused)";
            err << '\n';
        } else {
            for (actions::ExchangeAction& a : *listed)
                all.push_back(std::move(a));
        }
    }

    // Days a run could not fetch that this one did leave the held list.
    actions::HeldActions held = actions::readHeldActions(folder);
    const qsizetype heldDays = held.days.size();
    for (const QDate& d : fetched)
        held.days.removeAll(d);
    if (held.days.size() != heldDays)
        if (const Outcome<void> written = actions::writeHeldActions(folder, held); !written) {
            ++failed;
            err << "quillon-cli: " << StdText(written.error()) << '\n';
        }
    int notApplied = 0;
    for (const QString& line : actions::applyExchangeActions(folder, all, &notApplied))
        out << StdText(line) << '\n';
    return failed == 0 && notApplied == 0 ? kExitOk : kExitFailed;
}

} // namespace quillon::cli
