#include "app/MDIMain.h"

#include "Branding.h"
#include "HelpWindow.h"
#include "Pictures.h"
#include "common/Clock.h"
#include "app/Commands.h"
#include "common/ui/OpenUrl.h"

#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Settings.h"
#include "common/Session.h"
#include "common/SymbolList.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHash>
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

QList<QPointer<QMdiSubWindow>> toPointers(const QList<QMdiSubWindow*>& windows)
{
    return {windows.begin(), windows.end()};
}

} // namespace

MDIMain::MDIMain(QWidget* parent)
    : MDIMain(commandTable(), parent)
{
}

MDIMain::MDIMain(std::vector<Command> commands, QWidget* parent)
    : QMainWindow(parent)
    , m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(branding::windowCaption());
    setWindowIcon(applicationPicture());

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    setCentralWidget(m_mdi);

    buildMenus();
    buildToolbar();
    buildStatusBar();
    qApp->installEventFilter(this);
    installHelpKey(this);  // F1: the page of the screen it is pressed in

    // Before the window is first shown: the symbol list, then the folder of
    // the last run.
    ReadSymbolList();
    Session::load();
    followDataFolder();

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

void MDIMain::buildMenus()
{
    // The menus by object name, as they are made; an entry's menu comes
    // before it in the table.
    QHash<QString, QMenu*> menus;
    for (const Command& entry : m_commands) {
        QMenu* parent = entry.menu.isEmpty() ? nullptr : menus.value(entry.menu);
        if (!entry.menu.isEmpty() && !parent) {
            qWarning("command table: \"%s\" is in menu \"%s\", which no entry before it makes",
                     qPrintable(entry.name.isEmpty() ? entry.caption : entry.name),
                     qPrintable(entry.menu));
            continue;
        }
        if (entry.isSeparator()) {
            if (parent)
                parent->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (entry.isMenu()) {
            QMenu* menu = parent ? parent->addMenu(entry.caption) : menuBar()->addMenu(entry.caption);
            menu->setObjectName(entry.submenu);
            menus.insert(entry.submenu, menu);
            action = menu->menuAction();
        } else {
            action = parent ? parent->addAction(entry.caption) : menuBar()->addAction(entry.caption);
            // Nothing to open: the item stays, disabled.
            action->setEnabled(bool(entry.open));
            // Around every command: a screen that browses the folder tree
            // starts where the data folder is, and one that changed the
            // data folder moves the working folder along.
            if (entry.open)
                connect(action, &QAction::triggered, this, [this, open = entry.open] {
                    followDataFolder();
                    open(*this);
                    followDataFolder();
                });
        }
        action->setObjectName(entry.name);
        if (!entry.shortcut.isEmpty())
            action->setShortcut(entry.shortcut);
    }
    m_windowMenu = menus.value(QStringLiteral("mnuWindow"));
    if (m_windowMenu)
        connect(m_windowMenu, &QMenu::aboutToShow, this, &MDIMain::rebuildWindowMenu);
}

void MDIMain::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setIconSize(QSize(24, 24));

    // A button runs the command of its entry (and shows its caption as tip)
    // and follows its item's enabled state; a button without an entry runs
    // nothing.
    for (int index = 1; index <= 7; ++index) {
        const Command* entry = nullptr;
        for (const Command& c : m_commands)
            if (c.button == index)
                entry = &c;
        const QString tip = entry ? QString(entry->caption).remove(QLatin1Char('&')) : QString();
        QAction* button = m_toolbar->addAction(toolbarPicture(index), tip);
        button->setObjectName(QStringLiteral("Button%1").arg(index));
        button->setToolTip(tip);
        connect(button, &QAction::triggered, this, [this, index] { Toolbar1_ButtonClick(index); });
        if (QAction* followed = entry ? command(entry->name) : nullptr) {
            button->setEnabled(followed->isEnabled());
            connect(followed, &QAction::changed, button,
                    [button, followed] { button->setEnabled(followed->isEnabled()); });
        }
    }
}

void MDIMain::Toolbar1_ButtonClick(int index)
{
    for (const Command& entry : m_commands) {
        if (entry.button != index)
            continue;
        QAction* action = command(entry.name);
        if (!action || !action->isEnabled())
            return;
        // A menu's button pops the menu up where the pointer is.
        if (QMenu* menu = action->menu())
            menu->popup(QCursor::pos());
        else
            action->trigger();
        return;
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

void MDIMain::followDataFolder()
{
    const QString folder = Session::dataFolder().trimmed();
    const QString target = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    if (QDir::current() != QDir(target))
        QDir::setCurrent(target);
}

void MDIMain::rebuildWindowMenu()
{
    m_windowMenu->clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    QMdiSubWindow* current = m_mdi->currentSubWindow();

    // Arranging the windows, as in Qt's MDI example; each needs a window.
    auto arrange = [&](const char* name, const char* caption, auto run) {
        QAction* item = m_windowMenu->addAction(QLatin1String(caption));
        item->setObjectName(QLatin1String(name));
        item->setEnabled(!windows.isEmpty());
        connect(item, &QAction::triggered, m_mdi, run);
    };
    arrange("mnuTile", "&Tile", [this] { m_mdi->tileSubWindows(); });
    arrange("mnuCascade", "&Cascade", [this] { m_mdi->cascadeSubWindows(); });
    arrange("mnuNextWindow", "Ne&xt", [this] { m_mdi->activateNextSubWindow(); });
    arrange("mnuCloseAll", "Close &All", [this] { m_mdi->closeAllSubWindows(); });
    if (!windows.isEmpty())
        m_windowMenu->addSeparator();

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
    // The guide shipped with the program, unless a help address is set.
    const QString url = Settings::value(SettingKey::HelpUrl);
    if (url.isEmpty())
        HelpWindow::showPage(QStringLiteral("index.md"));
    else
        GoURL(url);
}

void MDIMain::mnuCheckUpdates_Click()
{
    // Without an updates address: the version installed, and where updates
    // come from.
    const QString url = Settings::value(SettingKey::UpdatesUrl);
    if (!url.isEmpty()) {
        GoURL(url);
        return;
    }
    prompts().message(this,
                      QStringLiteral("%1 %2.%3 is installed.\n\nUpdates come with the system's packages: "
                                     "the package manager offers a newer version when one is published.")
                          .arg(branding::applicationName())
                          .arg(version::major)
                          .arg(version::minor),
                      MessageIcon::Information, QStringLiteral("Check for Updates"));
}

MDIMain::QuitFunction MDIMain::setQuitFunction(QuitFunction quit)
{
    return quillon::setQuitFunction(std::move(quit));
}

void MDIMain::mnuExit_Click()
{
    // Ends at once: the folder of this run is not saved.
    m_leaving = true;
    QuitApplication();
}

void MDIMain::closeEvent(QCloseEvent* event)
{
    // Each child is asked; one that refuses keeps the main window open. A
    // child still reading records closes at once (its load stops).
    bool refused = false;
    for (const QPointer<QMdiSubWindow>& window : toPointers(m_mdi->subWindowList()))
        if (window && !window->close())
            refused = true;
    if (refused) {
        event->ignore();
        return;
    }
    if (!m_leaving)
        Session::save();
    event->accept();
}

} // namespace quillon
