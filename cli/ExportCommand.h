#pragma once
// quillon-cli export FOLDER DEST [--merge] [SYMBOL...]: the convert window's
// CSV export without a window.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// args without the command name. Returns the exit code; usage problems are
// reported on err with the usage text and give 2.
int ExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
