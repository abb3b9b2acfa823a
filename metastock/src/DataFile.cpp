#include "DataFile.h"

#include "DateCodec.h"
#include "FileIo.h"
#include "IndexFiles.h"

#include <bit>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metastock::detail {

bool layoutFromBitset(uint8_t bitset, Layout& out)
{
    static constexpr uint8_t order[ColCount] = {kBitDate, kBitTime, kBitOpen, kBitHigh,
                                                kBitLow,  kBitClose, kBitVolume, kBitOpenInt};
    const int n = std::popcount(static_cast<unsigned>(bitset));
    if (!(bitset & kBitDate) || n < 5 || n > 8)
        return false;
    Layout l;
    l.fields = static_cast<uint8_t>(n);
    l.bitset = bitset;
    int8_t off = 0;
    for (int c = 0; c < ColCount; ++c) {
        if (bitset & order[c]) {
            l.offset[c] = off;
            off = static_cast<int8_t>(off + 4);
        }
    }
    out = l;
    return true;
}

uint8_t bitsetForFields(int fields, bool intraday)
{
    switch (fields) {
    case 5: return 0x1f;
    case 6: return 0x3f;
    case 7: return intraday ? 0xbf : 0x7f;
    case 8: return 0xff;
    default: return 0;
    }
}

// ---------------------------------------------------------------- summaries

namespace {

// The summary from a data file open at `fd`; `size` is its size, or
// unknown (-1): then it is taken only where a message needs it.
DataSummary summarizeOpenFile(int fd, int64_t size, const Entry& e, const std::string& folder)
{
    DataSummary s;
    const std::string file = e.dataFileName();
    auto damage = [&](const std::string& why) {
        s.damage = "The data file " + file + " of the security " + e.symbol + " in the folder " +
                   folder + " is damaged (" + why + ").";
        s.count = s.first = s.last = 0;
        return s;
    };
    const size_t len = e.layout.recordLength();
    // One read for the header, the first record and, in a file of up to a
    // few hundred records, the last; a second read for the last otherwise.
    constexpr size_t kFirstRead = 4096;
    uint8_t buf[kFirstRead];
    const ssize_t got = ::pread(fd, buf, kFirstRead, 0);
    if (got < 0)
        return damage(systemError(errno));
    if (got < 4)
        return damage("it is shorter than its header");
    if (size < 0 && size_t(got) < kFirstRead)
        size = got;   // the whole file
    auto claims = [&](int32_t count) {
        if (size < 0) {
            struct stat st {};
            size = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
        }
        const uint64_t have = uint64_t(size) / len;
        return damage("it claims " + std::to_string(count) + " records but holds " +
                      std::to_string(have ? have - 1 : 0));
    };
    const int32_t count = headerCount(buf);
    if (size >= 0 && (uint64_t(count) + 1) * len > uint64_t(size))
        return claims(count);
    s.count = count;
    if (count == 0)
        return s;
    if (got < ssize_t(2 * len))
        return damage("it is shorter than its records");
    const uint64_t lastAt = uint64_t(count) * len;
    uint8_t lastRead[32];
    const uint8_t* last = lastRead;
    if (lastAt + len <= uint64_t(got)) {
        last = buf + lastAt;
    } else {
        const ssize_t n = ::pread(fd, lastRead, len, off_t(lastAt));
        if (n != ssize_t(len)) {
            if (size < 0 && n >= 0)   // the file ends before its count says
                return claims(count);
            return damage("it is shorter than its records");
        }
    }
    const int off = e.layout.offset[ColDate];
    if (!cyymmddToDate(readMbf(buf + len + off), s.first) || !cyymmddToDate(readMbf(last + off), s.last))
        return damage("a record holds no valid date");
    return s;
}

DataSummary cannotOpen(const std::string& why, const Entry& e, const std::string& folder)
{
    DataSummary s;
    const std::string file = e.dataFileName();
    if (errno == ENOENT)
        s.damage = "The data file " + file + " of the security " + e.symbol + " is missing from the folder " +
                   folder + ".";
    else
        s.damage = "The data file " + file + " of the security " + e.symbol + " in the folder " + folder +
                   " cannot be read (" + why + ").";
    return s;
}

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

} // namespace

DataSummary summarizeDataFile(const std::string& path, const Entry& e, const std::string& folder)
{
    uint64_t size = 0;
    std::string why;
    const int fd = openRegularFile(path, O_RDONLY, size, why);
    if (fd < 0)
        return cannotOpen(why, e, folder);
    const Closer closer{fd};
    return summarizeOpenFile(fd, int64_t(size), e, folder);
}

DataSummary summarizeDataFileAt(int folderFd, const FolderIndex& ix, const Entry& e)
{
    const std::string name = e.dataFileName();
    if (ix.unchecked.count(name))
        return summarizeDataFile(ix.pathOf(name), e, ix.folder);
    const int fd = ::openat(folderFd, ix.actualName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        const std::string why = systemError(err);
        errno = err;
        return cannotOpen(why, e, ix.folder);
    }
    const Closer closer{fd};
    return summarizeOpenFile(fd, -1, e, ix.folder);
}

} // namespace metastock::detail
