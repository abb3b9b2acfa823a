#pragma once
// Ending the program at once, as "&Exit" does: the event loop stops and no
// window is asked to close. Tests replace the way it ends so that they see
// the request and go on running.
#include <functional>

namespace quillon {

using QuitFunction = std::function<void()>;

// Ends the event loop (QCoreApplication::exit(0), which sends no close
// events), or runs the installed function instead.
void QuitApplication();

// Installs quit in place of the default (an empty one restores it) and
// returns the previous one.
QuitFunction setQuitFunction(QuitFunction quit);

} // namespace quillon
