#pragma once
// quillon-cli bse-update FOLDER and bse-index-update FOLDER: the BSE India
// day-file update and the index closes without a window.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

int BseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int BseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Its lines of the usage text.
std::string BseUsageText();

} // namespace quillon::cli
