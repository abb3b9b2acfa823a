#pragma once
// The records of a data folder as CSV: one security (the dump of a named
// symbol) or every security of the folder in one table with a leading Symbol
// column, formatted in parallel where the process may use several cores.
#include <metastock/Record.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace metastock {
class SecurityReader;
}

namespace quillon::cli {

// The selected security of `reader` with the header
// Date,Open,High,Low,Close,Volume,OpenInterest (Date,Time,... when intraday);
// a field the security lacks is written as 0.
void DumpSecurityCsv(metastock::SecurityReader& reader, std::ostream& out);

// Every security of the folder in listing order, with the
// header Symbol,Date,Open,High,Low,Close,Volume,OpenInterest (a Time column
// after Date when any security has times). A field a security lacks is left
// empty. A security that cannot be read is left out; the messages of those
// come back, in folder order. Fails (metastock::Error) when the folder
// cannot be opened. Each data file is opened once. The calling thread dumps
// the first securities, up to 20,000 records; then `threads` threads read
// and format the rest at once, each with a reader of its own (1: all on the
// calling thread); at most two securities a thread are held in memory.
std::vector<std::string> DumpFolderCsv(const std::string& folder, std::ostream& out, int threads);

// Cores the process may run on, at most 4.
int DumpThreads();

} // namespace quillon::cli
