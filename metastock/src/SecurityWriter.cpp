#include "metastock/SecurityWriter.h"

#include "Format.h"
#include "metastock/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// How changes reach the files, so that a process killed at any moment leaves
// every file whole and every change whose Flush/CloseSecurity returned:
//
// - Index files and data files that change other than at their end are
//   written to "~quillon-<NAME>.tmp" in the folder and renamed over the
//   target (rename is atomic; a reader holding the old file keeps a whole
//   old file). OpenFolder removes such temporaries left by a killed writer.
// - Records newer than the last stored one are written in place after the
//   last record, then the header's count (2 bytes), then the file is cut to
//   its counted length. A kill in between leaves a longer file with the old
//   count; readers trust the count.
// - A new security: its data file under a temporary name
//   ("~quillon-new-F12.DAT.tmp"), then EMASTER or XMASTER, MASTER last, and
//   the data file renamed to its real name last of all. A kill before the
//   index names it leaves only a temporary (removed by the next OpenFolder);
//   a kill after leaves an entry whose file readers find under the
//   temporary name and the next OpenFolder renames. A deleted one: its
//   data file moved aside ("~quillon-gone-F12.DAT.tmp", found there by
//   readers while the index still names it), MASTER (then EMASTER or
//   XMASTER), and the moved file removed last. So no kill leaves a data
//   file that no index names, and file numbers are never used up.
// - MASTER and EMASTER are written one after the other; when the second
//   cannot be written the first is put back as it was, so a failed call
//   leaves both as they were.
// - The first and last dates in the index files are brought up to date at
//   OpenFolder for every security whose dates lag its data file, and at
//   CloseFolder for the securities changed since; readers take those dates
//   from the data files anyway.
// - No fsync: the promise covers the process being killed, not power loss.
//
// One writer per folder: an exclusive flock on the folder directory itself,
// held from OpenFolder to CloseFolder. It works across processes and between
// two writers of one process, and leaves no file behind. Readers take no lock.

namespace metastock {

using namespace detail;

namespace {
using RecordBytes = std::array<uint8_t, 32>;

std::string numberText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string trimRight(const std::string& s)
{
    size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(0, e);
}
} // namespace

struct SecurityWriter::Impl {
    bool open = false;
    int dirFd = -1;
    FolderIndex ix;
    int writes = 0;              // successful writes since OpenFolder
    bool datesHealed = false;    // OpenFolder brought every index date up to date
    // A security created and deleted again with nothing written in between
    // (an import undone) counts as no change: the writes before it stand.
    int writesBeforeCreate = 0, writesAfterCreate = 0;
    bool indexCreated = false;   // the folder had no MASTER at OpenFolder
    // The security created last, and XMASTER's next number before it: an
    // import that deletes it again leaves XMASTER as it was.
    std::string lastCreated;
    uint16_t xmasterNextBefore = 0;
    std::unordered_map<std::string, size_t> bySymbol;
    // How many entries name each data file (fileKey); more than one only in
    // a damaged or hand-edited index.
    std::unordered_map<uint32_t, int> fileUsers;

    // The current security.
    long cur = -1;
    int fd = -1;
    bool writable = false;
    int writeError = 0;                     // why the data file opened read-only
    size_t len = 0;
    bool hasTrailing = false;               // bytes after the counted records
    std::string sharedWith;                 // another entry naming the same data file
    bool noAtime = true;
    std::vector<uint8_t> header;            // the data file's header record
    int32_t storedCount = 0, storedFirst = 0, storedLast = 0;
    // Records in memory, by date. Until `loaded`, only records newer than
    // storedLast (appends); once loaded, every record of the security.
    std::map<int32_t, RecordBytes> recs;
    bool loaded = false;
    bool rewrite = false;   // a change at or before storedLast: rewrite the file
    bool dirty = false;

    // ------------------------------------------------------------ helpers

    const std::string& folder() const { return ix.folder; }

    void requireOpen() const
    {
        if (!open)
            throw Error("No MetaStock folder is open for changes.");
    }

    Entry& current()
    {
        requireOpen();
        if (cur < 0)
            throw Error("No security of the folder " + folder() + " is selected.");
        return ix.entries[size_t(cur)];
    }

    // Intraday securities are read-only: their records, name and symbol
    // stay as the program that keeps them wrote them.
    void refuseReadOnly(const Entry& e) const
    {
        if (e.readOnly())
            throw Error("The security " + e.symbol + " in the folder " + folder() +
                        " holds intraday records, which cannot be changed.");
    }

    // Record changes. A data file that two entries name is left as it is:
    // changing it for one would change the other.
    Entry& changeable()
    {
        Entry& e = current();
        refuseReadOnly(e);
        if (!sharedWith.empty())
            throw Error("The security " + e.symbol + " shares its data file " + e.dataFileName() + " with " +
                        sharedWith + " in the folder " + folder() + "; it cannot be changed.");
        return e;
    }

    std::string where(const Entry& e) const
    {
        return " of the security " + e.symbol + " in the folder " + folder();
    }

    static uint32_t fileKey(const Entry& e) { return (e.inXmaster ? 0x10000u : 0u) | e.fileNumber; }

    void rebuildMap()
    {
        bySymbol.clear();
        fileUsers.clear();
        for (size_t i = 0; i < ix.entries.size(); ++i) {
            bySymbol.emplace(ix.entries[i].symbol, i);
            if (ix.entries[i].fileNumber != 0)
                ++fileUsers[fileKey(ix.entries[i])];
        }
    }

