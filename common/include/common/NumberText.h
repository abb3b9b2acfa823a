#pragma once
// Numbers as text for files, tables and the command line: the shortest
// decimal that reads back as the same double, in fixed notation with a
// decimal point whatever the locale ("79.97", "1713", "0.0001", "-1.5"; 0
// and -0 both give "0"). Plain C++, so both the Qt code and the command
// line use it. For the data library's values (each the shortest decimal of
// a float) this is the number as stored, without float noise.
#include <cstddef>
#include <string>

namespace quillon {

// Room WriteNumber may need: the widest double in fixed notation.
constexpr std::size_t kNumberTextMax = 400;

// Writes the text at `out`, which has at least kNumberTextMax bytes free,
// and returns the end of what it wrote (no terminator).
char* WriteNumber(char* out, double value);

std::string NumberText(double value);

} // namespace quillon
