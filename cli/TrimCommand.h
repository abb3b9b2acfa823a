#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// trim FOLDER SYMBOL --before DATE | --after DATE: deletes the security's
// records up to DATE, or from DATE on, DATE included.
int TrimCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
