// Benchmarks of the data library in the patterns the application uses it:
// reading every record of a large folder, listing it, the NSE daily import
// (one record per security per day) and the quote import (exists, delete,
// add per row). The folders are written once per run in a temporary folder.
//
//   bench_metastock [--benchmark_filter=...]   (Release build)
#include "FolderBytes.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSecurities = 2000;
constexpr int kRecords = 5000;
constexpr int kNseDays = 250;
constexpr int kQuoteRows = 5000;

std::string g_root;
std::string BigFolder() { return g_root + "/big"; }
std::string QuoteFolder() { return g_root + "/quote"; }

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Every record of every security, all six values of each.
void BM_ReadEveryRecord(benchmark::State& state)
{
    std::vector<std::string> symbols;
    for (int i = 0; i < kSecurities; ++i)
        symbols.push_back(folderbytes::SymbolOf(i));
    int64_t records = 0;
    for (auto _ : state) {
        metastock::SecurityReader reader;
        reader.OpenFolder(BigFolder());
        double sum = 0;
        for (const std::string& symbol : symbols) {
            reader.SelectSecurity(symbol);
            reader.SetReadOption(2);
            while (reader.RecordsLeft() >= 1) {
                reader.MoveNextRecord();
                sum += reader.GetDate();
                sum += reader.GetOpen();
                sum += reader.GetHigh();
                sum += reader.GetLow();
                sum += reader.GetClose();
                sum += reader.GetVolume();
                ++records;
            }
            reader.CloseSecurity();
        }
        reader.CloseFolder();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(records);
    if (records != static_cast<int64_t>(state.iterations()) * kSecurities * kRecords)
        state.SkipWithError("the folder did not yield every record");
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same records through the bulk read, one vector per security.
void BM_ReadRecordsBulk(benchmark::State& state)
{
    std::vector<std::string> symbols;
    for (int i = 0; i < kSecurities; ++i)
        symbols.push_back(folderbytes::SymbolOf(i));
    int64_t records = 0;
    std::vector<metastock::Record> buffer;
    for (auto _ : state) {
        metastock::SecurityReader reader;
        reader.OpenFolder(BigFolder());
        double sum = 0;
        for (const std::string& symbol : symbols) {
            reader.SelectSecurity(symbol);
            reader.ReadRecords(buffer);
            for (const metastock::Record& r : buffer)
                sum += r.date + r.open + r.high + r.low + r.close + r.volume;
            records += int64_t(buffer.size());
            reader.CloseSecurity();
        }
        reader.CloseFolder();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(records);
    if (records != static_cast<int64_t>(state.iterations()) * kSecurities * kRecords)
        state.SkipWithError("the folder did not yield every record");
}
BENCHMARK(BM_ReadRecordsBulk)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The listing in one call.
void BM_ListSecurities(benchmark::State& state)
{
    int64_t listed = 0;
    for (auto _ : state) {
        metastock::SecurityReader reader;
        reader.OpenFolder(BigFolder());
        const auto all = reader.ListSecurities();
        listed += int64_t(all.size());
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(listed);
    if (listed != static_cast<int64_t>(state.iterations()) * kSecurities)
        state.SkipWithError("the listing missed securities");
}
BENCHMARK(BM_ListSecurities)->Unit(benchmark::kMillisecond);

// The listing of the open dialog: symbol, name, file, first and last date.
void BM_ListFolder(benchmark::State& state)
{
    int64_t listed = 0;
    for (auto _ : state) {
        metastock::SecurityReader reader;
        reader.OpenFolder(BigFolder());
        size_t text = 0;
        int64_t dates = 0;
        while (reader.SecuritiesLeft() >= 1) {
            reader.MoveNextSecurity();
            text += reader.GetSymbol().size() + reader.GetSecurityName().size() + reader.GetFileName().size();
            dates += reader.GetFirstDate() + reader.GetLastDate();
            ++listed;
        }
        reader.CloseFolder();
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(dates);
    }
    state.SetItemsProcessed(listed);
    if (listed != static_cast<int64_t>(state.iterations()) * kSecurities)
        state.SkipWithError("the listing missed securities");
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

// One NSE day: every security gets the record of a newer date, each in its
// own select, add, flush, close.
void NseDay(const std::string& folder, int32_t date)
{
    metastock::SecurityWriter writer;
    writer.OpenFolder(folder);
    for (int i = 0; i < kSecurities; ++i) {
        writer.SelectSecurity(folderbytes::SymbolOf(i));
        const double p = 50.0 + (i % 100) + (date % 100) * 0.25;
        writer.AddRecord(date, 0, p, p + 1, p - 1, p + 0.5, 10000 + i, 0);
        writer.Flush();
        writer.CloseSecurity();
    }
    writer.CloseFolder();
}

// 2,000 securities x 250 days from empty securities, a folder open a day.
void BM_NseImport250Days(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = g_root + "/nse";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        folderbytes::WriteFolder(folder, kSecurities, 0);
        ::sync();   // time the imports, not the write-back of the set-up
        state.ResumeTiming();
        double first = 0, last = 0, slowest = 0;
        for (int day = 0; day < kNseDays; ++day) {
            const auto t0 = std::chrono::steady_clock::now();
            NseDay(folder, folderbytes::DateOf(day));
            const double s = Seconds(std::chrono::steady_clock::now() - t0);
            if (day == 0)
                first = s;
            if (day == kNseDays - 1)
                last = s;
            slowest = std::max(slowest, s);
        }
        state.counters["day1_ms"] = first * 1e3;
        state.counters["day250_ms"] = last * 1e3;
        state.counters["slowest_day_ms"] = slowest * 1e3;
    }
    state.SetItemsProcessed(state.iterations() * kSecurities * kNseDays);
}
BENCHMARK(BM_NseImport250Days)->Unit(benchmark::kSecond)->Iterations(1);

// The quote import into a security that already holds every row's date:
// RecordExists, DeleteRecord, AddRecord per row.
void BM_QuoteImport(benchmark::State& state)
{
    for (auto _ : state) {
        metastock::SecurityWriter writer;
        writer.OpenFolder(QuoteFolder());
        writer.SelectSecurity(folderbytes::SymbolOf(0));
        for (int r = 0; r < kQuoteRows; ++r) {
            const int32_t date = folderbytes::DateOf(r);
            const std::string text = std::to_string(date);
            if (writer.RecordExists(text))
                writer.DeleteRecord(text);
            const double p = 100.0 + (r % 500) * 0.25;
            writer.AddRecord(date, 0, p, p + 1.5, p - 1.25, p + 0.5, 1000 + r, 0);
        }
        writer.Flush();
        writer.CloseSecurity();
        writer.CloseFolder();
    }
    state.SetItemsProcessed(state.iterations() * kQuoteRows);
}
BENCHMARK(BM_QuoteImport)->Unit(benchmark::kMillisecond);

// An NSE day on the large folder, whose securities hold 5,000 days of
// history (and gain one per iteration): compare with day1_ms above.
void BM_NseDayAfter5000Days(benchmark::State& state)
{
    static int day = kRecords;
    for (auto _ : state)
        NseDay(BigFolder(), folderbytes::DateOf(day++));
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_NseDayAfter5000Days)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char pattern[] = "/tmp/quillon-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    g_root = pattern;
    int code = 0;
    try {
        const auto t0 = std::chrono::steady_clock::now();
        std::filesystem::create_directories(BigFolder());
        folderbytes::WriteFolder(BigFolder(), kSecurities, kRecords);
        std::filesystem::create_directories(QuoteFolder());
        folderbytes::WriteFolder(QuoteFolder(), 1, kQuoteRows);
        ::sync();
        std::cerr << "folders written in " << Seconds(std::chrono::steady_clock::now() - t0) << " s under "
                  << g_root << '\n';
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::cerr << "bench_metastock: " << e.what() << '\n';
        code = 1;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(g_root);
    return code;
}
