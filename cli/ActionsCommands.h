#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::cli {

// adjust FOLDER SYMBOL --ex-date DATE (--ratio TEXT | --factor F): adjusts
// the security's records before the ex-date, journaled. Exit 0 when
// adjusted (a jump warning goes to err), 1 when refused or failed, 2 on
// bad usage.
int AdjustCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// adjust-undo FOLDER ENTRY: restores the records the entry changed.
int AdjustUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// actions FOLDER: the folder's journal, one entry a line.
int ActionsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// jumps FOLDER: close jumps no journal entry explains; exit 1 when any.
int JumpsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// actions-update FOLDER [--from DATE] [--to DATE]: fetches the NSE
// corporate-action archives of the weekdays from..to (today when not
// given) and applies the new actions. Exit 0 when every archive was read
// (a day without one is no failure) and every action applied or passed
// over, 1 otherwise, 2 on bad usage.
int ActionsUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands' part of the usage text.
std::string ActionsUsageText();

} // namespace quillon::cli
