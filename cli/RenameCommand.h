#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// rename FOLDER SYMBOL NEWSYMBOL [--name NAME]: a new symbol (and name) for
// the security; without --name it keeps its name.
int RenameCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
