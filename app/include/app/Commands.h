#pragma once
// The command map: which screen each menu item opens. The items are found by
// their action's object name ("mnuOpenData"). An item whose screen is not in
// the map stays in its menu but disabled; the toolbar buttons that run the
// same command follow it.
#include <QString>
#include <functional>
#include <map>

namespace quillon {

class MDIMain;

using ScreenCommand = std::function<void(MDIMain& main)>;

// The registered screens. MDIMain reads the map when it is built.
std::map<QString, ScreenCommand>& screenCommands();

} // namespace quillon
