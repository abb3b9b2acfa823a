/*
 * Centres a widget by the primary screen's available area, and leaves it where it is when there is
 * no widget or no screen.
 */
#include "common/ui/CenterOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quillon {

void CenterOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // move() places the frame, so the frame's size is the window's size.
    const QSize size = window->isWindow() ? window->frameGeometry().size() : window->size();
    // An 801 pixel wide window on a 1920 pixel area gives 559.5, cut to 559 below; a larger window
    // gets a negative offset.
    const float left = (float(area.width()) - float(size.width())) / 2.0f;
    const float top = (float(area.height()) - float(size.height())) / 2.0f;
    QPoint origin;
    if (window->isWindow())
        origin = area.topLeft();
    window->move(origin + QPoint(int(left), int(top)));
}

} // namespace quillon
