// The NSE calendar: the shipped table read into a calendar, the sessions of
// 1994 to 2026 listed, and both together (the cost of a program start that
// asks for the whole span once).
#include "calendar/core/NseCalendar.h"

#include <benchmark/benchmark.h>

using namespace quillon::calendar;

static void BM_LoadTable(benchmark::State& state)
{
    for (auto _ : state) {
        auto nse = shippedNseCalendar();
        benchmark::DoNotOptimize(nse);
    }
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMicrosecond);

static void BM_Sessions1994To2026(benchmark::State& state)
{
    const TradingCalendar nse = *shippedNseCalendar();
    for (auto _ : state) {
        auto sessions = nse.sessions(QDate(1994, 1, 1), QDate(2026, 12, 31));
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(BM_Sessions1994To2026)->Unit(benchmark::kMicrosecond);

static void BM_LoadAndSessions(benchmark::State& state)
{
    for (auto _ : state) {
        const TradingCalendar nse = *shippedNseCalendar();
        auto sessions = nse.sessions(QDate(1994, 1, 1), QDate(2026, 12, 31));
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(BM_LoadAndSessions)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