    // The symbol of another entry naming the data file of entry `index`;
    // empty when it has the file to itself.
    std::string sharerOf(long index) const
    {
        const Entry& e = ix.entries[size_t(index)];
        const auto it = fileUsers.find(fileKey(e));
        if (e.fileNumber == 0 || it == fileUsers.end() || it->second < 2)
            return {};
        for (size_t i = 0; i < ix.entries.size(); ++i)
            if (long(i) != index && fileKey(ix.entries[i]) == fileKey(e))
                return ix.entries[i].symbol;
        return {};
    }

    long find(const std::string& symbol) const
    {
        auto it = bySymbol.find(symbol);
        return it == bySymbol.end() ? -1 : static_cast<long>(it->second);
    }

    int32_t dateOf(const Entry& e, const uint8_t* r, const std::string& file) const
    {
        int32_t day = 0;
        if (!cyymmddToDate(readMbf(r + e.layout.offset[ColDate]), day))
            throw Error("The data file " + file + where(e) + " is damaged (a record holds no valid date).");
        return day;
    }

    // ------------------------------------------------------------ index files

    void writeMasterPair(bool masterFirst)
    {
        for (Entry& e : ix.entries)
            if (!e.inXmaster && !e.hasEmaster)
                encodeEntry(e);
        const std::vector<uint8_t> m = buildMaster(ix);
        const std::vector<uint8_t> em = buildEmaster(ix);
        const std::string mName = ix.actualName("MASTER"), eName = ix.actualName("EMASTER");
        const std::string& firstName = masterFirst ? mName : eName;
        const std::vector<uint8_t>& first = masterFirst ? m : em;
        const std::string& secondName = masterFirst ? eName : mName;
        const std::vector<uint8_t>& second = masterFirst ? em : m;
        // The first file as it is, to put back when the second fails.
        std::vector<uint8_t> old;
        const bool hadFirst = ix.files.count(masterFirst ? "MASTER" : "EMASTER") &&
                              readWholeFile(folder() + "/" + firstName, old, kEmasterMaxBytes);
        writeFileReplacing(folder(), firstName, first.data(), first.size());
        try {
            writeFileReplacing(folder(), secondName, second.data(), second.size());
        } catch (const Error&) {
            try {
                if (hadFirst)
                    writeFileReplacing(folder(), firstName, old.data(), old.size());
                else
                    ::unlink((folder() + "/" + firstName).c_str());
            } catch (const Error&) {
                // Left as an interrupted writer leaves it, which the next
                // writer mends.
            }
            throw;
        }
        ++writes;
        ix.files.emplace("MASTER", mName);
        ix.files.emplace("EMASTER", eName);
        ix.hasMaster = ix.hasEmaster = true;
        ix.masterHeader.assign(m.begin(), m.begin() + kMasterLen);
        ix.emasterHeader.assign(em.begin(), em.begin() + kEmasterLen);
    }

    void writeXmaster()
    {
        const std::vector<uint8_t> x = buildXmaster(ix);
        const std::string name = ix.actualName("XMASTER");
        writeFileReplacing(folder(), name, x.data(), x.size());
        ++writes;
        ix.files.emplace("XMASTER", name);
        ix.xmasterPresent = ix.xmasterValid = true;
        ix.xmasterHeader.assign(x.begin(), x.begin() + kXmasterLen);
        ix.xmasterNext = get16(x.data() + 18);
    }

    void writeIndexFor(bool xmaster, bool masterFirst)
    {
        if (xmaster)
            writeXmaster();
        else
            writeMasterPair(masterFirst);
    }

    // An index file as it is, to put back (or remove, when it did not
    // exist) if a later step of the same call fails.
    struct Saved {
        std::string name;   // on disk
        bool had = false;
        std::vector<uint8_t> bytes;
    };
    Saved save(const char* canonical) const
    {
        Saved sv;
        sv.name = ix.actualName(canonical);
        if (ix.files.count(canonical)) {
            if (!readWholeFile(folder() + "/" + sv.name, sv.bytes, kEmasterMaxBytes))
                throw Error("The index file " + sv.name + " in the folder " + folder() + " cannot be read (" +
                            systemError(errno) + ").");
            sv.had = true;
        }
        return sv;
    }
    void restore(const Saved& sv) const
    {
        if (sv.had)
            writeFileReplacing(folder(), sv.name, sv.bytes.data(), sv.bytes.size());
        else if (::unlink((folder() + "/" + sv.name).c_str()) != 0 && errno != ENOENT)
            throw Error("The file " + sv.name + " in the folder " + folder() + " cannot be removed (" +
                        systemError(errno) + ").");
    }

    // Every security's index dates in line with its data file (header,
    // first and last record only): every date field of an entry that lags
    // in any of them is marked for writing.
    void markLaggingDates()
    {
        for (size_t i = 0; i < ix.entries.size(); ++i) {
            Entry& e = ix.entries[i];
            if (e.indexStale || !e.damage.empty() || e.readOnly() || !sharerOf(long(i)).empty())
                continue;
            const DataSummary sum = summarizeDataFile(ix.pathOf(e.dataFileName()), e, folder());
            if (!sum.damage.empty() || sum.first > sum.last)
                continue;
            if (e.indexFirst != sum.first || e.indexLast != sum.last || !indexDatesCurrent(e)) {
                e.indexFirst = sum.first;
                e.indexLast = sum.last;
                e.indexStale = true;
            }
        }
    }

    // At CloseFolder: the dates of every security, when this writer changed
    // anything and OpenFolder could not bring them up to date.
    void healIndexDates()
    {
        if (writes == 0 || datesHealed)
            return;
        markLaggingDates();
    }

