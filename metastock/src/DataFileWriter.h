#pragma once
// The data file of the security a writer has current: opened at attach()
// (header, first and last record read; the whole file only when it shows
// disorder where that costs nothing), its edits held in PendingRecords, and
// flush() writing them:
//
// - Records newer than the last stored one are written in place after the
//   last record, then the header's count (2 bytes), then the file is cut to
//   its counted length. A kill in between leaves a longer file with the old
//   count; readers trust the count, and the next append cuts it.
// - Any other change rewrites the file whole, through a temporary and a
//   rename (FileIo.h).
// Messages name the file, the security and the folder. Internal to
// metastock_core.
#include "Format.h"
#include "PendingRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace metastock::detail {

class DataFileWriter {
public:
    explicit DataFileWriter(const FolderIndex& ix) : ix_(ix) {}
    ~DataFileWriter() { drop(); }
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    // Makes entry `index` current: opens its data file (read-only when it
    // cannot be written; flush then fails with the reason). Throws, leaving
    // none current, when the entry is damaged or its file missing, damaged
    // or unreadable.
    void attach(long index);
    // Leaves none current, dropping what is pending.
    void drop();
    long index() const { return cur_; }            // -1: none current
    void renumber(long index) { cur_ = index; }    // its entry moved in the index

    PendingRecords& pending() { return pending_; }
    const PendingRecords& pending() const { return pending_; }

    // One record in the layout of the current entry; throws for a date that
    // is no calendar date of the years stored, or a value MBF cannot hold.
    RecordBytes encode(int32_t date, double open, double high, double low, double close, double volume,
                       double openInterest) const;
    // Writes what is pending; `writes` counts each file written. Throws
    // (naming the file) and keeps what is pending when writing fails.
    void flush(int& writes);

private:
    const Entry& entry() const { return ix_.entries[size_t(cur_)]; }
    std::string where(const Entry& e) const;
    int32_t dateOf(const Entry& e, const uint8_t* r, const std::string& file) const;
    // The header and storedCount records in `bytes`, as StoredRecords.
    std::vector<StoredRecord> storedFrom(const uint8_t* bytes, int32_t count) const;
    std::vector<StoredRecord> readStored() const;

    const FolderIndex& ix_;
    long cur_ = -1;
    int fd_ = -1;
    bool writable_ = false;
    int writeError_ = 0;                     // why the data file opened read-only
    size_t len_ = 0;
    bool hasTrailing_ = false;               // bytes after the counted records
    bool noAtime_ = true;
    std::vector<uint8_t> header_;            // the data file's header record
    PendingRecords pending_;
};

} // namespace metastock::detail
