#include "IndexWriter.h"

#include "metastock/Error.h"

#include <cerrno>

#include <unistd.h>

namespace metastock::detail {

void IndexWriter::rebuildMap()
{
    bySymbol_.clear();
    fileUsers_.clear();
    for (size_t i = 0; i < ix.entries.size(); ++i) {
        bySymbol_.emplace(ix.entries[i].symbol, i);
        if (ix.entries[i].fileNumber != 0)
            ++fileUsers_[fileKey(ix.entries[i])];
    }
}

long IndexWriter::find(const std::string& symbol) const
{
    auto it = bySymbol_.find(symbol);
    return it == bySymbol_.end() ? -1 : static_cast<long>(it->second);
}

std::string IndexWriter::sharerOf(long index) const
{
    const Entry& e = ix.entries[size_t(index)];
    const auto it = fileUsers_.find(fileKey(e));
    if (e.fileNumber == 0 || it == fileUsers_.end() || it->second < 2)
        return {};
    for (size_t i = 0; i < ix.entries.size(); ++i)
        if (long(i) != index && fileKey(ix.entries[i]) == fileKey(e))
            return ix.entries[i].symbol;
    return {};
}

void IndexWriter::writeMasterPair(bool masterFirst)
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

void IndexWriter::writeXmaster()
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

void IndexWriter::writeIndexFor(bool xmaster, bool masterFirst)
{
    if (xmaster)
        writeXmaster();
    else
        writeMasterPair(masterFirst);
}

IndexWriter::Saved IndexWriter::save(const char* canonical) const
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

void IndexWriter::restore(const Saved& sv) const
{
    if (sv.had)
        writeFileReplacing(folder(), sv.name, sv.bytes.data(), sv.bytes.size());
    else if (::unlink((folder() + "/" + sv.name).c_str()) != 0 && errno != ENOENT)
        throw Error("The file " + sv.name + " in the folder " + folder() + " cannot be removed (" +
                    systemError(errno) + ").");
}

void IndexWriter::markLaggingDates()
{
    for (size_t i = 0; i < ix.entries.size(); ++i) {
        Entry& e = ix.entries[i];
        if (e.indexStale || !e.damage.empty() || e.readOnly() || !sharerOf(long(i)).empty())
            continue;
        const DataSummary sum = summarizeDataFile(ix.pathOf(e.dataFileName()), e, folder());
        if (!sum.damage.empty() || sum.first > sum.last)
            continue;
        // Compared as stored, field by field: a security whose one record
        // is dated 1900-01-01 reads back as one without records, and
        // holds the same bytes.
        e.indexFirst = sum.first;
        e.indexLast = sum.last;
        if (!indexDatesCurrent(e))
            e.indexStale = true;
    }
}

void IndexWriter::healIndexDates()
{
    if (writes == 0 || datesHealed)
        return;
    markLaggingDates();
}

void IndexWriter::healAtOpen()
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

void IndexWriter::writeStaleDates()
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

void IndexWriter::addFileUser(const Entry& e, size_t index)
{
    bySymbol_.emplace(e.symbol, index);
    ++fileUsers_[fileKey(e)];
}

void IndexWriter::clear()
{
    ix = FolderIndex{};
    bySymbol_.clear();
}

} // namespace metastock::detail
