// Builds the seed corpus of fuzz_folder from data folders on disk:
//   fuzz_folder_seeds OUTDIR FOLDER...
// One seed per folder, plus variants with each index file left out.
#include "FuzzInput.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Only the found name is upper-cased, so name must be in upper case, as in kFiles: f1.dat on disk
// matches F1.DAT. The result is nullopt when nothing matches or the folder cannot be opened, while
// an empty file gives an empty vector; Join writes the two differently.
std::optional<std::vector<uint8_t>> ReadFile(const fs::path& folder, const std::string& name)
{
    // Names are matched without regard to case, as the reader does.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string found = entry.path().filename().string();
        std::string upper = found;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != name)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::nullopt;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: fuzz_folder_seeds OUTDIR FOLDER...\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    int seeds = 0;
    for (int i = 2; i < argc; ++i) {
        fuzzinput::Folder folder;
        for (size_t f = 0; f < folder.size(); ++f)
            folder[f] = ReadFile(argv[i], fuzzinput::kFiles[f]);
        // The last part of the path names the seeds, so the folders given need different last
        // parts to keep their seeds apart.
        const std::string stem = fs::path(argv[i]).filename().string();
        Write(out / (stem + ".seed"), fuzzinput::Join(folder));
        ++seeds;
        // Slots 1 and 2 of kFiles are EMASTER and XMASTER; MASTER is never dropped. A folder "a"
        // holding both gives a.seed, a-no-EMASTER.seed and a-no-XMASTER.seed, and one holding
        // neither gives a.seed alone.
        for (size_t f = 1; f < 3; ++f) {
            if (!folder[f])
                continue;
            // A fresh copy each time, so a variant lacks one file and not both.
            fuzzinput::Folder without = folder;
            without[f].reset();
            Write(out / (stem + "-no-" + fuzzinput::kFiles[f] + ".seed"), fuzzinput::Join(without));
            ++seeds;
        }
    }
    std::cout << seeds << " seeds in " << out.string() << '\n';
    return 0;
}
