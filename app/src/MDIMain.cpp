#include "app/MDIMain.h"

#include "Branding.h"
#include "Pictures.h"
#include "common/Clock.h"
#include "app/Commands.h"
#include "common/ui/OpenUrl.h"
#include "app/frmAbout.h"

#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "common/SharedValues.h"
#include "common/SymbolList.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace quillon {

namespace {

// The menu items whose screens come from the command map.
const char* const screenItems[] = {
    "mnuCreateNewSymbol", "mnuOpenData", "mnuOpenChart",
    "mnuWorldExchanges", "mnuNSEIndia", "mnuNSEIndex",
    "mnuAdjustSymbol", "mnuAdjustData", "mnuConvert", "mnuSymbolLookup",
};

MDIMain::QuitFunction& quitFunction()
{
    static MDIMain::QuitFunction quit;
    return quit;
}

} // namespace

MDIMain::MDIMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(QStringLiteral("Quillon v6"));
    setWindowIcon(applicationPicture());

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    setCentralWidget(m_mdi);

    buildMenus();
    buildToolbar();
    buildStatusBar();
    connectScreenCommands();
    qApp->installEventFilter(this);

    // Before the window is first shown: the symbol list, then the folder of
    // the last run.
    ReadSymbolList();
    CurrentDataFolder = Settings::value(SettingKey::LastFolder);

    resize(1000, 720);
}

MDIMain::~MDIMain()
{
    qApp->removeEventFilter(this);
}

QAction* MDIMain::command(const QString& name) const
{
    return findChild<QAction*>(name);
}

QAction* MDIMain::addItem(QMenu* menu, const char* name, const QString& caption,
                          const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void MDIMain::buildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("   &File   "));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, "mnuCreateNewSymbol", QStringLiteral("Create New Symbol"), QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(file, "mnuOpenData", QStringLiteral("Open Data"), QKeySequence(Qt::CTRL | Qt::Key_O));
    addItem(file, "mnuOpenChart", QStringLiteral("Open Chart"));
    file->addSeparator();
    addItem(file, "mnuClose", QStringLiteral("&Close"));  // runs nothing
    file->addSeparator();
    QAction* exitItem = addItem(file, "mnuExit", QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exitItem, &QAction::triggered, this, &MDIMain::mnuExit_Click);

    QMenu* tools = bar->addMenu(QStringLiteral("   &Tools   "));
    tools->setObjectName(QStringLiteral("mnuTools"));
    m_downloadMenu = tools->addMenu(QStringLiteral("Download"));
    m_downloadMenu->setObjectName(QStringLiteral("mnuDownloadMenu"));
    m_downloadMenu->menuAction()->setObjectName(QStringLiteral("mnuDownload"));
    addItem(m_downloadMenu, "mnuWorldExchanges", QStringLiteral("World Exchanges"));
    m_downloadMenu->addSeparator();
    addItem(m_downloadMenu, "mnuNSEIndia", QStringLiteral("NSE India"));
    addItem(m_downloadMenu, "mnuNSEIndex", QStringLiteral("NSE India Index"));
    m_downloadMenu->addSeparator();
    addItem(m_downloadMenu, "mnuBSEIndia", QStringLiteral("BSE India (Not Available)"))->setEnabled(false);
    tools->addSeparator();
    addItem(tools, "mnuAdjustSymbol", QStringLiteral("Adjust Symbol"));
    addItem(tools, "mnuAdjustData", QStringLiteral("Adjust Data"));
    tools->addSeparator();
    addItem(tools, "mnuStockSplit", QStringLiteral("Adjust for Stock Split (Available Later)"))->setEnabled(false);
    tools->addSeparator();
    addItem(tools, "mnuConvert", QStringLiteral("&Convert"));
    tools->addSeparator();
    addItem(tools, "mnuSymbolLookup", QStringLiteral("Symbol Lookup"));

    m_windowMenu = bar->addMenu(QStringLiteral("   &Window   "));
    m_windowMenu->setObjectName(QStringLiteral("mnuWindow"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MDIMain::rebuildWindowMenu);

    QMenu* help = bar->addMenu(QStringLiteral("   &Help   "));
    help->setObjectName(QStringLiteral("mnuHelp"));
    connect(addItem(help, "mnuHelpContents", QStringLiteral("Help Contents"), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, &MDIMain::mnuHelpContents_Click);
    connect(addItem(help, "mnuCheckUpdates", QStringLiteral("Check for Updates"), QKeySequence(Qt::CTRL | Qt::Key_U)),
            &QAction::triggered, this, &MDIMain::mnuCheckUpdates_Click);
    connect(addItem(help, "mnuYahooLookup", QStringLiteral("Yahoo Symbol Lookup"), QKeySequence(Qt::CTRL | Qt::Key_Y)),
            &QAction::triggered, this, &MDIMain::mnuYahooLookup_Click);
    help->addSeparator();
    connect(addItem(help, "mnuAbout", QStringLiteral("About"), QKeySequence(Qt::Key_F2)),
            &QAction::triggered, this, &MDIMain::mnuAbout_Click);
}

void MDIMain::connectScreenCommands()
{
    const auto& commands = screenCommands();
    for (const char* name : screenItems) {
        QAction* action = command(QLatin1String(name));
        const auto found = commands.find(QLatin1String(name));
        if (found == commands.end()) {
            action->setEnabled(false);
            continue;
        }
        ScreenCommand open = found->second;
        connect(action, &QAction::triggered, this, [this, open] { open(*this); });
    }
}

void MDIMain::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setIconSize(QSize(24, 24));

    // The button that runs the same command as a menu item follows its
    // enabled state.
    const char* const followedItem[7] = {"mnuCreateNewSymbol", "mnuOpenData", "mnuOpenChart",
                                         nullptr, nullptr, nullptr, "mnuHelpContents"};
    const QString tips[7] = {QStringLiteral("Create New Symbol"), QStringLiteral("Open Data"),
                             QStringLiteral("Open Chart"), QString(), QStringLiteral("Download"),
                             QString(), QStringLiteral("Help Contents")};
    for (int index = 1; index <= 7; ++index) {
        QAction* button = m_toolbar->addAction(toolbarPicture(index), tips[index - 1]);
        button->setObjectName(QStringLiteral("Button%1").arg(index));
        button->setToolTip(tips[index - 1]);
        connect(button, &QAction::triggered, this, [this, index] { Toolbar1_ButtonClick(index); });
        if (const char* item = followedItem[index - 1]) {
            QAction* followed = command(QLatin1String(item));
            button->setEnabled(followed->isEnabled());
            connect(followed, &QAction::changed, button,
                    [button, followed] { button->setEnabled(followed->isEnabled()); });
        }
    }
}

