#include "common/CsvField.h"

namespace quillon {

bool CsvNeedsQuotes(std::string_view field, char separator)
{
    if (field.empty())
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(field.front()) || blank(field.back()))
        return true;
    for (const char c : field)
        if (c == separator || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

std::string CsvFieldText(std::string_view field, char separator, bool opensFile)
{
    const bool leadingMark = opensFile && field.substr(0, 3) == "\xEF\xBB\xBF";
    if (!leadingMark && !CsvNeedsQuotes(field, separator))
        return std::string(field);
    std::string out;
    out.reserve(field.size() + 2);
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace quillon
