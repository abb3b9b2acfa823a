#include "common/SharedValues.h"

namespace quillon {

QString CurrentDataFolder;
QString NewSymbolText;
QStringList SelectedSymbols;
QList<DownloadItem> SelectedSecurities;
QList<ChartRecord> QuoteRows;

} // namespace quillon
