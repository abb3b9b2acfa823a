#pragma once
// The command table: every menu, menu item and separator of the main window,
// in menu order, with what each item runs. MDIMain builds its menu bar, its
// command map (items by object name, "mnuOpenData") and the state of the
// toolbar buttons from it, so enabling a screen is one entry: give its item
// the screen to open.
//
//   {.name = "mnuOpenData", .caption = "Open Data", .shortcut = Qt::CTRL | Qt::Key_O,
//    .menu = "mnuFile",
//    .open = [](MDIMain& m) { m.mdiArea()->addSubWindow(new frmOpenData)->show(); },
//    .button = 2},
//
// An item with nothing to open stays in its menu but disabled, and so does
// the toolbar button that runs the same command.
#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

namespace quillon {

class MDIMain;

using ScreenCommand = std::function<void(MDIMain& main)>;

struct Command {
    QString name{};          // the item's object name; "" for a separator or a top-level menu
    QString caption{};       // "-" for a separator
    QKeySequence shortcut{};
    QString menu{};          // object name of the menu it sits in; "" for the menu bar
    ScreenCommand open{};    // what the item runs; none: disabled (not for a menu)
    QString submenu{};       // an entry that is a menu: the menu's object name
    int button = 0;         // the toolbar button (1 to 7) that runs the same command

    bool isSeparator() const { return caption == QLatin1String("-"); }
    bool isMenu() const { return !submenu.isEmpty(); }
};

// The main window's commands, a fresh copy on each call (tests change theirs
// and hand it to MDIMain).
std::vector<Command> commandTable();

// The entry of table named name (an item's or a menu's object name),
// nullptr if there is none.
Command* findCommand(std::vector<Command>& table, const QString& name);
const Command* findCommand(const std::vector<Command>& table, const QString& name);

} // namespace quillon
