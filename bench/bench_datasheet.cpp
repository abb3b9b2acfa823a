// The datasheet on a security of 65,000 records (the format's limit): the
// time from creating the window to its table painted (the load on its
// worker thread with the progress window following it, the model filled,
// the first page drawn), the load alone, and one page of scrolling.
//
//   QT_QPA_PLATFORM=offscreen taskset -c 0,1 bench_datasheet   (Release build)
#include "view/core/SecurityLoad.h"
#include "view/frmView.h"

#include <metastock/SecurityWriter.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecords = 65000;
QString g_folder;

void WriteFolder(const QString& folder)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity("BIG", "Sixty-five thousand days", 1);
    int y = 1900, m = 1, d = 1;
    static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < kRecords; ++i) {
        const double p = 100 + (i % 1000) * 0.37;
        w.AddRecord(y * 10000 + m * 100 + d, -1, p, p + 1.25, p - 1.5, p + 0.5, 1000 + i, -1);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (++d > days[m] + (m == 2 && leap ? 1 : 0)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    w.CloseSecurity();
    w.CloseFolder();
}

class NoProgress final : public quillon::LoadProgress {
public:
    void Show() override {}
    void Hide() override {}
    void SetTitle(const QString&) override {}
    void SetMessage(const QString&) override {}
    void SetRange(int32_t, int32_t) override {}
    void SetStep(int32_t) override {}
    void StepIt() override {}
    bool IsCancelled() override { return false; }
};

// The datasheet of BIG loaded in a window of the area, shown at its size.
QMdiSubWindow* openBig(QMdiArea& area, quillon::frmView* view)
{
    view->path = g_folder;
    view->Sec = "Sixty-five thousand days";
    view->Symbol = "BIG";
    QMdiSubWindow* frame = area.addSubWindow(view);
    view->Load();
    frame->show();
    frame->resize(900, 700);
    // The records are read on a worker thread; the table fills when the
    // window hears that the read has ended.
    while (view->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return frame;
}

// Creating the window to its table painted, as Open does it.
void BM_OpenDatasheet(benchmark::State& state)
{
    QMdiArea area;
    area.resize(1024, 768);
    area.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto* view = new quillon::frmView;
        QMdiSubWindow* frame = openBig(area, view);
        view->ListView1->viewport()->repaint();
        if (view->ListView1->model()->rowCount() != kRecords)
            state.SkipWithError("not every record was read");
        state.PauseTiming();
        delete frame;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDatasheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same without the progress window: what the window and table cost.
void BM_OpenDatasheetWithoutProgress(benchmark::State& state)
{
    const auto previous = quillon::frmView::setProgressFactory(
        [](QWidget*) { return std::unique_ptr<quillon::LoadProgress>(new NoProgress); });
    BM_OpenDatasheet(state);
    quillon::frmView::setProgressFactory(previous);
}
BENCHMARK(BM_OpenDatasheetWithoutProgress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The load alone, without progress window or table.
void BM_LoadSecurity(benchmark::State& state)
{
    for (auto _ : state) {
        NoProgress progress;
        const quillon::SecurityLoadResult r = quillon::LoadSecurity(g_folder, "BIG", progress);
        benchmark::DoNotOptimize(r.records.data());
    }
}
BENCHMARK(BM_LoadSecurity)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page down and drawn, anywhere in the table.
void BM_ScrollPage(benchmark::State& state)
{
    QMdiArea area;
    area.resize(1024, 768);
    area.show();
    auto* view = new quillon::frmView;
    openBig(area, view);
    QScrollBar* bar = view->ListView1->verticalScrollBar();
    bar->setValue(0);
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        view->ListView1->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_folder = dir.path();
    WriteFolder(g_folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
