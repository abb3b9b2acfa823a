/*
 * Converts text between single-byte Windows-1252 and UTF-8, and reads and writes fixed-width byte
 * fields. Both directions share one table for bytes 0x80 to 0x9F: decoding indexes it, encoding
 * searches it and turns the position back into a byte. Of the two encoders, one rejects bad input
 * with a reason, while the other always yields a result, with '?' for what it cannot convert.
 */
#include "Text1252.h"

#include "metastock/Windows1252.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace metastock::detail {

namespace {
// Windows-1252 0x80..0x9F (the code page's one table).
constexpr const char16_t (&kHigh)[32] = kWindows1252High;

// Three bytes are enough: callers pass only a byte value or a char16_t from the table. 0xE9
// becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b < 0xA0)
            appendUtf8(out, kHigh[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

// On failure `out` keeps the part converted so far, so use it only when the result is true; `bad`
// is written only on failure.
bool utf8ToCp1252(std::string_view text, std::string& out, std::string& bad)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (b0 < 0x80) {
            cp = b0;
            n = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            n = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            n = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            n = 4;
        } else {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        // Checked before the loop below, which reads up to text[i + n - 1].
        if (i + n > text.size()) {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            const auto bk = static_cast<unsigned char>(text[i + k]);
            if ((bk & 0xC0) != 0x80) {
                bad = "bytes that are not UTF-8 text";
                return false;
            }
            cp = (cp << 6) | (bk & 0x3F);
        }
        const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // Indexed by sequence length, this refuses overlong forms: C0 AF decodes to 0x2F, below
        // the 0x80 that two bytes must reach. Surrogates are refused too.
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad = "bytes that are not UTF-8 text";
            return false;
        }
        const std::string_view ch = text.substr(i, n);
        i += n;
        // Tab and line breaks count as control characters here.
        if (cp < 0x20 || cp == 0x7F) {
            bad = "a control character";
            return false;
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // Without the switch to 0, the cast would cut U+120AC down to 0x20AC and match the euro
        // sign.
        const auto* hit = std::find(std::begin(kHigh), std::end(kHigh), static_cast<char16_t>(cp <= 0xFFFF ? cp : 0));
        if (cp > 0xFFFF || hit == std::end(kHigh)) {
            bad = "the character \"" + std::string(ch) + "\"";
            return false;
        }
        // E2 82 AC decodes to 0x20AC, found at index 0, giving byte 0x80.
        out += static_cast<char>(0x80 + (hit - std::begin(kHigh)));
    }
    return true;
}

std::string utf8ToFileText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : n == 4 ? (b0 & 0x07u) : b0;
        bool ok = n != 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto bk = static_cast<unsigned char>(text[i + k]);
            ok = (bk & 0xC0) == 0x80;
            cp = (cp << 6) | (bk & 0x3Fu);
        }
        if (!ok) {   // not produced by cp1252ToUtf8 nor let through by utf8ToCp1252
            // Skipping a single byte lets decoding resume at the next possible lead byte.
            out += '?';
            ++i;
            continue;
        }
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto* hit = std::find(std::begin(kHigh), std::end(kHigh), static_cast<char16_t>(cp <= 0xFFFF ? cp : 0));
        out += (cp <= 0xFFFF && hit != std::end(kHigh)) ? static_cast<char>(0x80 + (hit - std::begin(kHigh))) : '?';
    }
    return out;
}

// The result points into `p`, so it is valid only as long as that buffer. No NUL is needed within
// `width`.
std::string_view fieldText(const uint8_t* p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return {reinterpret_cast<const char*>(p), n};
}

// Longer text is cut to `width` bytes, and a full field gets no terminator.
void putPadded(uint8_t* p, size_t width, std::string_view text, uint8_t pad)
{
    const size_t n = std::min(width, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, pad, width - n);
}

} // namespace metastock::detail
