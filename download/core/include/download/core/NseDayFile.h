#pragma once
// The NSE archive's daily files as the downloads read them.
//
// A bhavcopy (one file per trading day) comes in three layouts, all CSV with
// a header line: the earliest (SYMBOL ... TIMESTAMP, 11 columns and a
// trailing comma), the same with TOTALTRADES and ISIN added, and the 34-column
// one in use since July 2024 (TckrSymb, SctySrs, OpnPric ... TradDt). The
// columns are found by their header names, so the order does not matter.
// Lines end in LF or CR LF; a field in double quotes may hold commas; a line
// without the columns it needs, or with a price that is no number, is passed
// over.
//
// A symbol is listed once per series (EQ, BE, W3, N1 ...). The file gives one
// row per symbol: its "EQ" row when there is one, else its BE, BZ, SM or ST
// row in that order (an equity moved between these series is the same
// instrument), else its first row. "W1" rows are never taken. The row keeps
// its series and, where the file has the column, its ISIN.
//
// The index closing file (ind_close_all_DDMMYYYY.csv) has a row per index:
// Index Name, Index Date (dd-mm-yyyy), Open/High/Low/Closing Index Value,
// ..., Volume. "-" stands for a missing value.
#include "common/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <string>
#include <vector>

namespace quillon {

struct NseDayRow {
    std::string symbol;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    std::string series; // of the row taken; empty when the file has no series column
    std::string isin;   // empty when the file has no ISIN column (the early classic files)
};

struct NseDayFile {
    bool valid = false;     // a header with the needed columns was found
    QString error;          // why not, when not valid
    QDate tradingDate;      // of the first row that names one; invalid when none does
    std::vector<NseDayRow> rows; // one per symbol, in the order of the file
};

NseDayFile parseNseDayFile(const QByteArray& text);

// The rows of a file that were passed over, by why.
struct NsePassedOver {
    int otherDay = 0;    // dated another day than the one asked for
    int notANumber = 0;  // a price or the volume is no number (nan and inf included)
    int outOfRange = 0;  // a value the data files cannot hold (1e39), or a negative volume
    int cutShort = 0;    // fewer fields than the header, or no symbol, or no date
    int total() const { return otherDay + notANumber + outOfRange + cutShort; }
    // "3 rows passed over (2 not a number, 1 of another day)"; empty for none.
    QString text() const;
};

// A day file confirmed as the file of one day.
struct NseDay {
    QDate day;
    std::vector<NseDayRow> rows; // one per symbol, as parseNseDayFile takes them
    NsePassedOver passedOver;
};

// The file of day: a file is that day's only when its date column
// (TIMESTAMP, TradDt) is there and at least one row carries the day; rows
// of another date are passed over and counted. A byte-order mark before
// the header is read past. The failure says why the answer is no file of
// that day ("no file of 2026-12-10: the date column is missing").
Outcome<NseDay> readNseDayFile(const QByteArray& text, const QDate& day);

struct NseIndexRow {
    QString name;        // as the data files can store it (see nameReplaced)
    bool nameReplaced = false; // characters without a Windows-1252 form, or control
                               // characters, were replaced ('?' and ' ')
    QDate date;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct NseIndexFile {
    bool valid = false;
    QString error;
    std::vector<NseIndexRow> rows; // rows without a closing value are left out
    int passedOver = 0;            // rows left out: no name, date or closing value
    int namesReplaced = 0;         // rows whose name was replaced
};

// Missing open, high and low values ("-") are taken as the closing value, a
// missing volume as 0; a negative volume leaves the row out. A byte-order
// mark before the header is read past. Names keep what the data files can
// store: a character without a Windows-1252 form becomes '?', a control
// character a blank (nameReplaced says so).
NseIndexFile parseNseIndexFile(const QByteArray& text);

// Whether a downloaded answer is an HTML page (an error page served in place
// of a file).
bool looksLikeHtml(const QByteArray& body);

} // namespace quillon
