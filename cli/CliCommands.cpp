#include "CliCommands.h"
#include "ActionsCommands.h"
#include "ChartCommand.h"
#include "CreateCommand.h"
#include "DeleteCommand.h"
#include "ReadCommands.h"

#include "common/Dates.h"
#include "ExportCommand.h"
#include "GapsCommand.h"
#include "IdentityCommand.h"
#include "RenameCommand.h"
#include "NseUpdateCommand.h"
#include "BseUpdateCommand.h"
#include "QuotesUpdateCommand.h"
#include "SecurityArgs.h"
#include "TrimCommand.h"

#include "download/core/QuoteImport.h"
#include "quillon/Version.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <cstdint>
#include <iostream>
#include <string_view>

namespace quillon::cli {

namespace {

// A failure with a message for the user; the command prints it and exits 1.
struct Failure {
    std::string message;
};

// Bad arguments; the command prints the message and the usage, and exits 2.
struct UsageError {
    std::string message;
};

// ---- list, dump (ReadCommands.cpp) ------------------------------------------

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        throw UsageError{"list takes one argument: FOLDER"};
    return ListFolder(args[0], out, err);
}

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args.size() > 2)
        throw UsageError{"dump takes one or two arguments: FOLDER [SYMBOL]"};
    return DumpFolder(args, out, err);
}

// ---- import ---------------------------------------------------------------

struct ImportArgs {
    std::string folder, symbol, file, name;
};

ImportArgs ParseImportArgs(const std::vector<std::string>& args)
{
    ImportArgs parsed;
    std::vector<std::string> positional;
    bool haveName = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (OptionValue(args, i, "--name", parsed.name, missing)) {
            if (missing)
                throw UsageError{"--name needs a value"};
            haveName = true;
        } else if (IsOption(args[i])) {
            throw UsageError{"unknown option " + args[i]};
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3)
        throw UsageError{"import takes three arguments: FOLDER SYMBOL FILE [--name NAME]"};
    parsed.folder = positional[0];
    parsed.symbol = positional[1];
    parsed.file = positional[2];
    if (!haveName)
        parsed.name = parsed.symbol;
    return parsed;
}

int Import(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ImportArgs a = ParseImportArgs(args);
    const Outcome<std::vector<quotes::QuoteRow>> rows = quotes::ParseQuoteFile(a.file);
    // A refused file changes nothing.
    if (!rows)
        throw Failure{rows.error().toStdString() + "\nNothing was imported."};
    // The import says what it left.
    const Outcome<quotes::QuoteImportReport> done = quotes::ImportQuotes(a.folder, a.symbol, a.name, *rows, a.file);
    if (!done)
        throw Failure{done.error().toStdString()};
    out << "Imported " << done->records << " records into " << a.symbol << (done->created ? " (new security)" : "")
        << ".\n";
    for (const std::string& warning : done->warnings)
        err << "quillon-cli: warning: " << warning << '\n';
    return kExitOk;
}

int Help(const std::vector<std::string>& /*args*/, std::ostream& out, std::ostream& /*err*/)
{
    out << UsageText();
    return kExitOk;
}

int Version(const std::vector<std::string>& /*args*/, std::ostream& out, std::ostream& /*err*/)
{
    out << VersionText();
    return kExitOk;
}

constexpr Command kCommands[] = {
    {"list", List},
    {"dump", Dump},
    {"import", Import},
    {"export", ExportCommand},
    {"quotes-update", QuotesUpdate},
    {"nse-update", NseUpdateCommand},
    {"nse-index-update", NseIndexUpdateCommand},
    {"bse-update", BseUpdateCommand},
    {"bse-index-update", BseIndexUpdateCommand},
    {"help", Help},
    {"--help", Help},
    {"-h", Help},
    {"--version", Version},
    {"create", CreateCommand},
    {"rename", RenameCommand},
    {"delete", DeleteCommand},
    {"trim", TrimCommand},
    {"gaps", GapsCommand},
    {"identity", IdentityCommand},
    {"identity-update", IdentityUpdateCommand},
    {"merge", MergeCommand},
    {"merge-undo", MergeUndoCommand},
    {"chart", ChartCommand},
    {"adjust", AdjustCommand},
    {"adjust-undo", AdjustUndoCommand},
    {"actions", ActionsCommand},
    {"jumps", JumpsCommand},
    {"actions-update", ActionsUpdateCommand},
};

} // namespace

std::span<const Command> Commands()
{
    return kCommands;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << UsageText();
        return kExitUsage;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        for (const Command& c : kCommands)
            if (c.name == command)
                return c.run(rest, out, err);
        throw UsageError{"unknown command \"" + command + "\""};
    } catch (const UsageError& e) {
        err << "quillon-cli: " << e.message << "\n\n" << UsageText();
        return kExitUsage;
    } catch (const Failure& e) {
        err << "quillon-cli: " << e.message << '\n';
        return kExitFailed;
    } catch (const metastock::Error& e) {
        err << "quillon-cli: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        err << "quillon-cli: there is not enough memory for the command.\n";
        return kExitFailed;
    } catch (const std::exception&) {
        // Library internals (a type name, a function name) mean nothing to
        // the user.
        err << "quillon-cli: the command stopped because of an internal error.\n";
        return kExitFailed;
    }
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const int code = Run(args, out, err);
    out.flush();
    if (!out && code == kExitOk) {
        err << "quillon-cli: could not write the output.\n";
        return kExitFailed;
    }
    return code;
}

} // namespace quillon::cli
