#pragma once
// Text of the files: single-byte Windows-1252 to and from UTF-8, and the
// fixed-width fields of the index files. Internal to metastock_core.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace metastock::detail {

std::string cp1252ToUtf8(std::string_view bytes);
// False when text is not UTF-8 or holds a character without a Windows-1252
// form (or a control character); `bad` then describes the offending part.
bool utf8ToCp1252(std::string_view text, std::string& out, std::string& bad);
// Text that came from the files back to their bytes: the exact inverse of
// cp1252ToUtf8, control characters included (another program may have
// stored them; rewriting an index must keep them). New text from the user
// goes through utf8ToCp1252 first, so every character here has a byte.
std::string utf8ToFileText(std::string_view text);
// A fixed-width field: cut at the first NUL, trailing blanks removed.
std::string_view fieldText(const uint8_t* p, size_t width);
void putPadded(uint8_t* p, size_t width, std::string_view text, uint8_t pad);

} // namespace metastock::detail
