#include "Mbf.h"

#include "metastock/Decimal.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace metastock::detail {

float getIeee(const uint8_t* p)
{
    return std::bit_cast<float>(get32(p));
}

void putIeee(uint8_t* p, float f)
{
    put32(p, std::bit_cast<uint32_t>(f));
}

bool floatToMbf(float f, uint32_t& mbf)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t e = (bits >> 23) & 0xffu;
    if (e == 0) {   // zero or subnormal
        mbf = 0;
        return true;
    }
    if (e >= 254)   // NaN, infinity, or an exponent MBF cannot hold
        return false;
    mbf = ((e + 2) << 24) | (((bits >> 31) & 1u) << 23) | (bits & 0x7fffffu);
    return true;
}

bool doubleToMbf(double v, uint32_t& mbf)
{
    if (!std::isfinite(v))
        return false;
    if (std::fabs(v) >= 1.7014118346046923e38)   // 2^127: float exponent 254 and up
        return false;
    return floatToMbf(static_cast<float>(v), mbf);
}

double shortestDoubleReference(float f)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

namespace {

constexpr double kP10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

} // namespace

// f = m / 2^shift with m the 24-bit mantissa. For k fractional digits,
// N = m * 10^k (exact in 64 bits) and r = N / 2^shift rounded (ties to
// even). r / 10^k reads back as f when it lies in f's rounding interval:
// with D = r * 2^shift - N, when 2|D| < 10^k (4|D| below a power of two,
// whose lower neighbour is closer), at the edge only for an even mantissa.
// The first k that passes is the shortest form, r the closest of that
// length. Values needing more than 8 fractional digits are left to the
// general conversion.
bool shortestDigits(float f, DecimalDigits& out)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const int shift = 150 - int((bits >> 23) & 0xffu);   // f = m * 2^-shift
    if (shift < 1 || shift > 40 || f == 0.0f)
        return false;
    static constexpr uint64_t i10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    const bool even = (bits & 1u) == 0;
    const bool powerOfTwo = (bits & 0x7fffffu) == 0;
    const uint64_t half = uint64_t(1) << (shift - 1), mask = (uint64_t(1) << shift) - 1;
    auto passes = [&](int k, uint64_t& r) {
        const uint64_t n = m * i10[k];
        r = (n + half) >> shift;
        if ((n & mask) == half)
            r &= ~uint64_t(1);   // a tie: to even
        const int64_t diff = int64_t(r << shift) - int64_t(n);
        uint64_t twice = 2 * uint64_t(diff < 0 ? -diff : diff);
        if (diff < 0 && powerOfTwo)
            twice *= 2;
        return twice < i10[k] || (twice == i10[k] && even);
    };
    auto found = [&](int k, uint64_t r) {
        out.digits = r;
        out.decimals = k;
        out.negative = (bits >> 31) != 0;
        return true;
    };
    // Prices mostly have two decimals: try those first. Where 100 < 2^shift
    // f's rounding interval is narrower than 0.01, so it holds at most one
    // two-decimal number; a shorter form would be that number too and end
    // in 0. So a passing r not ending in 0 is the shortest form, and when
    // none passes neither does a shorter one (the closest two-decimal number
    // is no farther than a shorter one's, the interval being symmetric
    // unless f is a power of two).
    int from = 0;
    uint64_t r = 0;
    if (shift >= 7 && !powerOfTwo) {
        if (passes(2, r)) {
            if (r % 10 != 0)
                return found(2, r);
        } else {
            from = 3;
        }
    }
    for (int k = from; k <= 8; ++k)
        if (passes(k, r))
            return found(k, r);
    return false;
}

double shortestDouble(float f)
{
    if (f == 0.0f)
        return 0.0;
    const double d = f;
    const double a = std::fabs(d);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const int shift = 150 - int((bits >> 23) & 0xffu);   // f = m * 2^-shift
    DecimalDigits dd;
    if (shift <= 0 && a < 16777216.0) {
        return d;   // a whole number below 2^24: exactly itself
    } else if (shift >= 1 && shift <= 40) {
        if (shortestDigits(f, dd)) {
            const double c = double(dd.digits) / kP10[dd.decimals];
            return dd.negative ? -c : c;
        }
    } else if (a >= 16777216.0 && a < 1e15) {
        // A whole number. std::to_chars writes it in full (its exact digits)
        // unless the scientific form of its shortest digits is shorter.
        double best = d;
        int dropped = 0;
        for (int j = 1; j <= 14; ++j) {
            const double c = std::round(d / kP10[j]) * kP10[j];
            if (static_cast<float>(c) != f)
                break;
            best = c;
            dropped = j;
        }
        int digits = 1;   // of the whole number
        while (digits < 15 && a >= kP10[digits])
            ++digits;
        uint64_t kept = static_cast<uint64_t>(std::fabs(best) / kP10[dropped]);   // whole, below 10^15
        int significant = 1;
        while (significant < 15 && double(kept) >= kP10[significant])
            ++significant;
        while (significant > 1 && kept % 10 == 0) {   // rounding may add zeros
            kept /= 10;
            --significant;
        }
        const int scientific = significant + (significant > 1 ? 1 : 0) + 4;   // d.ddde+XX
        return scientific < digits ? best : d;
    }
    return shortestDoubleReference(f);
}

} // namespace metastock::detail

namespace metastock {

double ShortestDecimal(float f)
{
    return detail::shortestDouble(f);
}

bool ShortestDigits(float f, DecimalDigits& out)
{
    return detail::shortestDigits(f, out);
}

} // namespace metastock
