// The Quillon program: the Qt dialogs behind the prompts, the main window
// and the event loop.
#include "app/MDIMain.h"
#include "common/Prompts.h"
#include "common/ui/QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(quillon::appTitle());
    QApplication::setApplicationName(quillon::appTitle());

    quillon::QtPrompts dialogs;
    quillon::setPrompts(&dialogs);

    quillon::MDIMain window;
    window.show();
    const int status = app.exec();
    quillon::setPrompts(nullptr);
    return status;
}
