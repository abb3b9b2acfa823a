#pragma once
// Changes one MetaStock data folder: creates, renames and deletes securities
// and adds, changes and deletes their price records.
//
// Text is UTF-8 (stored as Windows-1252; text that has no form there is
// refused). Record dates passed as integers are yyyymmdd; the date texts of
// RecordExists, DeleteRecord, DeleteRecords and ChangeRecord are eight digits
// yyyymmdd. Every failing call throws metastock::Error with a sentence for
// the user and changes nothing.
//
// Semantics:
// - Records stay in ascending date order whatever order they are added in,
//   one record per date: AddRecord of a date already stored replaces it.
// - DeleteRecords(from, to) removes the records dated from..to, both ends
//   included.
// - SelectSecurity of an unknown symbol fails and leaves no security
//   current; record calls then fail until the next select or create.
// - CreateSecurity of a symbol the folder has fails (delete it first). A
//   symbol longer than 14 characters or a name longer than 45 is refused.
// - A security holds at most 65,534 records; AddRecord of one more fails.
// - New securities have 7 fields (Date Open High Low Close Volume
//   OpenInterest); an existing security keeps its own fields. Intraday
//   securities are read-only.
// - NaN, infinite and out-of-range values are refused.
// - Changes are in the files when Flush, CloseSecurity or CloseFolder
//   returns; a crash at any moment leaves every file whole.
// - One writer at a time per folder, across processes: OpenFolder of a
//   folder another writer has open fails.
// - Record dates must be calendar dates of the years 1900 to 2099.
//   DeleteRecord and ChangeRecord of a date without a record fail;
//   DeleteRecords takes any number of up to eight digits ("0" = from the
//   start) and deletes nothing when from > to.
// - Trailing blanks of symbols and names are dropped (the files pad with
//   blanks); control characters are refused.
// - Intraday securities are read-only: adding, changing or deleting their
//   records, renaming and deleting them all fail with a message saying so.
// - The first and last dates in the index files (every date field of a
//   security's entries) are brought up to date at OpenFolder for every
//   security whose dates lag its data file (left by an interrupted writer or
//   another program), even when nothing else is written; when that fails,
//   the folder stays as it was and CloseFolder tries again after a change.
//   The dates of the securities changed follow at CloseFolder; the reader
//   takes them from the data files. When writing them fails, CloseFolder
//   says so and that every change is stored.
// - A security without records holds 1900-01-01 as its first and last
//   dates in the index files (strict readers refuse 0 there); it reads as
//   holding no records.
// - OpenFolder refuses a folder whose index files are damaged (a file cut
//   short of its count, securities past a count, EMASTER not pairing with
//   MASTER beyond the one security an interrupted create or delete leaves),
//   naming the file, so the damage is never made worse.
// - Data files are taken to hold their records in date order, as the format
//   requires (selecting reads only the header, first and last record). A
//   file that shows otherwise where that costs nothing (its first record
//   dated on or after its last, or any disorder in a file of up to 4,096
//   bytes) is read whole at selection, and the next change writes it back
//   in order.
// - When a change needs a whole data file that holds a date twice (written
//   so by another program), one record per date is kept: the later one in
//   the file.
// - Texts read from the files (names, symbols, control characters
//   included) are written back byte for byte when an index file is
//   rewritten; only new text is checked.
// - Two index entries naming one data file (a damaged index) both read, but
//   their records cannot be changed; deleting one keeps the file the other
//   names. A data file that no entry names is never overwritten or deleted:
//   when such files hold every free number from F1.DAT to F255.DAT,
//   CreateSecurity fails (until MASTER holds 255 securities; then XMASTER
//   takes new ones).
// - When writing the current security's changes fails, the files stay as
//   they were and Flush keeps the changes (call Flush or CloseSecurity
//   again to retry, or DiscardChanges to drop them). A call that moves on
//   (Select*, CreateSecurity, CloseSecurity, CloseFolder) drops them, leaves
//   no security current, and fails with a message saying they were dropped.
// - Rewritten files keep the permissions (and, where allowed, the owner and
//   group) of the files they replace.
#include <cstdint>
#include <memory>
#include <string>

namespace metastock {

class SecurityWriter {
public:
    SecurityWriter();
    ~SecurityWriter();   // closes whatever is open, keeping every change
    SecurityWriter(const SecurityWriter&) = delete;
    SecurityWriter& operator=(const SecurityWriter&) = delete;

    // Opens an existing folder for changes; a folder without MetaStock files
    // gets its index files on the first change. A folder left open is closed
    // first.
    void OpenFolder(const std::string& folder);
    bool SecurityExists(const std::string& symbol) const;
    // Creates the security (periodicity 1 daily, 2 weekly, 3 monthly) and
    // makes it current.
    void CreateSecurity(const std::string& symbol, const std::string& name, int32_t periodicity);
    void DeleteSecurity(const std::string& symbol);
    void ChangeSecurity(const std::string& symbol, const std::string& newName, const std::string& newSymbol);
    void SelectSecurity(const std::string& symbol);
    void SelectSecurityByName(const std::string& name);

    // time: hhmmss, ignored unless the security has a time field (0 or -1
    // for none); openInterest: ignored where the security has none (a
    // negative value is stored as 0).
    void AddRecord(int32_t date, int32_t time, double open, double high, double low,
                   double close, double volume, double openInterest);
    bool RecordExists(const std::string& date) const;
    void DeleteRecord(const std::string& date);
    void DeleteRecords(const std::string& fromDate, const std::string& toDate);
    // Replaces the values of the record of that date. timeText, time and
    // openInterest as AddRecord ("-1", -1, -1.0 keep what is stored).
    void ChangeRecord(const std::string& date, const std::string& timeText, int32_t time,
                      double open, double high, double low, double close, double volume,
                      double openInterest);

    // Drops the current security's changes that are not in the files yet
    // (all since it was selected or last flushed) and leaves it current as
    // stored. Touches no file, so it works where writing does not (a full
    // disk). Nothing happens when no security is current.
    void DiscardChanges();
    void Flush();
    void CloseSecurity();
    void CloseFolder();

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

} // namespace metastock
