#include "app/Commands.h"

#include "app/MDIMain.h"
#include "actions/frmStockSplit.h"
#include "app/frmAbout.h"
#include "download/frmDownload.h"
#include "download/frmDownloadBSE.h"
#include "download/frmCheckFolder.h"
#include "download/frmDownloadNSE.h"
#include "download/frmDownloadProgress.h"
#include "download/frmNSEIndex.h"
#include "export/frmConvert.h"
#include "securities/frmAdjust.h"
#include "securities/frmCreateNewSymbols.h"
#include "securities/frmData.h"
#include "securities/frmSymbolLookup.h"
#include "view/frmOpen.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace quillon {

namespace {

// What "&Close" runs: nothing, yet it can be chosen.
void runsNothing(MDIMain&) {}

// A separator needs only its caption, which isSeparator tests, and the menu it goes into. With no
// name it cannot be reached through findCommand.
Command separator(const char* menu)
{
    return {.caption = QStringLiteral("-"), .menu = QLatin1String(menu)};
}

} // namespace

std::vector<Command> commandTable()
{
    // A screen is enabled by giving its item's entry the screen to open
    // (.open). The toolbar's buttons 4 and 6 run nothing and have no entry.
    return {
        {.caption = "   &File   ", .submenu = "mnuFile"},
        {.name = "mnuCreateNewSymbol", .caption = "Create &New Symbol", .shortcut = Qt::CTRL | Qt::Key_N,
         .menu = "mnuFile",
         .open = [](MDIMain& m) {
             frmCreateNewSymbols screen(&m, [&m] { m.mnuYahooLookup_Click(); });
             screen.exec();
         },
         .button = 1},
        {.name = "mnuOpenData", .caption = "&Open Data", .shortcut = Qt::CTRL | Qt::Key_O,
         .menu = "mnuFile",
         .open =
             [](MDIMain& m) {
                 frmOpen open(m.mdiArea(), &m);
                 open.tChart = false;
                 open.exec();
             },
         .button = 2},
        {.name = "mnuOpenChart", .caption = "Open C&hart", .menu = "mnuFile",
         .open =
             [](MDIMain& m) {
                 frmOpen open(OpenAs::Chart, m.mdiArea(), &m);
                 open.exec();
             },
         .button = 3},
        separator("mnuFile"),
        {.name = "mnuClose", .caption = "&Close", .menu = "mnuFile", .open = runsNothing},
        separator("mnuFile"),
        {.name = "mnuExit", .caption = "&Exit", .shortcut = Qt::CTRL | Qt::Key_Q, .menu = "mnuFile",
         .open = [](MDIMain& m) { m.mnuExit_Click(); }},

        {.caption = "   &Tools   ", .submenu = "mnuTools"},
        {.name = "mnuDownload", .caption = "Download", .menu = "mnuTools", .submenu = "mnuDownloadMenu",
         .button = 5},
        {.name = "mnuWorldExchanges", .caption = "World Exchanges", .menu = "mnuDownloadMenu",
         .open =
             [](MDIMain& m) {
                 frmDownload setup(&m);
                 if (setup.exec() != QDialog::Accepted || setup.selectedSecurities().isEmpty())
                     return;
                 frmDownloadProgress progress(&m);
                 progress.setItems(setup.selectedSecurities());
                 progress.exec();
             }},
        separator("mnuDownloadMenu"),
        {.name = "mnuNSEIndia", .caption = "NSE India", .menu = "mnuDownloadMenu",
         .open = [](MDIMain& m) { frmDownloadNSE screen(&m); screen.exec(); }},
        {.name = "mnuNSEIndex", .caption = "NSE India Index", .menu = "mnuDownloadMenu",
         .open = [](MDIMain& m) { frmNSEIndex screen(&m); screen.exec(); }},
        separator("mnuDownloadMenu"),
        {.name = "mnuBSEIndia", .caption = "BSE India", .menu = "mnuDownloadMenu",
         .open = [](MDIMain& m) { frmDownloadBSE screen(&m); screen.exec(); }},
        {.name = "mnuBSEIndex", .caption = "BSE India Index", .menu = "mnuDownloadMenu",
         .open = [](MDIMain& m) { frmBSEIndex screen(&m); screen.exec(); }},
        {.name = "mnuCheckFolder", .caption = "Check Folder", .menu = "mnuTools",
         .open = [](MDIMain& m) { frmCheckFolder screen(&m); screen.exec(); }},
        separator("mnuTools"),
        {.name = "mnuAdjustSymbol", .caption = "Adjust Symbol", .menu = "mnuTools",
         .open = [](MDIMain& m) { frmAdjust screen(&m); screen.exec(); }},
        {.name = "mnuAdjustData", .caption = "Adjust Data", .menu = "mnuTools",
         .open = [](MDIMain& m) { frmData screen(&m); screen.exec(); }},
        separator("mnuTools"),
        {.name = "mnuStockSplit", .caption = "Adjust for Stock Split", .menu = "mnuTools",
         .open = [](MDIMain& m) { frmStockSplit screen(&m); screen.exec(); }},
        separator("mnuTools"),
        {.name = "mnuConvert", .caption = "&Convert", .menu = "mnuTools",
         .open = [](MDIMain& m) { m.mdiArea()->addSubWindow(new frmConvert)->show(); }},
        separator("mnuTools"),
        {.name = "mnuSymbolLookup", .caption = "Symbol Lookup", .menu = "mnuTools",
         .open = [](MDIMain& m) { frmSymbolLookup screen(&m); screen.exec(); }},

        // Filled each time it opens: Tile, Cascade, Next, Close All and the
        // open windows.
        {.caption = "   &Window   ", .submenu = "mnuWindow"},

        {.caption = "   &Help   ", .submenu = "mnuHelp"},
        {.name = "mnuHelpContents", .caption = "Help Contents", .shortcut = Qt::Key_F1, .menu = "mnuHelp",
         .open = [](MDIMain& m) { m.mnuHelpContents_Click(); }, .button = 7},
        {.name = "mnuCheckUpdates", .caption = "Check for Updates", .shortcut = Qt::CTRL | Qt::Key_U,
         .menu = "mnuHelp", .open = [](MDIMain& m) { m.mnuCheckUpdates_Click(); }},
        {.name = "mnuYahooLookup", .caption = "Yahoo Symbol Lookup", .shortcut = Qt::CTRL | Qt::Key_Y,
         .menu = "mnuHelp", .open = [](MDIMain& m) { m.mnuYahooLookup_Click(); }},
        separator("mnuHelp"),
        {.name = "mnuAbout", .caption = "About", .shortcut = Qt::Key_F2, .menu = "mnuHelp",
         .open = [](MDIMain& m) { frmAbout about(&m); about.exec(); }},
    };
}

Command* findCommand(std::vector<Command>& table, const QString& name)
{
    // as_const picks the const overload; without it this function would call itself without end.
    // Casting the const away again is allowed because the caller's table is not const.
    return const_cast<Command*>(findCommand(std::as_const(table), name));
}

// The result points into table, so it lasts only until the vector is changed in size or destroyed.
// Keep the table in a variable rather than passing commandTable() directly.
const Command* findCommand(const std::vector<Command>& table, const QString& name)
{
    // Separators and top-level menus have an empty name, so an empty search would otherwise match
    // the first of them.
    if (name.isEmpty())
        return nullptr;
    // An entry answers to either of its names: "mnuDownload" and "mnuDownloadMenu" lead to the
    // same one, and "mnuTools" is found by its submenu name alone. The first match wins.
    for (const Command& c : table)
        if (c.name == name || c.submenu == name)
            return &c;
    return nullptr;
}

} // namespace quillon
