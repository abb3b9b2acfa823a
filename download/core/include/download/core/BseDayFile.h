#pragma once
// BSE India's daily equity file (the "bhavcopy") as the BSE update reads it.
//
// Three forms, all CSV with a header line, the columns found by their names:
// - UDiFF (BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV, plain CSV): the
//   34 columns of NSE's newer file. FinInstrmId is the scrip code (500325),
//   TckrSymb the ticker (RELIANCE), SctySrs the BSE group ("A ", with a
//   trailing blank at times), FinInstrmNm the name, TradDt (yyyy-mm-dd) the
//   day, OpnPric HghPric LwPric ClsPric TtlTradgVol the values.
// - ISIN form (EQ_ISINCODE_{DD}{MM}{YY}.zip): SC_CODE, SC_NAME (an
//   abbreviation padded with blanks), SC_GROUP, SC_TYPE, OPEN, HIGH, LOW,
//   CLOSE, LAST, PREVCLOSE, NO_TRADES, NO_OF_SHRS, NET_TURNOV, TDCLOINDI,
//   ISIN_CODE, TRADING_DATE (dd-Mmm-yy: "15-Mar-21"), FILLER2, FILLER3.
//   No ticker.
// - Classic form (EQ{DD}{MM}{YY}_CSV.ZIP): the first 14 of those columns:
//   no ISIN, no ticker and no date column. The day is then the one in the
//   archived file's name (EQ{DD}{MM}{YY}.CSV); without it the file is no
//   file of any day.
// Blanks around fields are dropped (the padded names and groups); a field
// in double quotes may hold commas; a UTF-8 byte-order mark is read past.
//
// A file is the file of the day asked for only when its date column (or,
// for the classic form, its archived name) gives that day; rows of another
// date are passed over and counted, and a file all of whose rows are of
// another day is no file of that day. One row per scrip code is taken: the
// first. A row with a price or volume that is no number, a negative volume,
// or fewer fields than it needs is passed over and counted (NsePassedOver).
#include "common/Outcome.h"
#include "download/core/NseDayFile.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <string>
#include <vector>

namespace quillon {

enum class BseDayForm { Udiff, IsinCode, Classic };

struct BseDayRow {
    std::string scripCode; // FinInstrmId, SC_CODE: "500325"
    std::string isin;      // empty in the classic form
    std::string ticker;    // TckrSymb; empty in the older forms
    std::string name;      // FinInstrmNm, SC_NAME, blanks dropped
    std::string group;     // SctySrs, SC_GROUP, blanks dropped: "A"
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

// A BSE day file confirmed as the file of one day.
struct BseDay {
    QDate day;
    BseDayForm form = BseDayForm::Udiff;
    std::vector<BseDayRow> rows; // one per scrip code, in the order of the file
    NsePassedOver passedOver;
};

// The file of day from its text. archivedName is the name the file had in
// its ZIP archive (empty for a plain download); it gives the day of a file
// without a date column. The failure says why the text is no file of that
// day ("no file of 2025-07-17: its rows are of another day").
Outcome<BseDay> readBseDayFile(const QByteArray& text, const QDate& day, const QString& archivedName = QString());

// The file of day from a downloaded answer's body: an HTML page is no file;
// a ZIP archive (the older forms) is opened and its first CSV entry read
// (with its name); anything else is read as the CSV itself.
Outcome<BseDay> readBseDayAnswer(const QByteArray& body, const QDate& day);

// The day an archived file's name gives: "EQ170725.CSV" is 2025-07-17
// (years 00-79 are 2000-2079, 80-99 1980-1999); an invalid date for any
// other name. A folder part before the name is passed over.
QDate bseArchivedNameDay(const QString& name);

} // namespace quillon
