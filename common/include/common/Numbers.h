#pragma once
// Numbers as text: the one place a double becomes digits.
//
//   WriteNumber, NumberText   the shortest decimal that reads back as the
//                             same double, fixed notation, a full stop
//                             ("79.97", "1713", "0.0001", "-1.5"; 0 and -0
//                             both "0"): files and the command line
//   GeneralNumberText         the same with a given decimal separator: the
//                             datasheet's general form
//   PriceText                 "####0.00" from the shortest decimal (1.005
//                             gives "1.01"): the datasheet's prices
//   StoredPriceText           two to six decimals: the datasheet's stored
//                             prices, never less precise than the record
//   FixedNumberText           a fixed number of decimals rounded from the
//                             double itself (QString::number's 'f'), with a
//                             given decimal separator: Regional::formatNumber
//
// The forms without a separator argument use the regional one
// (Regional::current()). For the data library's values (each the shortest
// decimal of a float) the shortest decimal is the number as stored, without
// float noise. WriteNumber and NumberText are plain C++ and have their own
// header, common/NumberText.h, which this one includes.
#include "common/NumberText.h"

#include <QChar>
#include <QString>

#include <cstddef>
#include <string>

namespace quillon {

// The shortest decimal with the decimal separator; no grouping ("12.5",
// "1713").
QString GeneralNumberText(double value, QChar decimalSeparator);
QString GeneralNumberText(double value);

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

// A count with its noun, grouped in threes with commas whatever the locale:
// "1 record", "1,949 records".
QString CountText(qint64 n, const char* one, const char* many);

// decimals places, rounded from the double's binary value, no grouping.
QString FixedNumberText(double value, int decimals, QChar decimalSeparator);

} // namespace quillon
