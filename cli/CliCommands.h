#pragma once
// The commands of quillon-cli. Each takes its arguments (without the
// program name), writes its results to out and its messages to err, and
// returns the process exit code: 0 done, 1 failed, 2 bad usage.
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using CommandFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One command: the name it is called by and what runs it. Run looks the
// first argument up in the table; a new command is one entry there (and its
// paragraph in the usage text). Aliases ("--help" for "help") are entries of
// their own.
struct Command {
    std::string_view name;
    CommandFunction run;
};

// Every command, in the order of the usage text.
std::span<const Command> Commands();

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

// The usage text printed by --help and on bad usage.
std::string UsageText();

// The line --version prints: "quillon-cli (Quillon) 6.1".
std::string VersionText();

} // namespace quillon::cli
