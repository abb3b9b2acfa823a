#pragma once
// quillon-cli nse-update FOLDER and nse-index-update FOLDER [--from DATE]:
// the NSE downloads without a window.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

int NseUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int NseIndexUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Their lines of the usage text.
std::string NseUsageText();

} // namespace quillon::cli
