#pragma once
// Making empty securities in a data folder, all from one start date, and
// recording that date in the folder's values.dat.
#include "common/Dates.h"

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

// Why the data library would refuse the symbol or the name, or an empty
// text. Symbols are 1 to 14 characters, names 1 to 45, both without control
// characters and in Windows-1252.
QString symbolProblem(const QString& symbol);
QString nameProblem(const QString& name);

struct CreationResult {
    int created = 0;        // securities finished before the end or the failure
    QString error;          // empty when every step succeeded
    bool ok() const { return error.isEmpty(); }
};

// Opens the folder (trimmed) with the writer and, for each security in order:
// deletes a security of that symbol (trimmed) if there is one, creates it
// (daily), adds a zero record of the From Date and deletes it again, and
// finishes it. Then closes the folder and replaces values.dat with the date.
// The first failure stops the run (the securities finished before it stay;
// the folder is closed); its description is the result's error.
CreationResult createSecurities(metastock::SecurityWriter& writer, const QString& folder,
                                const QList<NewSecurity>& securities, const QDate& from);

} // namespace quillon
