#pragma once
// The shortest decimal of a stored float: the value the library hands out
// for every price, volume and open interest (79.97, not 79.9700012207).
//
//   ShortestDecimal   the decimal as a double: the shortest decimal that
//                     reads back as f (std::to_chars(float)'s digits)
//   ShortestDigits    the same decimal as digits / 10^decimals, for a float
//                     with a fraction that the fast search settles (every
//                     price of up to eight decimals below 2^23): writers
//                     put the point into the digits without a second
//                     search. False for zero, whole numbers and what the
//                     search leaves to the general conversion; use
//                     ShortestDecimal for those.
#include <cstdint>

namespace metastock {

double ShortestDecimal(float f);

// digits has no trailing zero unless decimals is 0; negative for f < 0.
struct DecimalDigits {
    uint64_t digits = 0;
    int decimals = 0;
    bool negative = false;
};
bool ShortestDigits(float f, DecimalDigits& out);

} // namespace metastock
