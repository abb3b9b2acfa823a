/*
 * Deletes one named security from a folder, checking the arguments and the folder before
 * deleteSecurity is given the writer.
 */
#include "DeleteCommand.h"

#include "SecurityArgs.h"

#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityWriter.h>

namespace quillon::cli {

int DeleteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Options are looked for before the arguments are counted, so "delete F S --x" reports the
    // unknown option.
    for (const std::string& a : args)
        if (IsOption(a))
            return UsageFailure(err, "unknown option " + a);
    if (args.size() != 2)
        return UsageFailure(err, "delete takes FOLDER SYMBOL");
    if (const Outcome<void> folderThere = CheckFolder(args[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    // Trimming comes first, so a symbol of spaces alone counts as empty.
    const QString symbol = ArgText(args[1]).trimmed();
    if (symbol.isEmpty())
        return UsageFailure(err, "the symbol is empty");
    metastock::SecurityWriter writer;
    if (const Outcome<void> deleted = deleteSecurity(writer, ArgText(args[0]), symbol); !deleted)
        return JobFailure(err, deleted.error());
    out << "Deleted " << StdText(symbol) << ".\n";
    return kExitOk;
}

} // namespace quillon::cli
