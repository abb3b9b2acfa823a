#pragma once
// The texts of the datasheet's cells and header boxes, under the regional
// decimal separator.
#include <QChar>
#include <QString>
#include <cstdint>

namespace quillon {

// A price as "####0.00": rounded to two decimals (halves away from zero,
// taken from the value's shortest decimal, so 1.005 gives "1.01"), at least
// one digit before the separator, no grouping.
QString PriceText(double value, QChar decimalSeparator);
QString PriceText(double value);
// A stored price as the datasheet shows it: its shortest decimal with at
// least two and at most six decimals (rounded there, halves away from
// zero), at least one digit before the separator, no grouping. The text is
// never less precise than a value of up to six decimals ("10.00", "0.043",
// "14.125").
QString StoredPriceText(double value, QChar decimalSeparator);
// The general form of a number: its shortest decimal, no fixed decimals, no
// grouping ("12.5", "1713").
QString GeneralNumberText(double value, QChar decimalSeparator);
QString GeneralNumberText(double value);
// "Daily", "Weekly", "Monthly" for 1, 2, 3; any other code as its number.
QString PeriodicityText(int32_t code);
// A yyyymmdd date as the eight-digit text the writer takes ("19970923").
QString DateKey(int32_t yyyymmdd);

} // namespace quillon
