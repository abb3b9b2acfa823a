#pragma once
// Reads one MetaStock data folder: its securities and their price records.
//
// Text in and out is UTF-8; the files hold single-byte Windows-1252 text and
// the library converts both ways without loss. Dates are yyyymmdd integers
// (0 = no date); prices and volumes are doubles, each the shortest decimal
// that reads back as the float stored in the file (79.97, not 79.9700012207).
//
// Every failing call throws metastock::Error and leaves the reader usable:
// a failed OpenFolder leaves no folder open, a failed Select* leaves no
// security current.
//
// Calling orders:
//   listing: OpenFolder; while SecuritiesLeft() >= 1 { MoveNextSecurity();
//            getters } CloseFolder
//   reading: OpenFolder; SelectSecurity / SelectSecurityByName; getters;
//            while RecordsLeft() >= 1 { MoveNextRecord(); record getters }
//            CloseSecurity; CloseFolder (in either order)
//   in bulk: ListSecurities() for the whole listing (ListIndex() without the
//            data files); ReadRecords() for every record of the current
//            security (ReadStoredRecords() with the values as stored)
//
// Several readers, in one process or many, may read one folder and one
// security at once, also while a writer changes it: every file is read whole
// as the writer left it.
//
// Damaged folders: OpenFolder fails when MASTER is missing, cut short or
// claims more securities than it holds (likewise an XMASTER in use). Damage
// that still lets the index be read (EMASTER cut short, securities past a
// lowered count, EMASTER not pairing with MASTER) is read past as far as
// it goes, and GetWarnings names the file and what is wrong with it. A
// security whose data file is missing or damaged still lists (its dates and
// count read 0); selecting it fails with the reason. EMASTER only adds long
// names and field sets to MASTER's records of the same file number; an
// XMASTER that is no XMASTER file is passed over while MASTER has room.
// Index files and data files must be regular files: a FIFO, device or
// folder of that name is refused as unreadable, without waiting.
//
// Record order: the format keeps a data file's records in date order, and
// listing relies on it: it reads only the header, first and last record,
// and so reports the first and last records as stored. Selecting reads the
// whole file and gives its records (and GetFirstDate/GetLastDate) in true
// date order even where another program stored them out of order.
#include "metastock/Record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace metastock {

class SecurityReader {
public:
    SecurityReader();
    ~SecurityReader();
    SecurityReader(const SecurityReader&) = delete;
    SecurityReader& operator=(const SecurityReader&) = delete;

    // Opens a folder, positioned before its first security. Fails when the
    // folder holds no MetaStock index (no MASTER). A folder left open is
    // closed first.
    void OpenFolder(const std::string& folder);
    // What OpenFolder found damaged in the index files but read past, one
    // sentence each naming the file ("The index file EMASTER in the folder
    // ... is damaged (...)."); empty for a sound folder.
    std::vector<std::string> GetWarnings() const;
    // Securities not yet visited by MoveNextSecurity.
    int32_t SecuritiesLeft() const;
    // Makes the next security current (MASTER order, then XMASTER order).
    void MoveNextSecurity();
    // Makes the security current, before its oldest record. Symbols are
    // compared exactly; names too.
    void SelectSecurity(const std::string& symbol);
    void SelectSecurityByName(const std::string& name);

    // Of the current security.
    std::string GetSecurityName() const;
    std::string GetSymbol() const;
    std::string GetFileName() const;   // "F12.DAT", "F256.MWD"
    // First and last dates and the count of the records the data file holds
    // (not what the index files claim): 0, 0, 0 for a security without records.
    int32_t GetFirstDate() const;
    int32_t GetLastDate() const;
    int32_t GetRecordCount() const;
    // 1 daily ('D'), 2 weekly ('W'), 3 monthly ('M'), 4 intraday ('I'),
    // 5 quarterly ('Q'), 6 yearly ('Y'), 0 any other letter.
    int32_t GetPeriodicity() const;

    // RecordField bits of the current security's records (0 for an unknown
    // record layout).
    uint8_t GetFields() const;

    // Every security of the open folder in listing order, each as the
    // getters give it right after MoveNextSecurity (first and last record as
    // stored). Leaves the current security and the listing position as they
    // are. Each data file is opened once and read in one call (two above
    // 4 KB); a folder of 1,024 securities and more is read on up to 4
    // threads, as many as the cores the process may run on.
    std::vector<SecuritySummary> ListSecurities() const;
    // The same from the index files alone: symbol, name, file name,
    // periodicity and fields, with dates and count 0; no data file is
    // opened. For a caller that reads every security anyway.
    std::vector<SecuritySummary> ListIndex() const;

    // Accepted and ignored.
    void SetReadOption(int32_t option);

    // Records of the current security not yet visited by MoveNextRecord.
    int32_t RecordsLeft() const;
    // Next record, in ascending date (and time) order.
    void MoveNextRecord();
    int32_t GetDate() const;
    int32_t GetTime() const;           // hhmmss for intraday records, else 0
    double GetOpen() const;            // 0 where the security has no open
    double GetHigh() const;
    double GetLow() const;
    double GetClose() const;
    double GetVolume() const;
    double GetOpenInterest() const;    // 0 where the security has none

    // Every record of the current security, in the order MoveNextRecord
    // gives them, whatever the record position (which stays as it is).
    // A security made current by MoveNextSecurity is read as SelectSecurity
    // reads it, and fails as that does; it is selected from then on. The
    // second form reuses the caller's vector (cleared first).
    std::vector<Record> ReadRecords();
    void ReadRecords(std::vector<Record>& out);
    // The same records with their values as stored (StoredRecord), read and
    // failing as ReadRecords does.
    void ReadStoredRecords(std::vector<StoredRecord>& out);
    // Of those, the `count` from number `first` on (fewer at the end; none
    // past it): a long security in pieces that stay in the cache.
    void ReadStoredRecords(std::vector<StoredRecord>& out, int32_t first, int32_t count);

    void CloseSecurity();
    void CloseFolder();

    struct Impl;
private:
    std::vector<SecuritySummary> list(bool readDataFiles) const;
    void loadCurrent();
    std::unique_ptr<Impl> d;
};

} // namespace metastock
