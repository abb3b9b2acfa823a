#include "CreateCommand.h"

#include "SecurityArgs.h"

#include "common/ValuesFile.h"
#include "securities/core/SecurityCreation.h"

#include <metastock/SecurityWriter.h>

namespace quillon::cli {

int CreateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    std::string fromText;
    bool haveFrom = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (optionsEnded) {
            positional.push_back(args[i]);
        } else if (args[i] == "--") {
            // What follows is taken as it is: a symbol may begin with "-".
            optionsEnded = true;
        } else if (OptionValue(args, i, "--from", fromText, missing)) {
            if (missing)
                return UsageFailure(err, "--from needs a date (yyyy-mm-dd)");
            haveFrom = true;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty() || !haveFrom)
        return UsageFailure(err, "create takes FOLDER --from DATE [--] SYMBOL[=NAME]...");
    const QDate from = IsoDate(fromText);
    if (!from.isValid() || from.year() < 1900 || from.year() > 2099)
        return UsageFailure(err, "\"" + fromText + "\" is not a date of the years 1900 to 2099 (yyyy-mm-dd)");

    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());

    // Every symbol and name is checked before the folder is touched.
    QList<NewSecurity> securities;
    for (size_t i = 1; i < positional.size(); ++i) {
        const QString arg = ArgText(positional[i]);
        const qsizetype eq = arg.indexOf(u'=');
        const QString symbol = (eq < 0 ? arg : arg.left(eq)).trimmed();
        const QString name = eq < 0 ? symbol : arg.mid(eq + 1).trimmed();
        Outcome<void> checked = checkSymbol(symbol);
        if (checked)
            checked = checkName(name);
        if (!checked)
            return JobFailure(err, checked.error() + QStringLiteral(" Nothing was created."));
        securities << NewSecurity{symbol, name};
    }

    metastock::SecurityWriter writer;
    const CreationResult result = createSecurities(writer, ArgText(positional[0]), securities, from);
    if (!result.status)
        return JobFailure(err, result.status.error() + QStringLiteral(" %1 of %2 securities were created before it.")
                                                  .arg(result.created)
                                                  .arg(securities.size()));
    out << "Created " << result.created << " securities; values.dat holds "
        << StdText(ValuesFile::dateText(from)) << ".\n";
    return kExitOk;
}

} // namespace quillon::cli
