#include "IndexFiles.h"

#include "DateCodec.h"
#include "FileIo.h"
#include "Text1252.h"
#include "metastock/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <dirent.h>

namespace metastock::detail {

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
    return isPlausibleDate(d) ? d : 0;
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
        if (de->d_type != DT_REG)
            ix.unchecked.insert(key);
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
                if (ix.unchecked.count(temp->first))
                    ix.unchecked.insert(file);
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

} // namespace metastock::detail
