#include "Format.h"

#include "FaultSeam.h"
#include "metastock/DateNumber.h"
#include "metastock/Error.h"
#include "metastock/Windows1252.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metastock::detail {

std::string systemError(int err)
{
    return std::strerror(err);
}

// ---------------------------------------------------------------- fault seam

namespace faults {
int gActive = 0;
namespace {
int gNth = 0, gErr = 0, gCalls = 0;
}
void arm(int nth, int err)
{
    gNth = nth;
    gErr = err;
    gCalls = 0;
    gActive = 1;
}
void disarm()
{
    gActive = 0;
    gNth = gErr = 0;
}
int calls() { return gCalls; }
bool failSlow()
{
    if (++gCalls != gNth || gErr == 0)
        return false;
    errno = gErr;
    return true;
}
} // namespace faults

int fsOpen(const char* path, int flags, mode_t mode)
{
    return faults::failHere() ? -1 : ::open(path, flags, mode);
}
ssize_t fsWrite(int fd, const void* p, size_t n)
{
    return faults::failHere() ? -1 : ::write(fd, p, n);
}
ssize_t fsPwrite(int fd, const void* p, size_t n, off_t off)
{
    return faults::failHere() ? -1 : ::pwrite(fd, p, n, off);
}
int fsFtruncate(int fd, off_t length)
{
    return faults::failHere() ? -1 : ::ftruncate(fd, length);
}
int fsFchmod(int fd, mode_t mode)
{
    return faults::failHere() ? -1 : ::fchmod(fd, mode);
}
int fsClose(int fd)
{
    if (faults::failHere()) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}
int fsRename(const char* from, const char* to)
{
    return faults::failHere() ? -1 : ::rename(from, to);
}

// ---------------------------------------------------------------- floats

float getIeee(const uint8_t* p)
{
    return std::bit_cast<float>(get32(p));
}

void putIeee(uint8_t* p, float f)
{
    put32(p, std::bit_cast<uint32_t>(f));
}

bool floatToMbf(float f, uint32_t& mbf)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t e = (bits >> 23) & 0xffu;
    if (e == 0) {   // zero or subnormal
        mbf = 0;
        return true;
    }
    if (e >= 254)   // NaN, infinity, or an exponent MBF cannot hold
        return false;
    mbf = ((e + 2) << 24) | (((bits >> 31) & 1u) << 23) | (bits & 0x7fffffu);
    return true;
}

bool doubleToMbf(double v, uint32_t& mbf)
{
    if (!std::isfinite(v))
        return false;
    if (std::fabs(v) >= 1.7014118346046923e38)   // 2^127: float exponent 254 and up
        return false;
    return floatToMbf(static_cast<float>(v), mbf);
}

double shortestDoubleReference(float f)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

double shortestDouble(float f)
{
    if (f == 0.0f)
        return 0.0;
    const double d = f;
    const double a = std::fabs(d);
    static constexpr double p10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const int shift = 150 - int((bits >> 23) & 0xffu);   // f = m * 2^-shift
    if (shift <= 0 && a < 16777216.0) {
        return d;   // a whole number below 2^24: exactly itself
    } else if (shift >= 1 && shift <= 40) {
        // f = m / 2^shift with m the 24-bit mantissa. For k fractional
        // digits, N = m * 10^k (exact in 64 bits) and r = N / 2^shift
        // rounded (ties to even). r / 10^k reads back as f when it lies in
        // f's rounding interval: with D = r * 2^shift - N, when 2|D| < 10^k
        // (4|D| below a power of two, whose lower neighbour is closer), at
        // the edge only for an even mantissa. The first k that passes is
        // the shortest form, r the closest of that length. Values needing
        // more than 8 fractional digits take the general conversion below.
        static constexpr uint64_t i10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
        const bool even = (bits & 1u) == 0;
        const bool powerOfTwo = (bits & 0x7fffffu) == 0;
        const uint64_t half = uint64_t(1) << (shift - 1), mask = (uint64_t(1) << shift) - 1;
        for (int k = 0; k <= 8; ++k) {
            const uint64_t n = m * i10[k];
            uint64_t r = (n + half) >> shift;
            if ((n & mask) == half)
                r &= ~uint64_t(1);   // a tie: to even
            const int64_t diff = int64_t(r << shift) - int64_t(n);
            uint64_t twice = 2 * uint64_t(diff < 0 ? -diff : diff);
            if (diff < 0 && powerOfTwo)
                twice *= 2;
            if (twice < i10[k] || (twice == i10[k] && even)) {
                const double c = double(r) / p10[k];
                return d < 0 ? -c : c;
            }
        }
    } else if (a >= 16777216.0 && a < 1e15) {
        // A whole number. std::to_chars writes it in full (its exact digits)
        // unless the scientific form of its shortest digits is shorter.
        double best = d;
        int dropped = 0;
        for (int j = 1; j <= 14; ++j) {
            const double c = std::round(d / p10[j]) * p10[j];
            if (static_cast<float>(c) != f)
                break;
            best = c;
            dropped = j;
        }
        int digits = 1;   // of the whole number
        while (digits < 15 && a >= p10[digits])
            ++digits;
        uint64_t kept = static_cast<uint64_t>(std::fabs(best) / p10[dropped]);   // whole, below 10^15
        int significant = 1;
        while (significant < 15 && double(kept) >= p10[significant])
            ++significant;
        while (significant > 1 && kept % 10 == 0) {   // rounding may add zeros
            kept /= 10;
            --significant;
        }
        const int scientific = significant + (significant > 1 ? 1 : 0) + 4;   // d.ddde+XX
        return scientific < digits ? best : d;
    }
    return shortestDoubleReference(f);
}

