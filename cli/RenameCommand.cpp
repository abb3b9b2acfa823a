#include "RenameCommand.h"

#include "SecurityArgs.h"

#include "securities/core/SecurityCreation.h"
#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

namespace quillon::cli {

int RenameCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    std::string nameText;
    bool haveName = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (OptionValue(args, i, "--name", nameText, missing)) {
            if (missing)
                return UsageFailure(err, "--name needs a value");
            haveName = true;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3)
        return UsageFailure(err, "rename takes FOLDER SYMBOL NEWSYMBOL [--name NAME]");
    const QString folder = ArgText(positional[0]);
    const QString symbol = ArgText(positional[1]).trimmed();
    const QString newSymbol = ArgText(positional[2]).trimmed();

    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    if (const Outcome<void> checked = checkSymbol(newSymbol); !checked)
        return JobFailure(err, checked.error());
    metastock::SecurityReader reader;
    const Outcome<SecurityInfo> info = findSecurity(reader, folder, SecurityKey::Symbol, symbol);
    if (!info)
        return JobFailure(err, info.error());
    const QString newName = haveName ? ArgText(nameText).trimmed() : info->name.trimmed();
    if (const Outcome<void> checked = checkName(newName); !checked)
        return JobFailure(err, checked.error());

    metastock::SecurityWriter writer;
    if (const Outcome<void> changed = changeSecurity(writer, folder, symbol, newName, newSymbol); !changed)
        return JobFailure(err, changed.error());
    out << "Renamed " << StdText(symbol) << " to " << StdText(newSymbol) << " (" << StdText(newName) << ").\n";
    return kExitOk;
}

} // namespace quillon::cli
