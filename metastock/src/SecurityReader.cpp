#include "metastock/SecurityReader.h"

#include "Format.h"
#include "metastock/Error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cerrno>
#include <climits>
#include <cmath>
#include <numeric>

#include <exception>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace metastock {

using namespace detail;

struct SecurityReader::Impl {
    bool open = false;
    FolderIndex ix;
    size_t cursor = 0;          // securities visited by MoveNextSecurity
    long current = -1;          // index into ix.entries
    // The first entry of each symbol, made at the first SelectSecurity of
    // an open folder (a run that selects every security scans no list).
    std::unordered_map<std::string, size_t> bySymbol;
    // Every file of the folder is named on disk as its upper-case name is
    // written (F12.DAT): a data file is opened by that name, with no look-up.
    bool namesAsStored = false;

    // Listing: header, first and last record of the current security's file.
    mutable bool summarized = false;
    mutable DataSummary summary;

    // Reading: the whole data file of the selected security.
    bool loaded = false;
    FileBytes data;                // kept from one security to the next
    int folderFd = -1;             // the folder, opened at the first load
    bool folderFdTried = false;
    std::vector<uint32_t> order;   // record numbers in date order; empty when the file is in order
    size_t len = 0;
    int32_t count = 0;
    int32_t next = 0;              // records visited
    const uint8_t* rec = nullptr;
    const int8_t* offsets = nullptr;   // the loaded security's columns

    const Entry& entry() const
    {
        if (!open)
            throw Error("No MetaStock folder is open.");
        if (current < 0)
            throw Error("No security of the folder " + ix.folder + " is selected.");
        return ix.entries[size_t(current)];
    }

    const DataSummary& summarize() const
    {
        const Entry& e = entry();
        if (!summarized) {
            if (!e.damage.empty())
                summary = DataSummary{};
            else
                summary = summarizeDataFile(ix.pathOf(e.dataFileName()), e, ix.folder);
            summarized = true;
        }
        return summary;
    }

    const uint8_t* record(int32_t i) const
    {
        const size_t n = order.empty() ? size_t(i) : order[size_t(i)];
        return data.data() + (n + 1) * len;
    }

    // Dates were checked when the file was loaded.
    int32_t dateOf(const uint8_t* r) const
    {
        return static_cast<int32_t>(readMbf(r + offsets[ColDate])) + 19000000;
    }

    static int32_t timeOf(const Entry& e, const uint8_t* r)
    {
        if (!e.layout.has(ColTime))
            return 0;
        const float t = readMbf(r + e.layout.offset[ColTime]);
        return (t >= 0.0f && t < 1e7f) ? static_cast<int32_t>(t) : 0;
    }

    // Records first..end of the loaded file into out (a Record or a
    // StoredRecord each), their values through value(bytes at the column,
    // or nullptr for a column the file lacks); a Record gets the fields.
    template <typename Out, typename Value>
    void fillRecords(Out* out, const Entry& e, int32_t first, int32_t end, Value value) const
    {
        auto column = [&](const uint8_t* r, Column c) { return offsets[c] < 0 ? value(nullptr) : value(r + offsets[c]); };
        for (int32_t i = first; i < end; ++i) {
            const uint8_t* r = record(i);
            Out& o = out[i - first];
            o.date = dateOf(r);
            o.time = timeOf(e, r);
            o.open = column(r, ColOpen);
            o.high = column(r, ColHigh);
            o.low = column(r, ColLow);
            o.close = column(r, ColClose);
            o.volume = column(r, ColVolume);
            o.openInterest = column(r, ColOpenInt);
            if constexpr (requires { o.fields; })
                o.fields = e.layout.bitset;
        }
    }

    void unselect()
    {
        current = -1;
        loaded = false;
        summarized = false;
        data.size = 0;
        order.clear();
        count = 0;
        next = 0;
        rec = nullptr;
        offsets = nullptr;
    }