    // At OpenFolder: dates a killed writer (or another program) left behind
    // are brought up to date at once, even when nothing else is written.
    // When that fails, the folder stays as it was and CloseFolder tries
    // again after a change.
    void healAtOpen()
    {
        datesHealed = false;
        const std::vector<Entry> before = ix.entries;
        try {
            markLaggingDates();
            writeStaleDates();
            datesHealed = true;
        } catch (const Error&) {
            ix.entries = before;
        }
        writes = 0;   // what the caller changes is counted from here
    }

    // Dates of changed securities, once per folder session.
    void writeStaleDates()
    {
        bool m = false, x = false;
        for (Entry& e : ix.entries) {
            if (!e.indexStale)
                continue;
            encodeEntry(e);
            e.indexStale = false;
            (e.inXmaster ? x : m) = true;
        }
        if (m)
            writeMasterPair(false);
        if (x)
            writeXmaster();
    }

    // ------------------------------------------------------------ the current security

    void dropCurrent()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        cur = -1;
        recs.clear();
        header.clear();
        loaded = rewrite = dirty = false;
        storedCount = storedFirst = storedLast = 0;
        hasTrailing = false;
        sharedWith.clear();
        writeError = 0;
    }

    // Selecting reads the header, first and last record only (one pread for
    // a small file, two otherwise), never the whole file: the records of a
    // data file are taken to stand in date order, as the format requires.
    // The order is checked where that costs nothing: a first record dated
    // after (or on) the last, or any disorder among the records of a file
    // that the first pread holds whole, loads the whole file at once, so
    // that no record call decides anything from a wrong last date. Trailing
    // bytes after the counted records are cut away at the next append.
    void attach(long index)
    {
        dropCurrent();
        const Entry& e = ix.entries[size_t(index)];
        if (!e.damage.empty())
            throw Error(e.damage);
        const std::string file = e.dataFileName();
        const std::string path = ix.pathOf(file);
        uint64_t size = 0;
        std::string reason;
        int f = openRegularFile(path, O_RDWR | (noAtime ? O_NOATIME : 0), size, reason);
        if (f < 0 && errno == EPERM && noAtime) {   // O_NOATIME is for the file's owner only
            noAtime = false;
            f = openRegularFile(path, O_RDWR, size, reason);
        }
        bool canWrite = true;
        int whyReadOnly = 0;
        if (f < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR)) {
            whyReadOnly = errno;
            f = openRegularFile(path, O_RDONLY, size, reason);
            canWrite = false;
        }
        if (f < 0) {
            if (errno == ENOENT)
                throw Error("The data file " + file + " of the security " + e.symbol +
                            " is missing from the folder " + folder() + ".");
            throw Error("The data file " + file + where(e) + " cannot be opened (" + reason + ").");
        }
        const size_t l = e.layout.recordLength();
        auto fail = [&](const std::string& why) {
            ::close(f);
            throw Error("The data file " + file + where(e) + " is damaged (" + why + ").");
        };
        uint8_t buf[4096];
        ssize_t got = 0;
        do
            got = ::pread(f, buf, sizeof buf, 0);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int err = errno;
            ::close(f);
            throw Error("The data file " + file + where(e) + " cannot be read (" + systemError(err) + ").");
        }
        if (got < ssize_t(l))
            fail("it is shorter than its header");
        const int32_t count = headerCount(buf);
        const uint64_t counted = (uint64_t(count) + 1) * l;
        if (counted > size)
            fail("it claims " + std::to_string(count) + " records but holds " + std::to_string(size / l ? size / l - 1 : 0));
        const bool whole = counted <= uint64_t(got);   // every counted record is in buf
        const int dateOff = e.layout.offset[ColDate];
        int32_t first = 0, last = 0;
        bool unordered = false;
        if (count > 0) {
            uint8_t tail[32];
            const uint8_t* lastRec = buf + size_t(count) * l;
            if (!whole) {
                ssize_t n = 0;
                do
                    n = ::pread(f, tail, l, off_t(uint64_t(count) * l));
                while (n < 0 && errno == EINTR);
                if (n != ssize_t(l))
                    fail("it is shorter than its records");
                lastRec = tail;
            }
            if (!cyymmddToDate(readMbf(buf + l + dateOff), first) || !cyymmddToDate(readMbf(lastRec + dateOff), last))
                fail("a record holds no valid date");
            unordered = count > 1 && first >= last;
            if (whole && !unordered) {
                // Positive MBF values compare as their 32-bit patterns (the
                // exponent is the top byte), so rising patterns are rising
                // dates; only where they do not rise are the dates decoded.
                // A bad date in between stops the check; the record calls
                // that need every record report it, as for a large file.
                int32_t i = 1;
                for (uint32_t prev = get32(buf + l + dateOff); i < count; ++i) {
                    const uint32_t v = get32(buf + size_t(i + 1) * l + dateOff);
                    if (v <= prev || (v & 0x00800000u))
                        break;
                    prev = v;
                }
                int32_t prevDay = 0, day = 0;
                if (i < count && cyymmddToDate(readMbf(buf + size_t(i) * l + dateOff), prevDay)) {
                    for (; i < count && !unordered; ++i) {
                        if (!cyymmddToDate(readMbf(buf + size_t(i + 1) * l + dateOff), day))
                            break;
                        unordered = day <= prevDay;
                        prevDay = day;
                    }
                }
            }
        }
        fd = f;
        writable = canWrite;
        writeError = whyReadOnly;
        len = l;
        hasTrailing = size > counted;
        header.assign(buf, buf + l);
        storedCount = count;
        storedFirst = first;
        storedLast = last;
        cur = index;
        sharedWith = sharerOf(index);
        if (unordered) {
            try {
                if (whole)
                    takeRecords(buf);
                else
                    ensureLoaded();
            } catch (...) {
                dropCurrent();
                throw;
            }
        }
    }

    // Every stored record into memory (for changes before the last record).
    // A date stored twice (by another program) keeps one record, the later
    // one in the file; the next change then rewrites the file in order.
    void ensureLoaded()
    {
        if (loaded)
            return;
        Entry& e = ix.entries[size_t(cur)];
        const std::string file = e.dataFileName();
        std::vector<uint8_t> bytes(size_t(storedCount + 1) * len);   // storedCount < 65,536
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Error("The data file " + file + where(e) + " cannot be read (" +
                            (n < 0 ? systemError(errno) : std::string("it is shorter than its records")) + ").");
            done += size_t(n);
        }
        takeRecords(bytes.data());
    }

    // The stored records from `bytes` (the header and storedCount records).
    void takeRecords(const uint8_t* bytes)
    {
        const Entry& e = ix.entries[size_t(cur)];
        const std::string file = e.dataFileName();
        std::map<int32_t, RecordBytes> all;
        bool ordered = true;
        int32_t prev = INT32_MIN, lowest = INT32_MAX;
        for (int32_t i = 0; i < storedCount; ++i) {
            const uint8_t* r = bytes + size_t(i + 1) * len;
            const int32_t day = dateOf(e, r, file);
            if (day <= prev)
                ordered = false;
            prev = std::max(prev, day);
            lowest = std::min(lowest, day);
            RecordBytes rb{};
            std::memcpy(rb.data(), r, len);
            all.insert_or_assign(all.end(), day, rb);
        }
        for (auto& [day, rb] : recs)   // appends made so far
            all.insert_or_assign(day, rb);
        recs.swap(all);
        loaded = true;
        if (!ordered)
            rewrite = true;   // out of order or a date twice in the file: the next change rewrites it whole
        if (storedCount > 0) {
            storedFirst = lowest;
            storedLast = prev;
        }
    }

    int32_t total() const
    {
        return loaded ? static_cast<int32_t>(recs.size()) : storedCount + static_cast<int32_t>(recs.size());
    }

    RecordBytes encode(const Entry& e, int32_t date, double open_, double high, double low, double close,
                       double volume, double openInterest)
    {
        if (!isCalendarDate(date))
            throw Error("The date " + std::to_string(date) + " is not a calendar date from 1900 to 2099, so " +
                        "no record of the security " + e.symbol + " in the folder " + folder() + " can hold it.");
        RecordBytes rb{};
        uint32_t v = 0;
        floatToMbf(dateToCyymmdd(date), v);
        put32(rb.data() + e.layout.offset[ColDate], v);
        const struct {
            Column col;
            double value;
            const char* what;
        } values[] = {{ColOpen, open_, "open price"}, {ColHigh, high, "high price"}, {ColLow, low, "low price"},
                      {ColClose, close, "close price"}, {ColVolume, volume, "volume"},
                      {ColOpenInt, openInterest < 0 ? 0.0 : openInterest, "open interest"}};
        for (const auto& item : values) {
            if (!e.layout.has(item.col))
                continue;
            if (!doubleToMbf(item.value, v))
                throw Error("The " + std::string(item.what) + " " + numberText(item.value) + " of the record dated " +
                            dateText(date) + where(e) + " cannot be stored in a MetaStock file (it must be a " +
                            "finite number of a magnitude below 1.7e38).");
            put32(rb.data() + e.layout.offset[item.col], v);
        }
        return rb;
    }

    void flush()
    {
        if (cur < 0 || !dirty)
            return;
        Entry& e = ix.entries[size_t(cur)];
        const std::string file = e.dataFileName();
        auto ioError = [&](int err) {
            return Error("The data file " + file + where(e) + " cannot be written (" + systemError(err) + ").");
        };
        if (!writable)
            throw ioError(writeError ? writeError : EACCES);
        if (rewrite) {
            std::vector<uint8_t> bytes((recs.size() + 1) * len, 0);
            std::memcpy(bytes.data(), header.data(), len);
            put16(bytes.data() + 2, static_cast<uint16_t>(recs.size() + 1));
            size_t at = len;
            for (const auto& [day, rb] : recs) {
                std::memcpy(bytes.data() + at, rb.data(), len);
                at += len;
            }
            const std::string name = ix.actualName(file);
            writeFileReplacing(folder(), name, bytes.data(), bytes.size());
            ++writes;
            const int f = ::open((folder() + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
            if (f < 0)
                throw ioError(errno);
            ::close(fd);
            fd = f;
            hasTrailing = false;
            std::memcpy(header.data(), bytes.data(), len);
            storedCount = static_cast<int32_t>(recs.size());
            storedFirst = recs.empty() ? 0 : recs.begin()->first;
            storedLast = recs.empty() ? 0 : std::prev(recs.end())->first;
        } else {
            auto from = loaded ? recs.upper_bound(storedLast) : recs.begin();
            std::vector<uint8_t> tail;
            int32_t added = 0, firstNew = 0, lastNew = 0;
            for (auto it = from; it != recs.end(); ++it) {
                tail.insert(tail.end(), it->second.begin(), it->second.begin() + long(len));
                if (!added)
                    firstNew = it->first;
                lastNew = it->first;
                ++added;
            }
            if (added) {
                // One pwrite each in the normal case; a short write goes on
                // with the rest, which reports the real cause (no space,
                // file too large) when there is one.
                auto writeAll = [&](const uint8_t* p, size_t n, uint64_t off) {
                    while (n > 0) {
                        const ssize_t w = fsPwrite(fd, p, n, off_t(off));
                        if (w < 0 && errno == EINTR)
                            continue;
                        if (w <= 0)
                            throw ioError(w < 0 ? errno : ENOSPC);
                        p += w;
                        n -= size_t(w);
                        off += uint64_t(w);
                    }
                };
                const uint64_t at = (uint64_t(storedCount) + 1) * len;
                const bool cut = hasTrailing;
                struct stat st {};
                const off_t sizeBefore = ::fstat(fd, &st) == 0 ? st.st_size : off_t(at);
                hasTrailing = true;   // from the first byte on, until the file is cut to its count
                uint8_t count[2];
                put16(count, static_cast<uint16_t>(storedCount + added + 1));
                try {
                    writeAll(tail.data(), tail.size(), at);
                    writeAll(count, 2, 2);
                } catch (const Error&) {
                    // The count is the old one: cut what was written away,
                    // so the file is as it was (shrinking needs no room).
                    if (::ftruncate(fd, sizeBefore) == 0)
                        hasTrailing = cut;
                    throw;
                }
                ++writes;
                put16(header.data() + 2, get16(count));
                // Bytes past the new count (left by an interrupted append)
                // are cut away; when that fails the records are stored all
                // the same, and the next append cuts them.
                if (!cut || fsFtruncate(fd, off_t(at + tail.size())) == 0)
                    hasTrailing = false;
                if (storedCount == 0)
                    storedFirst = firstNew;
                storedCount += added;
                storedLast = lastNew;
            }
            if (!loaded)
                recs.clear();
        }
        rewrite = false;
        dirty = false;
        if (e.indexFirst != storedFirst || e.indexLast != storedLast) {
            e.indexFirst = storedFirst;
            e.indexLast = storedLast;
            e.indexStale = true;
        }
    }

    // Writes the current security's changes and leaves none current. When
    // the writing fails, its unwritten changes are dropped all the same (a
    // caller who wants to retry calls Flush, which keeps them), so the
    // writer goes on with the next security.
    void closeCurrent()
    {
        if (cur < 0)
            return;
        try {
            flush();
        } catch (const Error& err) {
            const std::string symbol = ix.entries[size_t(cur)].symbol;
            dropCurrent();
            std::string m = err.what();
            if (!m.empty() && m.back() == '.')
                m.pop_back();
            throw Error(m + "; the unsaved changes of the security " + symbol + " were dropped.");
        }
        dropCurrent();
    }

    // A record key for the single-record calls.
    int32_t keyOf(const Entry& e, const std::string& text) const
    {
        int32_t day = 0;
        if (!parseDateText(text, day))
            throw Error("\"" + text + "\", given for the security " + e.symbol + " in the folder " + folder() +
                        ", is not a date of the form yyyymmdd.");
        if (!isCalendarDate(day))
            throw Error("\"" + text + "\", given for the security " + e.symbol + " in the folder " + folder() +
                        ", is not a calendar date from 1900 to 2099.");
        return day;
    }

    // True when `date` may touch what is stored (and so needs every record).
    bool touchesStored(int32_t date) const { return storedCount > 0 && date <= storedLast; }

    // The record of that date, which must exist.
    std::map<int32_t, RecordBytes>::iterator recordOf(const Entry& e, int32_t key)
    {
        if (touchesStored(key))
            ensureLoaded();
        const auto it = recs.find(key);
        if (it == recs.end())
            throw Error("The security " + e.symbol + " in the folder " + folder() + " holds no record dated " +
                        dateText(key) + ".");
        return it;
    }

    // ------------------------------------------------------------ securities

    struct Names {
        std::string symbol, name;
    };

    Names checkNames(const std::string& symbolIn, const std::string& nameIn) const
    {
        Names n{trimRight(symbolIn), trimRight(nameIn)};
        std::string sym, nm, bad;
        if (n.symbol.empty())
            throw Error("A security needs a symbol.");
        if (!utf8ToCp1252(n.symbol, sym, bad))
            throw Error("The symbol " + n.symbol + " holds " + bad + ", which a MetaStock file cannot store.");
        if (!utf8ToCp1252(n.name, nm, bad))
            throw Error("The name " + n.name + " holds " + bad + ", which a MetaStock file cannot store.");
        if (sym.size() > kMaxSymbolLength)
            throw Error("The symbol " + n.symbol + " is longer than " + std::to_string(kMaxSymbolLength) +
                        " characters.");
        if (nm.size() > kMaxNameLength)
            throw Error("The name " + n.name + " is longer than " + std::to_string(kMaxNameLength) +
                        " characters.");
        return n;
    }

    uint16_t freeNumber(bool xmaster) const
    {
        std::set<uint32_t> used;
        uint32_t highest = 0;
        for (const Entry& e : ix.entries)
            if (e.inXmaster == xmaster) {
                used.insert(e.fileNumber);
                highest = std::max<uint32_t>(highest, e.fileNumber);
            }
        auto taken = [&](uint32_t n) {
            Entry probe;
            probe.fileNumber = static_cast<uint16_t>(n);
            probe.inXmaster = xmaster;
            return used.count(n) || ix.files.count(probe.dataFileName());
        };
        // A file that no entry names may be another program's (or one a
        // restored index forgot): it is never taken over.
        if (!xmaster) {
            for (uint32_t n = 1; n <= 255; ++n)
                if (!taken(n))
                    return static_cast<uint16_t>(n);
            return 0;
        }
        for (uint32_t n = std::max<uint32_t>({256u, ix.xmasterNext, highest + 1}); n <= 0xffff; ++n)
            if (!taken(n))
                return static_cast<uint16_t>(n);
        for (uint32_t n = 256; n <= 0xffff; ++n)   // a damaged next number: any free one
            if (!taken(n))
                return static_cast<uint16_t>(n);
        return 0;
    }
};

SecurityWriter::SecurityWriter() : d(std::make_unique<Impl>()) {}

SecurityWriter::~SecurityWriter()
{
    try {
        CloseFolder();
    } catch (...) {
        // A destructor must not throw; the folder stays whole either way.
    }
}

void SecurityWriter::OpenFolder(const std::string& folder)
{
    CloseFolder();
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw Error("The folder " + folder + " does not exist.");
        throw Error("The folder " + folder + " cannot be opened (" + systemError(errno) + ").");
    }
    if (::flock(dfd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(dfd);
        if (err == EWOULDBLOCK)
            throw Error("The folder " + folder + " is being changed by another program.");
        throw Error("The folder " + folder + " cannot be locked for changes (" + systemError(err) + ").");
    }
    try {
        d->ix = loadFolder(folder, false);
        // A damaged index is never made worse: it is left to be mended by
        // hand (or restored) before anything is changed.
        if (!d->ix.damage.empty()) {
            const IndexDamage& dmg = d->ix.damage.front();
            throw Error("The index file " + dmg.file + " in the folder " + folder + " is damaged (" + dmg.why +
                        "), so nothing in the folder is changed.");
        }
        // A create killed after the index named the new data file: the
        // file gets its name now.
        for (auto& [key, name] : d->ix.files) {
            if (name == key || !isOurTempName(name) || key.compare(0, 1, "F") != 0)
                continue;
            if (fsRename((folder + "/" + name).c_str(), (folder + "/" + key).c_str()) != 0)
                throw Error("The data file " + key + " in the folder " + folder + " cannot be given its name (" +
                            systemError(errno) + "); it is read as " + name + " until then.");
            name = key;
        }
    } catch (...) {
        ::close(dfd);
        d->ix = FolderIndex{};
        throw;
    }
    // Temporaries of a writer killed mid-write (never anyone else's files).
    for (auto it = d->ix.files.begin(); it != d->ix.files.end();) {
        if (isOurTempName(it->second)) {
            ::unlink((folder + "/" + it->second).c_str());
            it = d->ix.files.erase(it);
        } else {
            ++it;
        }
    }
    d->dirFd = dfd;
    d->open = true;
    d->writes = 0;
    d->indexCreated = !d->ix.hasMaster;
    d->lastCreated.clear();
    d->rebuildMap();
    d->healAtOpen();
}

bool SecurityWriter::SecurityExists(const std::string& symbol) const
{
    d->requireOpen();
    return d->find(symbol) >= 0;
}

void SecurityWriter::CreateSecurity(const std::string& symbol, const std::string& name, int32_t periodicity)
{
    d->requireOpen();
    const auto names = d->checkNames(symbol, name);
    static constexpr char letters[] = {'D', 'W', 'M'};
    if (periodicity < 1 || periodicity > 3)
        throw Error("The periodicity " + std::to_string(periodicity) +
                    " is not one of 1 (daily), 2 (weekly) or 3 (monthly).");
    if (d->find(names.symbol) >= 0)
        throw Error("The security " + names.symbol + " is already in the folder " + d->folder() + ".");
    d->closeCurrent();

    int inMaster = 0;
    for (const Entry& e : d->ix.entries)
        inMaster += e.inXmaster ? 0 : 1;
    const bool x = inMaster >= kMasterMax;
    if (x && d->ix.xmasterPresent && !d->ix.xmasterValid)
        throw Error("The index file XMASTER in the folder " + d->folder() +
                    " is damaged, so no security can be added beyond the first 255.");
    const uint16_t number = d->freeNumber(x);
    if (!number && !x)
        throw Error("No security can be added to the folder " + d->folder() + ": every data file number from " +
                    "F1.DAT to F255.DAT is taken by a security or by a file that its index files do not name.");
    if (!number)
        throw Error("The folder " + d->folder() + " has no free data file number left.");

    Entry e;
    e.symbol = names.symbol;
    e.name = names.name;
    e.fileNumber = number;
    e.inXmaster = x;
    e.periodicity = letters[periodicity - 1];
    layoutFromBitset(0x7f, e.layout);
    encodeEntry(e);

    // Data file first, under a temporary name: a reader never meets an
    // index entry without its file, and a kill before the index names it
    // leaves no data file that takes up the number.
    const std::string file = e.dataFileName();
    const std::string temp = newDataTempName(file);
    const std::string tempPath = d->folder() + "/" + temp, filePath = d->folder() + "/" + file;
    const uint16_t xNextBefore = d->ix.xmasterNext;
    const int writesBefore = d->writes;
    // The index files as they are, to put back when the last step fails.
    std::vector<Impl::Saved> saved;
    for (const char* indexFile : x ? std::vector<const char*>{"XMASTER"} : std::vector<const char*>{"MASTER", "EMASTER"})
        saved.push_back(d->save(indexFile));
    std::vector<uint8_t> head(e.layout.recordLength(), 0);
    put16(head.data() + 2, 1);
    writeNewFile(d->folder(), temp, head.data(), head.size(), file);

    // What writing the index changes in memory, to put back with the files.
    FolderIndex& ix = d->ix;
    const bool hadM = ix.files.count("MASTER") != 0, hadE = ix.files.count("EMASTER") != 0,
               hadX = ix.files.count("XMASTER") != 0;
    const bool hasMaster = ix.hasMaster, hasEmaster = ix.hasEmaster, xPresent = ix.xmasterPresent,
               xValid = ix.xmasterValid;
    const std::vector<uint8_t> mHeader = ix.masterHeader, eHeader = ix.emasterHeader, xHeader = ix.xmasterHeader;
    ix.entries.push_back(e);
    try {
        d->writeIndexFor(x, false);   // changes nothing in memory but the entry when it fails
    } catch (...) {
        ix.entries.pop_back();
        ::unlink(tempPath.c_str());
        throw;
    }
    if (fsRename(tempPath.c_str(), filePath.c_str()) != 0) {
        const int err = errno;
        // Take the entry out again: the index files go back as they were.
        std::string undone;
        try {
            for (const Impl::Saved& old : saved)
                d->restore(old);
            ::unlink(tempPath.c_str());
            ix.entries.pop_back();
            for (auto [indexFile, had] : {std::pair{"MASTER", hadM}, {"EMASTER", hadE}, {"XMASTER", hadX}})
                if (!had)
                    ix.files.erase(indexFile);
            ix.hasMaster = hasMaster;
            ix.hasEmaster = hasEmaster;
            ix.xmasterPresent = xPresent;
            ix.xmasterValid = xValid;
            ix.masterHeader = mHeader;
            ix.emasterHeader = eHeader;
            ix.xmasterHeader = xHeader;
            ix.xmasterNext = xNextBefore;
            d->writes = writesBefore;   // the files are as they were
        } catch (const Error& again) {
            // As an interrupted create leaves it, which readers read and the
            // next writer mends; this writer goes on from what the files say.
            undone = " It could not be taken out of the index files again either (" +
                     std::string(again.what()) + "); readers find its data file as " + temp + ".";
            try {
                ix = loadFolder(d->folder(), false);
            } catch (const Error&) {
                ix.entries.pop_back();
            }
            d->rebuildMap();
        }
        throw Error("The security " + e.symbol + " cannot be created in the folder " + d->folder() +
                    ": its data file " + file + " cannot be given its name (" + systemError(err) + ")." + undone);
    }
    d->ix.files[file] = file;
    d->lastCreated = e.symbol;
    d->writesBeforeCreate = writesBefore;
    d->writesAfterCreate = d->writes;
    d->xmasterNextBefore = xNextBefore;
    const size_t index = d->ix.entries.size() - 1;
    d->bySymbol.emplace(e.symbol, index);
    ++d->fileUsers[Impl::fileKey(e)];
    d->attach(static_cast<long>(index));
}

void SecurityWriter::DeleteSecurity(const std::string& symbol)
{
    d->requireOpen();
    const long i = d->find(symbol);
    if (i < 0)
        throw Error("The security " + symbol + " is not in the folder " + d->folder() + ".");
    d->refuseReadOnly(d->ix.entries[size_t(i)]);
    if (d->cur == i)
        d->dropCurrent();   // its pending changes go with it
    const Entry gone = d->ix.entries[size_t(i)];
    // Its data file (unless another entry names it too) is moved aside
    // first and removed last, so that a kill in between leaves no data file
    // that no index names.
    const std::string file = gone.dataFileName();
    const bool ownsFile = gone.fileNumber != 0 && d->sharerOf(i).empty() && d->ix.files.count(file);
    const std::string filePath = d->ix.pathOf(file), awayPath = d->folder() + "/" + goneDataTempName(file);
    if (ownsFile && fsRename(filePath.c_str(), awayPath.c_str()) != 0)
        throw Error("The security " + gone.symbol + " cannot be deleted from the folder " + d->folder() +
                    ": its data file " + file + " cannot be moved aside (" + systemError(errno) + ").");
    const uint16_t xNext = d->ix.xmasterNext;
    d->ix.entries.erase(d->ix.entries.begin() + i);
    // The security created last in this session goes without a trace: an
    // XMASTER's next number goes back, and index files this writer created
    // for it alone go too.
    if (gone.inXmaster && gone.symbol == d->lastCreated)
        d->ix.xmasterNext = d->xmasterNextBefore;
    const bool removeIndex = !gone.inXmaster && d->indexCreated && d->ix.entries.empty();
    try {
        if (removeIndex) {
            for (const char* name : {"MASTER", "EMASTER"}) {
                const std::string p = d->ix.pathOf(name);
                if (::unlink(p.c_str()) != 0 && errno != ENOENT)
                    throw Error("The file " + std::string(name) + " in the folder " + d->folder() +
                                " cannot be removed (" + systemError(errno) + ").");
                d->ix.files.erase(name);
            }
            d->ix.hasMaster = d->ix.hasEmaster = false;
            d->ix.masterHeader.clear();
            d->ix.emasterHeader.clear();
            ++d->writes;
        } else {
            d->writeIndexFor(gone.inXmaster, true);
        }
    } catch (...) {
        d->ix.entries.insert(d->ix.entries.begin() + i, gone);
        d->ix.xmasterNext = xNext;
        if (ownsFile)
            ::rename(awayPath.c_str(), filePath.c_str());   // else readers find it aside, and OpenFolder renames it
        throw;
    }
    if (gone.symbol == d->lastCreated) {
        if (d->writes == d->writesAfterCreate + 1)   // only this delete since the create
            d->writes = d->writesBeforeCreate;
        d->lastCreated.clear();
    }
    if (d->cur > i)
        --d->cur;
    d->rebuildMap();
    if (d->cur >= 0)
        d->sharedWith = d->sharerOf(d->cur);
    // Data file last. A temporary the index no longer names is harmless if
    // this fails: the next OpenFolder removes it.
    if (!ownsFile)
        return;
    ::unlink(awayPath.c_str());
    d->ix.files.erase(file);
}

void SecurityWriter::ChangeSecurity(const std::string& symbol, const std::string& newName,
                                    const std::string& newSymbol)
{
    d->requireOpen();
    const long i = d->find(symbol);
    if (i < 0)
        throw Error("The security " + symbol + " is not in the folder " + d->folder() + ".");
    const auto names = d->checkNames(newSymbol, newName);
    const long other = d->find(names.symbol);
    if (other >= 0 && other != i)
        throw Error("The security " + names.symbol + " is already in the folder " + d->folder() + ".");
    Entry& e = d->ix.entries[size_t(i)];
    d->refuseReadOnly(e);
    if (!e.damage.empty())
        throw Error(e.damage);
    const Entry before = e;
    e.symbol = names.symbol;
    e.name = names.name;
    encodeEntry(e);
    try {
        d->writeIndexFor(e.inXmaster, false);
    } catch (...) {
        d->ix.entries[size_t(i)] = before;
        throw;
    }
    d->rebuildMap();
}

void SecurityWriter::SelectSecurity(const std::string& symbol)
{
    d->requireOpen();
    d->closeCurrent();
    const long i = d->find(symbol);
    if (i < 0)
        throw Error("The security " + symbol + " is not in the folder " + d->folder() + ".");
    d->attach(i);
}

void SecurityWriter::SelectSecurityByName(const std::string& name)
{
    d->requireOpen();
    d->closeCurrent();
    for (size_t i = 0; i < d->ix.entries.size(); ++i)
        if (d->ix.entries[i].name == name)
            return d->attach(static_cast<long>(i));
    throw Error("No security named " + name + " is in the folder " + d->folder() + ".");
}

void SecurityWriter::AddRecord(int32_t date, int32_t, double open, double high, double low, double close,
                               double volume, double openInterest)
{
    Entry& e = d->changeable();
    const RecordBytes rb = d->encode(e, date, open, high, low, close, volume, openInterest);
    if (d->touchesStored(date))
        d->ensureLoaded();
    auto it = d->recs.find(date);
    if (it != d->recs.end()) {
        it->second = rb;   // one record per date: replace
    } else {
        if (d->total() >= kMaxRecords)
            throw Error("The security " + e.symbol + " in the folder " + d->folder() +
                        " already holds 65,534 records, the most a MetaStock data file can hold.");
        d->recs.emplace(date, rb);
    }
    if (d->touchesStored(date))
        d->rewrite = true;
    d->dirty = true;
}

bool SecurityWriter::RecordExists(const std::string& date) const
{
    const int32_t key = d->keyOf(d->current(), date);
    if (d->touchesStored(key))
        d->ensureLoaded();
    return d->recs.count(key) != 0;
}

void SecurityWriter::DeleteRecord(const std::string& date)
{
    Entry& e = d->changeable();
    const int32_t key = d->keyOf(e, date);
    d->recs.erase(d->recordOf(e, key));
    if (d->touchesStored(key))
        d->rewrite = true;
    d->dirty = true;
}

void SecurityWriter::DeleteRecords(const std::string& fromDate, const std::string& toDate)
{
    Entry& e = d->changeable();
    int32_t from = 0, to = 0;
    for (const auto& [text, value] : {std::pair{&fromDate, &from}, std::pair{&toDate, &to}})
        if (!parseDateNumber(*text, *value))
            throw Error("\"" + *text + "\", given for the security " + e.symbol + " in the folder " + d->folder() +
                        ", is not a date of the form yyyymmdd.");
    if (from > to)
        return;
    if (d->touchesStored(from))
        d->ensureLoaded();
    auto first = d->recs.lower_bound(from);
    auto last = d->recs.upper_bound(to);
    if (first == last)
        return;
    if (d->touchesStored(first->first))
        d->rewrite = true;
    d->recs.erase(first, last);
    d->dirty = true;
}

void SecurityWriter::ChangeRecord(const std::string& date, const std::string&, int32_t, double open,
                                  double high, double low, double close, double volume, double openInterest)
{
    Entry& e = d->changeable();
    const int32_t key = d->keyOf(e, date);
    const auto it = d->recordOf(e, key);
    RecordBytes rb = d->encode(e, key, open, high, low, close, volume, openInterest);
    if (openInterest == -1.0 && e.layout.has(ColOpenInt)) {   // keep what is stored
        const int off = e.layout.offset[ColOpenInt];
        std::memcpy(rb.data() + off, it->second.data() + off, 4);
    }
    it->second = rb;
    if (d->touchesStored(key))
        d->rewrite = true;
    d->dirty = true;
}

void SecurityWriter::DiscardChanges()
{
    if (!d->open || d->cur < 0)
        return;
    const long index = d->cur;
    d->dropCurrent();
    d->attach(index);   // as stored: header, first and last record
}

void SecurityWriter::Flush()
{
    if (d->open)
        d->flush();   // no security current: nothing to do
}

void SecurityWriter::CloseSecurity()
{
    if (!d->open)
        return;
    d->closeCurrent();
}

void SecurityWriter::CloseFolder()
{
    if (!d->open)
        return;
    std::exception_ptr failure;
    try {
        d->closeCurrent();
    } catch (...) {
        failure = std::current_exception();
        d->dropCurrent();
    }
    try {
        d->healIndexDates();
        d->writeStaleDates();
    } catch (const Error& err) {
        if (!failure) {
            std::string m = err.what();
            if (!m.empty() && m.back() == '.')
                m.pop_back();
            failure = std::make_exception_ptr(
                Error(m + ", so the first and last dates in the index files of the folder " + d->folder() +
                      " lag behind the data files. Every change is stored; the next writer to open the folder "
                      "brings the dates up to date."));
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    ::close(d->dirFd);
    d->dirFd = -1;
    d->open = false;
    d->ix = FolderIndex{};
    d->bySymbol.clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace metastock
