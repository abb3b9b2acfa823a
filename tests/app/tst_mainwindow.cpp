// The main window: menus and the command table, toolbar, status bar, web
// links, Window menu, closing with child windows and the remembered data
// folder.
#include "app/Commands.h"
#include "app/MDIMain.h"
#include "app/frmAbout.h"

#include "common/Settings.h"
#include "common/Session.h"
#include "common/SymbolList.h"
#include "securities/frmAdjust.h"
#include "securities/frmData.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPointer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace quillon;

namespace {

// Turns a menu into a plain list with "-" for each separator, so one comparison covers the
// captions, their order and the place of the separators.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The index is the number in the action's object name, not a position in the bar, so separators do
// not shift it. It must name an existing button, as the action is used without a check.
QToolButton* toolbarButton(MDIMain& w, int index)
{
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    auto* action = bar->findChild<QAction*>(QStringLiteral("Button%1").arg(index));
    return qobject_cast<QToolButton*>(bar->widgetForAction(action));
}

// Panels are found by object name, numbered from 1. The number must belong to an existing panel.
QString panelText(MDIMain& w, int panel)
{
    return w.statusBar()->findChild<QLabel*>(QStringLiteral("Panel%1").arg(panel))->text();
}

// A child window that refuses to close while refuse is set.
class RefusingChild : public QWidget {
public:
    // True from the start, so a new child blocks closing until the test clears it; the event then
    // stays accepted, as Qt delivers it.
    bool refuse = true;
    // Counts every close request, refused or not, so a test can tell a child that was asked from
    // one that was passed over.
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        if (refuse)
            event->ignore();
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new one for each test function and each data row.
    std::unique_ptr<quillon::test::TestEnvironment> env;

private slots:
    void init()
    {
        env = std::make_unique<quillon::test::TestEnvironment>();
        // The session's folder is shared by the whole process and would otherwise carry over from
        // the test before.
        Session::setDataFolder(QString());
    }

    void cleanup()
    {
        // Runs after the test function has returned, so a window local to the test is already gone
        // when its environment is taken down.
        env.reset();
    }

    void menuBarCaptions()
    {
        MDIMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Quillon v6"));
        // The blanks around the words are part of the captions and are compared as well; the
        // ampersand marks the access key.
        QCOMPARE(texts(w.menuBar()->actions()),
                 QStringList({"   &File   ", "   &Tools   ", "   &Window   ", "   &Help   "}));
    }

    // Every menu, item by item: caption (or "-" for a separator), object
    // name, accelerator and whether it can be chosen before any screen is
    // registered.
    void menuItems_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("shortcuts");
        QTest::addColumn<QStringList>("disabled");

        QTest::newRow("File") << "mnuFile"
            << QStringList{"Create &New Symbol", "&Open Data", "Open C&hart", "-", "&Close", "-", "&Exit"}
            << QStringList{"mnuCreateNewSymbol", "mnuOpenData", "mnuOpenChart", "", "mnuClose", "", "mnuExit"}
            << QStringList{"Ctrl+N", "Ctrl+O", "", "", "", "", "Ctrl+Q"}
            << QStringList{};
        QTest::newRow("Tools") << "mnuTools"
            << QStringList{"Download", "Check Folder", "-", "Adjust Symbol", "Adjust Data", "-",
                           "Adjust for Stock Split", "-", "&Convert", "-", "Symbol Lookup"}
            << QStringList{"mnuDownload", "mnuCheckFolder", "", "mnuAdjustSymbol", "mnuAdjustData", "",
                           "mnuStockSplit", "", "mnuConvert", "", "mnuSymbolLookup"}
            << QStringList{"", "", "", "", "", "", "", "", "", "", ""}
            << QStringList{};
        QTest::newRow("Download") << "mnuDownloadMenu"
            << QStringList{"World Exchanges", "-", "NSE India", "NSE India Index", "-", "BSE India", "BSE India Index"}
            << QStringList{"mnuWorldExchanges", "", "mnuNSEIndia", "mnuNSEIndex", "", "mnuBSEIndia", "mnuBSEIndex"}
            << QStringList{"", "", "", "", "", "", ""}
            << QStringList{};
        QTest::newRow("Help") << "mnuHelp"
            << QStringList{"Help Contents", "Check for Updates", "Yahoo Symbol Lookup", "-", "About"}
            << QStringList{"mnuHelpContents", "mnuCheckUpdates", "mnuYahooLookup", "", "mnuAbout"}
            << QStringList{"F1", "Ctrl+U", "Ctrl+Y", "", "F2"}
            << QStringList{};
        QTest::newRow("Window, empty") << "mnuWindow" << QStringList{} << QStringList{} << QStringList{}
                                       << QStringList{};
    }

