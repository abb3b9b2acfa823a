#pragma once
// The reading commands (list, dump, --version, help) and the export (when
// the C locale is in force) as the quillon-cli program runs them before
// anything else: they need the data library and plain C++ text only, so the program that runs them loads no network, picture or ZIP
// library. Every other command runs in the program of the whole table
// (quillon-cli-commands), which the front program starts in its place.
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// list FOLDER: one tab-separated line per security.
int ListFolder(const std::string& folder, std::ostream& out, std::ostream& err);
// dump FOLDER [SYMBOL]: the records as CSV.
int DumpFolder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// export FOLDER DEST [--merge] [SYMBOL...] when the front can write the
// files the export command writes (under the C locale, ASCII symbols): the
// exit code in `code` and true; false, having written nothing, for the
// program of the whole table to run it.
bool ExportInFront(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& code);

// Runs the command line as Run(argc, argv, ...) would when it is a reading
// command with arguments it takes, help, or empty (the usage on err, exit
// 2), and gives the exit code in `code`; returns false, having written
// nothing, for any other command line (a bad one too), which the program of
// the whole table is to run.
bool RunReading(int argc, char** argv, std::ostream& out, std::ostream& err, int& code);

} // namespace quillon::cli
