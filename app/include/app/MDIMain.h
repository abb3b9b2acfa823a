#pragma once
// The main window: holds every other window, owns the menus and the toolbar
// from which the screens open, keeps the session's data folder
// (common/Session.h) from one run to the next (and the process's working
// folder at it, the home folder while none is set, so that the folder trees
// start there), and offers the application's web links. Its Window menu
// arranges the child windows (Tile, Cascade, Next, Close All) and lists them.
// Its menus, command map and
// toolbar state come from the command table (Commands.h).
#include "app/Commands.h"
#include "common/ui/Quit.h"

#include <QMainWindow>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace quillon {

class MDIMain : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIMain(QWidget* parent = nullptr);
    // The same with another command table (tests enable screens this way).
    explicit MDIMain(std::vector<Command> commands, QWidget* parent = nullptr);
    ~MDIMain() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    // A menu item by its object name ("mnuOpenData"), nullptr if none.
    QAction* command(const QString& name) const;

    // Opens url in the browser; an empty url is reported instead.
    void GoURL(const QString& url);
    // Opens the quote service's symbol lookup page.
    void mnuYahooLookup_Click();

    // Runs the toolbar button with the given index (1 to 7).
    void Toolbar1_ButtonClick(int index);

    // The handlers of the main window's own items (the command table runs
    // them).
    void mnuExit_Click();
    void mnuHelpContents_Click();
    void mnuCheckUpdates_Click();

    // How "&Exit" ends the application: the quit seam of common_ui
    // (setQuitFunction in common/ui/Quit.h), offered here as well.
    using QuitFunction = quillon::QuitFunction;
    static QuitFunction setQuitFunction(QuitFunction quit);

protected:
    // Asks every child window to close and stays open when one refuses.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void rebuildWindowMenu();
    void updateKeyPanels();
    void updateDatePanel();
    // The working folder to the session's data folder when it names a folder, else
    // the home folder.
    void followDataFolder();

    std::vector<Command> m_commands;
    QMdiArea* m_mdi = nullptr;
    QMenu* m_windowMenu = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_panels[4] = {};
    QTimer* m_dateTimer = nullptr;
    bool m_insertMode = true;
    bool m_capsLock = false;
    bool m_leaving = false;  // "&Exit": the application ends without saving
};

} // namespace quillon
