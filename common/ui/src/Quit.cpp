/*
 * Ends the application through one replaceable function kept for the whole process, or with exit
 * code 0 when none is installed; setQuitFunction returns the previous one for restoring.
 */
#include "common/ui/Quit.h"

#include <QCoreApplication>

namespace quillon {

namespace {
QuitFunction& installed()
{
    static QuitFunction quit;
    return quit;
}
} // namespace

void QuitApplication()
{
    if (const QuitFunction& quit = installed())
        quit();
    else
        QCoreApplication::exit(0);  // unlike quit(), sends no close events
}

QuitFunction setQuitFunction(QuitFunction quit)
{
    QuitFunction previous = std::move(installed());
    installed() = std::move(quit);
    return previous;
}

} // namespace quillon
