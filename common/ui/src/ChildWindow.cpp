#include "common/ui/ChildWindow.h"

#include "common/Settings.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QRegularExpression>

namespace quillon {

namespace {

// Stores the window's outer size under the setting when it closes.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QMdiSubWindow* window, const char* setting) : QObject(window), m_setting(setting)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            auto* window = static_cast<QMdiSubWindow*>(watched);
            if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                Settings::setValue(m_setting, sizeText(window->size()));
        }
        return false;
    }

private:
    const char* m_setting;
};

} // namespace

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QSize sizeFromText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,5})\\s*x\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

QMdiSubWindow* addChildWindow(QMdiArea* area, QWidget* widget, const char* sizeSetting, QSize opening)
{
    QMdiSubWindow* window = area->addSubWindow(widget);
    QSize size = sizeFromText(Settings::value(sizeSetting));
    if (!size.isValid())
        size = opening;
    // Within the area (the viewport the windows sit in), and never below
    // what the window needs to show a caption and some content.
    // (An area not shown yet has no size of its own to go by.)
    const QSize room = area->viewport()->size();
    if (area->isVisible() && room.width() > 0 && room.height() > 0)
        size = size.boundedTo(room);
    size = size.expandedTo(window->minimumSizeHint()).expandedTo(QSize(200, 120));
    window->resize(size);
    new SizeKeeper(window, sizeSetting);
    return window;
}

} // namespace quillon
