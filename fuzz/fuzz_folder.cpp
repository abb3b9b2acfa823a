// Fuzz target: a data folder of arbitrary bytes, read the way the
// application reads folders. The reader may refuse anything with
// metastock::Error; it must not crash, hang or read out of bounds.
#include "FuzzInput.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Made on the first call and shared by every later input of the process. mkdtemp writes the final
// name over the X characters, so the pattern must be a writable array.
const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/quillon-fuzz-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        return std::string(pattern);
    }();
    return folder;
}

// Each name is unlinked first, or a file from the previous input would still be there when this
// one has none. A file that is present but empty is still created, with no bytes.
void WriteFolder(const fuzzinput::Folder& files)
{
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = Folder() + "/" + fuzzinput::kFiles[i];
        ::unlink(path.c_str());
        if (!files[i])
            continue;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        if (!files[i]->empty() && std::fwrite(files[i]->data(), 1, files[i]->size(), f) != files[i]->size())
            std::abort();
        std::fclose(f);
    }
}

// Volatile, so the compiler must keep the stores and with them the reads that feed the sums.
volatile double g_sink;

// Needs a selected security. Reads its records one by one, then all at once, and compares the
// counts.
void ReadRecords(metastock::SecurityReader& reader)
{
    double sum = reader.GetFirstDate() + reader.GetLastDate() + reader.GetRecordCount() + reader.GetPeriodicity();
    reader.SetReadOption(2);
    int32_t left = reader.RecordsLeft();
    while (left >= 1) {
        reader.MoveNextRecord();
        sum += reader.GetDate() + reader.GetTime() + reader.GetOpen() + reader.GetHigh() + reader.GetLow() +
               reader.GetClose() + reader.GetVolume() + reader.GetOpenInterest();
        // A count that does not fall, say 3 and then 3 again, aborts here instead of looping for
        // ever.
        const int32_t now = reader.RecordsLeft();
        if (now >= left)
            std::abort();   // RecordsLeft must fall by one per record
        left = now;
    }
    // The bulk read gives every record again, the cursor where it is.
    const std::vector<metastock::Record> all = reader.ReadRecords();
    // A negative record count becomes a huge size_t in the cast and so fails the comparison too.
    if (all.size() != static_cast<size_t>(reader.GetRecordCount()) || reader.RecordsLeft() != 0)
        std::abort();
    for (const metastock::Record& r : all)
        sum += r.date + r.close;
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFolder(fuzzinput::Split(data, size));
    metastock::SecurityReader reader;
    try {
        reader.OpenFolder(Folder());
    } catch (const metastock::Error&) {
        return 0;
    }
    // Filled before any security is selected. If the listing throws midway, the symbols and names
    // gathered so far are still tried below.
    std::vector<std::string> symbols, names;
    try {
        const auto listed = reader.ListSecurities();
        if (listed.size() != static_cast<size_t>(reader.SecuritiesLeft()))
            std::abort();
        int32_t left = reader.SecuritiesLeft();
        while (left >= 1) {
            reader.MoveNextSecurity();
            symbols.push_back(reader.GetSymbol());
            names.push_back(reader.GetSecurityName());
            g_sink = static_cast<double>(reader.GetFileName().size());
            const int32_t now = reader.SecuritiesLeft();
            if (now >= left)
                std::abort();
            left = now;
        }
    } catch (const metastock::Error&) {
    }
    for (const std::string& symbol : symbols) {
        try {
            reader.SelectSecurity(symbol);
            ReadRecords(reader);
            reader.CloseSecurity();
        } catch (const metastock::Error&) {
        }
    }
    // No CloseSecurity here, so each selection after a successful one is made with the previous
    // security still selected.
    for (const std::string& name : names) {
        try {
            reader.SelectSecurityByName(name);
            ReadRecords(reader);
        } catch (const metastock::Error&) {
        }
    }
    try {
        reader.CloseFolder();
    } catch (const metastock::Error&) {
    }
    return 0;
}
