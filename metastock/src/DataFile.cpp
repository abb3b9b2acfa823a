#include "DataFile.h"

#include "DateCodec.h"
#include "FileIo.h"
#include "IndexFiles.h"

#include <bit>
#include <cerrno>

#include <fcntl.h>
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

DataSummary summarizeDataFile(const std::string& path, const Entry& e, const std::string& folder)
{
    DataSummary s;
    const std::string file = e.dataFileName();
    auto damage = [&](const std::string& why) {
        s.damage = "The data file " + file + " of the security " + e.symbol + " in the folder " +
                   folder + " is damaged (" + why + ").";
        s.count = s.first = s.last = 0;
        return s;
    };
    uint64_t size = 0;
    std::string why;
    const int fd = openRegularFile(path, O_RDONLY, size, why);
    if (fd < 0) {
        if (errno == ENOENT)
            s.damage = "The data file " + file + " of the security " + e.symbol +
                       " is missing from the folder " + folder + ".";
        else
            s.damage = "The data file " + file + " of the security " + e.symbol + " in the folder " +
                       folder + " cannot be read (" + why + ").";
        return s;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const size_t len = e.layout.recordLength();
    uint8_t buf[64] = {};   // header + first record, 2 x at most 32 bytes
    const ssize_t got = ::pread(fd, buf, 2 * len, 0);
    if (got < 0)
        return damage(systemError(errno));
    if (got < 4)
        return damage("it is shorter than its header");
    const int32_t count = headerCount(buf);
    if ((uint64_t(count) + 1) * len > size)
        return damage("it claims " + std::to_string(count) + " records but holds " +
                      std::to_string(size / len ? size / len - 1 : 0));
    s.count = count;
    if (count == 0)
        return s;
    if (got < ssize_t(2 * len))
        return damage("it is shorter than its records");
    uint8_t last[32];
    if (::pread(fd, last, len, off_t(uint64_t(count) * len)) != ssize_t(len))
        return damage("it is shorter than its records");
    const int off = e.layout.offset[ColDate];
    if (!cyymmddToDate(readMbf(buf + len + off), s.first) || !cyymmddToDate(readMbf(last + off), s.last))
        return damage("a record holds no valid date");
    return s;
}

} // namespace metastock::detail
