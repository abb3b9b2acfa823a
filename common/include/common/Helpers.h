#pragma once
// Small routines every screen shares. (The date texts that lived here are
// in common/Dates.h, which this header still brings in.)
#include "common/Dates.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace quillon {

// The folder picker (through the prompt seam): the chosen folder's full path
// without a trailing separator (but for the root, "/"), or an empty text
// when the user cancels.
QString BrowseFolder(QWidget* owner, const QString& title);

// "JAN".."DEC" for 1..12, an empty text for any other number.
QString MonthAbbreviation(int16_t month);

} // namespace quillon
