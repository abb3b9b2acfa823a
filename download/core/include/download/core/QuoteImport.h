#pragma once
// Quote files (CSV: Date,Open,High,Low,Close[,Volume][,OpenInterest]) and
// their all-or-nothing import into a MetaStock data folder.
#include "common/Outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::quotes {

struct QuoteRow {
    size_t line = 0;   // in the file, from 1
    int32_t date = 0;  // yyyymmdd
    double open = 0, high = 0, low = 0, close = 0, volume = 0, openInterest = 0;
    bool hasOpenInterest = false;
};

// The most bytes of a quote file read: far more than 65,534 rows take.
constexpr size_t kMaxQuoteFileBytes = size_t(64) << 20;

// Every row of a quote file ("-" reads standard input), each checked
// against what the data library can store (dates 1900-2099, finite values
// it can hold, no negative volume, one row per date, at most 65,534 rows).
// A failure names the file and line of the first bad row; a file without
// rows is refused too. Line ends LF, CR LF or CR; a byte-order mark is skipped.
Outcome<std::vector<QuoteRow>> ParseQuoteFile(const std::string& path);
Outcome<std::vector<QuoteRow>> ParseQuoteText(std::string_view text, const std::string& path);

struct QuoteImportReport {
    bool created = false;    // the folder had no security of that symbol
    size_t records = 0;
    // The import is whole, but something is to be said (index dates left
    // to the next writer).
    std::vector<std::string> warnings;
};

// Adds the rows to the security (created, daily, named `name`, when the
// folder has none of that symbol), replacing records of the same dates.
// All or nothing: when anything fails, what was done is undone without
// writing it back (discarded, and a new security deleted), and the failure
// says why; its message ends with "Nothing was imported." when the folder
// is as it was.
Outcome<QuoteImportReport> ImportQuotes(const std::string& folder, const std::string& symbol, const std::string& name,
                           const std::vector<QuoteRow>& rows, const std::string& source);

} // namespace quillon::quotes
