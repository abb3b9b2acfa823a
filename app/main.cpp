// The Quillon program: the main window and the event loop.
#include "app/MDIMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillon"));
    QApplication::setApplicationName(QStringLiteral("Quillon"));

    quillon::MDIMain window;
    window.show();
    return app.exec();
}
