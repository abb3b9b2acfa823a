#pragma once
// The texts of the datasheet's cells and header boxes. Its numbers
// (PriceText, GeneralNumberText) come from common/Numbers.h.
#include "common/Numbers.h"

#include <QString>
#include <cstdint>

namespace quillon {

// "Daily", "Weekly", "Monthly" for 1, 2, 3; any other code as its number.
QString PeriodicityText(int32_t code);
// A yyyymmdd date as the eight-digit text the writer takes ("19970923").
QString DateKey(int32_t yyyymmdd);

} // namespace quillon
