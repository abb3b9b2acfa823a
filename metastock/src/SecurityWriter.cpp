#include "metastock/SecurityWriter.h"

#include "DataFileWriter.h"
#include "FolderLock.h"
#include "Format.h"
#include "IndexWriter.h"
#include "PendingRecords.h"
#include "metastock/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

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
// One writer per folder: FolderLock, held from OpenFolder to CloseFolder.
//
// The parts: FolderLock (the lock), IndexWriter (the index files and their
// dates), DataFileWriter (the current security's data file) with
// PendingRecords (its edits in memory); this file orders them into the
// calls of the public contract.

namespace metastock {

using namespace detail;

namespace {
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
    FolderLock lock;
    IndexWriter index;
    FolderIndex& ix = index.ix;
    int& writes = index.writes;
    // A security created and deleted again with nothing written in between
    // (an import undone) counts as no change: the writes before it stand.
    int writesBeforeCreate = 0, writesAfterCreate = 0;
    bool indexCreated = false;   // the folder had no MASTER at OpenFolder
    // The security created last, and XMASTER's next number before it: an
    // import that deletes it again leaves XMASTER as it was.
    std::string lastCreated;
    uint16_t xmasterNextBefore = 0;

    // The current security.
    DataFileWriter data{index.ix};
    std::string sharedWith;                 // another entry naming the same data file

    long cur() const { return data.index(); }
    PendingRecords& pending() { return data.pending(); }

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
        if (cur() < 0)
            throw Error("No security of the folder " + folder() + " is selected.");
        return ix.entries[size_t(cur())];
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

    // ------------------------------------------------------------ the current security

    void dropCurrent()
    {
        data.drop();
        sharedWith.clear();
    }

    void attach(long index_)
    {
        dropCurrent();
        data.attach(index_);
        sharedWith = index.sharerOf(index_);
    }

    // Writes the current security's changes; the index dates follow at
    // CloseFolder.
    void flush()
    {
        if (cur() < 0 || !pending().dirty())
            return;
        data.flush(writes);
        Entry& e = ix.entries[size_t(cur())];
        const PendingRecords& p = pending();
        if (e.indexFirst != p.storedFirst() || e.indexLast != p.storedLast()) {
            e.indexFirst = p.storedFirst();
            e.indexLast = p.storedLast();
            e.indexStale = true;
        }
    }

