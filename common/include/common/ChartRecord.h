#pragma once
// A price row in memory: the rows a quote service answers with and the rows
// the chart draws.
#include <QString>

#include <cstdint>

namespace quillon {

struct ChartRecord {
    QString Dat;            // the date as text
    int32_t DateNumber = 0; // the same date as yyyymmdd (0 when not known)
    double OpenPrice = 0;
    double High = 0;
    double Low = 0;
    double ClosePrice = 0;
    int64_t Volume = 0;
};

} // namespace quillon
