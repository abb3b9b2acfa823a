#pragma once
// The index files of the folder a writer has open: its entries in memory
// (`ix`), and MASTER with EMASTER, or XMASTER, written back whole.
//
// - MASTER and EMASTER are written one after the other; when the second
//   cannot be written the first is put back as it was, so a failed write
//   leaves both as they were.
// - Index dates: markLaggingDates compares every date field of each entry
//   with its data file (header, first and last record only); writeStaleDates
//   writes the entries so marked. healAtOpen does both when the folder is
//   opened; healIndexDates at close when that failed and anything changed.
// Every write throws metastock::Error naming the file. Internal to
// metastock_core.
#include "Format.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace metastock::detail {

class IndexWriter {
public:
    FolderIndex ix;
    int writes = 0;              // successful writes since OpenFolder
    bool datesHealed = false;    // OpenFolder brought every index date up to date

    const std::string& folder() const { return ix.folder; }

    // The symbol and data-file maps, after the entries changed.
    void rebuildMap();
    // The entry of a symbol, or -1.
    long find(const std::string& symbol) const;
    // The symbol of another entry naming the data file of entry `index`;
    // empty when it has the file to itself.
    std::string sharerOf(long index) const;
    // Counts one more entry naming the data file of `e`.
    void addFileUser(const Entry& e, size_t index);

    void writeMasterPair(bool masterFirst);
    void writeXmaster();
    void writeIndexFor(bool xmaster, bool masterFirst);

    // An index file as it is, to put back (or remove, when it did not
    // exist) if a later step of the same call fails.
    struct Saved {
        std::string name;   // on disk
        bool had = false;
        std::vector<uint8_t> bytes;
    };
    Saved save(const char* canonical) const;
    void restore(const Saved& sv) const;

    void markLaggingDates();
    void healIndexDates();
    void healAtOpen();
    void writeStaleDates();
    // Forgets the folder (at CloseFolder).
    void clear();

private:
    static uint32_t fileKey(const Entry& e) { return (e.inXmaster ? 0x10000u : 0u) | e.fileNumber; }

    std::unordered_map<std::string, size_t> bySymbol_;
    // How many entries name each data file (fileKey); more than one only in
    // a damaged or hand-edited index.
    std::unordered_map<uint32_t, int> fileUsers_;
};

} // namespace metastock::detail
