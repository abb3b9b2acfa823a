#pragma once
// Listing, renaming and deleting the securities of a folder and cutting a
// security's records by date, as the adjust screens and quillon-cli do it.
// Every call opens the folder it is given and closes it again before it
// returns, also when it fails.
#include "common/Outcome.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace metastock {
class SecurityReader;
class SecurityWriter;
} // namespace metastock

namespace quillon {

// The trimmed names of the folder's securities in the reader's order. A
// failure ends the list: the names listed before it stay (none when the
// folder cannot be opened), as the screens show them.
QStringList securityNames(metastock::SecurityReader& reader, const QString& folder);

struct SecurityInfo {
    QString name;
    QString symbol;
    int32_t firstDate = 0;   // yyyymmdd, 0 without records
    int32_t lastDate = 0;
    int32_t records = 0;
};

// Which security a call works on.
enum class SecurityKey { Symbol, Name };

// The security of that symbol or name (compared exactly, after trimming
// the text given). Fails, with the library's description, when there is
// none or the folder cannot be read.
Outcome<SecurityInfo> findSecurity(metastock::SecurityReader& reader, const QString& folder, SecurityKey key,
                                   const QString& text);

// Gives the security of that symbol a new name and symbol (all trimmed).
// A failure carries the library's description.
Outcome<void> changeSecurity(metastock::SecurityWriter& writer, const QString& folder, const QString& symbol,
                             const QString& newName, const QString& newSymbol);

// Deletes the security of that symbol (trimmed) with its records.
Outcome<void> deleteSecurity(metastock::SecurityWriter& writer, const QString& folder, const QString& symbol);

// Which records a trim deletes: Before, from the security's first date to
// the date; After, from the date to its last date. Both ends included.
enum class TrimSide { Before, After };

// Deletes the records of one side of the date and gives the number of
// records deleted. A security without records, or a date outside its
// records, deletes nothing (0).
Outcome<int32_t> trimRecords(metastock::SecurityReader& reader, metastock::SecurityWriter& writer,
                             const QString& folder, SecurityKey key, const QString& text, const QDate& date,
                             TrimSide side);

} // namespace quillon
