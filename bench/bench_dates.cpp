// The date texts the datasheet, the export and the chart labels write once
// per record: DateText against the prepared DateFormatter (as QString, and
// written into a char buffer), under a few regional patterns.
//
//   bench_dates [--benchmark_filter=...]   (Release build)
#include <common/DateFormatter.h>
#include <common/Helpers.h>
#include <common/Regional.h>

#include <benchmark/benchmark.h>

#include <QDate>

#include <vector>

namespace {

using namespace quillon;

// 65,534 consecutive days from 1 January 1900 as yyyymmdd (a security at
// the format's record limit).
const std::vector<int32_t>& Dates()
{
    static const std::vector<int32_t> dates = [] {
        std::vector<int32_t> v;
        for (QDate d(1900, 1, 1); v.size() < 65534; d = d.addDays(1))
            v.push_back(d.year() * 10000 + d.month() * 100 + d.day());
        return v;
    }();
    return dates;
}

const char* const kPatterns[][2] = {{"/", "dd/MM/yyyy"}, {"/", "M/d/yy"}, {".", "yyyy.MM.dd."}};

void SetPattern(const benchmark::State& state)
{
    const auto* p = kPatterns[state.range(0)];
    RegionalSettings s = Regional::current();
    s.dateSeparator = QString::fromLatin1(p[0]);
    s.shortDatePattern = QString::fromLatin1(p[1]);
    Regional::set(s);
}

void Label(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Dates().size()));
    state.SetLabel(kPatterns[state.range(0)][1]);
}

void BM_DateText(benchmark::State& state)
{
    SetPattern(state);
    for (auto _ : state)
        for (const int32_t d : Dates())
            benchmark::DoNotOptimize(DateText(d));
    Label(state);
}

void BM_FormatterText(benchmark::State& state)
{
    SetPattern(state);
    const DateFormatter f;
    for (auto _ : state)
        for (const int32_t d : Dates())
            benchmark::DoNotOptimize(f.text(d));
    Label(state);
}

// Appending to one line, as the datasheet and the export build theirs.
void BM_FormatterAppend(benchmark::State& state)
{
    SetPattern(state);
    const DateFormatter f;
    QString line;
    for (auto _ : state) {
        for (const int32_t d : Dates()) {
            line.resize(0);
            f.appendTo(line, d);
            benchmark::DoNotOptimize(line.constData());
        }
    }
    Label(state);
}

void BM_FormatterWrite(benchmark::State& state)
{
    SetPattern(state);
    const DateFormatter f;
    char buffer[DateFormatter::kBufferSize];
    for (auto _ : state) {
        for (const int32_t d : Dates()) {
            benchmark::DoNotOptimize(f.write(d, buffer, sizeof buffer));
            benchmark::ClobberMemory();
        }
    }
    Label(state);
}

BENCHMARK(BM_DateText)->DenseRange(0, 2);
BENCHMARK(BM_FormatterText)->DenseRange(0, 2);
BENCHMARK(BM_FormatterAppend)->DenseRange(0, 2);
BENCHMARK(BM_FormatterWrite)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
