// One NSE day file of 2,000 symbols, read and written into a folder holding
// all of them (each with 5,000 days of history): the reading alone, and the
// reading with the writes of the day.
#include "FolderBytes.h"

#include "download/core/NseDayFile.h"
#include "download/core/NseUpdate.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int kSecurities = 2000;
constexpr int kHistory = 5000;
std::string g_root;

// Builds the day file's text: the header, then one EQ row per security. The price rises with the
// security's index and the day of the month, so on the 23rd the first security opens at 50 + 0 +
// 23 * 0.25 = 55.75, with high 56.75, low 54.75 and close 56.25.
QByteArray DayFile(const QDate& day)
{
    // The months are upper-case English whatever the locale; month() counts from 1, hence the - 1.
    // 23 March 2021 becomes 23-MAR-2021.
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QByteArray date = day.toString("dd").toLatin1() + '-' + months[day.month() - 1] + '-'
                            + QByteArray::number(day.year());
    QByteArray out = "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n";
    for (int i = 0; i < kSecurities; ++i) {
        const double p = 50.0 + (i % 100) + day.day() * 0.25;
        out += QByteArray::fromStdString(folderbytes::SymbolOf(i)) + ",EQ," + QByteArray::number(p, 'f', 2) + ','
               + QByteArray::number(p + 1, 'f', 2) + ',' + QByteArray::number(p - 1, 'f', 2) + ','
               + QByteArray::number(p + 0.5, 'f', 2) + ",0,0," + QByteArray::number(10000 + i) + ",1000," + date
               + ",10,INE000000000,\n";
    }
    return out;
}

void BM_ReadDayFile(benchmark::State& state)
{
    // Built once ahead of the loop, so the timing holds the parsing and not the making of the
    // text.
    const QByteArray text = DayFile(QDate(2021, 3, 23));
    for (auto _ : state) {
        const quillon::NseDayFile f = quillon::parseNseDayFile(text);
        benchmark::DoNotOptimize(f.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ReadDayFile)->Unit(benchmark::kMillisecond);

void BM_ImportDay(benchmark::State& state)
{
    const std::string folder = g_root + "/nse";
    std::filesystem::create_directories(folder);
    folderbytes::WriteFolder(folder, kSecurities, kHistory);
    ::sync();
    // After the folder's history: day by day on from there.
    QDate day = QDate(2100, 1, 1);
    {
        // DateOf gives yyyymmdd as one integer; dividing takes it apart, 20210323 into 2021, 3 and
        // 23. The day after the last stored one is the first to import.
        const int32_t last = folderbytes::DateOf(kHistory - 1);
        day = QDate(last / 10000, last / 100 % 100, last % 100).addDays(1);
    }
    quillon::NseDayImporter importer;
    for (auto _ : state) {
        // Making the day's text is kept off the clock; parsing and importing are on it.
        state.PauseTiming();
        const QByteArray text = DayFile(day);
        state.ResumeTiming();
        const quillon::NseDayFile f = quillon::parseNseDayFile(text);
        qint64 written = 0;
        importer.import(QString::fromStdString(folder), day, f, &written);
        // A day that wrote fewer records did less work, so its time would not compare.
        if (written != kSecurities)
            state.SkipWithError("a security missed its record");
        // The folder is not rebuilt between iterations. Moving on a day keeps every import an
        // append after the stored history; a repeated date would meet a record already there.
        day = day.addDays(1);
    }
    state.SetItemsProcessed(state.iterations() * kSecurities);
}
BENCHMARK(BM_ImportDay)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/quillon-bench-nse-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    // BM_ImportDay builds its path from g_root, so it is set before the benchmarks run.
    g_root = pattern;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
