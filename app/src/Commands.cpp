#include "app/Commands.h"

#include "app/MDIMain.h"

namespace quillon {

std::map<QString, ScreenCommand>& screenCommands()
{
    // One line per screen; a menu item is enabled once its line is here.
    //   {"mnuCreateNewSymbol", [](MDIMain& m) { frmCreateNewSymbols f(&m); f.exec(); }},
    static std::map<QString, ScreenCommand> commands = {
    };
    return commands;
}

} // namespace quillon
