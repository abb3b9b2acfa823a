#include "common/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of n, right-aligned to end at `end`; returns where they start.
char* DigitsBackwards(char* end, uint64_t n)
{
    while (n >= 100) {
        const unsigned pair = static_cast<unsigned>(n % 100) * 2;
        n /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + pair, 2);
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + n * 2, 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

char* WriteNumber(char* out, double value)
{
    if (value == 0) {   // also -0
        *out = '0';
        return out + 1;
    }
    const double a = std::fabs(value);
    if (a < 0x1p53) {
        const uint64_t whole = static_cast<uint64_t>(a);
        if (static_cast<double>(whole) == a) {   // whole numbers: their digits
            char digits[24];
            char* const end = digits + sizeof digits;
            const char* begin = DigitsBackwards(end, whole);
            if (value < 0)
                *out++ = '-';
            std::memcpy(out, begin, size_t(end - begin));
            return out + (end - begin);
        }
        // Scale by the largest 10^K that keeps a * 10^K below 2^51, where
        // the doubles lie closer than 1 apart: then at most one integer n
        // can read back as the value through n / 10^K, rounding finds it,
        // and with its trailing zeros dropped it is the shortest text (the
        // one std::to_chars gives). Whatever this cannot settle goes there.
        const int e2 = int((std::bit_cast<uint64_t>(a) >> 52) & 0x7ff) - 1023;   // 2^e2 <= a < 2^(e2+1)
        const int K = e2 < 50 ? ((50 - e2) * 1233) >> 12 : 0;                   // 1233 / 4096 < log10(2)
        if (K >= 1 && K < int(std::size(kPowers))) {
            uint64_t n = static_cast<uint64_t>(a * kPowers[K] + 0.5);
            if (static_cast<double>(n) / kPowers[K] == a) {
                int k = K;
                if (n % 100000000 == 0) {
                    n /= 100000000;
                    k -= 8;
                }
                if (n % 10000 == 0) {
                    n /= 10000;
                    k -= 4;
                }
                if (n % 100 == 0) {
                    n /= 100;
                    k -= 2;
                }
                while (n % 10 == 0) {
                    n /= 10;
                    --k;
                }
                char digits[24];
                char* const end = digits + sizeof digits;
                char* begin = DigitsBackwards(end, n);
                while (end - begin <= k)   // 0.0001: zeros up to the decimal point
                    *--begin = '0';
                if (value < 0)
                    *out++ = '-';
                const size_t intDigits = size_t(end - begin) - size_t(k);
                std::memcpy(out, begin, intDigits);
                out += intDigits;
                *out++ = '.';
                std::memcpy(out, begin + intDigits, size_t(k));
                return out + k;
            }
        }
    }
    // Fixed notation, never an exponent: 0.0001, not 1e-04.
    return std::to_chars(out, out + kNumberTextMax, value, std::chars_format::fixed).ptr;
}

std::string NumberText(double value)
{
    char buf[kNumberTextMax];
    return std::string(buf, WriteNumber(buf, value));
}

} // namespace quillon
