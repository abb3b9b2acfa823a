// Renders what a user sees to PNG files, the way a user gets there: the
// main window, File > Open Data / Open Chart through the open dialog, and
// Window > Tile. Run by docs/make_screenshots.sh under the offscreen
// platform:
//   quillon_screenshots FIXTURE_FOLDER OUTPUT_FOLDER
// The fixture folder is copied first; its NIKKEI 225 INDEX gets half a
// year of made-up daily records after its own two, so that the chart has
// something to show.
#include "app/MDIMain.h"
#include "export/frmConvert.h"
#include "securities/frmCreateNewSymbols.h"
#include "securities/frmData.h"
#include "common/Regional.h"
#include "common/Session.h"
#include "view/frmChart.h"
#include "view/frmOpen.h"
#include "view/frmView.h"

#include <metastock/SecurityWriter.h>

#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>

using namespace quillon;

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!QFile::copy(path, QDir(to).filePath(QFileInfo(path).fileName())))
            return false;
    }
    return true;
}

// A seeded walk of closes from the last stored one, weekdays only.
void addMadeUpDays(const QString& folder, const std::string& symbol, QDate from, int days, double close)
{
    metastock::SecurityWriter writer;
    writer.OpenFolder(folder.toStdString());
    writer.SelectSecurity(symbol);
    unsigned seed = 20261218;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) & 0x7fff) / 32767.0 - 0.5;   // -0.5 .. 0.5
    };
    QDate day = from;
    for (int added = 0; added < days; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        const double open = close * (1 + next() * 0.01);
        close = open * (1 + next() * 0.03 + 0.0015);
        const double high = std::max(open, close) * (1 + std::abs(next()) * 0.01);
        const double low = std::min(open, close) * (1 - std::abs(next()) * 0.01);
        const double volume = std::round(150000 + next() * 100000);
        auto cents = [](double v) { return std::round(v * 100) / 100; };
        writer.AddRecord(day.year() * 10000 + day.month() * 100 + day.day(), 0, cents(open), cents(high),
                         cents(low), cents(close), volume, 0);
        ++added;
    }
    writer.CloseSecurity();
    writer.CloseFolder();
}

// File > Open Data or Open Chart with the security of that name chosen in
// the list; waits until its records are shown.
QWidget* open(MDIMain& main, OpenAs as, const QString& name)
{
    frmOpen dialog(as, main.mdiArea(), &main);
    const QList<QTreeWidgetItem*> rows = dialog.ListView1->findItems(name, Qt::MatchExactly, 0);
    if (rows.isEmpty())
        return nullptr;
    dialog.ListView1->setCurrentItem(rows.first());
    dialog.ListView1_Click();
    dialog.Command1_Click();
    QWidget* window = dialog.lastOpened();
    QTest::qWaitFor([window] {
        if (auto* view = qobject_cast<frmView*>(window))
            return !view->isLoading();
        if (auto* chart = qobject_cast<frmChart*>(window))
            return !chart->isLoading();
        return true;
    });
    QTest::qWait(100);
    return window;
}

bool save(QWidget& window, const QString& path)
{
    QTest::qWait(100);
    const bool ok = window.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Window > Tile, as the menu runs it.
void tile(MDIMain& main)
{
    auto* menu = main.findChild<QMenu*>(QStringLiteral("mnuWindow"));
    emit menu->aboutToShow();
    if (QAction* item = menu->findChild<QAction*>(QStringLiteral("mnuTile")))
        item->trigger();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: quillon_screenshots FIXTURE_FOLDER OUTPUT_FOLDER [--dialogs]\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Regional::set({QStringLiteral("/"), QStringLiteral("dd/MM/yyyy"), u'.', u','});
    const QString fixture = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir data;
    if (!data.isValid() || !copyFolder(fixture, data.path())) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    try {
        addMadeUpDays(data.path(), ".N225", QDate(1982, 1, 6), 130, 7719.34);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot add the made-up days: %s\n", e.what());
        return 1;
    }

    MDIMain main;
    main.resize(1200, 820);
    main.show();
    QTest::qWaitForWindowExposed(&main);
    Session::setDataFolder(data.path());
    bool ok = true;

    open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX"));
    ok = save(main, out.filePath(QStringLiteral("screenshot-datasheet.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();

    auto* chart = qobject_cast<frmChart*>(open(main, OpenAs::Chart, QStringLiteral("NIKKEI 225 INDEX")));
    if (chart)
        chart->Option3->click();   // candles
    ok = save(main, out.filePath(QStringLiteral("screenshot-chart.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();

    open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX"));
    open(main, OpenAs::Chart, QStringLiteral("NIKKEI 225 INDEX"));
    open(main, OpenAs::Datasheet, QStringLiteral("CAC 40 INDICE"));
    tile(main);
    ok = save(main, out.filePath(QStringLiteral("screenshot-tiled.png"))) && ok;
    main.mdiArea()->closeAllSubWindows();
    QTest::qWait(50);

    // With --dialogs: the other screens as well (to look at, not for docs/).
    if (QCoreApplication::arguments().contains(QStringLiteral("--dialogs"))) {
        auto* view = qobject_cast<frmView*>(open(main, OpenAs::Datasheet, QStringLiteral("NIKKEI 225 INDEX")));
        QTimer::singleShot(300, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                save(*dialog, out.filePath(QStringLiteral("screen-record-dialog.png")));
                dialog->close();
            }
        });
        if (view)
            view->Command6_Click();
        main.mdiArea()->closeAllSubWindows();

        QDir::setCurrent(data.path());
        frmData trim(&main);
        trim.show();
        QTest::qWait(300);
        trim.FillList();
        trim.List2->setCurrentRow(3);
        trim.dtDelete->setText(QStringLiteral("01/03/1982"));
        trim.Command3_Click();
        save(trim, out.filePath(QStringLiteral("screen-adjust-data.png")));
        trim.close();

        frmCreateNewSymbols create(&main);
        create.lstSymbols->addItems({QStringLiteral("INFY.NS"), QStringLiteral("TCS.NS")});
        create.show();
        save(create, out.filePath(QStringLiteral("screen-create.png")));
        create.close();

        auto* convert = new frmConvert;
        main.mdiArea()->addSubWindow(convert)->show();
        QTest::qWait(100);
        save(main, out.filePath(QStringLiteral("screen-convert.png")));
    }
    return ok && chart ? 0 : 1;
}
