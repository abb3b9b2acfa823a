/*
 * Builds each file as a byte vector in memory and writes it in one go. The Put helpers store
 * numbers low byte first, or padded text, at an offset in a vector the caller has already sized;
 * they check no bounds. WriteFolder fills one data buffer again for each security and writes it
 * out, adding the matching index record as it goes. The index files come last, so an exception on
 * a data file leaves them unwritten. The folder must already exist.
 */
#pragma once
// Writes a MetaStock data folder byte by byte, far quicker than through the
// writer: for benchmarks that need millions of records ready. The layout is
// that of the writer's new securities: 7 fields, MASTER for file numbers
// 1-255, XMASTER after that.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace folderbytes {

// Repacks an IEEE single in Microsoft Binary Format: the exponent moves to the top byte with 2
// added, and the sign drops to bit 23. So -2.0, 0xC0000000 with exponent 128, becomes 0x82800000.
// Magnitudes must stay below 2^127, or the raised exponent no longer fits its byte.
inline uint32_t ToMbf(float value)
{
    uint32_t u = 0;
    std::memcpy(&u, &value, 4);
    const uint32_t e = (u >> 23) & 0xff;
    // Exponent 0 means zero in the target format, so zero and denormals both give 0.
    if (e == 0)
        return 0;
    return ((e + 2) << 24) | ((u >> 31) << 23) | (u & 0x7fffff);
}

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PutMbf(std::vector<uint8_t>& b, size_t at, double v)
{
    Put32(b, at, ToMbf(static_cast<float>(v)));
}

inline void PutIeee(std::vector<uint8_t>& b, size_t at, double v)
{
    const float f = static_cast<float>(v);
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    Put32(b, at, u);
}

