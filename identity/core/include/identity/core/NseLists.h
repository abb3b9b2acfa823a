#pragma once
// The exchange's lists that fill the instrument map, read from their text.
//
// - EQUITY_L.csv, the listed equities: SYMBOL,NAME OF COMPANY, SERIES,
//   DATE OF LISTING, PAID UP VALUE, MARKET LOT, ISIN NUMBER, FACE VALUE
//   (the names after the first start with a blank). Dates like 06-OCT-2008.
// - symbolchange.csv: NAME OF THE COMPANY,OLD SYMBOL,NEW SYMBOL,EFFECTIVE DATE
//   (older copies: SM_NAME,SM_KEY_SYMBOL,SM_NEW_SYMBOL,SM_APPLICABLE_FROM),
//   dates like 30-OCT-2019. Rows are in no order and may chain.
// - namechange.csv: NCH_SYMBOL,NCH_PREV_NAME,NCH_NEW_NAME,NCH_DT.
// - A day file (classic with its ISIN column, or the newer layout with
//   ISIN, TckrSymb, SctySrs): every row's symbol, series and ISIN.
//
// Columns are found by their header names (blanks around them and case do
// not matter), fields lose their surrounding blanks, a byte-order mark is
// read past, and a row without the fields needed is passed over and
// counted. A text without the header fails, saying which columns are
// missing.
#include "identity/core/InstrumentMap.h"

#include "common/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

namespace quillon::identity {

// The dates of the lists: "30-OCT-2019", "30-Oct-2019", "2019-10-30",
// "30-10-2019"; an invalid date for anything else.
QDate listDate(QStringView text);

struct EquityList {
    std::vector<Listing> listings; // one per row: ISIN, symbol, listing day as from, series, name
    int passedOver = 0;            // rows without a symbol or an ISIN
};
Outcome<EquityList> readEquityList(const QByteArray& text);

// Below this many usable rows a symbol-change list is taken for a cut or
// wrong answer and refused (the exchange's list holds thousands).
inline constexpr int kLeastSymbolChanges = 500;

struct SymbolChangeList {
    std::vector<SymbolChange> changes; // in the order of the file
    int selfMaps = 0;      // a symbol changed to itself: left out
    int placeholders = 0;  // an old symbol that is a placeholder (LIST000857): left out
    int passedOver = 0;    // without both symbols or a date that reads
};
// Fails for a text of fewer than least usable rows ("The symbol-change
// list holds only 7 changes (at least 500 expected); it is not used.").
Outcome<SymbolChangeList> readSymbolChanges(const QByteArray& text, int least = kLeastSymbolChanges);

// Whether a symbol is the exchange's placeholder for one not yet given
// ("LIST" and digits).
bool isPlaceholderSymbol(QStringView symbol);

struct NameChangeList {
    std::vector<NameChange> changes; // duplicates left out
    int passedOver = 0;
};
Outcome<NameChangeList> readNameChanges(const QByteArray& text);

// A day file's row as the map and the resolution see it.
struct DayInstrument {
    QString symbol;
    QString series; // empty when the file has no series column
    QString isin;   // empty when the file has none (the early classic files)
    bool operator==(const DayInstrument&) const = default;
};

struct DayInstruments {
    QDate day;                         // of the first row that names one
    bool hasIsin = false;              // the file has an ISIN column
    std::vector<DayInstrument> rows;   // every row, every series, in file order
    int passedOver = 0;
};
Outcome<DayInstruments> readDayInstruments(const QByteArray& text);

// The listings a day file gives the map: one per row of a series that
// carries equities (see takesEquities) with an ISIN, seen on the day.
std::vector<Listing> dayListings(const DayInstruments& day);

// Which list a text is, by its header.
enum class ListKind { Unknown, EquityList, SymbolChanges, NameChanges, DayFile };
ListKind listKind(const QByteArray& text);

} // namespace quillon::identity