    // Writes the current security's changes and leaves none current. When
    // the writing fails, its unwritten changes are dropped all the same (a
    // caller who wants to retry calls Flush, which keeps them), so the
    // writer goes on with the next security.
    void closeCurrent()
    {
        if (cur() < 0)
            return;
        try {
            flush();
        } catch (const Error& err) {
            const std::string symbol = ix.entries[size_t(cur())].symbol;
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

    // The record of that date, which must exist.
    const RecordBytes& recordOf(const Entry& e, int32_t key)
    {
        const RecordBytes* r = pending().find(key);
        if (!r)
            throw Error("The security " + e.symbol + " in the folder " + folder() + " holds no record dated " +
                        dateText(key) + ".");
        return *r;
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
    d->lock.acquire(folder);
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
        d->lock.release();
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
    d->open = true;
    d->writes = 0;
    d->indexCreated = !d->ix.hasMaster;
    d->lastCreated.clear();
    d->index.rebuildMap();
    d->index.healAtOpen();
}

bool SecurityWriter::SecurityExists(const std::string& symbol) const
{
    d->requireOpen();
    return d->index.find(symbol) >= 0;
}

void SecurityWriter::CreateSecurity(const std::string& symbol, const std::string& name, int32_t periodicity)
{
    d->requireOpen();
    const auto names = d->checkNames(symbol, name);
    static constexpr char letters[] = {'D', 'W', 'M'};
    if (periodicity < 1 || periodicity > 3)
        throw Error("The periodicity " + std::to_string(periodicity) +
                    " is not one of 1 (daily), 2 (weekly) or 3 (monthly).");
    if (d->index.find(names.symbol) >= 0)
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
    std::vector<IndexWriter::Saved> saved;
    for (const char* indexFile : x ? std::vector<const char*>{"XMASTER"} : std::vector<const char*>{"MASTER", "EMASTER"})
        saved.push_back(d->index.save(indexFile));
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
        d->index.writeIndexFor(x, false);   // changes nothing in memory but the entry when it fails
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
            for (const IndexWriter::Saved& old : saved)
                d->index.restore(old);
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
            d->index.rebuildMap();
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
    d->index.addFileUser(e, index);
    d->attach(static_cast<long>(index));
}

void SecurityWriter::DeleteSecurity(const std::string& symbol)
{
    d->requireOpen();
    const long i = d->index.find(symbol);
    if (i < 0)
        throw Error("The security " + symbol + " is not in the folder " + d->folder() + ".");
    d->refuseReadOnly(d->ix.entries[size_t(i)]);
    if (d->cur() == i)
        d->dropCurrent();   // its pending changes go with it
    const Entry gone = d->ix.entries[size_t(i)];
    // Its data file (unless another entry names it too) is moved aside
    // first and removed last, so that a kill in between leaves no data file
    // that no index names.
    const std::string file = gone.dataFileName();
    const bool ownsFile = gone.fileNumber != 0 && d->index.sharerOf(i).empty() && d->ix.files.count(file);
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
            d->index.writeIndexFor(gone.inXmaster, true);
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
    if (d->cur() > i)
        d->data.renumber(d->cur() - 1);
    d->index.rebuildMap();
    if (d->cur() >= 0)
        d->sharedWith = d->index.sharerOf(d->cur());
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
    const long i = d->index.find(symbol);
    if (i < 0)
        throw Error("The security " + symbol + " is not in the folder " + d->folder() + ".");
    const auto names = d->checkNames(newSymbol, newName);
    const long other = d->index.find(names.symbol);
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
        d->index.writeIndexFor(e.inXmaster, false);
    } catch (...) {
        d->ix.entries[size_t(i)] = before;
        throw;
    }
    d->index.rebuildMap();
}

void SecurityWriter::SelectSecurity(const std::string& symbol)
{
    d->requireOpen();
    d->closeCurrent();
    const long i = d->index.find(symbol);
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
    const RecordBytes rb = d->data.encode(date, open, high, low, close, volume, openInterest);
    if (!d->pending().add(date, rb, kMaxRecords))   // one record per date: a date held is replaced
        throw Error("The security " + e.symbol + " in the folder " + d->folder() +
                    " already holds 65,534 records, the most a MetaStock data file can hold.");
}

bool SecurityWriter::RecordExists(const std::string& date) const
{
    const int32_t key = d->keyOf(d->current(), date);
    return d->pending().contains(key);
}

void SecurityWriter::DeleteRecord(const std::string& date)
{
    Entry& e = d->changeable();
    const int32_t key = d->keyOf(e, date);
    d->recordOf(e, key);
    d->pending().erase(key);
}

void SecurityWriter::DeleteRecords(const std::string& fromDate, const std::string& toDate)
{
    Entry& e = d->changeable();
    int32_t from = 0, to = 0;
    for (const auto& [text, value] : {std::pair{&fromDate, &from}, std::pair{&toDate, &to}})
        if (!parseDateNumber(*text, *value))
            throw Error("\"" + *text + "\", given for the security " + e.symbol + " in the folder " + d->folder() +
                        ", is not a date of the form yyyymmdd.");
    d->pending().eraseRange(from, to);
}

void SecurityWriter::ChangeRecord(const std::string& date, const std::string&, int32_t, double open,
                                  double high, double low, double close, double volume, double openInterest)
{
    Entry& e = d->changeable();
    const int32_t key = d->keyOf(e, date);
    const RecordBytes& stored = d->recordOf(e, key);
    RecordBytes rb = d->data.encode(key, open, high, low, close, volume, openInterest);
    if (openInterest == -1.0 && e.layout.has(ColOpenInt)) {   // keep what is stored
        const int off = e.layout.offset[ColOpenInt];
        std::memcpy(rb.data() + off, stored.data() + off, 4);
    }
    d->pending().replace(key, rb);
}

void SecurityWriter::DiscardChanges()
{
    if (!d->open || d->cur() < 0)
        return;
    const long index = d->cur();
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
        d->index.healIndexDates();
        d->index.writeStaleDates();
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
    d->lock.release();
    d->open = false;
    d->index.clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace metastock
