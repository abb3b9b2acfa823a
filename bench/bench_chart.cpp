// The chart's redraw (scene and painting) on an offscreen 1600 x 900 image,
// for each style at 65,000 and 5,000 records of a wandering price series.
#include "view/ChartPainter.h"
#include "view/ChartScene.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <random>

using namespace quillon;
using namespace quillon::chart;

static QList<ChartRecord> Series(int n)
{
    std::mt19937 rng(7);
    QList<ChartRecord> out;
    double price = 2000;
    for (int i = 0; i < n; ++i) {
        price = std::max(1.0, price * (1 + (int(rng() % 201) - 100) / 5000.0));
        ChartRecord r;
        r.DateNumber = 19800101 + (i / 250) * 10000 + (i % 12) * 100 + i % 28;
        r.Dat = QString::number(r.DateNumber);
        r.OpenPrice = price;
        r.ClosePrice = price * (1 + (int(rng() % 101) - 50) / 5000.0);
        r.High = std::max(r.OpenPrice, r.ClosePrice) * (1 + (rng() % 50) / 5000.0);
        r.Low = std::min(r.OpenPrice, r.ClosePrice) * (1 - (rng() % 50) / 5000.0);
        r.Volume = rng() % 1000000;
        out.append(r);
    }
    return out;
}

static void Redraw(benchmark::State& state)
{
    const ChartSeries records = ChartSeries::fromRecords(Series(int(state.range(0))));
    const auto style = ChartStyle(state.range(1));
    QImage image(1600, 900, QImage::Format_RGB32);
    ChartSceneBuilder builder;
    ChartPainter painter;
    for (auto _ : state) {
        const ChartScene scene = builder.build(records, style, 1600, 900, 15, QStringLiteral("/"));
        painter.paint(image, scene, 15);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(Redraw)
    ->ArgNames({"records", "style"})
    ->ArgsProduct({{65000, 5000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
