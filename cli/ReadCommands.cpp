#include "ReadCommands.h"
#include "CliCommands.h"
#include "DumpCsv.h"

#include "common/IsoText.h"
#include "quillon/Version.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>

namespace quillon::cli {

namespace {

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

} // namespace

int ListFolder(const std::string& folder, std::ostream& out, std::ostream& err)
{
    metastock::SecurityReader reader;
    reader.OpenFolder(folder);
    for (const std::string& warning : reader.GetWarnings())
        err << "quillon-cli: warning: " << warning << '\n';
    for (const metastock::SecuritySummary& s : reader.ListSecurities())
        out << Field(s.symbol) << '\t' << Field(s.name) << '\t' << s.fileName << '\t'
            << PeriodicityText(s.periodicity) << '\t' << IsoDateText(s.firstDate) << '\t'
            << IsoDateText(s.lastDate) << '\t' << s.recordCount << '\n';
    reader.CloseFolder();
    return kExitOk;
}

int DumpFolder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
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

std::string VersionText()
{
    return std::string("quillon-cli (") + version::name + ") " + std::to_string(version::major) + "."
         + std::to_string(version::minor) + "\n";
}

bool RunReading(int argc, char** argv, std::ostream& out, std::ostream& err, int& code)
{
    if (argc < 2) {
        err << UsageText();
        code = kExitUsage;
        return true;
    }
    const std::string_view command = argv[1];
    const int args = argc - 2;
    std::vector<std::string> rest(argv + 2, argv + argc);
    try {
        if (command == "list" && args == 1)
            code = ListFolder(rest[0], out, err);
        else if (command == "dump" && (args == 1 || args == 2))
            code = DumpFolder(rest, out, err);
        else if (command == "export" && ExportInFront(rest, out, err, code))
            ;
        else if (command == "--version" && args == 0)
            code = (out << VersionText(), kExitOk);
        else if (command == "help" || command == "--help" || command == "-h")
            code = (out << UsageText(), kExitOk);
        else
            return false;
    } catch (const metastock::Error& e) {
        err << "quillon-cli: " << e.what() << '\n';
        code = kExitFailed;
    } catch (const std::bad_alloc&) {
        err << "quillon-cli: there is not enough memory for the command.\n";
        code = kExitFailed;
    } catch (const std::exception&) {
        err << "quillon-cli: the command stopped because of an internal error.\n";
        code = kExitFailed;
    }
    out.flush();
    if (!out && code == kExitOk) {
        err << "quillon-cli: could not write the output.\n";
        code = kExitFailed;
    }
    return true;
}

} // namespace quillon::cli
