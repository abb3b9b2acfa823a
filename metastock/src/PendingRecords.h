#pragma once
// The current security's records as the writer changes them, in memory:
// what the data file holds (its count, first and last date) and the edits
// not yet written. Touches no file: the stored records come, when an edit
// needs them, from the loader given to reset().
//
// Until every stored record is loaded, only records dated after the last
// stored one are held (appends, written after the last record). An edit at
// or before the last stored date loads them all first and marks the file
// for rewriting whole. One record per date: adding a date held replaces it.
// Ranges include both ends. Internal to metastock_core; the tests use it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace metastock::detail {

// One record as stored (the layout's length, at most 32 bytes).
using RecordBytes = std::array<uint8_t, 32>;
using StoredRecord = std::pair<int32_t, RecordBytes>;   // date, bytes

class PendingRecords {
public:
    // Every stored record in file order, for the edits that need them; it
    // throws (metastock::Error) when they cannot be read.
    using Loader = std::function<std::vector<StoredRecord>()>;

    // The data file as stored, and nothing pending.
    void reset(int32_t storedCount = 0, int32_t storedFirst = 0, int32_t storedLast = 0, Loader load = {});
    // The stored records in file order, given at once (a file read whole).
    // A date stored twice keeps the later record; records out of order or
    // a date twice mark the file for rewriting at the next write.
    void takeStored(const std::vector<StoredRecord>& fileOrder);

    // True when `date` may touch what is stored (and so needs every record).
    bool touchesStored(int32_t date) const { return storedCount_ > 0 && date <= storedLast_; }
    bool contains(int32_t date);
    // The record of that date, or nullptr.
    const RecordBytes* find(int32_t date);
    // Adds, or replaces the record of that date. False (and nothing
    // changed) when a new date would make more than `limit` records.
    bool add(int32_t date, const RecordBytes& record, int32_t limit);
    // Replaces the record of a date that find() gives.
    void replace(int32_t date, const RecordBytes& record);
    // False when no record has that date.
    bool erase(int32_t date);
    // Removes the records dated from..to; false when there were none.
    bool eraseRange(int32_t from, int32_t to);

    // Records of the security, stored and pending.
    int32_t total() const;
    bool dirty() const { return dirty_; }
    bool loaded() const { return loaded_; }
    // The next write must rewrite the whole file (records() in order).
    bool needsRewrite() const { return rewrite_; }
    // Once loaded, every record; before, the appends only.
    const std::map<int32_t, RecordBytes>& records() const { return recs_; }
    // The records to append after the last stored one (when no rewrite).
    std::vector<StoredRecord> appends() const;

    // After the writer wrote records() whole, or appended appends().
    void rewritten();
    void appended();

    int32_t storedCount() const { return storedCount_; }
    int32_t storedFirst() const { return storedFirst_; }
    int32_t storedLast() const { return storedLast_; }

private:
    void ensureLoaded();

    Loader load_;
    std::map<int32_t, RecordBytes> recs_;
    int32_t storedCount_ = 0, storedFirst_ = 0, storedLast_ = 0;
    bool loaded_ = false;
    bool rewrite_ = false;   // a change at or before storedLast: rewrite the file
    bool dirty_ = false;
};

} // namespace metastock::detail
