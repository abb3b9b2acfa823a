/*
 * Runs one record load at a time away from the GUI thread and mirrors its progress in a window
 * through a future watcher. The stop flag is shared with the worker and the Cancel handler, so it
 * stays valid when the loader is destroyed first.
 */
#include "SecurityLoader.h"

#include <QWidget>

namespace quillon {

SecurityLoader::SecurityLoader(QWidget* owner) : QObject(owner), m_owner(owner)
{
    connect(&m_watcher, &QFutureWatcherBase::progressRangeChanged, this, [this](int min, int max) {
        if (m_window)
            m_window->SetRange(min, max);
    });
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
        if (m_window)
            m_window->SetValue(value);
    });
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &SecurityLoader::ended);
}

SecurityLoader::~SecurityLoader()
{
    stop();
}

bool SecurityLoader::start(const QString& folder, const QString& symbol, std::shared_ptr<LoadProgress> script)
{
    if (isLoading())
        return false;
    // A new flag for each load: an earlier stop must not end this one.
    m_stop = std::make_shared<std::atomic_bool>(false);
    if (!script) {
        m_window = std::make_unique<ProgressWindow>(m_owner);
        m_window->SetMessage(QStringLiteral("Read Security data..."));
        m_window->SetTitle(QStringLiteral("Progress...."));
        m_window->onCancel([stop = m_stop] { *stop = true; });
        m_window->Show();
    }
    m_loading = true;
    m_watcher.setFuture(StartSecurityLoad(folder, symbol, m_stop, std::move(script)));
    return true;
}

void SecurityLoader::stop()
{
    if (m_stop)
        *m_stop = true;
}

void SecurityLoader::ended()
{
    // Gone before the table or the chart is shown.
    m_window.reset();
    const QFuture<SecurityLoadResult> future = m_watcher.future();
    // A future that ended without a result yields a default one.
    const SecurityLoadResult result = future.resultCount() > 0 ? future.result() : SecurityLoadResult{};
    // Cleared before the signal, so that a slot of finished() can start the next load.
    m_loading = false;
    emit finished(result);
}

} // namespace quillon
