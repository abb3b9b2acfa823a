#include "DataFileWriter.h"

#include "metastock/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metastock::detail {

namespace {
std::string numberText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
} // namespace

std::string DataFileWriter::where(const Entry& e) const
{
    return " of the security " + e.symbol + " in the folder " + ix_.folder;
}

int32_t DataFileWriter::dateOf(const Entry& e, const uint8_t* r, const std::string& file) const
{
    int32_t day = 0;
    if (!cyymmddToDate(readMbf(r + e.layout.offset[ColDate]), day))
        throw Error("The data file " + file + where(e) + " is damaged (a record holds no valid date).");
    return day;
}

void DataFileWriter::drop()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    cur_ = -1;
    header_.clear();
    pending_.reset();
    hasTrailing_ = false;
    writeError_ = 0;
}

// Selecting reads the header, first and last record only (one pread for
// a small file, two otherwise), never the whole file: the records of a
// data file are taken to stand in date order, as the format requires.
// The order is checked where that costs nothing: a first record dated
// after (or on) the last, or any disorder among the records of a file
// that the first pread holds whole, loads the whole file at once, so
// that no record call decides anything from a wrong last date. Trailing
// bytes after the counted records are cut away at the next append.
void DataFileWriter::attach(long index)
{
    drop();
    const Entry& e = ix_.entries[size_t(index)];
    if (!e.damage.empty())
        throw Error(e.damage);
    const std::string file = e.dataFileName();
    const std::string path = ix_.pathOf(file);
    uint64_t size = 0;
    std::string reason;
    int f = openRegularFile(path, O_RDWR | (noAtime_ ? O_NOATIME : 0), size, reason);
    if (f < 0 && errno == EPERM && noAtime_) {   // O_NOATIME is for the file's owner only
        noAtime_ = false;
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
                        " is missing from the folder " + ix_.folder + ".");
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
    fd_ = f;
    writable_ = canWrite;
    writeError_ = whyReadOnly;
    len_ = l;
    hasTrailing_ = size > counted;
    header_.assign(buf, buf + l);
    cur_ = index;
    pending_.reset(count, first, last, [this] { return readStored(); });
    if (unordered) {
        try {
            pending_.takeStored(whole ? storedFrom(buf, count) : readStored());
        } catch (...) {
            drop();
            throw;
        }
    }
}

// Every stored record (for changes before the last record).
std::vector<StoredRecord> DataFileWriter::readStored() const
{
    const Entry& e = entry();
    const std::string file = e.dataFileName();
    const int32_t count = pending_.storedCount();
    std::vector<uint8_t> bytes(size_t(count + 1) * len_);   // count < 65,536
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error("The data file " + file + where(e) + " cannot be read (" +
                        (n < 0 ? systemError(errno) : std::string("it is shorter than its records")) + ").");
        done += size_t(n);
    }
    return storedFrom(bytes.data(), count);
}

std::vector<StoredRecord> DataFileWriter::storedFrom(const uint8_t* bytes, int32_t count) const
{
    const Entry& e = entry();
    const std::string file = e.dataFileName();
    std::vector<StoredRecord> out;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = bytes + size_t(i + 1) * len_;
        RecordBytes rb{};
        std::memcpy(rb.data(), r, len_);
        out.emplace_back(dateOf(e, r, file), rb);
    }
    return out;
}

RecordBytes DataFileWriter::encode(int32_t date, double open_, double high, double low, double close, double volume,
                                   double openInterest) const
{
    const Entry& e = entry();
    if (!isCalendarDate(date))
        throw Error("The date " + std::to_string(date) + " is not a calendar date from 1900 to 2099, so " +
                    "no record of the security " + e.symbol + " in the folder " + ix_.folder + " can hold it.");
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


void DataFileWriter::flush(int& writes)
{
    if (cur_ < 0 || !pending_.dirty())
        return;
    const Entry& e = entry();
    const std::string file = e.dataFileName();
    auto ioError = [&](int err) {
        return Error("The data file " + file + where(e) + " cannot be written (" + systemError(err) + ").");
    };
    if (!writable_)
        throw ioError(writeError_ ? writeError_ : EACCES);
    if (pending_.needsRewrite()) {
        const auto& recs = pending_.records();
        std::vector<uint8_t> bytes((recs.size() + 1) * len_, 0);
        std::memcpy(bytes.data(), header_.data(), len_);
        put16(bytes.data() + 2, static_cast<uint16_t>(recs.size() + 1));
        size_t at = len_;
        for (const auto& [day, rb] : recs) {
            std::memcpy(bytes.data() + at, rb.data(), len_);
            at += len_;
        }
        const std::string name = ix_.actualName(file);
        writeFileReplacing(ix_.folder, name, bytes.data(), bytes.size());
        ++writes;
        const int f = ::open((ix_.folder + "/" + name).c_str(), O_RDWR | O_CLOEXEC);
        if (f < 0)
            throw ioError(errno);
        ::close(fd_);
        fd_ = f;
        hasTrailing_ = false;
        std::memcpy(header_.data(), bytes.data(), len_);
        pending_.rewritten();
    } else {
        std::vector<uint8_t> tail;
        int32_t added = 0;
        for (const auto& [day, rb] : pending_.appends()) {
            tail.insert(tail.end(), rb.begin(), rb.begin() + long(len_));
            ++added;
        }
        const int32_t storedCount = pending_.storedCount();
        if (added) {
            // One pwrite each in the normal case; a short write goes on
            // with the rest, which reports the real cause (no space,
            // file too large) when there is one.
            auto writeAll = [&](const uint8_t* p, size_t n, uint64_t off) {
                while (n > 0) {
                    const ssize_t w = fsPwrite(fd_, p, n, off_t(off));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        throw ioError(w < 0 ? errno : ENOSPC);
                    p += w;
                    n -= size_t(w);
                    off += uint64_t(w);
                }
            };
            const uint64_t at = (uint64_t(storedCount) + 1) * len_;
            const bool cut = hasTrailing_;
            struct stat st {};
            const off_t sizeBefore = ::fstat(fd_, &st) == 0 ? st.st_size : off_t(at);
            hasTrailing_ = true;   // from the first byte on, until the file is cut to its count
            uint8_t count[2];
            put16(count, static_cast<uint16_t>(storedCount + added + 1));
            try {
                writeAll(tail.data(), tail.size(), at);
                writeAll(count, 2, 2);
            } catch (const Error&) {
                // The count is the old one: cut what was written away,
                // so the file is as it was (shrinking needs no room).
                if (::ftruncate(fd_, sizeBefore) == 0)
                    hasTrailing_ = cut;
                throw;
            }
            ++writes;
            put16(header_.data() + 2, get16(count));
            // Bytes past the new count (left by an interrupted append)
            // are cut away; when that fails the records are stored all
            // the same, and the next append cuts them.
            if (!cut || fsFtruncate(fd_, off_t(at + tail.size())) == 0)
                hasTrailing_ = false;
        }
        pending_.appended();
    }
}

} // namespace metastock::detail
