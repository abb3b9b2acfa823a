#pragma once
// Making empty securities in a data folder, all from one start date, and
// recording that date in the folder's values.dat.
#include "common/Dates.h"
#include "common/Outcome.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

namespace metastock {
class SecurityWriter;
}

namespace quillon {

// The From Date of the create screen: a text under the regional short date
// pattern, or in the values.dat form (regional order, four-digit year). An
// invalid date when it is neither, or outside the years 1900 to 2099 the
// data folders can store.
QDate parseFromDate(const QString& text);
// The From Date's default: 1 January 2004 in the values.dat form
// ("01/01/2004" on a day-first system with "/").
QString defaultFromDateText();

struct NewSecurity {
    QString symbol;
    QString name;
};

// Whether the data library would take the symbol or the name; a failure
// says why not. Symbols are 1 to 14 characters, names 1 to 45, both without
// control characters and in Windows-1252.
Outcome<void> checkSymbol(const QString& symbol);
Outcome<void> checkName(const QString& name);

struct CreationResult {
    int created = 0;        // securities finished before the end or the failure
    Outcome<void> status;   // the first failure, if any
};

// Opens the folder (trimmed) with the writer and, for each security in order:
// deletes a security of that symbol (trimmed) if there is one, creates it
// (daily), adds a zero record of the From Date and deletes it again, and
// finishes it. Then closes the folder and replaces values.dat with the date.
// The first failure stops the run (the securities finished before it stay;
// the folder is closed); its description is the result's status.
CreationResult createSecurities(metastock::SecurityWriter& writer, const QString& folder,
                                const QList<NewSecurity>& securities, const QDate& from);

} // namespace quillon
