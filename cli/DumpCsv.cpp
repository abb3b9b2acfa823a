#include "DumpCsv.h"
#include "OrderedWorkers.h"

#include "common/CsvField.h"
#include "common/IsoText.h"
#include "common/NumberTextCache.h"

#include <common/NumberText.h>
#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

#include <sched.h>

namespace quillon::cli {

namespace {

using metastock::StoredRecord;

// Growing text without zero-filling what is about to be written.
struct TextBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;

    char* Room(size_t more)
    {
        if (capacity - size < more) {
            const size_t n = std::max(size + more, capacity * 2);
            auto bigger = std::make_unique_for_overwrite<char[]>(n);
            if (size)
                std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity = n;
        }
        return data.get() + size;
    }
};

using NumberCache = NumberTextCache;

// How one security's rows are written.
struct RowShape {
    std::string prefix;          // "SYMBOL," in the folder form
    bool timeColumn = false;     // the table has a Time column
    bool fillMissing = true;     // 0 for a field the security lacks, else empty
    uint8_t fields = 0;
};


void FormatRows(const StoredRecord* begin, const StoredRecord* end, const RowShape& shape, TextBuffer& text)
{
    const bool time = shape.timeColumn;
    const bool timeValue = shape.fillMissing || (shape.fields & metastock::kFieldTime);
    const bool open = shape.fillMissing || (shape.fields & metastock::kFieldOpen);
    const bool openInterest = shape.fillMissing || (shape.fields & metastock::kFieldOpenInterest);
    const size_t most = shape.prefix.size() + 48 + 6 * (kNumberTextMax + 1);
    text.Room(size_t(end - begin) * (shape.prefix.size() + 64) + most);   // one growth in most cases
    char prefix[16] = {};
    const bool shortPrefix = shape.prefix.size() <= sizeof prefix;
    std::memcpy(prefix, shape.prefix.data(), shortPrefix ? shape.prefix.size() : 0);
    const char* const prefixText = shortPrefix ? prefix : shape.prefix.data();
    // Made at a thread's first rows, on the heap: 32,768 numbers' text.
    thread_local std::unique_ptr<NumberCache> cache;
    if (!cache)
        cache = std::make_unique<NumberCache>();
    NumberCache& numbers = *cache;
    for (const StoredRecord* r = begin; r != end; ++r) {
        char* p = text.Room(most);
        char* const start = p;
        if (shortPrefix)   // a fixed-size copy the compiler inlines
            std::memcpy(p, prefixText, 16);
        else
            std::memcpy(p, prefixText, shape.prefix.size());
        p += shape.prefix.size();
        p = WriteIsoDate(p, r->date);
        if (time) {
            *p++ = ',';
            if (timeValue)
                p = WriteIsoTime(p, r->time);
        }
        *p++ = ',';
        if (open)
            p = numbers.Write(p, r->open);
        *p++ = ',';
        p = numbers.Write(p, r->high);
        *p++ = ',';
        p = numbers.Write(p, r->low);
        *p++ = ',';
        p = numbers.Write(p, r->close);
        *p++ = ',';
        p = numbers.Write(p, r->volume);
        *p++ = ',';
        if (openInterest)
            p = numbers.Write(p, r->openInterest);
        *p++ = '\n';
        text.size += size_t(p - start);
    }
}

// Writes the rows straight to `out` in pieces that stay in the cache.
void WriteRows(const std::vector<StoredRecord>& records, const RowShape& shape, TextBuffer& text, std::ostream& out)
{
    constexpr size_t kPiece = 2048;
    for (size_t at = 0; at < records.size(); at += kPiece) {
        text.size = 0;
        FormatRows(records.data() + at, records.data() + std::min(records.size(), at + kPiece), shape, text);
        out.write(text.data.get(), std::streamsize(text.size));
    }
}

// One security on its way from the reader to the output.
struct Slot {
    size_t index = 0;
    TextBuffer text;
    std::string failure;
};

} // namespace

void DumpSecurityCsv(metastock::SecurityReader& reader, std::ostream& out)
{
    RowShape shape;
    shape.timeColumn = reader.GetPeriodicity() == 4;
    shape.fields = reader.GetFields();
    out << (shape.timeColumn ? "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
                             : "Date,Open,High,Low,Close,Volume,OpenInterest\n");
    TextBuffer text;
    std::vector<StoredRecord> records;
    constexpr int32_t kPiece = 2048;
    const int32_t count = reader.GetRecordCount();
    for (int32_t first = 0; first == 0 || first < count; first += kPiece) {
        reader.ReadStoredRecords(records, first, kPiece);
        WriteRows(records, shape, text, out);
    }
}

