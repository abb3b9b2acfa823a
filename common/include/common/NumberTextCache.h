#pragma once
// The text of stored floats (WriteFloatNumber, common/NumberText.h) for
// writers of many records: prices repeat from row to row, so the text of
// recent numbers is kept, keyed by the float's bits (all ones, a NaN,
// never comes out of the reader). Large enough for the prices of a long
// security (a price wanders over a few thousand cents values, four prices
// a row): a hit costs a few nanoseconds, a miss the shortest-digits search.
// About 700 KB: make it on the heap. The text is WriteFloatNumber's, byte
// for byte; Write may touch up to 16 bytes past the end it returns, inside
// the kNumberTextMax bytes `out` has free.
#include "common/NumberText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace quillon {

class NumberTextCache {
public:
    NumberTextCache() { std::fill(std::begin(key_), std::end(key_), ~uint32_t(0)); }

    char* Write(char* out, float value)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        const size_t slot = size_t(((bits ^ (bits >> 15)) * 0x9E3779B1u) >> (32 - kBits));
        if (key_[slot] == bits) {
            std::memcpy(out, text_[slot], sizeof text_[slot]);   // fixed size: inlined
            return out + length_[slot];
        }
        char* const end = WriteFloatNumber(out, value);
        const size_t n = size_t(end - out);
        if (n <= sizeof text_[slot]) {
            key_[slot] = bits;
            std::memcpy(text_[slot], out, sizeof text_[slot]);
            length_[slot] = uint8_t(n);
        }
        return end;
    }

private:
    static constexpr int kBits = 15;
    uint32_t key_[1 << kBits];
    char text_[1 << kBits][16];
    uint8_t length_[1 << kBits];
};

} // namespace quillon
