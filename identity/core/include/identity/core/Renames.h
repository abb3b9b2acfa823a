#pragma once
// The renames a symbol change brings to a folder: a security the folder
// holds under a symbol the exchange has changed is given the new symbol
// (and the name the name-change list gives it), so its history goes on
// under the new symbol; the map records the move and journals it.
//
//   auto stored = storedSecurities(folder);
//   for (const PlannedRename& r : plannedRenames(*stored, map, day, &notes))
//       applyRename(writer, map, r, today); // writer open on the folder
//   map.save(folder);
//
// A run renames before it imports the day (plannedRenames with that day):
// once a record of the change's day or later is stored under the old
// symbol, the change is taken as before the security's history and no
// longer applied.
#include "identity/core/InstrumentMap.h"
#include "identity/core/Resolution.h"

#include "common/Outcome.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace metastock {
class SecurityWriter;
}

namespace quillon::identity {

// The daily securities of the folder with their names and last record
// days. Fails when the folder cannot be read.
Outcome<std::vector<StoredSecurity>> storedSecurities(const QString& dataFolder);

struct PlannedRename {
    QString symbol;     // as stored
    QString newSymbol;
    QString name;       // as stored
    QString newName;    // the name-change list's, else the stored name
    QDate effective;    // of the last change of the chain
    bool operator==(const PlannedRename&) const = default;
};

// The renames the map's changes bring by day: a security whose symbol
// became another (symbolOn from its last record) that the folder does not
// hold; a security without records is never renamed (its symbol may be
// one given up long ago and now a new company's). A security whose new
// symbol the folder holds too is left alone
// with a note in notes ("TATAMOTORS and TMPV are one instrument since
// 2025-10-24: merge them"). A name longer than a security's name may be
// (45 characters) keeps the stored one.
std::vector<PlannedRename> plannedRenames(const std::vector<StoredSecurity>& stored, const InstrumentMap& map,
                                          const QDate& day, QStringList* notes = nullptr);

// Renames the security through the writer (open on the folder), moves the
// map's listings to the new symbol and journals the change in the map as
// applied on `applied`. The line for the log:
//   "TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): symbol change of 2025-10-24"
// A failure of the writer leaves the security and the map as they were.
Outcome<QString> applyRename(metastock::SecurityWriter& writer, InstrumentMap& map, const PlannedRename& rename,
                             const QDate& applied);

} // namespace quillon::identity
