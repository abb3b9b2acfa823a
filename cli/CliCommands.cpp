#include "CliCommands.h"
#include "ChartCommand.h"
#include "CreateCommand.h"
#include "DeleteCommand.h"
#include "DumpCsv.h"

#include "common/Dates.h"
#include "ExportCommand.h"
#include "GapsCommand.h"
#include "RenameCommand.h"
#include "NseUpdateCommand.h"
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

std::string PeriodicityText(int32_t periodicity)
{
    static constexpr std::string_view kLetters = "?DWMIQY";
    if (periodicity < 0 || periodicity >= static_cast<int32_t>(kLetters.size()))
        return "?";
    return std::string(1, kLetters[static_cast<size_t>(periodicity)]);
}

// Tabs and line breaks would break the one-line-per-security output.
std::string Field(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// ---- list -----------------------------------------------------------------

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        throw UsageError{"list takes one argument: FOLDER"};
    metastock::SecurityReader reader;
    reader.OpenFolder(args[0]);
    for (const std::string& warning : reader.GetWarnings())
        err << "quillon-cli: warning: " << warning << '\n';
    for (const metastock::SecuritySummary& s : reader.ListSecurities())
        out << Field(s.symbol) << '\t' << Field(s.name) << '\t' << s.fileName << '\t'
            << PeriodicityText(s.periodicity) << '\t' << IsoDateText(s.firstDate) << '\t'
            << IsoDateText(s.lastDate) << '\t' << s.recordCount << '\n';
    reader.CloseFolder();
    return kExitOk;
}

// ---- dump -----------------------------------------------------------------

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args.size() > 2)
        throw UsageError{"dump takes one or two arguments: FOLDER [SYMBOL]"};
    if (args.size() == 2) {
        metastock::SecurityReader reader;
        reader.OpenFolder(args[0]);
        reader.SelectSecurity(args[1]);
        DumpSecurityCsv(reader, out);
        return kExitOk;
    }
    const std::vector<std::string> failures = DumpFolderCsv(args[0], out, DumpThreads());
    for (const std::string& failure : failures)
        err << "quillon-cli: " << failure << " It is left out.\n";
    return failures.empty() ? kExitOk : kExitFailed;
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
    {"help", Help},
    {"--help", Help},
    {"-h", Help},
    {"--version", Version},
    {"create", CreateCommand},
    {"rename", RenameCommand},
    {"delete", DeleteCommand},
    {"trim", TrimCommand},
    {"gaps", GapsCommand},
    {"chart", ChartCommand},
};

} // namespace

std::span<const Command> Commands()
{
    return kCommands;
}

std::string UsageText()
{
    return R"(Usage: quillon-cli COMMAND ARGUMENTS

Commands:
  list FOLDER
      One line per security, tab-separated:
        symbol, name, file name, periodicity, first date, last date, records
      Periodicity is a letter: D daily, W weekly, M monthly, I intraday,
      Q quarterly, Y yearly, ? other. Dates are yyyy-mm-dd, taken from the
      data file; both are empty for a security without records.
  dump FOLDER SYMBOL
      The security's records as CSV with the header
        Date,Open,High,Low,Close,Volume,OpenInterest
      (Date,Time,... with Time hh:mm:ss for intraday securities). Dates are
      yyyy-mm-dd; numbers use a decimal point, in their shortest exact form.
      A field the security does not have is written as 0.
  dump FOLDER
      Every security of the folder, in listing order, as one CSV with the
      header
        Symbol,Date,Open,High,Low,Close,Volume,OpenInterest
      (Symbol,Date,Time,... when a security of the folder has times). A field
      a security does not have (open, open interest, time) is left empty, so
      an empty field and 0 stay apart. A security that cannot be read is left
      out with a message on stderr, and the exit status is 1. Uses up to 4 of
      the cores the process may run on.
  import FOLDER SYMBOL FILE [--name NAME]
      Adds the records of a CSV file to the security, replacing records of
      dates it already holds; creates the security (daily, named NAME or the
      symbol) when the folder has none of that symbol. FILE "-" reads stdin.
      With a header line, the columns are found by name: Date, Open, High,
      Low, Close, optional Volume and OpenInterest; others (Adj Close) are
      ignored. Without one, the columns are Date,Open,High,Low,Close,Volume.
      Dates are yyyy-mm-dd (1900 to 2099), in any order, each at most once.
      A bad line is reported with its line number, a file without records
      is refused, and then nothing is imported: the message ends with
      "Nothing was imported." and the folder is as it was.
  export FOLDER DEST [--merge] [SYMBOL...]
      Writes the securities named (all of the folder when none is) as CSV
      files into the folder DEST, as the convert window does: one file per
      security, named after its symbol ("SYMBOL.csv", with characters a
      file name cannot hold made "_"), with the header
        Date,Open,High,Low,Close,Volume
      or with --merge one file "data.csv" that repeats the header
        Symbol,Date,Open,High,Low,Close,Volume
      before each security's records. Dates and numbers follow the regional
      settings (the short date's order and separator, with four-digit years;
      the decimal separator); Windows-1252 text, CR LF line ends. Stops at
      the first failure; the files completed stay.
  chart FOLDER SYMBOL OUT.png [--style line|bar|candle] [--size 1600x900]
        [--from DATE] [--to DATE] [--all] [--volume] [--log] [--mono]
        [--averages 50,200] [--scale 2]
      Draws the security as the chart window does into the PNG file OUT.png,
      WIDTHxHEIGHT pixels (1600x900): the latest 250 records, the records
      from and to the dates given (yyyy-mm-dd) or --all of them, in the
      style given (line), with a title line (name, symbol, dates shown).
      --volume adds the volume pane, --log the log price scale, --mono black
      and white candles, --averages moving averages of the close, --scale
      draws for a screen of that many pixels a point.
  quotes-update FOLDER [SYMBOL...]
      Brings the securities (all of the folder when none is named) up to
      date from the daily quote service, as Tools, Download, World
      Exchanges does, one line per security: "Upto Date : SYMBOL",
      "Download Complete : SYMBOL", "No Data Available : SYMBOL" or
      "Import Failed : SYMBOL" with the reason. The service is the setting
      QuoteSource ("chart" or "table.csv"). Exit status 0 only when every
      security was brought up to date or was already.
)" + NseUsageText() + GapsUsageText() + R"(  help, --help
      This text.
  --version
      The program's name and version.
  create FOLDER --from DATE [--] SYMBOL[=NAME]...
      Creates an empty daily security for each symbol (named NAME or the
      symbol), replacing a security of that symbol the folder holds, and
      writes DATE (yyyy-mm-dd) into the folder's values.dat, in the order of
      the regional short date with a four-digit year. Symbols are up to 14
      characters, names up to 45; a bad one creates nothing. "--" ends the
      options: every argument after it is a symbol, also one that begins
      with "-" ("create F --from 2004-01-02 -- -X").
  rename FOLDER SYMBOL NEWSYMBOL [--name NAME]
      Gives the security a new symbol, and with --name a new name.
  delete FOLDER SYMBOL
      Deletes the security with all its records.
  trim FOLDER SYMBOL --before DATE | --after DATE
      Deletes the security's records from its first date up to DATE, or
      from DATE to its last date; the record of DATE goes too.

Exit status: 0 done, 1 failed (the message is on stderr), 2 bad usage.
)";
}

std::string VersionText()
{
    return std::string("quillon-cli (") + version::name + ") " + std::to_string(version::major) + "."
         + std::to_string(version::minor) + "\n";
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
