#include "QuotesUpdateCommand.h"

#include "RunToEnd.h"
#include "SecurityArgs.h"

#include "common/Clock.h"
#include "actions/core/QuoteRunActions.h"
#include "download/core/QuoteRun.h"
#include "download/core/QuoteSetup.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QCoreApplication>
#include <QObject>

#include <map>
#include <ostream>

namespace quillon::cli {

int QuotesUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return UsageFailure(err, "quotes-update takes FOLDER [SYMBOL...]");
    const std::string folder = args[0];
    std::vector<metastock::SecuritySummary> list;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder);
        list = reader.ListSecurities();
        reader.CloseFolder();
    } catch (const metastock::Error& e) {
        err << "quillon-cli: " << e.what() << '\n';
        return kExitFailed;
    }

    // The HTTP client needs an event loop.
    const auto app = EnsureApplication();

    const QDate today = Clock::today();
    const QString folderText = QString::fromStdString(folder);
    QList<DownloadItem> items;
    if (args.size() == 1) {
        for (const auto& s : list)
            items.append(quotes::ItemFor(QString::fromStdString(s.symbol), folderText, s.lastDate, today));
    } else {
        std::map<std::string, int32_t> last;
        for (const auto& s : list)
            last[s.symbol] = s.lastDate;
        for (size_t k = 1; k < args.size(); ++k) {
            const auto found = last.find(args[k]);
            // A symbol the folder lacks still gets its line (Import Failed).
            items.append(quotes::ItemFor(QString::fromStdString(args[k]), folderText,
                                         found != last.end() ? found->second : 0, today));
        }
    }

    QuoteRun run;
    // A split the service reports: the whole history fetched again.
    actions::QuoteRunActions splits;
    run.setExtension(&splits);
    QObject::connect(&run, &QuoteRun::lineAdded, [&out](const QString& line) {
        out << line.toStdString() << '\n';
        out.flush();
    });
    RunToEnd(run, [&] { run.start(items); });
    const bool allDone = run.CompletedCount + run.UpToDateCount == int(items.size());
    return allDone ? kExitOk : kExitFailed;
}

} // namespace quillon::cli
