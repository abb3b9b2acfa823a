#pragma once
// The byte layout of a MetaStock data folder: MBF floats, dates, text, the
// three index files and the data files. Internal to metastock_core; the tests
// use it directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

#include "metastock/Limits.h"

namespace metastock::detail {

// ---- little-endian integers (unaligned-safe) ----
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);   // the supported platforms are little-endian
    return v;
}
inline int32_t geti32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
inline void put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
float getIeee(const uint8_t* p);
void putIeee(uint8_t* p, float f);

// ---- MBF ----
inline float mbfToFloat(uint32_t mbf)
{
    const uint32_t x = mbf >> 24;
    if (x <= 2)   // 0, or below the smallest normal float32
        return 0.0f;
    const uint32_t bits = (((mbf >> 23) & 1u) << 31) | ((x - 2) << 23) | (mbf & 0x7fffffu);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// False for NaN, infinity and magnitudes MBF cannot hold (>= 2^127).
// Zero and subnormals become four zero bytes.
bool floatToMbf(float f, uint32_t& mbf);
// A value for the file: false when not finite or beyond MBF's range.
bool doubleToMbf(double v, uint32_t& mbf);
inline float readMbf(const uint8_t* p) { return mbfToFloat(get32(p)); }

// The shortest decimal that reads back as f, as a double (79.97f -> 79.97).
double shortestDouble(float f);
// Reference implementation (std::to_chars / std::from_chars); the fast path
// above must agree with it for every float.
double shortestDoubleReference(float f);

// ---- dates ----
// CYYMMDD float -> yyyymmdd, integer arithmetic only. False when the float
// is not a whole number or the result is no plausible date (month 1..12,
// day 1..31, year 1000..2999).
bool cyymmddToDate(float f, int32_t& yyyymmdd);
// yyyymmdd -> CYYMMDD (exact for every date 1900..2099).
float dateToCyymmdd(int32_t yyyymmdd);
// A real calendar date in the years accepted on write (isStorableDate of
// DateNumber.h).
bool isCalendarDate(int32_t yyyymmdd);
// "2024-01-05" for messages.
std::string dateText(int32_t yyyymmdd);
// Eight digits yyyymmdd (blanks around are ignored) -> date; false otherwise.
bool parseDateText(const std::string& text, int32_t& yyyymmdd);
// Whole non-negative number of up to eight digits (blanks ignored).
bool parseDateNumber(const std::string& text, int32_t& value);

// ---- text ----
std::string cp1252ToUtf8(std::string_view bytes);
// False when text is not UTF-8 or holds a character without a Windows-1252
// form (or a control character); `bad` then describes the offending part.
bool utf8ToCp1252(std::string_view text, std::string& out, std::string& bad);
// Text that came from the files back to their bytes: the exact inverse of
// cp1252ToUtf8, control characters included (another program may have
// stored them; rewriting an index must keep them). New text from the user
// goes through utf8ToCp1252 first, so every character here has a byte.
std::string utf8ToFileText(std::string_view text);
// A fixed-width field: cut at the first NUL, trailing blanks removed.
std::string_view fieldText(const uint8_t* p, size_t width);
void putPadded(uint8_t* p, size_t width, std::string_view text, uint8_t pad);

// ---- record layout of a data file ----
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

// ---- the index files ----
constexpr size_t kMasterLen = 53, kEmasterLen = 192, kXmasterLen = 150;
constexpr int kMasterMax = 255;
constexpr int kMaxRecords = kMaxRecordsPerSecurity;
constexpr uint8_t kXmasterMagic[4] = {0x5D, 0xFE, 0x58, 0x4D};

struct Entry {
    std::string symbol;      // UTF-8
    std::string name;        // UTF-8, the full name
    uint16_t fileNumber = 0;
    bool inXmaster = false;
    char periodicity = 'D';
    uint16_t interval = 0;
    Layout layout;
    std::string damage;      // why the security cannot be read; empty when fine
    int32_t indexFirst = 0, indexLast = 0;   // what the index files claim
    bool indexStale = false;                 // dates to write at CloseFolder
    bool hasEmaster = false;
    std::array<uint8_t, kMasterLen> masterRaw{};
    std::array<uint8_t, kEmasterLen> emasterRaw{};
    std::array<uint8_t, kXmasterLen> xmasterRaw{};
    std::string dataFileName() const;   // "F12.DAT", "F256.MWD"
    bool readOnly() const { return periodicity == 'I' || layout.has(ColTime); }
};

// An index file that disagrees with itself or with its partner beyond what
// an interrupted writer of this library can leave: what is wrong, for a
// warning (readers) or a refusal (the writer).
struct IndexDamage {
    std::string file;   // "MASTER", "EMASTER", "XMASTER"
    std::string why;    // "it counts 0 securities but holds 45"
};

struct FolderIndex {
    std::string folder;
    std::vector<IndexDamage> damage;
    bool hasMaster = false;
    std::vector<uint8_t> masterHeader, emasterHeader, xmasterHeader;   // raw, kept when rewriting
    bool hasEmaster = false;
    bool xmasterPresent = false;   // a file of that name exists
    bool xmasterValid = false;     // ... and is a readable XMASTER
    uint16_t xmasterNext = 0;      // next .MWD number from its header
    std::vector<Entry> entries;    // MASTER order, then XMASTER order
    std::unordered_map<std::string, std::string> files;   // upper-case name -> name on disk

    std::string pathOf(const std::string& canonicalName) const;   // folder/actual name
    std::string actualName(const std::string& canonicalName) const;
};

// Reads the index files of a folder. Throws Error when the folder does not
// exist, when MASTER is missing (requireMaster) or when an index file in use
// is cut short of its count. EMASTER only adds to what MASTER says, matched
// by file number. Damage that still lets the index be read (EMASTER cut
// short, records beyond a count, MASTER and EMASTER not pairing beyond the
// one security a killed create or delete leaves) goes to `damage`.
// A data file that the index names but that still has the temporary name
// a killed create or delete left (newDataTempName, goneDataTempName) is
// read under that name.
FolderIndex loadFolder(const std::string& folder, bool requireMaster);

// The index files for `index.entries` (MASTER entries first, then XMASTER).
std::vector<uint8_t> buildMaster(const FolderIndex& index);
std::vector<uint8_t> buildEmaster(const FolderIndex& index);
std::vector<uint8_t> buildXmaster(const FolderIndex& index);
// Refreshes the raw records of one entry from its fields.
void encodeEntry(Entry& e);
// The first and last date the index files give a security without records
// (indexFirst and indexLast 0): 1900-01-01, a valid date where strict
// readers refuse 0. loadFolder reads that pair back as 0, 0.
constexpr int32_t kNoRecordsIndexDate = 19000101;
// True when every date field of the entry's raw records (MASTER's two, or
// XMASTER's three, and EMASTER's three) holds what encodeEntry writes for
// indexFirst and indexLast. Damaged entries count as current.
bool indexDatesCurrent(const Entry& e);

// ---- data files ----
struct DataSummary {
    std::string damage;    // empty when the file is usable
    int32_t count = 0, first = 0, last = 0;
};
// Header, first and last record only.
DataSummary summarizeDataFile(const std::string& path, const Entry& e, const std::string& folder);
// Number of price records claimed by a header record.
inline int32_t headerCount(const uint8_t* header) { int c = get16(header + 2); return c > 1 ? c - 1 : 0; }

// ---- files ----
// The most bytes of each file that its counts can address; reading stops
// there (what lies beyond is never used).
constexpr size_t kMasterMaxBytes = 256 * kMasterLen;
constexpr size_t kEmasterMaxBytes = 65536 * kEmasterLen;
constexpr size_t kXmasterMaxBytes = 65536 * kXmasterLen;
constexpr size_t kDataMaxBytes = 65536 * 32;
// Opens a file for reading or writing (`flags` as for open(2)) without
// blocking on a FIFO of that name, and only when it is a regular file.
// -1 with errno set when it cannot be opened or is no regular file (EINVAL
// then); `why` holds the reason for a message. `size` gets its size.
int openRegularFile(const std::string& path, int flags, uint64_t& size, std::string& why);
// Whole file into `out`, reading to the end (not to a size taken earlier)
// but no further than maxSize bytes. Only regular files are read: a FIFO,
// a device or a folder of that name is refused without blocking. False with
// errno set when it cannot be opened or read; `why` (when given) then holds
// the reason for a message ("No such file or directory", "it is not a
// regular file").
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize = kDataMaxBytes,
                   std::string* why = nullptr);
