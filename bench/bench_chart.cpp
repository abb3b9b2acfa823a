// The chart on an offscreen 1600 x 900 image over a wandering price series:
//   Redraw      scene and painting of every record in view (style 0 line,
//               1 bar, 2 candle), at 65,000 and 5,000 records, with the
//               volume pane (1), two moving averages (2), both (3) or neither (0)
//   PanStep     one step of a drag over the latest 250 and over all 65,000
//   ZoomStep    one wheel notch around the middle, in and out in turn
//   Crosshair   the crosshair and legend drawn over the painted chart (the
//               series is not laid out again)
//   Memory      the bytes a 65,000-record chart holds (records, series,
//               scene, image, pixel grid), reported as a counter
#include "view/ChartPainter.h"
#include "view/core/ChartScene.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
        r.DateNumber = 17800101 + (i / 250) * 10000 + (i % 250) / 21 * 100 + i % 21 + 1;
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

namespace {

struct Chart {
    ChartSeries series;
    ChartSceneBuilder builder;
    ChartPainter painter;
    ChartOptions options;
    QImage image{1600, 900, QImage::Format_RGB32};
    ChartScene scene;

    Chart(int n, ChartStyle style)
    {
        series = ChartSeries::fromRecords(Series(n));
        series.setAverages({50, 200});
        options.style = style;
        options.volume = true;
        options.measure = painter.measure();
        options.fontHeight = painter.fontHeight();
    }
    void draw(const ChartViewport& view)
    {
        scene = builder.build(series, options, view, image.width(), image.height());
        painter.paint(image, scene);
    }
    double plotW() const { return plotWidthFor(image.width(), 1); }
};

} // namespace

static void Redraw(benchmark::State& state)
{
    Chart c(int(state.range(0)), ChartStyle(state.range(1)));
    if (!(state.range(2) & 1))
        c.options.volume = false;
    if (!(state.range(2) & 2))
        c.series.averages.clear();
    const ChartViewport all = ChartViewport::all(c.series.count(), c.plotW());
    for (auto _ : state) {
        c.draw(all);
        benchmark::DoNotOptimize(c.image.constBits());
    }
}
BENCHMARK(Redraw)
    ->ArgNames({"records", "style", "extras"})
    ->ArgsProduct({{65000, 5000}, {0, 1, 2}, {3, 2, 1, 0}})
    ->Unit(benchmark::kMillisecond);

static void PanStep(benchmark::State& state)
{
    Chart c(65000, ChartStyle::Candle);
    const int n = c.series.count();
    ChartViewport view = state.range(0) ? ChartViewport::all(n, c.plotW()) : ChartViewport::latest(n, c.plotW());
    view.span = std::min(view.span, n - 100.0);
    view = view.clamped(n, c.plotW());
    double step = -3;
    for (auto _ : state) {
        view = view.panned(step, n, c.plotW());
        if (view.first <= 0 || view.first + view.span >= n)
            step = -step;
        c.draw(view);
        benchmark::DoNotOptimize(c.image.constBits());
    }
}
BENCHMARK(PanStep)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void ZoomStep(benchmark::State& state)
{
    Chart c(65000, ChartStyle::Candle);
    const int n = c.series.count();
    ChartViewport view = ChartViewport::all(n, c.plotW());
    bool in = true;
    for (auto _ : state) {
        view = view.zoomed(in ? 0.8 : 1.25, c.plotW() / 2, n, c.plotW());
        in = !in;
        c.draw(view);
        benchmark::DoNotOptimize(c.image.constBits());
    }
}
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond);

static void Crosshair(benchmark::State& state)
{
    Chart c(65000, ChartStyle::Candle);
    c.draw(ChartViewport::all(c.series.count(), c.plotW()));
    QImage screen(c.image.size(), QImage::Format_RGB32);
    int x = 0;
    for (auto _ : state) {
        // What the surface's paint does: the chart, then what follows the pointer.
        QPainter p(&screen);
        p.drawImage(0, 0, c.image);
        x = (x + 7) % c.scene.geometry.plotW;
        c.painter.paintCrosshair(p, c.scene, c.series, QPointF(x, 300));
        c.painter.paintLegend(p, c.scene, 200, legendText(c.series, c.scene.geometry.recordAt(x), QStringLiteral("BENCH")));
        p.end();
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(Crosshair)->Unit(benchmark::kMillisecond);

static void Memory(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<ChartRecord> records = Series(65000);
        Chart c(65000, ChartStyle::Candle);
        c.draw(ChartViewport::all(65000, c.plotW()));
        size_t bytes = size_t(records.size()) * sizeof(ChartRecord);
        for (const ChartRecord& r : records)
            bytes += size_t(r.Dat.capacity()) * 2 + 24;
        bytes += c.series.points.capacity() * sizeof(ChartSeries::Point) + c.series.dates.capacity() * 4;
        bytes += size_t(c.series.dateTexts.size()) * sizeof(QString);
        // (the date texts are the records' own, shared)
        for (const ChartSeries::Average& a : c.series.averages)
            bytes += a.values.capacity() * sizeof(double);
        for (const ChartLayer& l : c.scene.layers)
            bytes += size_t(l.rects.capacity()) * sizeof(QRect);
        bytes += size_t(c.image.sizeInBytes()) + 1600u * 900u;   // the image and the pixel grid
        state.counters["MB"] = double(bytes) / (1024 * 1024);
    }
}
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
