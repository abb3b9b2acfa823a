#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// identity FOLDER [SYMBOL] [--read FILE]... [--least-changes N]
//          [--apply [--on DATE]]: reads the exchange's lists and day files
// given into the folder's instrument map, applies the symbol changes to the
// folder's securities, and shows the map (of SYMBOL's instrument when one
// is named). Exit 0 done, 1 failed, 2 bad usage.
int IdentityCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// identity-update FOLDER [--on DATE] [--least-changes N]: fetches the
// exchange's lists (the settings NseSymbolChangeUrl, NseNameChangeUrl,
// NseEquityListUrl) into the map and applies the symbol changes, as
// identity --read ... --apply does.
int IdentityUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// merge FOLDER OLD NEW [--keep-symbol]: NEW's records into OLD (NEW's
// win on the dates both hold), NEW deleted, OLD taking NEW's symbol and
// name unless --keep-symbol; journaled in merges.txt.
int MergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// merge-undo FOLDER ENTRY: puts the two securities of merge ENTRY back.
int MergeUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands' part of the usage text.
std::string IdentityUsageText();

} // namespace quillon::cli
