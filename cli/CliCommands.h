#pragma once
// The commands of quillon-cli. Each takes its arguments (without the
// program name), writes its results to out and its messages to err, and
// returns the process exit code: 0 done, 1 failed, 2 bad usage.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

// The usage text printed by --help and on bad usage.
std::string UsageText();

// The line --version prints: "quillon-cli (Quillon) 6.1".
std::string VersionText();

// yyyymmdd -> "yyyy-mm-dd"; 0 -> "".
std::string DateText(int yyyymmdd);

} // namespace quillon::cli
