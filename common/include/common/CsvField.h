#pragma once
// The quoting rule of the program's CSV files, in plain C++ (no Qt):
// CsvWriter (common/Csv.h) writes every field through it, and the command
// line's dump writes its symbols with it.
//
// A field is quoted when it starts or ends with a blank (space or tab) or
// holds the separator, a double quote or a line break; a field that opens
// the file is quoted too when it starts with a UTF-8 byte-order mark (a
// reader would take it for the file's own and drop it). Inside quotes a
// double quote is doubled. An empty field is written empty.
#include <string>
#include <string_view>

namespace quillon {

bool CsvNeedsQuotes(std::string_view field, char separator);

// The field as written, quoted where the rule says; `opensFile` when it is
// the first thing in the file.
std::string CsvFieldText(std::string_view field, char separator, bool opensFile);

} // namespace quillon
