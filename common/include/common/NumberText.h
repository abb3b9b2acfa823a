#pragma once
// Numbers as file and command-line text, in plain C++ (no Qt): the one place
// a double becomes digits, and the text of a stored float in one pass.
//
//   WriteNumber, NumberText   the shortest decimal that reads back as the
//                             same double, fixed notation, a full stop
//                             ("79.97", "1713", "0.0001", "-1.5"; 0 and -0
//                             both "0")
//   WriteFloatNumber          the same text for the shortest decimal of a
//                             float, as the data library reads it
//                             (metastock::ShortestDecimal): written straight
//                             from the float's shortest digits, never through
//                             a double; the text is WriteNumber's of that
//                             double, byte for byte
//
// The regional and datasheet forms built on these are in common/Numbers.h.
#include <cstddef>
#include <string>

namespace quillon {

// Room WriteNumber may need: the widest double in fixed notation.
constexpr std::size_t kNumberTextMax = 400;

// Writes the text at `out`, which has at least kNumberTextMax bytes free,
// and returns the end of what it wrote (no terminator).
char* WriteNumber(char* out, double value);

std::string NumberText(double value);

// WriteNumber(out, d) for d the shortest decimal of f that reads back as f;
// `out` has at least kNumberTextMax bytes free.
char* WriteFloatNumber(char* out, float f);

} // namespace quillon
