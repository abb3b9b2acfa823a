// Writes the folder the dump benchmark reads: by default 215 daily
// securities holding 360,000 records in all, with prices that wander in
// cents and volumes of up to eight digits, as end-of-day data looks.
// Every fifth security has 6 fields (no open interest), every seventh 5
// (no open), so the dump's empty fields are part of the work.
//
//   make_dump_folder FOLDER [SECURITIES RECORDS]
#include "FolderBytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Reads a whole file into memory. A missing file makes file_size throw, and a short read throws
// below; main catches both as std::exception.
static std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot read " + path);
    std::fclose(f);
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_dump_folder FOLDER [SECURITIES RECORDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int securities = argc == 4 ? std::atoi(argv[2]) : 215;
    const long total = argc == 4 ? std::atol(argv[3]) : 360000;
    // A data file's count includes its header slot and is stored in 16 bits: 65,534 records make
    // 65,535, the largest that fits. Checking the total is enough because the records are spread
    // evenly.
    if (securities < 1 || total < 0 || total > long(securities) * 65534) {
        std::fprintf(stderr, "make_dump_folder: bad counts\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(folder);
        folderbytes::WriteFolder(folder, securities, 0);   // index files; data files follow
        // Each security's field count goes into the index files as written.
        std::vector<uint8_t> master = ReadFile(folder + "/MASTER");
        std::vector<uint8_t> emaster = ReadFile(folder + "/EMASTER");
        std::vector<uint8_t> xmaster = securities > 255 ? ReadFile(folder + "/XMASTER") : std::vector<uint8_t>();
        // A fixed seed and plain remainders of the generator's output give the same folder on
        // every run. Adding, dropping or reordering a draw changes all the values after it.
        std::mt19937 rng(20240101);
        for (int i = 0; i < securities; ++i) {
            // The remainder goes to the first securities, one record apiece: 360,000 over 215 is
            // 1,674 with 90 left, so 90 securities get 1,675.
            const int records = int(total / securities + (i < total % securities ? 1 : 0));
            // Five fields win where both rules match: index 31 leaves 3 by seven and 1 by five,
            // and gets 5.
            const int fields = i % 7 == 3 ? 5 : i % 5 == 1 ? 6 : 7;
            const size_t len = size_t(fields) * 4;
            // The slot at the front is the header, as long as a record and zero except for the
            // count at byte 2. With 7 fields a record is 28 bytes, so the first one starts at 28.
            std::vector<uint8_t> data(size_t(records + 1) * len, 0);
            folderbytes::Put16(data, 2, uint32_t(records + 1));
            double price = 5.0 + double(rng() % 20000) / 100.0;
            for (int r = 0; r < records; ++r) {
                const size_t at = size_t(r + 1) * len;
                // A step is at most one percent of the price: at 200.00 a draw of 150 adds 0.5
                // percent, or 1.00. The cast to int comes before the subtraction, which would wrap
                // around in unsigned arithmetic. The unrounded price carries on to the next
                // record.
                price = std::max(0.05, price + (double(int(rng() % 201) - 100) / 100.0) * price / 100.0);
                const double close = std::round(price * 100.0) / 100.0;
                const double open = std::round((close + double(int(rng() % 41) - 20) / 100.0) * 100.0) / 100.0;
                const double high = std::max(open, close) + double(rng() % 50) / 100.0;
                const double low = std::max(0.01, std::min(open, close) - double(rng() % 50) / 100.0);
                const double volume = double(rng() % 20000000);
                std::vector<double> row;
                // The order of the pushes is the order of the columns in the file, four bytes to a
                // value. Leaving out the open moves the later columns forward.
                row.push_back(folderbytes::Cyymmdd(folderbytes::DateOf(r)));
                if (fields != 5)
                    row.push_back(open);
                for (double v : {high, low, close, volume})
                    row.push_back(v);
                if (fields == 7)
                    row.push_back(double(rng() % 1000));
                for (size_t c = 0; c < row.size(); ++c)
                    folderbytes::PutMbf(data, at + 4 * c, row[c]);
            }
            // Both branches come to i + 1. The extension changes after 255: index 254 is F255.DAT,
            // index 255 is F256.MWD.
            const int number = i < 255 ? i + 1 : 256 + (i - 255);
            folderbytes::WriteFile(folder + "/F" + std::to_string(number) + (number < 256 ? ".DAT" : ".MWD"), data);
            // Seven fields is what the index entries already say, so just the shorter layouts are
            // patched.
            if (fields != 7) {
                if (i >= 255)
                    xmaster[size_t(i - 255 + 1) * 150 + 70] = fields == 5 ? 0x1f : 0x3f;
                else {
                    // Entry 0 of the index is its header, hence i + 1. MASTER takes the record
                    // length as well as the field count, 20 and 5 for five fields; EMASTER takes
                    // the count and a mask with one bit set per field.
                    master[size_t(i + 1) * 53 + 3] = uint8_t(len);
                    master[size_t(i + 1) * 53 + 4] = uint8_t(fields);
                    emaster[size_t(i + 1) * 192 + 6] = uint8_t(fields);
                    emaster[size_t(i + 1) * 192 + 7] = fields == 5 ? 0x1f : 0x3f;
                }
            }
        }
        // The index files were patched in memory and go back once all data files are written.
        folderbytes::WriteFile(folder + "/MASTER", master);
        folderbytes::WriteFile(folder + "/EMASTER", emaster);
        if (securities > 255)
            folderbytes::WriteFile(folder + "/XMASTER", xmaster);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_dump_folder: %s\n", e.what());
        return 1;
    }
    return 0;
}