// Writes `data` to a temporary file in the same folder and renames it over
// `name`: readers see the old file or the new one, never a part. Throws.
void writeFileReplacing(const std::string& folder, const std::string& name,
                        const uint8_t* data, size_t size);
// Writes a new file `name` (replacing a stale one of that name). Throws,
// naming the file `shownName` in the message.
void writeNewFile(const std::string& folder, const std::string& name, const uint8_t* data, size_t size,
                  const std::string& shownName);
std::string tempNameFor(const std::string& name);   // "~quillon-MASTER.tmp"
// A new security's data file is written under this name and renamed once
// the index names it: "~quillon-new-F12.DAT.tmp".
std::string newDataTempName(const std::string& dataFile);
// A deleted security's data file is moved to this name before the index
// stops naming it, and removed after: "~quillon-gone-F12.DAT.tmp".
std::string goneDataTempName(const std::string& dataFile);
bool isOurTempName(const std::string& name);

std::string systemError(int err);

// ---- mutating file calls, through the fault seam (FaultSeam.h) ----
int fsOpen(const char* path, int flags, mode_t mode = 0);   // opens for writing
ssize_t fsWrite(int fd, const void* p, size_t n);
ssize_t fsPwrite(int fd, const void* p, size_t n, off_t off);
int fsFtruncate(int fd, off_t length);
int fsFchmod(int fd, mode_t mode);
int fsClose(int fd);   // of a file written to
int fsRename(const char* from, const char* to);

} // namespace metastock::detail