void MDIMain::Toolbar1_ButtonClick(int index)
{
    auto run = [this](const char* item) {
        QAction* action = command(QLatin1String(item));
        if (action && action->isEnabled())
            action->trigger();
    };
    switch (index) {
    case 1: run("mnuCreateNewSymbol"); break;
    case 2: run("mnuOpenData"); break;
    case 3: run("mnuOpenChart"); break;
    case 5: m_downloadMenu->popup(QCursor::pos()); break;
    case 7: run("mnuHelpContents"); break;
    default: break;
    }
}

void MDIMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        if (i > 0) {
            m_panels[i]->setAlignment(Qt::AlignCenter);
            m_panels[i]->setMinimumWidth(i == 3 ? 90 : 50);
        }
        // Permanent, so that menu hints never cover the panels.
        bar->addPermanentWidget(m_panels[i], i == 0 ? 1 : 0);
    }
    m_panels[0]->setText(branding::statusText());
    m_panels[0]->setToolTip(branding::statusText());
    updateKeyPanels();
    updateDatePanel();

    // Every minute, so the date changes soon after midnight.
    m_dateTimer = new QTimer(this);
    m_dateTimer->setInterval(60 * 1000);
    connect(m_dateTimer, &QTimer::timeout, this, &MDIMain::updateDatePanel);
    m_dateTimer->start();
}

void MDIMain::updateKeyPanels()
{
    m_panels[1]->setText(m_insertMode ? QStringLiteral("INS") : QStringLiteral("OVR"));
    m_panels[2]->setText(m_capsLock ? QStringLiteral("CAPS") : QString());
}

void MDIMain::updateDatePanel()
{
    m_panels[3]->setText(DateText(Clock::todayNumber()));
}

bool MDIMain::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses reach a window once before they go to its widgets; the
    // toolkit has no portable query of the lock states, so the panels count
    // the presses the application sees (Caps Lock starts as off).
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            if (key->key() == Qt::Key_Insert) {
                m_insertMode = !m_insertMode;
                updateKeyPanels();
            } else if (key->key() == Qt::Key_CapsLock) {
                m_capsLock = !m_capsLock;
                updateKeyPanels();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MDIMain::rebuildWindowMenu()
{
    m_windowMenu->clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    QMdiSubWindow* current = m_mdi->currentSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        const QString title = window->windowTitle();
        const QString caption = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(title)
                                      : QStringLiteral("%1 %2").arg(i + 1).arg(title);
        QAction* entry = m_windowMenu->addAction(caption);
        entry->setCheckable(true);
        entry->setChecked(window == current);
        QPointer<QMdiSubWindow> target(window);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdi->setActiveSubWindow(target);
        });
    }
}

void MDIMain::GoURL(const QString& url)
{
    if (url.isEmpty()) {
        prompts().message(this, QStringLiteral("Could not open URL ") + QLatin1Char('\n') + url,
                          MessageIcon::Critical, QStringLiteral("Hyperlink"));
        return;
    }
    OpenUrl(url);
}

void MDIMain::mnuYahooLookup_Click()
{
    QString host = Settings::hostUrl(SettingKey::QuoteLookupHost).toString();
    if (host.isEmpty()) {
        GoURL(QString());  // no host set: reported like an empty address
        return;
    }
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    GoURL(host + QStringLiteral("/l"));
}

void MDIMain::mnuHelpContents_Click()
{
    GoURL(Settings::value(SettingKey::HelpUrl));
}

void MDIMain::mnuCheckUpdates_Click()
{
    GoURL(Settings::value(SettingKey::UpdatesUrl));
}

void MDIMain::mnuAbout_Click()
{
    frmAbout about(this);
    about.exec();
}

MDIMain::QuitFunction MDIMain::setQuitFunction(QuitFunction quit)
{
    QuitFunction previous = std::move(quitFunction());
    quitFunction() = std::move(quit);
    return previous;
}

void MDIMain::mnuExit_Click()
{
    // Ends at once: the folder of this run is not saved.
    m_leaving = true;
    if (const QuitFunction& quit = quitFunction())
        quit();
    else
        QCoreApplication::exit(0);  // unlike quit(), sends no close events
}

void MDIMain::closeEvent(QCloseEvent* event)
{
    if (!m_leaving)
        Settings::setValue(SettingKey::LastFolder, CurrentDataFolder);
    m_mdi->closeAllSubWindows();
    event->accept();
}

} // namespace quillon
