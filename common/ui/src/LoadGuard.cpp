#include "common/ui/LoadGuard.h"

#include <QHash>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace quillon {

namespace {

struct LoadState {
    bool stop = false;        // a close asked the load to stop
    bool closeAfter = false;  // and the window closes once it has
};

QHash<const QWidget*, LoadState>& loads()
{
    static QHash<const QWidget*, LoadState> states;
    return states;
}

} // namespace

LoadGuard::LoadGuard(QWidget* window)
    : m_window(window)
{
    if (!window || loads().contains(window))
        return;
    loads().insert(window, LoadState{});
    m_entered = true;
}

LoadGuard::~LoadGuard()
{
    if (!m_entered)
        return;
    const LoadState state = loads().take(m_window);
    // Both from the event loop: the function that held the guard is still
    // on the stack now.
    QPointer<QWidget> window(m_window);
    // A child of the main window closes with its frame.
    if (state.closeAfter)
        QMetaObject::invokeMethod(
            window,
            [window] {
                if (!window)
                    return;
                if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                    frame->close();
                else
                    window->close();
            },
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &LoadEvents::instance(), [window] { emit LoadEvents::instance().loadEnded(window); },
        Qt::QueuedConnection);
}

bool LoadGuard::stopRequested() const
{
    const auto found = loads().constFind(m_window);
    return found != loads().constEnd() && found->stop;
}

bool LoadGuard::isLoading(const QWidget* window)
{
    return window && loads().contains(window);
}

void LoadGuard::requestStop(const QWidget* window)
{
    const auto found = loads().find(window);
    if (found != loads().end())
        found->stop = true;
}

bool LoadGuard::postponeClose(QWidget* window)
{
    const auto found = loads().find(window);
    if (found == loads().end())
        return false;
    found->stop = true;
    found->closeAfter = true;
    return true;
}

LoadEvents& LoadEvents::instance()
{
    static LoadEvents events;
    return events;
}

} // namespace quillon
