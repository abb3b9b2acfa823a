#pragma once
// Dates and times as ISO text, in plain C++ (no Qt): what files and the
// command line write. The other forms of a date are in common/Dates.h,
// which includes this header.
#include <cstdint>
#include <string>

namespace quillon {

// "yyyy-mm-dd" at out (10 bytes for the years 1000-9999; up to 32 for
// numbers no reader gives, written field by field), no terminator; returns
// the end of what it wrote.
char* WriteIsoDate(char* out, int32_t yyyymmdd);
// "hh:mm:ss" of an hhmmss number at out (8 bytes; up to 32 for hours past
// 99, written field by field), no terminator; returns the end.
char* WriteIsoTime(char* out, int32_t hhmmss);
// "yyyy-mm-dd"; an empty text for 0.
std::string IsoDateText(int32_t yyyymmdd);

} // namespace quillon
