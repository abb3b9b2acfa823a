#include "common/NumberText.h"

#include <metastock/Decimal.h>

#include <algorithm>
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

constexpr uint64_t kIntPowers[] = {1ull,
                                   10ull,
                                   100ull,
                                   1000ull,
                                   10000ull,
                                   100000ull,
                                   1000000ull,
                                   10000000ull,
                                   100000000ull,
                                   1000000000ull,
                                   10000000000ull,
                                   100000000000ull,
                                   1000000000000ull,
                                   10000000000000ull,
                                   100000000000000ull,
                                   1000000000000000ull,
                                   10000000000000000ull,
                                   100000000000000000ull,
                                   1000000000000000000ull,
                                   10000000000000000000ull};

// Number of decimal digits of n > 0.
int DigitCount(uint64_t n)
{
    const int bits = 64 - std::countl_zero(n | 1);
    const int guess = (bits * 1233) >> 12;   // digits - 1 or digits
    return guess + (guess < 20 && n >= kIntPowers[guess] ? 1 : 0);
}

// The `count` last decimal digits of n (zeros in front where n has fewer),
// written so that they end at `end`.
void DigitsBackwards(char* end, uint64_t n, int count)
{
    while (count >= 2) {
        const unsigned pair = static_cast<unsigned>(n % 100) * 2;
        n /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + pair, 2);
        count -= 2;
    }
    if (count)
        *--end = static_cast<char>('0' + n % 10);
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
            if (value < 0)
                *out++ = '-';
            const int count = DigitCount(whole);
            DigitsBackwards(out + count, whole, count);
            return out + count;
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
                if (value < 0)
                    *out++ = '-';
                // The digits one place to the right, then the whole part
                // moved left to make room for the point: 0.0001 has a 0.
                const int count = std::max(DigitCount(n), k + 1);
                DigitsBackwards(out + count + 1, n, count);
                const int wholeDigits = count - k;
                for (int i = 0; i < wholeDigits; ++i)
                    out[i] = out[i + 1];
                out[wholeDigits] = '.';
                return out + count + 1;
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
namespace {

// digits / 10^decimals in fixed notation at out, as WriteNumber writes the
// double of that decimal: trailing zeros of the fraction dropped, "0." in
// front of a pure fraction, no point for a whole number.
char* WriteDecimal(char* out, uint64_t n, int k, bool negative)
{
    if (n == 0) {
        *out = '0';
        return out + 1;
    }
    while (k > 0 && n % 10 == 0) {
        n /= 10;
        --k;
    }
    if (negative)
        *out++ = '-';
    if (k == 0) {
        const int count = DigitCount(n);
        DigitsBackwards(out + count, n, count);
        return out + count;
    }
    const int digits = DigitCount(n);
    if (digits <= k) {   // 0.000ddd
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', size_t(k - digits));
        DigitsBackwards(out + k, n, digits);
        return out + k;
    }
    // The k fraction digits, the point, then the whole part: divisions by
    // constants only.
    char* const point = out + (digits - k);
    uint64_t whole = n;
    int left = k;
    char* end = point + 1 + k;
    while (left >= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + size_t(whole % 100) * 2, 2);
        whole /= 100;
        left -= 2;
    }
    if (left) {
        *--end = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    *point = '.';
    DigitsBackwards(point, whole, digits - k);
    return point + 1 + k;
}

} // namespace

char* WriteFloatNumber(char* out, float f)
{
    // Whole numbers below 2^24 (volumes, and 0 and -0): their digits.
    if (f > -16777216.0f && f < 16777216.0f) {
        const int32_t whole = static_cast<int32_t>(f);
        if (static_cast<float>(whole) == f)
            return WriteDecimal(out, uint64_t(whole < 0 ? -int64_t(whole) : whole), 0, whole < 0);
    }
    metastock::DecimalDigits d;
    if (metastock::ShortestDigits(f, d))
        return WriteDecimal(out, d.digits, d.decimals, d.negative);
    return WriteNumber(out, metastock::ShortestDecimal(f));
}

} // namespace quillon
