#pragma once
// Small routines every screen shares.
#include <QString>
#include <cstdint>

class QWidget;

namespace quillon {

// The folder picker (through the prompt seam): the chosen folder's full path
// without a trailing separator (but for the root, "/"), or an empty text
// when the user cancels.
QString BrowseFolder(QWidget* owner, const QString& title);

// A yyyymmdd date as the short date text of the regional settings; "N/A"
// for 0.
QString DateText(int32_t yyyymmdd);
// DateText as it writes under the given separator and short date pattern.
QString DateTextWith(int32_t yyyymmdd, const QString& separator, const QString& pattern);

// The regional settings' date separator and short date pattern.
QString DateSeparator();
QString ShortDatePattern();

// "JAN".."DEC" for 1..12, an empty text for any other number.
QString MonthAbbreviation(int16_t month);

} // namespace quillon
