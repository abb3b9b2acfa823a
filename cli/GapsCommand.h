#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// gaps FOLDER [--from DATE] [--to DATE]: the NSE sessions each security of
// the folder lacks, the folder gaps (sessions no security has) and a
// summary, on out. Exit 0 when the folder has no folder gap, 1 when it has
// one (or a security cannot be read, or the folder not opened), 2 on bad
// usage.
int GapsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The command's part of the usage text.
std::string GapsUsageText();

} // namespace quillon::cli