    // The data file into `data`: relative to the folder where the folder
    // scan saw a regular file, else by its path with the type checked.
    bool readDataFile(const std::string& file, std::string& reason)
    {
        if (!folderFdTried) {
            folderFdTried = true;
            folderFd = ::open(ix.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (folderFd >= 0 && (ix.unchecked.empty() || !ix.unchecked.count(file)))
            return readFileAt(folderFd, namesAsStored ? file : ix.actualName(file), data, kDataMaxBytes, &reason);
        std::vector<uint8_t> bytes;
        if (!readWholeFile(ix.pathOf(file), bytes, kDataMaxBytes, &reason))
            return false;
        if (data.capacity < bytes.size()) {
            data.bytes = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
            data.capacity = bytes.size();
        }
        if (!bytes.empty())
            std::memcpy(data.bytes.get(), bytes.data(), bytes.size());
        data.size = bytes.size();
        return true;
    }

    void closeFolderFd()
    {
        if (folderFd >= 0)
            ::close(folderFd);
        folderFd = -1;
        folderFdTried = false;
    }

    ~Impl() { closeFolderFd(); }

    void load(long index)
    {
        try {
            loadUnguarded(index);
        } catch (const std::bad_alloc&) {   // sizes are capped; this is the last guard
            unselect();
            const Entry& e = ix.entries[size_t(index)];
            throw Error("The data file " + e.dataFileName() + " of the security " + e.symbol + " in the folder " +
                        ix.folder + " cannot be read (" + systemError(ENOMEM) + ").");
        }
    }

    void loadUnguarded(long index)
    {
        unselect();
        const Entry& e = ix.entries[size_t(index)];
        if (!e.damage.empty())
            throw Error(e.damage);
        const std::string file = e.dataFileName();
        const std::string where = " of the security " + e.symbol + " in the folder " + ix.folder;
        std::string reason;
        if (!readDataFile(file, reason)) {
            if (errno == ENOENT)
                throw Error("The data file " + file + " of the security " + e.symbol +
                            " is missing from the folder " + ix.folder + ".");
            throw Error("The data file " + file + where + " cannot be read (" + reason + ").");
        }
        const size_t l = e.layout.recordLength();
        auto damaged = [&](const std::string& why) {
            return Error("The data file " + file + where + " is damaged (" + why + ").");
        };
        const uint8_t* const bytes = data.data();
        if (data.size < l)
            throw damaged("it is shorter than its header");
        const int32_t n = headerCount(bytes);
        const size_t have = data.size / l - 1;
        if (size_t(n) > have)
            throw damaged("it claims " + std::to_string(n) + " records but holds " + std::to_string(have));

        // Check every date once; note whether the records stand in order.
        const int dateOff = e.layout.offset[ColDate];
        bool sorted = true;
        int64_t prevKey = INT64_MIN;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* r = bytes + size_t(i + 1) * l;
            int32_t day = 0;
            if (!cyymmddToDate(readMbf(r + dateOff), day))
                throw damaged("record " + std::to_string(i + 1) + " holds no valid date");
            const int64_t key = int64_t(day) * 1000000 + timeOf(e, r);
            if (key < prevKey)
                sorted = false;
            prevKey = key;
        }
        len = l;
        count = n;
        if (!sorted) {
            std::vector<int64_t> keys(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* r = data.data() + size_t(i + 1) * l;
                int32_t day = 0;
                cyymmddToDate(readMbf(r + dateOff), day);
                keys[size_t(i)] = int64_t(day) * 1000000 + timeOf(e, r);
            }
            order.resize(static_cast<size_t>(n));
            std::iota(order.begin(), order.end(), 0u);
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        }
        current = index;
        offsets = e.layout.offset;
        loaded = true;
    }

    const uint8_t* currentRecord() const
    {
        const Entry& e = entry();
        if (!rec)
            throw Error("No record of the security " + e.symbol + " in the folder " + ix.folder +
                        " has been read yet.");
        return rec;
    }

    // Prices repeat: remember recent conversions, keyed by the float's bits
    // (0xffffffff, a NaN, never comes out of an MBF value). Made at the
    // first conversion: a reader that hands out stored floats never pays.
    static constexpr int kCacheBits = 14;
    struct DecimalCache {
        std::array<uint32_t, 1u << kCacheBits> key;
        std::array<double, 1u << kCacheBits> value;
        DecimalCache() { key.fill(0xffffffffu); }
    };
    mutable std::unique_ptr<DecimalCache> cache;

    double decimal(float f) const
    {
        if (f > -16777216.0f && f < 16777216.0f && static_cast<float>(static_cast<int32_t>(f)) == f)
            return static_cast<double>(static_cast<int32_t>(f));   // whole numbers: exact as they are
        if (!cache)
            cache = std::make_unique<DecimalCache>();
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        const uint32_t slot = ((bits ^ (bits >> 15)) * 0x9E3779B1u) >> (32 - kCacheBits);
        if (cache->key[slot] == bits)
            return cache->value[slot];
        const double v = shortestDouble(f);
        cache->key[slot] = bits;
        cache->value[slot] = v;
        return v;
    }

    Impl() = default;

    // rec is set only while a security is loaded, so one test covers all.
    double value(Column c) const
    {
        const uint8_t* r = rec ? rec : currentRecord();
        const int off = offsets[c];
        return off < 0 ? 0.0 : decimal(readMbf(r + off));
    }
};

SecurityReader::SecurityReader() : d(std::make_unique<Impl>()) {}
SecurityReader::~SecurityReader() = default;

void SecurityReader::OpenFolder(const std::string& folder)
{
    CloseFolder();
    d->ix = loadFolder(folder, true);
    d->namesAsStored = std::all_of(d->ix.files.begin(), d->ix.files.end(),
                                   [](const auto& named) { return named.first == named.second; });
    d->bySymbol.clear();
    d->open = true;
}

std::vector<std::string> SecurityReader::GetWarnings() const
{
    std::vector<std::string> out;
    for (const IndexDamage& dmg : d->ix.damage)
        out.push_back("The index file " + dmg.file + " in the folder " + d->ix.folder + " is damaged (" + dmg.why +
                      "); what it holds is read as far as it goes.");
    return out;
}

int32_t SecurityReader::SecuritiesLeft() const
{
    return d->open ? static_cast<int32_t>(d->ix.entries.size() - d->cursor) : 0;
}

void SecurityReader::MoveNextSecurity()
{
    if (!d->open)
        throw Error("No MetaStock folder is open.");
    if (d->cursor >= d->ix.entries.size())
        throw Error("The folder " + d->ix.folder + " holds no further security.");
    d->unselect();
    d->current = static_cast<long>(d->cursor++);
}

void SecurityReader::SelectSecurity(const std::string& symbol)
{
    if (!d->open)
        throw Error("No MetaStock folder is open.");
    d->unselect();
    const auto& es = d->ix.entries;
    if (d->bySymbol.empty())
        for (size_t i = 0; i < es.size(); ++i)
            d->bySymbol.emplace(es[i].symbol, i);   // the first of a symbol stays
    const auto found = d->bySymbol.find(symbol);
    if (found != d->bySymbol.end())
        return d->load(static_cast<long>(found->second));
    throw Error("The security " + symbol + " is not in the folder " + d->ix.folder + ".");
}

void SecurityReader::SelectSecurityByName(const std::string& name)
{
    if (!d->open)
        throw Error("No MetaStock folder is open.");
    d->unselect();
    const auto& es = d->ix.entries;
    for (size_t i = 0; i < es.size(); ++i)
        if (es[i].name == name)
            return d->load(static_cast<long>(i));
    throw Error("No security named " + name + " is in the folder " + d->ix.folder + ".");
}

std::string SecurityReader::GetSecurityName() const { return d->entry().name; }
std::string SecurityReader::GetSymbol() const { return d->entry().symbol; }
std::string SecurityReader::GetFileName() const { return d->entry().dataFileName(); }

int32_t SecurityReader::GetFirstDate() const
{
    if (d->loaded)
        return d->count ? d->dateOf(d->record(0)) : 0;
    return d->summarize().first;
}

int32_t SecurityReader::GetLastDate() const
{
    if (d->loaded)
        return d->count ? d->dateOf(d->record(d->count - 1)) : 0;
    return d->summarize().last;
}

int32_t SecurityReader::GetRecordCount() const
{
    if (d->loaded)
        return d->count;
    return d->summarize().count;
}

namespace {
int32_t periodicityNumber(char letter)
{
    switch (letter) {
    case 'D': return 1;
    case 'W': return 2;
    case 'M': return 3;
    case 'I': return 4;
    case 'Q': return 5;
    case 'Y': return 6;
    default: return 0;
    }
}
} // namespace

int32_t SecurityReader::GetPeriodicity() const
{
    return periodicityNumber(d->entry().periodicity);
}

uint8_t SecurityReader::GetFields() const { return d->entry().layout.bitset; }

std::vector<SecuritySummary> SecurityReader::ListSecurities() const
{
    return list(true);
}

std::vector<SecuritySummary> SecurityReader::ListIndex() const
{
    return list(false);
}

namespace {

// Cores the process may run on, at most 4.
size_t listThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return size_t(std::clamp(CPU_COUNT(&set), 1, 4));
}

} // namespace