// Cuts s at width, and adds no terminator when s fills the field.
inline void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t width, char pad)
{
    for (size_t i = 0; i < width; ++i)
        b[at + i] = static_cast<uint8_t>(i < s.size() ? s[i] : pad);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail only when they are flushed there.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

// Day `index` after 1990-01-01 as yyyymmdd.
inline int32_t DateOf(int index)
{
    // Counts in 400-year eras of 146097 days, with years starting on 1 March so that a leap day
    // falls last. Index 0 gives z 726773, era 4, doe 142385, yoe 389, doy 306 and mp 10, which is
    // 1 January; January and February belong to the next civil year, so y becomes 1990.
    int64_t z = 7305 + index + 719468;   // 7305: 1970-01-01 .. 1990-01-01
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return static_cast<int32_t>(y * 10000 + m * 100 + d);
}

// 19991231 gives 991231 and 20000103 gives 1000103; 0, used when there are no records, stays 0.
inline double Cyymmdd(int32_t yyyymmdd)
{
    return yyyymmdd == 0 ? 0.0 : static_cast<double>(yyyymmdd - 19000000);
}

inline std::string SymbolOf(int i)
{
    return "SYM" + std::to_string(i);
}

// `securities` securities of `records` daily records each, day 0 onwards.
inline void WriteFolder(const std::string& folder, int securities, int records)
{
    const int inMaster = securities < 255 ? securities : 255;
    const int inX = securities - inMaster;
    // One record more than the securities in each index, because record 0 is the header.
    std::vector<uint8_t> master(static_cast<size_t>(inMaster + 1) * 53, 0);
    std::vector<uint8_t> emaster(static_cast<size_t>(inMaster + 1) * 192, 0);
    std::vector<uint8_t> xmaster(static_cast<size_t>(inX + 1) * 150, 0);
    Put16(master, 0, static_cast<uint32_t>(inMaster));
    Put16(master, 2, static_cast<uint32_t>(inMaster));
    Put16(emaster, 0, static_cast<uint32_t>(inMaster));
    Put16(emaster, 2, static_cast<uint32_t>(inMaster));
    const uint8_t magic[] = {0x5D, 0xFE, 0x58, 0x4D};
    std::memcpy(xmaster.data(), magic, 4);
    Put16(xmaster, 10, static_cast<uint32_t>(inX));
    Put16(xmaster, 14, static_cast<uint32_t>(inX));
    // One above the last file number: 300 securities give inX 45, last number 300 and 301 here.
    Put16(xmaster, 18, static_cast<uint32_t>(256 + inX));

    const int32_t first = records > 0 ? DateOf(0) : 0;
    const int32_t last = records > 0 ? DateOf(records - 1) : 0;
    std::vector<uint8_t> data(static_cast<size_t>(records + 1) * 28, 0);
    // The count includes the header record, and its 16 bits hold at most 65534 data records.
    Put16(data, 2, static_cast<uint32_t>(records + 1));
    for (int i = 0; i < securities; ++i) {
        const std::string symbol = SymbolOf(i);
        const std::string name = "SECURITY NUMBER " + std::to_string(i);
        const int number = i < 255 ? i + 1 : 256 + (i - 255);
        for (int r = 0; r < records; ++r) {
            const size_t at = static_cast<size_t>(r + 1) * 28;
            // For i 8 and r 3 this is 101.75, so the prices below are 101.75, 103.25, 100.5 and
            // 102.25.
            const double base = 100.0 + (r % 500) * 0.25 + i % 7;
            PutMbf(data, at, Cyymmdd(DateOf(r)));
            PutMbf(data, at + 4, base);
            PutMbf(data, at + 8, base + 1.5);
            PutMbf(data, at + 12, base - 1.25);
            PutMbf(data, at + 16, base + 0.5);
            PutMbf(data, at + 20, 1000.0 + r);
            PutMbf(data, at + 24, 0.0);
        }
        const std::string file = folder + "/F" + std::to_string(number) + (number < 256 ? ".DAT" : ".MWD");
        WriteFile(file, data);

        if (i < 255) {
            const size_t m = static_cast<size_t>(i + 1) * 53;
            master[m] = static_cast<uint8_t>(number);
            master[m + 1] = 0x65;
            master[m + 3] = 28;
            master[m + 4] = 7;
            // Each name is longer than 16 characters, so the cut drops its number; only the
            // 45-byte fields keep it.
            PutText(master, m + 7, name, 16, ' ');
            PutMbf(master, m + 25, Cyymmdd(first));
            PutMbf(master, m + 29, Cyymmdd(last));
            master[m + 33] = 'D';
            PutText(master, m + 36, symbol, 14, ' ');
            master[m + 50] = ' ';
            master[m + 51] = ' ';
            const size_t e = static_cast<size_t>(i + 1) * 192;
            emaster[e] = 0x36;
            emaster[e + 1] = 0x36;
            emaster[e + 2] = static_cast<uint8_t>(number);
            emaster[e + 6] = 7;
            emaster[e + 7] = 0x7f;
            emaster[e + 9] = ' ';
            PutText(emaster, e + 11, symbol, 14, '\0');
            PutText(emaster, e + 32, name, 16, '\0');
            emaster[e + 60] = 'D';
            // The same date value as in MASTER, but stored as an IEEE single.
            PutIeee(emaster, e + 64, Cyymmdd(first));
            PutIeee(emaster, e + 72, Cyymmdd(last));
            Put32(emaster, e + 126, static_cast<uint32_t>(first));
            if (name.size() > 16)
                PutText(emaster, e + 139, name, 45, '\0');
        } else {
            const size_t x = static_cast<size_t>(i - 255 + 1) * 150;
            xmaster[x] = 1;
            PutText(xmaster, x + 1, symbol, 14, '\0');
            PutText(xmaster, x + 16, name, 45, '\0');
            xmaster[x + 62] = 'D';
            // Two bytes, as numbers from 256 up do not fit the single byte used in MASTER.
            Put16(xmaster, x + 65, static_cast<uint32_t>(number));
            xmaster[x + 70] = 0x7f;
            Put32(xmaster, x + 104, static_cast<uint32_t>(first));
            Put32(xmaster, x + 108, static_cast<uint32_t>(first));
            Put32(xmaster, x + 116, static_cast<uint32_t>(last));
        }
    }
    WriteFile(folder + "/MASTER", master);
    WriteFile(folder + "/EMASTER", emaster);
    if (inX > 0)
        WriteFile(folder + "/XMASTER", xmaster);
}

} // namespace folderbytes