// ---------------------------------------------------------------- dates

namespace {
// What a date field of another program's file may hold: the days of a
// month are not checked (the reader passes such dates on as stored).
bool plausible(int32_t y)
{
    const DateParts p = splitDate(y);
    return p.year >= 1000 && p.year <= 2999 && p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31;
}
std::string trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}
} // namespace

bool cyymmddToDate(float f, int32_t& yyyymmdd)
{
    if (!(std::fabs(f) < 16777216.0f))   // also false for NaN
        return false;
    const auto v = static_cast<int32_t>(f);
    if (static_cast<float>(v) != f)
        return false;
    const int32_t y = v + 19000000;
    if (!plausible(y))
        return false;
    yyyymmdd = y;
    return true;
}

float dateToCyymmdd(int32_t yyyymmdd)
{
    return static_cast<float>(yyyymmdd - 19000000);
}

bool isCalendarDate(int32_t y)
{
    return isStorableDate(y);
}

std::string dateText(int32_t y)
{
    const DateParts p = splitDate(y);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

bool parseDateNumber(const std::string& text, int32_t& value)
{
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 8)
        return false;
    int32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

bool parseDateText(const std::string& text, int32_t& yyyymmdd)
{
    if (trimmed(text).size() != 8)
        return false;
    return parseDateNumber(text, yyyymmdd);
}

// ---------------------------------------------------------------- text

namespace {
// Windows-1252 0x80..0x9F (the code page's one table).
constexpr const char16_t (&kHigh)[32] = kWindows1252High;

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b < 0xA0)
            appendUtf8(out, kHigh[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

bool utf8ToCp1252(std::string_view text, std::string& out, std::string& bad)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (b0 < 0x80) {
            cp = b0;
            n = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            n = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            n = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            n = 4;
        } else {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        if (i + n > text.size()) {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            const auto bk = static_cast<unsigned char>(text[i + k]);
            if ((bk & 0xC0) != 0x80) {
                bad = "bytes that are not UTF-8 text";
                return false;
            }
            cp = (cp << 6) | (bk & 0x3F);
        }
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        const std::string_view ch = text.substr(i, n);
        i += n;
        if (cp < 0x20 || cp == 0x7F) {
            bad = "a control character";
            return false;
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto* hit = std::find(std::begin(kHigh), std::end(kHigh), static_cast<char16_t>(cp <= 0xFFFF ? cp : 0));
        if (cp > 0xFFFF || hit == std::end(kHigh)) {
            bad = "the character \"" + std::string(ch) + "\"";
            return false;
        }
        out += static_cast<char>(0x80 + (hit - std::begin(kHigh)));
    }
    return true;
}

std::string utf8ToFileText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : n == 4 ? (b0 & 0x07u) : b0;
        bool ok = n != 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto bk = static_cast<unsigned char>(text[i + k]);
            ok = (bk & 0xC0) == 0x80;
            cp = (cp << 6) | (bk & 0x3Fu);
        }
        if (!ok) {   // not produced by cp1252ToUtf8 nor let through by utf8ToCp1252
            out += '?';
            ++i;
            continue;
        }
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto* hit = std::find(std::begin(kHigh), std::end(kHigh), static_cast<char16_t>(cp <= 0xFFFF ? cp : 0));
        out += (cp <= 0xFFFF && hit != std::end(kHigh)) ? static_cast<char>(0x80 + (hit - std::begin(kHigh))) : '?';
    }
    return out;
}

