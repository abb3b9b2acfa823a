/*
 * Defines three process-wide values, empty until other code assigns them.
 */
#include "common/SharedValues.h"

namespace quillon {

QString CurrentDataFolder;
QString NewSymbolText;
QStringList SelectedSymbols;

} // namespace quillon