    void menuItems()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, names);
        QFETCH(QStringList, shortcuts);
        QFETCH(QStringList, disabled);

        MDIMain w;
        auto* m = w.findChild<QMenu*>(menu);
        QVERIFY(m);
        const QList<QAction*> items = m->actions();
        // Comes before the loop because it also proves the lengths equal: with as many items as
        // captions, the index i stays inside names and shortcuts, which have the same length in
        // each row.
        QCOMPARE(texts(items), captions);
        for (int i = 0; i < items.size(); ++i) {
            QAction* item = items[i];
            if (item->isSeparator())
                continue;
            QCOMPARE(item->objectName(), names[i]);
            // The portable form reads "Ctrl+N" on every platform and in every language; an item
            // without a shortcut gives an empty string.
            QCOMPARE(item->shortcut().toString(QKeySequence::PortableText), shortcuts[i]);
            QCOMPARE(item->isEnabled(), !disabled.contains(names[i]));
            // Compares pointers: looking the name up must give the very action in the menu, not
            // another with the same caption.
            QVERIFY(w.command(names[i]) == item);
        }
    }

    // A screen given to its entry in the command table enables its item and
    // the toolbar button that runs the same command.
    void registeredScreenIsEnabled()
    {
        // Captured by reference in the table's function, so it is declared before the table and
        // the window and outlives both.
        int runs = 0;
        // A copy of the table. The changes below reach only the window that is built from it.
        std::vector<Command> table = commandTable();
        Command* entry = findCommand(table, QStringLiteral("mnuOpenData"));
        QVERIFY(entry);
        entry->open = [&runs](MDIMain&) { ++runs; };
        // An entry without a function to open stands for a screen that is not registered; these
        // two must come out disabled beside the enabled one.
        findCommand(table, QStringLiteral("mnuCreateNewSymbol"))->open = nullptr;
        findCommand(table, QStringLiteral("mnuOpenChart"))->open = nullptr;

        MDIMain w(table);
        w.show();
        QVERIFY(w.command("mnuOpenData")->isEnabled());
        QVERIFY(!w.command("mnuOpenChart")->isEnabled());
        // Button 2 runs mnuOpenData, while 1 and 3 belong to the two entries that were emptied, so
        // each button must follow its own entry.
        QVERIFY(toolbarButton(w, 2)->isEnabled());
        QVERIFY(!toolbarButton(w, 1)->isEnabled());
        QVERIFY(!toolbarButton(w, 3)->isEnabled());

        QTest::mouseClick(toolbarButton(w, 2), Qt::LeftButton);
        QCOMPARE(runs, 1);
        // The menu item and the button lead to the same function, so the one counter goes from 1
        // to 2.
        w.command("mnuOpenData")->trigger();
        QCOMPARE(runs, 2);
        // A disabled button runs nothing.
        QTest::mouseClick(toolbarButton(w, 1), Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    // The table and the menus tell the same story: every entry is an item
    // (or menu) of the menu it names, with its caption and shortcut, and
    // every named item of the menus has exactly one entry. A misspelt name
    // or menu in the table fails here.
    void commandTableMatchesMenus()
    {
        const std::vector<Command> table = commandTable();
        // Has to be set before the window is built, since the warnings about entries without a
        // place come while the menus are made.
        QTest::failOnWarning(QRegularExpression("command table"));
        MDIMain w(table);
        QSet<QString> names;
        QSet<int> buttons;
        for (const Command& entry : table) {
            // A menu is known by its submenu name and an item by its own name. Both go into one
            // set, so a menu and an item cannot share a name unnoticed.
            const QString name = entry.isMenu() ? entry.submenu : entry.name;
            if (entry.isSeparator()) {
                // A separator must carry neither a name nor a function, and there is nothing
                // further to look up for it.
                QVERIFY2(entry.name.isEmpty() && !entry.open, qPrintable(entry.menu));
                continue;
            }
            QVERIFY2(!name.isEmpty(), qPrintable(entry.caption));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            QAction* action = entry.isMenu() ? nullptr : w.command(entry.name);
            if (entry.isMenu()) {
                auto* menu = w.findChild<QMenu*>(entry.submenu);
                QVERIFY2(menu, qPrintable(name));
                action = menu->menuAction();
                // A submenu has two names: the Download entry's action is mnuDownload, while the
                // menu it opens is mnuDownloadMenu.
                QCOMPARE(action->objectName(), entry.name);
                // Choosing a menu only unfolds it, so a function given to such an entry is taken
                // as a mistake in the table.
                QVERIFY2(!entry.open, qPrintable(name));
            }
            QVERIFY2(action, qPrintable(name));
            QCOMPARE(action->text(), entry.caption);
            QCOMPARE(action->shortcut(), entry.shortcut);
            // An entry that names no menu belongs on the menu bar itself.
            const QList<QAction*> siblings = entry.menu.isEmpty()
                ? w.menuBar()->actions()
                : w.findChild<QMenu*>(entry.menu)->actions();
            QVERIFY2(siblings.contains(action), qPrintable(name));
            // Zero means the command has no toolbar button. Other numbers must lie from 1 to 7 and
            // be used once, or two commands would claim the same button.
            if (entry.button) {
                QVERIFY2(entry.button >= 1 && entry.button <= 7, qPrintable(name));
                QVERIFY2(!buttons.contains(entry.button), qPrintable(name));
                buttons.insert(entry.button);
            }
        }
        // The other direction, from the menus back to the table. findChildren also descends into
        // submenus, and with the check for repeated names above this gives exactly one entry for
        // each.
        for (QMenu* menu : w.menuBar()->findChildren<QMenu*>()) {
            QVERIFY2(names.contains(menu->objectName()), qPrintable(menu->objectName()));
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    QVERIFY2(findCommand(table, item->menu() ? item->menu()->objectName()
                                                             : item->objectName()),
                             qPrintable(item->text()));
        }
        // An unknown name must give null; otherwise the lookups in the loop above would prove
        // nothing.
        QVERIFY(!findCommand(table, QStringLiteral("mnuNoSuchItem")));
    }

    // An entry whose menu no entry makes is left out, with a warning, so the
    // check above fails on it.
    void entryInUnknownMenuIsLeftOut()
    {
        std::vector<Command> table = commandTable();
        // One letter more than the real menu mnuFile, as a slip of the pen would be. It is added
        // last, so even with every other entry before it no menu of that name exists.
        table.push_back({.name = "mnuStray", .caption = "Stray", .menu = "mnuFiles",
                         .open = [](MDIMain&) {}});
        // Announced before the window is built. The text must match in full, and the test also
        // fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "command table: \"mnuStray\" is in menu \"mnuFiles\", which no entry before it makes");
        MDIMain w(table);
        QVERIFY(!w.command(QStringLiteral("mnuStray")));
    }

    // The item can be chosen but has no effect. A visible child and a data folder are set up
    // first, so that a close of either window or a reset of the folder would show.
    void closeItemDoesNothing()
    {
        MDIMain w;
        w.show();
        Session::setDataFolder(QStringLiteral("/data/nse"));
        QMdiSubWindow* child = w.mdiArea()->addSubWindow(new QWidget);
        child->setWindowTitle(QStringLiteral("Sheet"));
        child->show();

        w.command("mnuClose")->trigger();
        // Lets anything the item may have queued run before the checks, so a delayed close is
        // noticed as well.
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible());
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(Session::dataFolder(), QStringLiteral("/data/nse"));
        QVERIFY(env->prompts.calls.isEmpty());
        QVERIFY(env->openedUrls.isEmpty());
    }

    void toolbarButtons()
    {
        MDIMain w;
        w.show();
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QVERIFY(bar);
        int buttons = 0;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            ++buttons;
            QVERIFY(!a->icon().isNull());
        }
        QCOMPARE(buttons, 7);

        // 4 and 6 run nothing: no menu, no window, no prompt, no address.
        const int topLevels = QApplication::topLevelWidgets().size();
        for (int index : {4, 6}) {
            QTest::mouseClick(toolbarButton(w, index), Qt::LeftButton);
            // A menu or window opened through a queued call would appear only now, before the
            // checks below.
            QCoreApplication::processEvents();
            QVERIFY(!QApplication::activePopupWidget());
            QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);
        }
        QVERIFY(env->prompts.calls.isEmpty());
        QVERIFY(env->openedUrls.isEmpty());

        // 7 is Help Contents: the guide, in a window of its own.
        QTest::mouseClick(toolbarButton(w, 7), Qt::LeftButton);
        // No help address is set in this environment, so nothing goes to the browser.
        QVERIFY(env->openedUrls.isEmpty());
        // Searched by object name among the top-level windows, since the guide is not a child
        // window in the main window's area. It must be visible, as a hidden one would not mean
        // that the button had worked.
        QWidget* help = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("HelpWindow") && top->isVisible())
                help = top;
        QVERIFY(help);
        // The guide is a window apart from w, so it is closed here and does not stay open into the
        // next test.
        help->close();
    }

    void downloadButtonPopsUpSubmenu()
    {
        MDIMain w;
        w.show();
        QTest::mouseClick(toolbarButton(w, 5), Qt::LeftButton);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QCOMPARE(popup->objectName(), QStringLiteral("mnuDownloadMenu"));
        const QList<QAction*> items = popup->actions();
        QCOMPARE(texts(items), QStringList({"World Exchanges", "-", "NSE India", "NSE India Index", "-",
                                            "BSE India", "BSE India Index"}));
        QVERIFY(items.last()->isEnabled());
        popup->close();
    }

    // The close box keeps the folder (also an empty one); "&Exit" does not.
    void lastFolderKept_data()
    {
        QTest::addColumn<bool>("exitItem");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("close box") << false << "/data/world" << "/data/world";
        QTest::newRow("close box, empty folder") << false << "" << "";
        // The folder chosen in the session is dropped: what is stored stays /data/old although
        // /data/world was current.
        QTest::newRow("Exit") << true << "/data/world" << "/data/old";
    }

    void lastFolderKept()
    {
        QFETCH(bool, exitItem);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);

        // Stored before the window exists, because building it is what brings the remembered
        // folder into the session.
        Settings::setValue(SettingKey::LastFolder, QStringLiteral("/data/old"));
        {
            // The inner block destroys the window before the setting is read, so anything stored
            // during destruction would count too.
            MDIMain w;
            QCOMPARE(Session::dataFolder(), QStringLiteral("/data/old"));
            w.show();
            Session::setDataFolder(chosen);
            if (exitItem) {
                w.command("mnuExit")->trigger();
                // The environment counts the request to quit, and the test process goes on
                // running.
                QCOMPARE(env->quits, 1);
            } else {
                QVERIFY(w.close());
                QCOMPARE(env->quits, 0);
            }
        }
        QCOMPARE(Settings::value(SettingKey::LastFolder), stored);
    }

    // The close box asks every child; one that refuses keeps the main window
    // open (the others close) and the folder is not stored yet.
    void childThatRefusesKeepsWindowOpen()
    {
        MDIMain w;
        w.show();
        // addSubWindow hands the child to its sub window and so to w; the plain pointer stays good
        // here because the child refuses the first close and is not used after w has gone.
        auto* refusing = new RefusingChild;
        w.mdiArea()->addSubWindow(refusing)->show();
        // Becomes null by itself when the sub window is deleted, which a plain pointer could not
        // show.
        QPointer<QMdiSubWindow> other = w.mdiArea()->addSubWindow(new QWidget);
        other->show();
        Session::setDataFolder(QStringLiteral("/data/world"));

        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(refusing->asked, 1);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        // A closed sub window may be deleted only once the event loop runs, so this waits instead
        // of checking once.
        QTRY_VERIFY(!other);
        // No folder was stored in this fresh environment, so an empty value shows that the refused
        // close wrote nothing.
        QCOMPARE(Settings::value(SettingKey::LastFolder), QString());

        refusing->refuse = false;
        QVERIFY(w.close());
        // The second close asks the child again instead of relying on its first answer, and only
        // then is the folder stored.
        QCOMPARE(refusing->asked, 2);
        QCOMPARE(Settings::value(SettingKey::LastFolder), QStringLiteral("/data/world"));
    }

    // The Window menu arranges the child windows: Tile lays three side by
    // side without overlap over the whole area, Cascade staggers them, Next
    // moves on, Close All closes them.
    void windowMenuArranges()
    {
        MDIMain w;
        w.resize(1000, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuWindow"));
        // Sends aboutToShow before each lookup, because the menu is brought up to date at that
        // moment. Fetch an item anew each time: an action kept from an earlier call may be out of
        // date.
        auto item = [&](const char* name) {
            emit menu->aboutToShow();
            return menu->findChild<QAction*>(QLatin1String(name));
        };
        QVERIFY(!item("mnuTile")->isEnabled());   // nothing to arrange yet
        QList<QMdiSubWindow*> windows;
        for (int i = 0; i < 3; ++i) {
            QMdiSubWindow* sub = w.mdiArea()->addSubWindow(new QWidget);
            sub->setWindowTitle(QStringLiteral("Window %1").arg(i + 1));
            // Small on purpose: three of 150 by 100 cover 45000 pixels, far below nine tenths of
            // the area, so the check on coverage fails if Tile does nothing.
            sub->resize(150, 100);
            sub->show();
            windows << sub;
        }
        QVERIFY(item("mnuTile")->isEnabled());
        item("mnuTile")->trigger();
        // Child windows are placed in the viewport's coordinates, so their geometry can be
        // compared with this rectangle directly.
        const QRect area = w.mdiArea()->viewport()->rect();
        qint64 covered = 0;
        for (int i = 0; i < 3; ++i) {
            const QRect g = windows[i]->geometry();
            QVERIFY(area.contains(g));
            // Adding up the areas gives the covered surface only because the inner loop shows that
            // no two windows overlap.
            covered += qint64(g.width()) * g.height();
            for (int j = i + 1; j < 3; ++j)
                QVERIFY2(!g.intersects(windows[j]->geometry()), "tiled windows overlap");
        }
        // One tenth is left for rounding and gaps: an area of 1000 by 600 needs at least 540000
        // covered pixels.
        QVERIFY2(covered >= qint64(area.width()) * area.height() * 9 / 10, "the tiles leave the area empty");

        item("mnuCascade")->trigger();
        QVERIFY(windows[0]->pos() != windows[1]->pos());
        QVERIFY(windows[1]->pos() != windows[2]->pos());

        // Gives Next a known starting point, whichever window was active after the cascade.
        w.mdiArea()->setActiveSubWindow(windows[0]);
        item("mnuNextWindow")->trigger();
        QVERIFY(w.mdiArea()->activeSubWindow() != windows[0]);

        item("mnuCloseAll")->trigger();
        QTRY_VERIFY(w.mdiArea()->subWindowList().isEmpty());
    }

    // The folder trees of Adjust Symbol and Adjust Data open at the current
    // data folder (the home folder while none is set).
    void treeScreensOpenAtTheDataFolder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("folderSet");
        QTest::newRow("Adjust Symbol") << "mnuAdjustSymbol" << true;
        QTest::newRow("Adjust Data") << "mnuAdjustData" << true;
        QTest::newRow("none set") << "mnuAdjustSymbol" << false;
    }

    void treeScreensOpenAtTheDataFolder()
    {
        QFETCH(QString, command);
        QFETCH(bool, folderSet);
        // The working directory and HOME belong to the whole process, so both are saved here and
        // put back before the final comparison, which leaves the function if it fails.
        const QString before = QDir::currentPath();
        QTemporaryDir data, home;
        // A temporary folder may be reached through a symbolic link. The canonical path keeps the
        // comparison from failing on two spellings of one folder.
        const QString folder = QFileInfo(data.path()).canonicalFilePath();
        const QByteArray homeBefore = qgetenv("HOME");
        // On Unix QDir::homePath() follows HOME, so the row without a data folder gets a home of
        // its own instead of the user's.
        qputenv("HOME", QFileInfo(home.path()).canonicalFilePath().toLocal8Bit());
        MDIMain w;
        w.show();
        // Set after the window is built, since building it replaces the session's folder with the
        // stored one.
        Session::setDataFolder(folderSet ? folder : QString());
        QString opened;
        // Queued before the command is triggered: the screen is modal and trigger() returns only
        // when it closes, so the timer has to fire inside the screen's own loop.
        QTimer::singleShot(0, [&] {
            QWidget* screen = QApplication::activeModalWidget();
            // If neither type fits, opened stays empty and the comparison at the end fails.
            if (auto* adjust = qobject_cast<frmAdjust*>(screen))
                opened = adjust->folder();
            else if (auto* trim = qobject_cast<frmData*>(screen))
                opened = trim->folder();
            // Without this the screen would keep its loop running and the test would hang.
            if (screen)
                screen->close();
        });
        w.command(command)->trigger();
        QDir::setCurrent(before);
        // Read while HOME still points at the temporary home; after the next line it would give
        // the user's own.
        const QString homeFolder = QDir::homePath();
        qputenv("HOME", homeBefore);
        QCOMPARE(opened, folderSet ? folder : homeFolder);
    }

    void firstStartHasNoFolder()
    {
        // Leftovers are planted in the shared state, so the checks can pass only if building the
        // window replaces them.
        Session::setDataFolder(QStringLiteral("left over"));
        SymbolEntries = {SymbolEntry{"G", "LEFT", "Left over"}};
        SymbolCount = 1;
        MDIMain w;
        QCOMPARE(Session::dataFolder(), QString());
        // The symbol list was read again when the window was built.
        QVERIFY(SymbolEntries.isEmpty() || SymbolEntries.first().Symbol != QLatin1String("LEFT"));
        // The count is kept apart from the list, and the two must agree after the reload, also
        // when the list is empty.
        QCOMPARE(SymbolCount, int(SymbolEntries.size()));
        QVERIFY(env->prompts.calls.isEmpty());
    }

    void goUrl()
    {
        MDIMain w;
        w.GoURL(QString());
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].text, QStringLiteral("Could not open URL \n"));
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Critical);
        QCOMPARE(env->prompts.calls[0].caption, QStringLiteral("Hyperlink"));
        QVERIFY(env->openedUrls.isEmpty());

        w.GoURL(QStringLiteral("https://example.org/page"));
        // The prompts add up over the test, so a count still at 1 means that the second address
        // raised no message.
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->openedUrls, QStringList{"https://example.org/page"});
    }

    // The Help items open their setting's address; an empty one is reported.
    void helpItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");  // "" when the message shows instead
        QTest::newRow("Help Contents") << "mnuHelpContents" << SettingKey::HelpUrl
                                       << "https://help.example/quillon" << "https://help.example/quillon";
        QTest::newRow("Check for Updates") << "mnuCheckUpdates" << SettingKey::UpdatesUrl
                                           << "https://up.example/v6" << "https://up.example/v6";
        QTest::newRow("Yahoo lookup, bare host") << "mnuYahooLookup" << SettingKey::QuoteLookupHost
                                                 << "quotes.example" << "http://quotes.example/l";
        QTest::newRow("Yahoo lookup, address with slash") << "mnuYahooLookup" << SettingKey::QuoteLookupHost
                                                          << "https://quotes.example/" << "https://quotes.example/l";
        // With no host, no address may be put together from the fixed parts alone; the message
        // must come instead.
        QTest::newRow("Yahoo lookup, no host") << "mnuYahooLookup" << SettingKey::QuoteLookupHost << "" << "";
    }

    void helpItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, address);

        // The setting is stored under a plain character key, while the data table carries it as a
        // QString. The converted bytes live until the end of this statement, long enough for the
        // call.
        Settings::setValue(key.toLatin1().constData(), value);
        MDIMain w;
        w.command(item)->trigger();
        if (address.isEmpty()) {
            QVERIFY(env->openedUrls.isEmpty());
            QCOMPARE(env->prompts.messageTexts(), QStringList{"Could not open URL \n"});
        } else {
            QCOMPARE(env->openedUrls, QStringList{address});
            QVERIFY(env->prompts.calls.isEmpty());
        }
    }

    void windowMenuListsChildren()
    {
        MDIMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMdiSubWindow* first = w.mdiArea()->addSubWindow(new QWidget);
        first->setWindowTitle(QStringLiteral("Chart : INFY"));
        first->show();
        QMdiSubWindow* second = w.mdiArea()->addSubWindow(new QWidget);
        second->setWindowTitle(QStringLiteral("Data : TCS"));
        second->show();
        // Makes the second window active explicitly, so it is certain which entry must carry the
        // check mark.
        w.mdiArea()->setActiveSubWindow(second);

        auto* menu = w.findChild<QMenu*>(QStringLiteral("mnuWindow"));
        // The signal alone fills the menu; no popup is opened, so there is none to close.
        emit menu->aboutToShow();
        const QStringList arranging{"&Tile", "&Cascade", "Ne&xt", "Close &All", "-"};
        // Skips the fixed entries and the separator, so entries[0] is the first child window.
        QList<QAction*> entries = menu->actions().mid(arranging.size());
        QCOMPARE(texts(menu->actions()), arranging + QStringList({"&1 Chart : INFY", "&2 Data : TCS"}));
        QVERIFY(!entries[0]->isChecked());
        QVERIFY(entries[1]->isChecked());

        // Choosing an entry must switch to its window, and the check mark must follow at the next
        // refresh.
        entries[0]->trigger();
        QCOMPARE(w.mdiArea()->currentSubWindow(), first);
        emit menu->aboutToShow();
        // Fetched again because the refresh may have replaced the actions that the old list points
        // to.
        entries = menu->actions().mid(arranging.size());
        QVERIFY(entries[0]->isChecked());
        QVERIFY(!entries[1]->isChecked());

        delete first;
        emit menu->aboutToShow();
        // The number is the place in the list, not a fixed mark of the window: once the first is
        // gone, Data : TCS moves from 2 to 1.
        QCOMPARE(texts(menu->actions()), arranging + QStringList{"&1 Data : TCS"});
    }

    void aboutItemOpensAboutBox()
    {
        MDIMain w;
        w.show();
        QString caption;
        // Set up before the trigger, which does not return while the box is open. If no About box
        // is found, caption stays empty and the comparison below fails.
        QTimer::singleShot(0, [&caption] {
            if (auto* box = qobject_cast<frmAbout*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        w.command("mnuAbout")->trigger();
        QCOMPARE(caption, QStringLiteral("About"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void statusBarPanels()
    {
        // The date and its format are fixed before the window is built. The day, 6, and the month,
        // 8, differ, so 06/08/2005 also shows that the day comes first.
        env->setToday(QDate(2005, 8, 6));
        env->setRegional(quillon::test::regional("/", "dd/MM/yyyy"));
        MDIMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.statusBar()->objectName(), QStringLiteral("StatusBar1"));
        // The anchored pattern takes only names made of Panel and one digit, so other labels in
        // the status bar do not disturb the count.
        const QList<QLabel*> panels = w.statusBar()->findChildren<QLabel*>(QRegularExpression("^Panel\\d$"));
        QCOMPARE(panels.size(), 4);

        auto* first = w.statusBar()->findChild<QLabel*>(QStringLiteral("Panel1"));
        QCOMPARE(first->text(), QStringLiteral("Quillon v6.01 - end-of-day data for MetaStock folders - by "
                                               "The Quillon developers"));
        QCOMPARE(first->toolTip(), first->text());
        QCOMPARE(panelText(w, 4), QStringLiteral("06/08/2005"));

        QCOMPARE(panelText(w, 2), QStringLiteral("INS"));
        // Keys go to the native window handle and so pass through the application's normal
        // delivery, not straight to one widget. Each press flips the panel, from INS to OVR and
        // back.
        QTest::keyClick(w.windowHandle(), Qt::Key_Insert);
        QCOMPARE(panelText(w, 2), QStringLiteral("OVR"));
        QTest::keyClick(w.windowHandle(), Qt::Key_Insert);
        QCOMPARE(panelText(w, 2), QStringLiteral("INS"));

        QCOMPARE(panelText(w, 3), QString());
        QTest::keyClick(w.windowHandle(), Qt::Key_CapsLock);
        QCOMPARE(panelText(w, 3), QStringLiteral("CAPS"));
        QTest::keyClick(w.windowHandle(), Qt::Key_CapsLock);
        // The second press has to clear the panel again, so the text follows the toggled state and
        // not the mere press of the key.
        QCOMPARE(panelText(w, 3), QString());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
