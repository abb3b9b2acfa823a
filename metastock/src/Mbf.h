#pragma once
// Numbers as the files hold them: little-endian integers, IEEE floats and
// MBF floats (Microsoft Binary Format), and the shortest decimal of a
// stored float. Internal to metastock_core.
#include <cstdint>
#include <cstring>

#include "metastock/Decimal.h"

namespace metastock::detail {

// ---- little-endian integers (unaligned-safe) ----
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);   // the supported platforms are little-endian
    return v;
}
inline int32_t geti32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
inline void put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
float getIeee(const uint8_t* p);
void putIeee(uint8_t* p, float f);

// ---- MBF ----
inline float mbfToFloat(uint32_t mbf)
{
    const uint32_t x = mbf >> 24;
    if (x <= 2)   // 0, or below the smallest normal float32
        return 0.0f;
    const uint32_t bits = (((mbf >> 23) & 1u) << 31) | ((x - 2) << 23) | (mbf & 0x7fffffu);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// False for NaN, infinity and magnitudes MBF cannot hold (>= 2^127).
// Zero and subnormals become four zero bytes.
bool floatToMbf(float f, uint32_t& mbf);
// A value for the file: false when not finite or beyond MBF's range.
bool doubleToMbf(double v, uint32_t& mbf);
inline float readMbf(const uint8_t* p) { return mbfToFloat(get32(p)); }

// The shortest decimal that reads back as f, as a double (79.97f -> 79.97),
// and its digits where the fast search settles them (metastock/Decimal.h).
double shortestDouble(float f);
bool shortestDigits(float f, DecimalDigits& out);
// Reference implementation (std::to_chars / std::from_chars); the fast path
// above must agree with it for every float.
double shortestDoubleReference(float f);

} // namespace metastock::detail
