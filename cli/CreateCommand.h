#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// create FOLDER --from DATE SYMBOL[=NAME]...: empty daily securities from
// DATE, and values.dat holding DATE, as the create screen makes them.
int CreateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
