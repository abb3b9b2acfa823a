// Performs writer work in a process of its own for the cross-process tests.
//
//   write_driver series FOLDER   the deterministic series of WriteSeries.h,
//                                printing "committed K" after each commit
//   write_driver hold FOLDER     opens FOLDER for writing, prints "holding"
//                                and keeps it open until stdin closes
#include "WriteSeries.h"

#include <metastock/Error.h>
#include <metastock/SecurityWriter.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The writer's delete calls take dates as text while AddRecord takes the number, so 20240102
// becomes "20240102".
std::string DateText(int32_t date)
{
    return std::to_string(date);
}

// Offers the same calls as ModelOps in the cross-process test, so writeseries::Run can drive a
// real writer and the model through one series. A call added to the series must be added to both.
struct WriterOps {
    metastock::SecurityWriter writer;
    std::string folder;
    long commits = 0;

    void committed()
    {
        // Runs only after the writer's call has returned, so a number the parent reads never runs
        // ahead of a finished commit.
        std::printf("committed %ld\n", ++commits);
        // Output to a pipe is buffered in blocks. Without the flush a kill would discard lines
        // already printed and the parent would work with too low a K.
        std::fflush(stdout);
    }
    void openFolder() { writer.OpenFolder(folder); }
    void create(const std::string& symbol, const std::string& name)
    {
        writer.CreateSecurity(symbol, name, 1);
    }
    void select(const std::string& symbol) { writer.SelectSecurity(symbol); }
    void add(int32_t date, const writeseries::Values& v)
    {
        writer.AddRecord(date, 0, v.open, v.high, v.low, v.close, v.volume, 0.0);
    }
    void deleteRecord(int32_t date) { writer.DeleteRecord(DateText(date)); }
    void deleteRecords(int32_t from, int32_t to) { writer.DeleteRecords(DateText(from), DateText(to)); }
    void deleteSecurity(const std::string& symbol) { writer.DeleteSecurity(symbol); }
    void flush()
    {
        writer.Flush();
        committed();
    }
    void closeSecurity()
    {
        writer.CloseSecurity();
        committed();
    }
    void closeFolder()
    {
        writer.CloseFolder();
        committed();
    }
};

} // namespace

// Exits with 0 on success, 1 when the library throws an Error and 2 for a wrong argument count or
// mode.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_driver series|hold FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    try {
        if (mode == "series") {
            WriterOps ops;
            ops.folder = argv[2];
            writeseries::Run(ops);
            std::printf("done\n");
            return 0;
        }
        if (mode == "hold") {
            metastock::SecurityWriter writer;
            writer.OpenFolder(argv[2]);
            if (!writer.SecurityExists("HOLD"))
                writer.CreateSecurity("HOLD", "HELD BY ANOTHER WRITER", 1);
            else
                writer.SelectSecurity("HOLD");
            writer.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 100, 0);
            // The flush must come before "holding", because the parent reads the folder as soon as
            // it sees that word and expects this record.
            writer.Flush();
            std::printf("holding\n");
            std::fflush(stdout);
            std::string line;
            // Blocks until standard input closes and drops whatever lines arrive, which keeps the
            // folder open meanwhile.
            while (std::getline(std::cin, line)) {
            }
            writer.CloseFolder();
            return 0;
        }
    } catch (const metastock::Error& e) {
        std::fprintf(stderr, "write_driver: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "write_driver: unknown mode %s\n", mode.c_str());
    return 2;
}
