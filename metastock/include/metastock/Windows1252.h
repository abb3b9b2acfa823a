#pragma once
// The Windows-1252 code page, the one table of the program: the data files
// hold their text in it, and so do the side files other programs write.
// Bytes 0x00-0x7F and 0xA0-0xFF stand for the code points of the same value;
// 0x80-0x9F for the characters below. The five bytes the code page leaves
// undefined map to the C1 controls of the same value, so every byte has a
// character and every such character its byte.
#include <cstdint>

namespace metastock {

inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The character of a byte.
constexpr char16_t windows1252ToUnicode(uint8_t byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

// The byte of a character, or -1 when the code page has none.
constexpr int unicodeToWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kWindows1252High[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace metastock