std::string_view fieldText(const uint8_t* p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return {reinterpret_cast<const char*>(p), n};
}

void putPadded(uint8_t* p, size_t width, std::string_view text, uint8_t pad)
{
    const size_t n = std::min(width, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, pad, width - n);
}

// ---------------------------------------------------------------- layout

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

// ---------------------------------------------------------------- files

std::string Entry::dataFileName() const
{
    return "F" + std::to_string(fileNumber) + (inXmaster ? ".MWD" : ".DAT");
}

std::string FolderIndex::actualName(const std::string& canonicalName) const
{
    auto it = files.find(canonicalName);
    return it == files.end() ? canonicalName : it->second;
}

std::string FolderIndex::pathOf(const std::string& canonicalName) const
{
    return folder + "/" + actualName(canonicalName);
}

int openRegularFile(const std::string& path, int flags, uint64_t& size, std::string& why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer. Regular files
    // ignore the flag.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = systemError(errno);
        return -1;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
        why = systemError(err);
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        why = "it is not a regular file";
    }
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize, std::string* why)
{
    auto failed = [&](int err, const std::string& reason) {
        errno = err;
        if (why)
            *why = reason;
        return false;
    };
    uint64_t size = 0;
    std::string reason;
    const int fd = openRegularFile(path, O_RDONLY, size, reason);
    if (fd < 0) {
        const int err = errno;
        return failed(err, reason);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        // Room for the size seen now and some growth (a writer may be
        // appending), and never more than the counts can address.
        size_t cap = std::min(maxSize, static_cast<size_t>(std::min<uint64_t>(size, maxSize)) + 4096);
        out.resize(cap);
        size_t got = 0;
        while (got < maxSize) {
            if (got == out.size())
                out.resize(std::min(maxSize, out.size() * 2));
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int err = errno;
                return failed(err, systemError(err));
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    } catch (const std::bad_alloc&) {
        out.clear();
        return failed(ENOMEM, systemError(ENOMEM));
    }
    return true;
}

std::string tempNameFor(const std::string& name)
{
    return "~quillon-" + name + ".tmp";
}

bool isOurTempName(const std::string& name)
{
    return name.size() > 13 && name.compare(0, 9, "~quillon-") == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

std::string newDataTempName(const std::string& dataFile)
{
    return "~quillon-new-" + dataFile + ".tmp";
}

std::string goneDataTempName(const std::string& dataFile)
{
    return "~quillon-gone-" + dataFile + ".tmp";
}

namespace {
// Writes `data` to the file `path` (created or emptied); false with errno
// set when that fails, the file then removed. `like`: a file whose
// permissions (and owner, where allowed) the new one takes, or nullptr.
bool writeFileAt(const std::string& path, const uint8_t* data, size_t size, const char* like)
{
    auto fail = [&](int err) {
        ::unlink(path.c_str());
        errno = err;
        return false;
    };
    const int fd = fsOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    // The replacement keeps the permissions of the file it replaces, and its
    // owner and group where this process may set them (a folder shared by a
    // group stays shared).
    struct stat st {};
    if (like && ::stat(like, &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted for others' files: the temporary stays ours.
        }
        if (fsFchmod(fd, st.st_mode & 07777) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = fsWrite(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {   // 0: no room although no error was given
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(err);
        }
        done += static_cast<size_t>(n);
    }
    if (fsClose(fd) != 0)
        return fail(errno);
    return true;
}

[[noreturn]] void cannotWrite(const std::string& folder, const std::string& name, int err)
{
    throw Error("The file " + name + " in the folder " + folder + " cannot be written (" + systemError(err) + ").");
}
} // namespace

// No fsync: the promise is to survive the process being killed, not the
// machine losing power, and the kernel keeps written pages across a kill.
void writeFileReplacing(const std::string& folder, const std::string& name, const uint8_t* data,
                        size_t size)
{
    const std::string temp = folder + "/" + tempNameFor(name);
    const std::string target = folder + "/" + name;
    if (!writeFileAt(temp, data, size, target.c_str()))
        cannotWrite(folder, name, errno);
    if (fsRename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        cannotWrite(folder, name, err);
    }
}

void writeNewFile(const std::string& folder, const std::string& name, const uint8_t* data, size_t size,
                  const std::string& shownName)
{
    if (!writeFileAt(folder + "/" + name, data, size, nullptr))
        cannotWrite(folder, shownName, errno);
}

// ---------------------------------------------------------------- index files

namespace {
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

int32_t mbfDate(const uint8_t* p)
{
    int32_t d = 0;
    return cyymmddToDate(readMbf(p), d) ? d : 0;
}

int32_t intDate(const uint8_t* p)
{
    const int32_t d = geti32(p);
    return plausible(d) ? d : 0;
}

// The dates of a security without records, as encodeEntry writes them.
void noRecordsAsZero(Entry& e)
{
    if (e.indexFirst == kNoRecordsIndexDate && e.indexLast == kNoRecordsIndexDate)
        e.indexFirst = e.indexLast = 0;
}

[[noreturn]] void damaged(const std::string& file, const std::string& folder, const std::string& why)
{
    throw Error("The index file " + file + " in the folder " + folder + " is damaged (" + why + ").");
}

void setLayout(Entry& e, int fields, uint8_t bitset, const std::string& folder)
{
    if (bitset && layoutFromBitset(bitset, e.layout) && e.layout.fields == fields)
        return;
    const uint8_t derived = bitsetForFields(fields, e.periodicity == 'I');
    if (!derived || !layoutFromBitset(derived, e.layout)) {
        e.layout = Layout{};
        e.damage = "The security " + e.symbol + " in the folder " + folder + " has an unknown record layout (" +
                   std::to_string(fields) + " fields).";
    }
}
} // namespace

namespace {
FolderIndex loadFolderUnguarded(const std::string& folder, bool requireMaster)
{
    FolderIndex ix;
    ix.folder = folder;

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            throw Error("The folder " + folder + " does not exist.");
        throw Error("The folder " + folder + " cannot be read (" + systemError(err) + ").");
    }
    while (dirent* de = ::readdir(dir)) {
        std::string name = de->d_name;
        if (name == "." || name == "..")
            continue;
        std::string key = upper(name);
        auto [it, inserted] = ix.files.emplace(key, name);
        if (!inserted && name == key)   // prefer the upper-case spelling
            it->second = name;
    }
    ::closedir(dir);

    auto readIndex = [&](const char* file, std::vector<uint8_t>& bytes) {
        const size_t cap = file[0] == 'M' ? kMasterMaxBytes : file[0] == 'E' ? kEmasterMaxBytes : kXmasterMaxBytes;
        std::string why;
        if (!readWholeFile(ix.pathOf(file), bytes, cap, &why))
            throw Error("The index file " + std::string(file) + " in the folder " + folder +
                        " cannot be read (" + why + ").");
    };

    if (!ix.files.count("MASTER")) {
        if (requireMaster)
            throw Error("The folder " + folder + " holds no MetaStock data (no MASTER file).");
        return ix;
    }

    // MASTER: the index every reader has.
    std::vector<uint8_t> m;
    readIndex("MASTER", m);
    if (m.size() < kMasterLen)
        damaged("MASTER", folder, "it is shorter than its header");
    const int mcount = get16(m.data());
    if (mcount > kMasterMax)
        damaged("MASTER", folder, "it claims " + std::to_string(mcount) + " securities, more than 255");
    const size_t mhave = m.size() / kMasterLen - 1;
    if (size_t(mcount) > mhave)
        damaged("MASTER", folder, "it claims " + std::to_string(mcount) + " securities but holds " +
                                      std::to_string(mhave));
    ix.hasMaster = true;
    ix.masterHeader.assign(m.begin(), m.begin() + kMasterLen);
    // Records past the count that look like securities: a count that was
    // lowered (or zeroed) by damage. Trailing bytes of another kind are
    // tolerated, as other programs leave them.
    {
        size_t extra = 0;
        for (size_t i = size_t(mcount); i < mhave; ++i) {
            const uint8_t* r = m.data() + kMasterLen * (i + 1);
            if (r[0] == 0 || r[1] != 0x65 || r[4] < 5 || r[4] > 8)
                break;
            ++extra;
        }
        if (extra)
            ix.damage.push_back({"MASTER", "it counts " + std::to_string(mcount) + " securities but holds " +
                                               std::to_string(size_t(mcount) + extra)});
    }
    ix.entries.reserve(size_t(mcount));
    std::vector<int> fields(static_cast<size_t>(mcount));
    for (int i = 0; i < mcount; ++i) {
        const uint8_t* r = m.data() + kMasterLen * size_t(i + 1);
        Entry e;
        std::memcpy(e.masterRaw.data(), r, kMasterLen);
        e.fileNumber = r[0];
        e.symbol = cp1252ToUtf8(fieldText(r + 36, 14));
        e.name = cp1252ToUtf8(fieldText(r + 7, 16));
        e.periodicity = static_cast<char>(r[33]);
        e.interval = get16(r + 34);
        e.indexFirst = mbfDate(r + 25);
        e.indexLast = mbfDate(r + 29);
        noRecordsAsZero(e);
        fields[size_t(i)] = r[4];
        if (e.fileNumber == 0)
            e.damage = "The security " + e.symbol + " has no data file number in the folder " + folder + ".";
        ix.entries.push_back(std::move(e));
    }

    // EMASTER: long names and field bitsets, taken only where the file
    // number matches a MASTER record.
    std::unordered_map<int, const uint8_t*> byNumber;
    std::vector<uint8_t> em;
    if (ix.files.count("EMASTER")) {
        readIndex("EMASTER", em);
        if (em.size() >= kEmasterLen) {
            ix.hasEmaster = true;
            ix.emasterHeader.assign(em.begin(), em.begin() + kEmasterLen);
            const size_t ecount = get16(em.data()), ehave = em.size() / kEmasterLen - 1;
            const size_t n = std::min<size_t>(ecount, ehave);
            if (em.size() < (ecount + 1) * kEmasterLen)
                ix.damage.push_back({"EMASTER", "it counts " + std::to_string(ecount) +
                                                    (ecount == 1 ? " record" : " records") + " but is shorter than that"});
            size_t extra = 0;
            for (size_t i = ecount; i < ehave; ++i) {
                const uint8_t* r = em.data() + kEmasterLen * (i + 1);
                if (r[2] == 0 || r[6] < 5 || r[6] > 8)
                    break;
                ++extra;
            }
            if (extra)
                ix.damage.push_back({"EMASTER", "it counts " + std::to_string(ecount) + " records but holds " +
                                                    std::to_string(ecount + extra)});
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* r = em.data() + kEmasterLen * (i + 1);
                byNumber.emplace(r[2], r);
            }
        } else if (!em.empty()) {
            ix.damage.push_back({"EMASTER", "it is shorter than its header"});
        }
    }
    // EMASTER parallels MASTER. A writer of this library killed between
    // the two files leaves EMASTER with one record more (the security being
    // created or deleted); anything else is damage.
    if (ix.hasEmaster && ix.damage.empty()) {
        std::unordered_map<int, int> named;
        for (const Entry& e : ix.entries)
            if (e.fileNumber != 0)
                ++named[e.fileNumber];
        for (const Entry& e : ix.entries) {
            if (e.fileNumber != 0 && !byNumber.count(e.fileNumber)) {
                ix.damage.push_back({"EMASTER", "it holds no record for F" + std::to_string(e.fileNumber) +
                                                    ".DAT, which MASTER names"});
                break;
            }
        }
        size_t unnamed = 0;
        for (const auto& [number, r] : byNumber)
            unnamed += named.count(number) ? 0 : 1;
        if (unnamed > 1)
            ix.damage.push_back({"EMASTER", "it holds " + std::to_string(unnamed) +
                                                " records for data files that MASTER does not name"});
    }
    for (size_t i = 0; i < ix.entries.size(); ++i) {
        Entry& e = ix.entries[i];
        uint8_t bitset = 0;
        auto it = byNumber.find(e.fileNumber);
        if (it != byNumber.end() && e.fileNumber != 0) {
            const uint8_t* r = it->second;
            e.hasEmaster = true;
            std::memcpy(e.emasterRaw.data(), r, kEmasterLen);
            bitset = r[7];
            const std::string_view longName = fieldText(r + 139, 45);
            if (longName.size() > 16)
                e.name = cp1252ToUtf8(longName);
        }
        if (e.damage.empty())
            setLayout(e, fields[i], bitset, folder);
    }

    // XMASTER: the securities beyond MASTER's 255.
    if (ix.files.count("XMASTER")) {
        ix.xmasterPresent = true;
        std::vector<uint8_t> x;
        readIndex("XMASTER", x);
        const bool magic = x.size() >= kXmasterLen && std::memcmp(x.data(), kXmasterMagic, 4) == 0;
        if (!magic) {
            // Not an XMASTER this library understands. Harmless while MASTER
            // has room (the file is not in use then); otherwise securities
            // would silently go missing.
            if (mcount >= kMasterMax)
                damaged("XMASTER", folder, "it does not start as an XMASTER file does");
        } else {
            const int xcount = get16(x.data() + 10);
            const size_t xhave = x.size() / kXmasterLen - 1;
            if (size_t(xcount) > xhave)
                damaged("XMASTER", folder, "it claims " + std::to_string(xcount) +
                                               " securities but holds " + std::to_string(xhave));
            size_t extra = 0;
            for (size_t i = size_t(xcount); i < xhave; ++i) {
                const uint8_t* r = x.data() + kXmasterLen * (i + 1);
                if (r[0] != 0x01 || get16(r + 65) < 256 || !(r[70] & kBitDate))
                    break;
                ++extra;
            }
            if (extra)
                ix.damage.push_back({"XMASTER", "it counts " + std::to_string(xcount) + " securities but holds " +
                                                    std::to_string(size_t(xcount) + extra)});
            ix.xmasterValid = true;
            ix.xmasterHeader.assign(x.begin(), x.begin() + kXmasterLen);
            ix.xmasterNext = get16(x.data() + 18);
            ix.entries.reserve(ix.entries.size() + size_t(xcount));
            for (int i = 0; i < xcount; ++i) {
                const uint8_t* r = x.data() + kXmasterLen * size_t(i + 1);
                Entry e;
                e.inXmaster = true;
                std::memcpy(e.xmasterRaw.data(), r, kXmasterLen);
                e.symbol = cp1252ToUtf8(fieldText(r + 1, 14));
                e.name = cp1252ToUtf8(fieldText(r + 16, 45));
                e.periodicity = static_cast<char>(r[62]);
                e.interval = get16(r + 63);
                e.fileNumber = get16(r + 65);
                e.indexFirst = intDate(r + 108);
                e.indexLast = intDate(r + 116);
                noRecordsAsZero(e);
                if (e.fileNumber == 0)
                    e.damage = "The security " + e.symbol + " has no data file number in the folder " + folder + ".";
                else if (!layoutFromBitset(r[70], e.layout))
                    e.damage = "The security " + e.symbol + " in the folder " + folder +
                               " has an unknown record layout.";
                ix.entries.push_back(std::move(e));
            }
        }
    }
    // A data file a killed create or delete left under its temporary name,
    // which the index still names: read it there (the next writer gives it
    // its name back).
    for (const Entry& e : ix.entries) {
        const std::string file = e.dataFileName();
        if (e.fileNumber == 0 || ix.files.count(file))
            continue;
        for (const std::string& tempName : {newDataTempName(file), goneDataTempName(file)}) {
            const auto temp = ix.files.find(upper(tempName));
            if (temp != ix.files.end()) {
                ix.files.emplace(file, temp->second);
                break;
            }
        }
    }
    return ix;
}
} // namespace

FolderIndex loadFolder(const std::string& folder, bool requireMaster)
{
    try {
        return loadFolderUnguarded(folder, requireMaster);
    } catch (const std::bad_alloc&) {   // sizes are capped; this is the last guard
        throw Error("The folder " + folder + " cannot be read (" + systemError(ENOMEM) + ").");
    }
}

// ---------------------------------------------------------------- writing the index

namespace {
// Lossless: text read from the files goes back byte for byte; new text was
// checked (utf8ToCp1252) before it became an entry's.
std::string toFile(const std::string& utf8)
{
    return utf8ToFileText(utf8);
}

void putMbfDate(uint8_t* p, int32_t date)
{
    uint32_t v = 0;
    if (date)
        floatToMbf(dateToCyymmdd(date), v);
    put32(p, v);
}

void putIeeeDate(uint8_t* p, int32_t date)
{
    putIeee(p, date ? dateToCyymmdd(date) : 0.0f);
}

std::vector<uint8_t> serial(const FolderIndex& ix)
{
    if (ix.masterHeader.size() >= kMasterLen)
        return {ix.masterHeader.begin() + 49, ix.masterHeader.begin() + 53};
    return {0, 0, 0, 0};
}

void masterCounters(const FolderIndex& ix, uint16_t& count, uint16_t& highest)
{
    count = 0;
    highest = 0;
    for (const Entry& e : ix.entries) {
        if (e.inXmaster)
            continue;
        ++count;
        highest = std::max(highest, e.fileNumber);
    }
}
} // namespace

void encodeEntry(Entry& e)
{
    // A security without records: dates strict readers take, read back as 0.
    const int32_t first = e.indexFirst ? e.indexFirst : kNoRecordsIndexDate;
    const int32_t last = e.indexLast ? e.indexLast : kNoRecordsIndexDate;
    const std::string sym = toFile(e.symbol);
    const std::string name = toFile(e.name);
    const char period = e.periodicity;
    if (!e.inXmaster) {
        uint8_t* r = e.masterRaw.data();
        if (e.damage.empty()) {
            r[0] = static_cast<uint8_t>(e.fileNumber);
            r[1] = 0x65;
            r[2] = 0;
            r[3] = static_cast<uint8_t>(e.layout.recordLength());
            r[4] = e.layout.fields;
            r[5] = r[6] = 0;
            putPadded(r + 7, 16, name, ' ');
            r[23] = 0;
            putMbfDate(r + 25, first);
            putMbfDate(r + 29, last);
            r[33] = static_cast<uint8_t>(period);
            put16(r + 34, e.interval);
            putPadded(r + 36, 14, sym, ' ');
            r[50] = ' ';
            if (r[51] != '*')
                r[51] = ' ';
            r[52] = 0;
        }
        uint8_t* x = e.emasterRaw.data();
        if (!e.hasEmaster) {
            e.emasterRaw.fill(0);
            e.hasEmaster = true;
        } else if (!e.damage.empty()) {
            return;
        }
        x[0] = x[1] = 0x36;
        x[2] = static_cast<uint8_t>(e.fileNumber);
        x[3] = x[4] = x[5] = 0;
        x[6] = e.damage.empty() ? e.layout.fields : r[4];
        x[7] = e.layout.bitset;
        x[8] = 0;
        x[9] = r[51] == '*' ? '*' : ' ';
        x[10] = 0;
        putPadded(x + 11, 21, sym.substr(0, 14), 0);
        putPadded(x + 32, 16, name.substr(0, 16), 0);
        std::memset(x + 48, 0, 12);
        x[60] = static_cast<uint8_t>(period);
        x[61] = 0;
        put16(x + 62, e.interval);
        putIeeeDate(x + 64, first);
        putIeeeDate(x + 72, last);
        put32(x + 126, static_cast<uint32_t>(first));
        x[130] = 0;
        if (name.size() > 16)
            putPadded(x + 139, 45, name, 0);
        else
            std::memset(x + 139, 0, 45);
        std::memset(x + 184, 0, 8);
    } else {
        if (!e.damage.empty())
            return;
        uint8_t* r = e.xmasterRaw.data();
        r[0] = 0x01;
        putPadded(r + 1, 15, sym.substr(0, 14), 0);
        putPadded(r + 16, 46, name.substr(0, 45), 0);
        r[62] = static_cast<uint8_t>(period);
        put16(r + 63, e.interval);
        put16(r + 65, e.fileNumber);
        r[67] = r[68] = r[69] = 0;
        r[70] = e.layout.bitset;
        std::memset(r + 71, 0, 9);
        std::memset(r + 88, 0, 16);
        put32(r + 104, static_cast<uint32_t>(first));
        put32(r + 108, static_cast<uint32_t>(first));
        put32(r + 112, 0);
        put32(r + 116, static_cast<uint32_t>(last));
        std::memset(r + 120, 0, 30);
    }
}

bool indexDatesCurrent(const Entry& e)
{
    if (!e.damage.empty())
        return true;
    Entry want = e;
    encodeEntry(want);
    auto same = [](const auto& have, const auto& wanted, size_t from, size_t to) {
        return std::memcmp(have.data() + from, wanted.data() + from, to - from) == 0;
    };
    if (e.inXmaster)
        return same(e.xmasterRaw, want.xmasterRaw, 104, 112) && same(e.xmasterRaw, want.xmasterRaw, 116, 120);
    if (!same(e.masterRaw, want.masterRaw, 25, 33))
        return false;
    return !e.hasEmaster || (same(e.emasterRaw, want.emasterRaw, 64, 68) && same(e.emasterRaw, want.emasterRaw, 72, 76) &&
                             same(e.emasterRaw, want.emasterRaw, 126, 130));
}

std::vector<uint8_t> buildMaster(const FolderIndex& ix)
{
    uint16_t count = 0, highest = 0;
    masterCounters(ix, count, highest);
    std::vector<uint8_t> out(kMasterLen * (size_t(count) + 1), 0);
    if (ix.masterHeader.size() == kMasterLen)
        std::memcpy(out.data(), ix.masterHeader.data(), kMasterLen);
    put16(out.data(), count);
    put16(out.data() + 2, highest);
    size_t at = kMasterLen;
    for (const Entry& e : ix.entries) {
        if (e.inXmaster)
            continue;
        std::memcpy(out.data() + at, e.masterRaw.data(), kMasterLen);
        at += kMasterLen;
    }
    return out;
}

std::vector<uint8_t> buildEmaster(const FolderIndex& ix)
{
    uint16_t count = 0, highest = 0;
    masterCounters(ix, count, highest);
    std::vector<uint8_t> out(kEmasterLen * (size_t(count) + 1), 0);
    if (ix.emasterHeader.size() == kEmasterLen)
        std::memcpy(out.data(), ix.emasterHeader.data(), kEmasterLen);
    else
        std::memcpy(out.data() + 49, serial(ix).data(), 4);
    put16(out.data(), count);
    put16(out.data() + 2, highest);
    size_t at = kEmasterLen;
    for (const Entry& e : ix.entries) {
        if (e.inXmaster)
            continue;
        std::memcpy(out.data() + at, e.emasterRaw.data(), kEmasterLen);
        at += kEmasterLen;
    }
    return out;
}

std::vector<uint8_t> buildXmaster(const FolderIndex& ix)
{
    uint16_t count = 0;
    uint32_t highest = 0;
    for (const Entry& e : ix.entries) {
        if (!e.inXmaster)
            continue;
        ++count;
        highest = std::max<uint32_t>(highest, e.fileNumber);
    }
    std::vector<uint8_t> out(kXmasterLen * (size_t(count) + 1), 0);
    if (ix.xmasterValid && ix.xmasterHeader.size() == kXmasterLen) {
        std::memcpy(out.data(), ix.xmasterHeader.data(), kXmasterLen);
    } else {
        std::memcpy(out.data(), kXmasterMagic, 4);
        std::memcpy(out.data() + 6, serial(ix).data(), 4);
    }
    put16(out.data() + 10, count);
    put16(out.data() + 12, 0);
    put16(out.data() + 14, count);
    put16(out.data() + 16, 0);
    uint32_t next = std::max<uint32_t>({highest + 1, 256u, ix.xmasterNext});
    put16(out.data() + 18, static_cast<uint16_t>(std::min<uint32_t>(next, 0xffff)));
    put16(out.data() + 20, 0);
    size_t at = kXmasterLen;
    for (const Entry& e : ix.entries) {
        if (!e.inXmaster)
            continue;
        std::memcpy(out.data() + at, e.xmasterRaw.data(), kXmasterLen);
        at += kXmasterLen;
    }
    return out;
}

// ---------------------------------------------------------------- data files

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
