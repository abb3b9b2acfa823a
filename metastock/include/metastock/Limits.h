#pragma once
// What the data library can store, for callers that check their input
// before they change a folder (an import that must change nothing when a
// row is refused).
#include <cstdint>

namespace metastock {

// Record dates are calendar dates of these years.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;
// Records per security (the data file's 16-bit record number).
constexpr int32_t kMaxRecordsPerSecurity = 65534;
// Characters (each one byte in the files) of a symbol and a name.
constexpr int kMaxSymbolLength = 14;
constexpr int kMaxNameLength = 45;
// Magnitude a stored value must stay below (2^127; the files hold MBF floats).
constexpr double kValueLimit = 1.7014118346046923e38;

} // namespace metastock
