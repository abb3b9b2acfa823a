#pragma once
// What the exchange day runs' stores share (private to download_core): a
// row of a day's file as the record of its security, what an import stored
// and passed over added to the day's counts, the rows a file reader passed
// over added by why, and an index folder's securities found by the index's
// name (made on first sight), as the NSE and BSE index runs keep them.
#include "common/Outcome.h"
#include "common/RecordImport.h"
#include "download/core/NseDayFile.h"

#include <QMap>
#include <QString>

#include <map>
#include <set>
#include <string>

namespace quillon::dayrows {

// The record of date (yyyymmdd) of a row with open, high, low, close and
// volume.
template <class Row>
PriceRecord recordOf(const Row& row, int32_t date)
{
    PriceRecord r;
    r.date = date;
    r.open = row.open;
    r.high = row.high;
    r.low = row.low;
    r.close = row.close;
    r.volume = row.volume;
    return r;
}

// Adds what an import stored and passed over (by why) to a day's counts.
void addImport(int& stored, ImportSummary& passed, const ImportSummary& imported);
// Adds rows passed over, by why, to a day's.
void addPassedOver(ImportSummary& passed, int count, const QMap<QString, int>& why);
// Adds the rows a day file's reader passed over to a day's, by why ("not a
// number", "out of range", "of another day", "cut short").
void addReaderPassedOver(ImportSummary& passed, const NsePassedOver& skipped);

// A stored day's line: "<date> Updated: 3 records, 2 kept from NSE, 1 row
// passed over (of another day)", "<date> No record stored: 1 row passed
// over (...)", or "<date> No record stored: none of the file's 4,512
// instruments is in the folder" (rows counted in one/many's words). kept
// (rows left out for NSE's record of the day) shows only when not 0.
QString storedDayLine(const QString& dateText, int stored, int kept, const ImportSummary& passed, qint64 rows,
                      const char* one, const char* many);

// An index folder's securities by name, and the symbols taken.
class IndexSecurities {
public:
    // Reads folder's securities; a folder without MetaStock files has none.
    void read(const QString& folder);
    // Stores the record in the security of the index named name (the name
    // cut to the 45 characters a name may have), made first on first sight
    // (symbol: NseIndexRun::indexSymbol). Fails naming the index.
    Outcome<ImportSummary> store(WriterSession& session, const QString& name, const PriceRecord& record);

private:
    std::map<QString, std::string> byName_;
    std::set<std::string> symbols_;
};

} // namespace quillon::dayrows
