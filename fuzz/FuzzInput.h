#pragma once
// The fuzz input layout: the files of a data folder one after the other,
// each as a little-endian u16 length and that many bytes (fewer when the
// input ends first). Length 0xFFFF, or no length left, means "no such
// file". Shared by the fuzz target and the seed corpus tool.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzinput {

inline const std::array<const char*, 6> kFiles = {"MASTER", "EMASTER", "XMASTER", "F1.DAT", "F2.DAT", "F256.MWD"};
constexpr uint16_t kAbsent = 0xFFFF;

using Folder = std::array<std::optional<std::vector<uint8_t>>, kFiles.size()>;

inline Folder Split(const uint8_t* data, size_t size)
{
    Folder folder;
    size_t at = 0;
    for (auto& file : folder) {
        if (size - at < 2)
            break;
        const size_t length = data[at] | (size_t{data[at + 1]} << 8);
        at += 2;
        if (length == kAbsent)
            continue;
        const size_t take = std::min(length, size - at);
        file.emplace(data + at, data + at + take);
        at += take;
    }
    return folder;
}

inline std::vector<uint8_t> Join(const Folder& folder)
{
    std::vector<uint8_t> out;
    for (const auto& file : folder) {
        const size_t length = file ? std::min<size_t>(file->size(), kAbsent - 1) : kAbsent;
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        if (file)
            out.insert(out.end(), file->begin(), file->begin() + static_cast<std::ptrdiff_t>(length));
    }
    return out;
}

} // namespace fuzzinput
