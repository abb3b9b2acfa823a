#include "TrimCommand.h"

#include "SecurityArgs.h"

#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

namespace quillon::cli {

int TrimCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    std::string dateText;
    int sides = 0;
    TrimSide side = TrimSide::Before;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        const bool before = OptionValue(args, i, "--before", dateText, missing);
        const bool after = !before && OptionValue(args, i, "--after", dateText, missing);
        if (before || after) {
            if (missing)
                return UsageFailure(err, args[i] + " needs a date (yyyy-mm-dd)");
            ++sides;
            side = before ? TrimSide::Before : TrimSide::After;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || sides != 1)
        return UsageFailure(err, "trim takes FOLDER SYMBOL and one of --before DATE, --after DATE");
    const QDate date = IsoDate(dateText);
    if (!date.isValid())
        return UsageFailure(err, "\"" + dateText + "\" is not a date (yyyy-mm-dd)");
    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());

    metastock::SecurityReader reader;
    metastock::SecurityWriter writer;
    const QString symbol = ArgText(positional[1]).trimmed();
    const Outcome<int32_t> deleted =
        trimRecords(reader, writer, ArgText(positional[0]), SecurityKey::Symbol, symbol, date, side);
    if (!deleted)
        return JobFailure(err, deleted.error());
    out << "Deleted " << *deleted << " records of " << StdText(symbol) << ".\n";
    return kExitOk;
}

} // namespace quillon::cli
