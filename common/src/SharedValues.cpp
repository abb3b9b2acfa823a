#include "common/SharedValues.h"

namespace quillon {

QList<DownloadItem> SelectedSecurities;
QList<ChartRecord> QuoteRows;

} // namespace quillon
