#pragma once
// The data files F<n>.DAT and F<n>.MWD: the record layouts their field
// bitsets give, and a file's summary (header, first and last record).
// Internal to metastock_core.
#include "Mbf.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace metastock::detail {

// ---- record layout ----
enum Column { ColDate, ColTime, ColOpen, ColHigh, ColLow, ColClose, ColVolume, ColOpenInt, ColCount };
constexpr uint8_t kBitDate = 0x01, kBitHigh = 0x02, kBitLow = 0x04, kBitClose = 0x08,
                  kBitVolume = 0x10, kBitOpen = 0x20, kBitOpenInt = 0x40, kBitTime = 0x80;
struct Layout {
    uint8_t fields = 0;
    uint8_t bitset = 0;
    int8_t offset[ColCount] = {-1, -1, -1, -1, -1, -1, -1, -1};   // byte offset in a record
    size_t recordLength() const { return size_t(fields) * 4; }
    bool has(Column c) const { return offset[c] >= 0; }
};
// False for a bitset without a date field or with other than 5..8 fields.
bool layoutFromBitset(uint8_t bitset, Layout& out);
uint8_t bitsetForFields(int fields, bool intraday);   // 0 for a count outside 5..8

// ---- a data file's summary ----
struct Entry;
struct DataSummary {
    std::string damage;    // empty when the file is usable
    int32_t count = 0, first = 0, last = 0;
};
// Header, first and last record only.
DataSummary summarizeDataFile(const std::string& path, const Entry& e, const std::string& folder);
// The same for a listing: the file opened relative to the folder's open
// descriptor and read in one call where the folder scan saw a regular file
// (its type is checked otherwise), two for a file of over 4 KB.
struct FolderIndex;
DataSummary summarizeDataFileAt(int folderFd, const FolderIndex& ix, const Entry& e);
// Number of price records claimed by a header record.
inline int32_t headerCount(const uint8_t* header) { int c = get16(header + 2); return c > 1 ? c - 1 : 0; }

} // namespace metastock::detail
