#pragma once
// The index files MASTER, EMASTER and XMASTER: a folder's securities as
// entries, read from them and written back. Internal to metastock_core.
#include "DataFile.h"

#include "metastock/Limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace metastock::detail {

constexpr size_t kMasterLen = 53, kEmasterLen = 192, kXmasterLen = 150;
constexpr int kMasterMax = 255;
constexpr int kMaxRecords = kMaxRecordsPerSecurity;
constexpr uint8_t kXmasterMagic[4] = {0x5D, 0xFE, 0x58, 0x4D};
// The most bytes of each index file that its counts can address; reading
// stops there (what lies beyond is never used).
constexpr size_t kMasterMaxBytes = 256 * kMasterLen;
constexpr size_t kEmasterMaxBytes = 65536 * kEmasterLen;
constexpr size_t kXmasterMaxBytes = 65536 * kXmasterLen;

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
    // Upper-case names of the files the folder scan did not see as regular
    // files (readdir's type other than regular, or unknown): opening one of
    // these checks its type; the others are taken as regular files.
    std::unordered_set<std::string> unchecked;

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

} // namespace metastock::detail
