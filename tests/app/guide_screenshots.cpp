// Makes the pictures of the user guide (docs/guide/images) from the real
// screens, offscreen:
//   guide_screenshots FOLDER SYMBOL OUTDIR [NAME]
// shows SYMBOL (named NAME, else SYMBOL) of the data folder FOLDER as a datasheet and a chart in the
// main window and saves main-window.png, datasheet.png, chart.png and
// help-window.png. Not a test; run by hand when the screens change.
#include "HelpWindow.h"
#include "app/MDIMain.h"
#include "view/frmChart.h"
#include "view/frmView.h"

#include "common/Prompts.h"
#include "common/ui/QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdio>

using namespace quillon;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: guide_screenshots FOLDER SYMBOL OUTDIR [NAME]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString symbol = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));
    const QString name = argc == 5 ? QString::fromLocal8Bit(argv[4]) : symbol;

    QtPrompts dialogs;
    setPrompts(&dialogs);
    MDIMain main;
    main.resize(1100, 720);
    main.show();
    QTest::qWaitForWindowExposed(&main);

    auto* view = new frmView;
    view->path = folder;
    view->Sec = name;
    view->Symbol = symbol;
    view->setWindowTitle(QStringLiteral("DataSheet of ") + name);  // as the open dialog names it
    QMdiSubWindow* viewWindow = main.mdiArea()->addSubWindow(view);
    viewWindow->show();
    view->Load();

    auto* chart = new frmChart;
    chart->setWindowTitle(QStringLiteral("Chart of ") + name);
    QMdiSubWindow* chartWindow = main.mdiArea()->addSubWindow(chart);
    chartWindow->show();
    chart->LoadChart(folder, symbol);

    main.mdiArea()->tileSubWindows();
    QTest::qWait(200);
    bool ok = main.grab().save(out.filePath(QStringLiteral("main-window.png")));

    viewWindow->showMaximized();
    QTest::qWait(100);
    ok = view->grab().save(out.filePath(QStringLiteral("datasheet.png"))) && ok;
    chartWindow->showMaximized();
    chart->DrawChartSecurity();
    QTest::qWait(100);
    ok = chart->grab().save(out.filePath(QStringLiteral("chart.png"))) && ok;

    HelpWindow::setGuideFolder(QStringLiteral(QUILLON_SOURCE_DIR "/docs/guide"));
    HelpWindow* help = HelpWindow::showPage(QStringLiteral(QUILLON_GUIDE_PAGE));
    QTest::qWaitForWindowExposed(help);
    QTest::qWait(100);
    ok = help->grab().save(out.filePath(QStringLiteral("help-window.png"))) && ok;
    setPrompts(nullptr);
    return ok ? 0 : 1;
}
