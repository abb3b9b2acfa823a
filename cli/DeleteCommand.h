#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// delete FOLDER SYMBOL: the security and all its records.
int DeleteCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