std::vector<SecuritySummary> SecurityReader::list(bool readDataFiles) const
{
    if (!d->open)
        throw Error("No MetaStock folder is open.");
    std::vector<SecuritySummary> out;
    out.reserve(d->ix.entries.size());
    // The data files are opened relative to the folder (no path walk each).
    const int folderFd = readDataFiles ? ::open(d->ix.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{folderFd};
    const size_t n = d->ix.entries.size();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = d->ix.entries[i];
        SecuritySummary s;
        s.symbol = e.symbol;
        s.name = e.name;
        s.fileName = e.dataFileName();
        s.periodicity = periodicityNumber(e.periodicity);
        s.fields = e.layout.bitset;
        out.push_back(std::move(s));
    }
    if (!readDataFiles)
        return out;
    auto summarize = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const Entry& e = d->ix.entries[i];
            if (!e.damage.empty())
                continue;
            const DataSummary data = folderFd >= 0 ? summarizeDataFileAt(folderFd, d->ix, e)
                                                   : summarizeDataFile(d->ix.pathOf(e.dataFileName()), e, d->ix.folder);
            out[i].firstDate = data.first;
            out[i].lastDate = data.last;
            out[i].recordCount = data.count;
        }
    };
    // A large folder is read on up to 4 threads, each a block of it (wall
    // time: the work is the kernel's opening of each file).
    constexpr size_t kPerThread = 512;
    const size_t threads = std::min<size_t>(listThreads(), n / kPerThread);
    if (threads <= 1) {
        summarize(0, n);
        return out;
    }
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(threads);
    const size_t block = (n + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
            try {
                summarize(t * block, std::min(n, (t + 1) * block));
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    try {
        summarize(0, std::min(n, block));
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& h : helpers)
        h.join();
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
    return out;
}

void SecurityReader::SetReadOption(int32_t) {}

int32_t SecurityReader::RecordsLeft() const
{
    return d->loaded ? d->count - d->next : 0;
}

void SecurityReader::MoveNextRecord()
{
    if (d->loaded && d->next < d->count) {
        d->rec = d->record(d->next++);
        return;
    }
    throw Error("The security " + d->entry().symbol + " in the folder " + d->ix.folder + " holds no further record.");
}

int32_t SecurityReader::GetDate() const { return d->dateOf(d->rec ? d->rec : d->currentRecord()); }
int32_t SecurityReader::GetTime() const
{
    const uint8_t* r = d->currentRecord();
    return Impl::timeOf(d->ix.entries[size_t(d->current)], r);
}
double SecurityReader::GetOpen() const { return d->value(ColOpen); }
double SecurityReader::GetHigh() const { return d->value(ColHigh); }
double SecurityReader::GetLow() const { return d->value(ColLow); }
double SecurityReader::GetClose() const { return d->value(ColClose); }
double SecurityReader::GetVolume() const { return d->value(ColVolume); }
double SecurityReader::GetOpenInterest() const { return d->value(ColOpenInt); }

std::vector<Record> SecurityReader::ReadRecords()
{
    std::vector<Record> out;
    ReadRecords(out);
    return out;
}

void SecurityReader::loadCurrent()
{
    d->entry();
    if (!d->loaded) {
        // Reached by MoveNextSecurity: read the data file as selecting does,
        // and stay on this security when that fails.
        const long index = d->current;
        try {
            d->load(index);
        } catch (...) {
            d->current = index;
            throw;
        }
    }
}

void SecurityReader::ReadStoredRecords(std::vector<StoredRecord>& out)
{
    ReadStoredRecords(out, 0, INT32_MAX);
}

void SecurityReader::ReadStoredRecords(std::vector<StoredRecord>& out, int32_t first, int32_t count)
{
    out.clear();
    loadCurrent();
    const Entry& e = d->entry();
    first = std::clamp(first, 0, d->count);
    const int32_t end = first + std::clamp(count, 0, d->count - first);
    out.resize(static_cast<size_t>(end - first));
    d->fillRecords(out.data(), e, first, end, [](const uint8_t* at) { return at ? readMbf(at) : 0.0f; });
}

void SecurityReader::ReadRecords(std::vector<Record>& out)
{
    out.clear();
    loadCurrent();
    const Entry& e = d->entry();
    out.resize(static_cast<size_t>(d->count));
    const Impl& impl = *d;
    impl.fillRecords(out.data(), e, 0, d->count,
                     [&impl](const uint8_t* at) { return at ? impl.decimal(readMbf(at)) : 0.0; });
}

void SecurityReader::CloseSecurity()
{
    d->unselect();
}

void SecurityReader::CloseFolder()
{
    d->unselect();
    d->data.release();
    d->closeFolderFd();
    d->ix = FolderIndex{};
    d->namesAsStored = false;
    d->bySymbol.clear();
    d->cursor = 0;
    d->open = false;
}

} // namespace metastock
