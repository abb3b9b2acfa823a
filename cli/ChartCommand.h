#pragma once
// quillon-cli chart FOLDER SYMBOL OUT.png [--style line|bar|candle]
// [--size 1600x900] [--from DATE] [--to DATE] [--all] [--volume] [--log]
// [--mono] [--averages 50,200] [--scale 2]: the chart window's picture of
// a security drawn offscreen into a PNG file, for reports, cron jobs and
// tests that look at it.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// args without the command name. Without --from, --to or --all the picture
// shows the latest 250 records, as the window opens. The command draws
// with fonts, so it needs a process of its own: it fails when the process
// already runs an application without a screen (QCoreApplication).
int ChartCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace quillon::cli