std::vector<std::string> DumpFolderCsv(const std::string& folder, std::ostream& out, int threads)
{
    metastock::SecurityReader reader;
    reader.OpenFolder(folder);
    // The index alone: each data file is opened once, when it is dumped.
    const std::vector<metastock::SecuritySummary> listed = reader.ListIndex();
    bool timeColumn = false;
    for (const auto& s : listed)
        timeColumn = timeColumn || s.periodicity == 4 || s.Has(metastock::kFieldTime);
    out << (timeColumn ? "Symbol,Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
                       : "Symbol,Date,Open,High,Low,Close,Volume,OpenInterest\n");

    // One security into a slot's text through a reader of the caller's
    // (each thread has its own), positioned before security `index` or
    // earlier.
    // With `direct`, the rows go straight there rather than into the slot.
    auto dumpOne = [&](metastock::SecurityReader& own, size_t& position, size_t index,
                       std::vector<StoredRecord>& buffer, Slot& slot, std::ostream* direct) {
        slot.index = index;
        slot.failure.clear();
        slot.text.size = 0;
        RowShape shape;
        shape.prefix = CsvFieldText(listed[index].symbol, ',', true) + ',';
        shape.timeColumn = timeColumn;
        shape.fillMissing = false;
        shape.fields = listed[index].fields;
        try {
            while (position <= index) {
                own.MoveNextSecurity();
                ++position;
            }
            if (own.GetSymbol() != listed[index].symbol || own.GetFileName() != listed[index].fileName)
                throw metastock::Error("The folder " + folder + " changed while it was read.");
            own.ReadStoredRecords(buffer);
        } catch (const metastock::Error& e) {
            slot.failure = e.what();
            return;
        }
        if (direct)
            WriteRows(buffer, shape, slot.text, *direct);
        else
            FormatRows(buffer.data(), buffer.data() + buffer.size(), shape, slot.text);
    };
    std::vector<std::string> failures;
    auto write = [&](Slot& slot) {
        if (!slot.failure.empty())
            failures.push_back(slot.failure);
        out.write(slot.text.data.get(), std::streamsize(slot.text.size));
    };

    // This thread dumps the securities until 20,000 records are out (a small
    // folder is done before threads would pay), then the workers take the
    // rest.
    const size_t n = listed.size();
    size_t first = 0;
    {
        Slot slot;
        std::vector<StoredRecord> buffer;
        size_t position = 0;
        size_t records = 0;
        for (; first < n && out && (threads <= 1 || first + 1 == n || records < 20000); ++first) {
            // a closed output ends the run
            dumpOne(reader, position, first, buffer, slot, &out);
            if (!slot.failure.empty())
                failures.push_back(slot.failure);
            records += slot.failure.empty() ? buffer.size() : 0;
        }
        if (first == n || !out)
            return failures;
    }

    // Each worker reads and formats the next security with a reader of its
    // own; this thread writes them out in folder order.
    struct Worker {
        metastock::SecurityReader reader;
        bool opened = false;
        std::string openFailure;
        size_t position = 0;
        std::vector<StoredRecord> buffer;
    };
    auto makeWork = [&] {
        return [&, own = std::make_shared<Worker>()](size_t index, Slot& slot) {
            if (!own->opened && own->openFailure.empty()) {
                try {
                    own->reader.OpenFolder(folder);
                    own->opened = true;
                } catch (const metastock::Error& e) {
                    own->openFailure = e.what();
                }
            }
            if (own->opened) {
                dumpOne(own->reader, own->position, first + index, own->buffer, slot, nullptr);
            } else {
                slot.index = first + index;
                slot.text.size = 0;
                slot.failure = own->openFailure;
            }
        };
    };
    RunOrdered<Slot>(n - first, threads, 2, makeWork, [&](Slot& slot) {
        if (!out)   // a closed output ends the run
            return false;
        write(slot);
        return bool(out);
    });
    return failures;
}

int DumpThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    else
        cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 4);
}

} // namespace quillon::cli
