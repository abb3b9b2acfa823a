#pragma once
// values.dat: the one-line side file of a data folder holding the day up to
// which the NSE download has brought the folder. The create-securities
// screen writes the first one; the NSE download reads it and moves it on.
//
// The date is written in the order of the regional short date (day first,
// month first or year first), with two-digit day and month, a four-digit
// year and the regional date separator: "01/01/2004" on a day-first system
// with "/". It is read back under the same rule, so a month-first system
// never reads 1 February as 2 January. Only the first field is read (up to
// a comma or the line end); a file written under the regional short pattern
// itself (two-digit years) is read too.
//
// The file is Windows-1252 text, one line ending in CR LF, replaced whole on
// every write.
#include "common/Outcome.h"

#include <QDate>
#include <QString>

namespace quillon {

class ValuesFile {
public:
    // The pattern dates are written with: "dd/MM/yyyy", "MM/dd/yyyy",
    // "yyyy.MM.dd" ... from the regional settings in force.
    static QString datePattern();
    static QString dateText(const QDate& date);

    // The date of the folder's values.dat; an invalid date when the file is
    // missing, unreadable, empty, or its first field is no date (the folder
    // has not been prepared).
    static QDate read(const QString& dataFolder);
    // Parses the first field of a values.dat text.
    static QDate parse(const QString& text);

    // Replaces the folder's values.dat with the date. A failure names the
    // file and the reason.
    static Outcome<void> write(const QString& dataFolder, const QDate& date);
};

} // namespace quillon
