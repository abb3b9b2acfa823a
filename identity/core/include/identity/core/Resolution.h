#pragma once
// Which stored security a day file's row belongs to, so that one
// instrument keeps one history across symbol changes and series moves.
// Pure functions of the rows, the folder's securities and its map.
//
// For each security of the folder, in this order:
//  1. A symbol change: when the change list takes the security's symbol
//     to another one on a day after the security's last record and up to
//     the day (following chains such as APPAPER -> IPAPPM -> ANDPAPER ->
//     ANDHRAPAP in date order), the rows of the new symbol are its rows.
//     When the folder holds the new symbol as well, that security keeps
//     them and a note says the two want merging.
//     A security without records follows only a change effective on the
//     day itself (a symbol given up long ago may be a new company's).
//  2. Its own symbol's rows.
//  3. Else the rows of an ISIN the map records for its symbol, under a
//     symbol the folder does not hold (a change the list does not show
//     yet).
// Of the rows found, the security takes its series' row: EQ, else BE, BZ,
// SM, ST (a move between them is the same instrument); a symbol's own rows
// of none of those give their first row that is not W1, as the day file
// reader takes them. A row goes to one security only.
#include "identity/core/InstrumentMap.h"
#include "identity/core/NseLists.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon::identity {

// The rank of a series in the series rule: 0 EQ, 1 BE, 2 BZ, 3 SM, 4 ST;
// -1 for any other (warrants, debt, funds).
int seriesRank(QStringView series);
// Whether the series is one of those: the series an equity trades in.
bool takesEquities(QStringView series);

// The symbol that symbol has become by day: the changes from it effective
// after `after` (the security's last record; invalid: from the start) and
// on or before day, followed in date order, each from the day of the one
// before. symbol itself when none applies. path, when given, receives
// every change taken.
QString symbolOn(const std::vector<SymbolChange>& changes, const QString& symbol, const QDate& after,
                 const QDate& day, std::vector<SymbolChange>* path = nullptr);

// The symbols that became symbol (its earlier names), newest first.
QStringList formerSymbols(const std::vector<SymbolChange>& changes, const QString& symbol);

// A security of the folder as the resolution needs it.
struct StoredSecurity {
    QString symbol;
    QString name;
    QDate lastDate; // of its last record; invalid when it has none
};

enum class MatchedBy { Symbol, SymbolChange, Isin };

// A row given to a security.
struct RowOwner {
    QString security;    // the stored security's symbol
    size_t row = 0;      // the row's index in the rows given
    MatchedBy by = MatchedBy::Symbol;
    bool operator==(const RowOwner&) const = default;
};

struct DayResolution {
    std::vector<RowOwner> owners; // in the order of the securities given
    // One line each for the log: a row taken under another symbol, a
    // series move, two securities that want merging.
    //   "TATAMOTORS: taken from TMPV (symbol change of 2025-10-24)"
    //   "TATAMOTORS: taken from TMPV (ISIN INE155A01022)"
    //   "TATAMOTORS: series BE (EQ before)"
    //   "TATAMOTORS and TMPV are one instrument since 2025-10-24: merge them"
    QStringList notes;
    // The owner of the security, or nullptr when it has no row.
    const RowOwner* ownerOf(const QString& security) const;
};

// The rows of day belonging to the stored securities (see above). The
// series before is the map's (seriesOf).
DayResolution resolveDay(const std::vector<DayInstrument>& rows, const QDate& day,
                         const std::vector<StoredSecurity>& stored, const InstrumentMap& map);

// What a resolved day teaches the map: every equity row's listing
// (dayListings) and the series each security was taken from. True when the
// map changed.
bool noteDay(InstrumentMap& map, const DayInstruments& day, const DayResolution& resolution);

} // namespace quillon::identity
