#include "PendingRecords.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace metastock::detail {

void PendingRecords::reset(int32_t storedCount, int32_t storedFirst, int32_t storedLast, Loader load)
{
    load_ = std::move(load);
    recs_.clear();
    storedCount_ = storedCount;
    storedFirst_ = storedFirst;
    storedLast_ = storedLast;
    loaded_ = rewrite_ = dirty_ = false;
}

void PendingRecords::takeStored(const std::vector<StoredRecord>& fileOrder)
{
    std::map<int32_t, RecordBytes> all;
    bool ordered = true;
    int32_t prev = INT32_MIN, lowest = INT32_MAX;
    for (const auto& [day, rb] : fileOrder) {
        if (day <= prev)
            ordered = false;
        prev = std::max(prev, day);
        lowest = std::min(lowest, day);
        all.insert_or_assign(all.end(), day, rb);
    }
    for (auto& [day, rb] : recs_)   // appends made so far
        all.insert_or_assign(day, rb);
    recs_.swap(all);
    loaded_ = true;
    if (!ordered)
        rewrite_ = true;   // out of order or a date twice in the file: the next change rewrites it whole
    if (!fileOrder.empty()) {
        storedFirst_ = lowest;
        storedLast_ = prev;
    }
}

void PendingRecords::ensureLoaded()
{
    if (loaded_)
        return;
    takeStored(load_ ? load_() : std::vector<StoredRecord>{});
}

bool PendingRecords::contains(int32_t date)
{
    if (touchesStored(date))
        ensureLoaded();
    return recs_.count(date) != 0;
}

const RecordBytes* PendingRecords::find(int32_t date)
{
    if (touchesStored(date))
        ensureLoaded();
    const auto it = recs_.find(date);
    return it == recs_.end() ? nullptr : &it->second;
}

bool PendingRecords::add(int32_t date, const RecordBytes& record, int32_t limit)
{
    if (touchesStored(date))
        ensureLoaded();
    auto it = recs_.find(date);
    if (it != recs_.end()) {
        it->second = record;   // one record per date: replace
    } else {
        if (total() >= limit)
            return false;
        recs_.emplace(date, record);
    }
    if (touchesStored(date))
        rewrite_ = true;
    dirty_ = true;
    return true;
}

void PendingRecords::replace(int32_t date, const RecordBytes& record)
{
    recs_[date] = record;
    if (touchesStored(date))
        rewrite_ = true;
    dirty_ = true;
}

bool PendingRecords::erase(int32_t date)
{
    if (!find(date))
        return false;
    recs_.erase(date);
    if (touchesStored(date))
        rewrite_ = true;
    dirty_ = true;
    return true;
}

bool PendingRecords::eraseRange(int32_t from, int32_t to)
{
    if (from > to)
        return false;
    if (touchesStored(from))
        ensureLoaded();
    auto first = recs_.lower_bound(from);
    auto last = recs_.upper_bound(to);
    if (first == last)
        return false;
    if (touchesStored(first->first))
        rewrite_ = true;
    recs_.erase(first, last);
    dirty_ = true;
    return true;
}

int32_t PendingRecords::total() const
{
    return loaded_ ? static_cast<int32_t>(recs_.size()) : storedCount_ + static_cast<int32_t>(recs_.size());
}

std::vector<StoredRecord> PendingRecords::appends() const
{
    std::vector<StoredRecord> out;
    for (auto it = loaded_ ? recs_.upper_bound(storedLast_) : recs_.begin(); it != recs_.end(); ++it)
        out.emplace_back(it->first, it->second);
    return out;
}

void PendingRecords::rewritten()
{
    storedCount_ = static_cast<int32_t>(recs_.size());
    storedFirst_ = recs_.empty() ? 0 : recs_.begin()->first;
    storedLast_ = recs_.empty() ? 0 : std::prev(recs_.end())->first;
    rewrite_ = dirty_ = false;
}

void PendingRecords::appended()
{
    const auto from = loaded_ ? recs_.upper_bound(storedLast_) : recs_.begin();
    if (from != recs_.end()) {
        if (storedCount_ == 0)
            storedFirst_ = from->first;
        storedCount_ += static_cast<int32_t>(std::distance(from, recs_.end()));
        storedLast_ = std::prev(recs_.end())->first;
    }
    if (!loaded_)
        recs_.clear();
    rewrite_ = dirty_ = false;
}

} // namespace metastock::detail
