#pragma once
// quillon-cli quotes-update FOLDER [SYMBOL...]: the daily quote download run
// without a window.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

int QuotesUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
