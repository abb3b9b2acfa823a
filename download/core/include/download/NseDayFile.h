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
// row per symbol: the "EQ" row when there is one, else the symbol's first
// row. "W1" rows are never taken.
//
// The index closing file (ind_close_all_DDMMYYYY.csv) has a row per index:
// Index Name, Index Date (dd-mm-yyyy), Open/High/Low/Closing Index Value,
// ..., Volume. "-" stands for a missing value.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <string>
#include <vector>

namespace quillon {

struct NseDayRow {
    std::string symbol;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct NseDayFile {
    bool valid = false;     // a header with the needed columns was found
    QString error;          // why not, when not valid
    QDate tradingDate;      // of the first row that names one; invalid when none does
    std::vector<NseDayRow> rows; // one per symbol, in the order of the file
};

NseDayFile parseNseDayFile(const QByteArray& text);

struct NseIndexRow {
    QString name;
    QDate date;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct NseIndexFile {
    bool valid = false;
    QString error;
    std::vector<NseIndexRow> rows; // rows without a closing value are left out
};

// Missing open, high and low values ("-") are taken as the closing value, a
// missing volume as 0.
NseIndexFile parseNseIndexFile(const QByteArray& text);

// Whether a downloaded answer is an HTML page (an error page served in place
// of a file).
bool looksLikeHtml(const QByteArray& body);

} // namespace quillon
