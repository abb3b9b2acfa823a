#pragma once
// The instrument map of a data folder: which symbol an instrument (known by
// its ISIN) carried over which days, the exchange's symbol and name changes
// as last read, and the changes applied to the folder's securities.
//
// It lives beside the folder's files as instruments.txt, readable text
// (UTF-8, LF line ends) in CSV lines whose first field says what the line
// is:
//
//   # quillon instrument map 1
//   listing,INE155A01022,TATAMOTORS,1998-07-22,2025-10-23,EQ,Tata Motors Limited
//   listing,INE155A01022,TMPV,2025-10-24,,EQ,Tata Motors Passenger Vehicles Limited
//   change,2025-10-24,TATAMOTORS,TMPV,Tata Motors Passenger Vehicles Limited
//   name,2025-10-24,TMPV,Tata Motors Limited,Tata Motors Passenger Vehicles Limited
//   applied,2026-12-18,renamed,TATAMOTORS,TMPV,Tata Motors Limited,Tata Motors Passenger Vehicles Limited,2025-10-24
//
//   listing  ISIN, symbol, first day, last day (empty: still valid), the
//            series last taken, the name
//   change   effective day, old symbol, new symbol, company
//   name     day, symbol, previous name, new name
//   applied  day applied, what ("renamed", "merged"), old and new symbol, old and new
//            name, the change's effective day: the folder's journal
//
// Dates are yyyy-mm-dd, empty for none. Lines starting with '#' and empty
// lines are notes. A line that cannot be read (unknown kind, too few fields,
// a date that is none) is passed over and named in damage(); the rest is
// read. Saving a map read from a damaged file first keeps that file as
// instruments.damaged.txt (instruments.damaged-2.txt ... when taken), so no
// line the program could not read is ever lost.
#include "common/Outcome.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon::identity {

// One symbol of one instrument over a span of days.
struct Listing {
    QString isin;    // empty when only the symbol is known
    QString symbol;
    QDate from;      // the first day known (listing day or first day seen)
    QDate to;        // the last day; invalid while the symbol is valid
    QString series;  // the series last taken ("EQ", "BE"); empty when unknown
    QString name;
    bool operator==(const Listing&) const = default;
};

// A symbol change as the exchange lists it.
struct SymbolChange {
    QDate effective;
    QString oldSymbol;
    QString newSymbol;
    QString company;
    bool operator==(const SymbolChange&) const = default;
};

// A name change as the exchange lists it.
struct NameChange {
    QDate date;
    QString symbol;
    QString previousName;
    QString newName;
    bool operator==(const NameChange&) const = default;
};

// A change made to the folder's securities: the journal.
struct AppliedChange {
    QDate applied;
    QString what;   // "renamed", "merged"
    QString oldSymbol, newSymbol;
    QString oldName, newName;
    QDate effective;
    bool operator==(const AppliedChange&) const = default;
};

class InstrumentMap {
public:
    // instruments.txt inside the folder (the folder text trimmed).
    static QString fileIn(const QString& dataFolder);

    // The map of the folder; an empty map when it has none. Fails only
    // when the file is there but cannot be read ("Cannot read the
    // instrument map ...: Permission denied.").
    static Outcome<InstrumentMap> load(const QString& dataFolder);
    // The map in text, as load reads it; lines that cannot be read go to
    // damage() ("line 4: a listing needs 7 fields").
    static InstrumentMap parse(const QByteArray& text);

    // Replaces the folder's instruments.txt whole. A map read from a
    // damaged file keeps that file first; the note says where
    // ("The damaged instrument map was kept as .../instruments.damaged.txt.").
    // Empty note otherwise.
    Outcome<QString> save(const QString& dataFolder) const;
    QByteArray text() const;

    const std::vector<Listing>& listings() const { return listings_; }
    const std::vector<SymbolChange>& changes() const { return changes_; }
    const std::vector<NameChange>& nameChanges() const { return nameChanges_; }
    const std::vector<AppliedChange>& history() const { return history_; }
    const QStringList& damage() const { return damage_; }
    bool isEmpty() const;

    // A sighting of an instrument under a symbol: the listing of that ISIN
    // and symbol grows to take in the day (a new one is made), and takes
    // the series and name when given. An empty ISIN matches only listings
    // without one. True when the map changed.
    bool noteListing(const Listing& seen);
    // Adds the changes the map lacks (the same four fields); the count added.
    int addChanges(const std::vector<SymbolChange>& changes);
    int addNameChanges(const std::vector<NameChange>& changes);
    void addApplied(const AppliedChange& change);
    // Ends symbol's open listings on the day before effective and opens
    // newSymbol's for the same ISINs from effective on (a rename applied).
    void moveListings(const QString& symbol, const QString& newSymbol, const QDate& effective);
    // Ends symbol's open listings of another ISIN than isin on lastDay (the
    // security took a new ISIN, as a face-value change brings). True when
    // one was ended.
    bool endOtherIsins(const QString& symbol, const QString& isin, const QDate& lastDay);

    // The ISINs recorded for symbol, in the order first recorded; of its
    // open listings (no last day) only.
    QStringList isinsOf(const QString& symbol) const;
    QStringList openIsinsOf(const QString& symbol) const;
    // The listings of an ISIN, oldest first.
    std::vector<Listing> listingsOf(const QString& isin) const;
    // The series last taken for symbol (its latest listing); empty when
    // none is recorded.
    QString seriesOf(const QString& symbol) const;
    bool setSeries(const QString& symbol, const QString& series);
    // The name the exchange gives symbol from day on: the newest name
    // change dated on or before day; empty when none is listed.
    QString nameOn(const QString& symbol, const QDate& day) const;

private:
    // The listings of a symbol, by their index (listings_ only grows).
    const std::vector<size_t>& indexOf(const QString& symbol) const;

    std::vector<Listing> listings_;
    mutable QHash<QString, std::vector<size_t>> bySymbol_;
    mutable size_t indexed_ = 0;
    std::vector<SymbolChange> changes_;
    std::vector<NameChange> nameChanges_;
    std::vector<AppliedChange> history_;
    QStringList damage_;
};

} // namespace quillon::identity
