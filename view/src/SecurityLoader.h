#pragma once
// One window's record load off the GUI thread: starts StartSecurityLoad,
// shows the progress window while it runs (its bar follows the future, its
// Cancel ends the load keeping the records read), and hands the result over
// with finished(), from the event loop. Destroying the loader (its window
// closing) stops the load; the worker then ends on its own and its result
// is dropped.
#include "common/ui/ProgressWindow.h"
#include "view/core/SecurityLoad.h"

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <memory>

class QWidget;

namespace quillon {

class SecurityLoader : public QObject {
    Q_OBJECT
public:
    // owner: the window the progress window belongs to.
    explicit SecurityLoader(QWidget* owner);
    ~SecurityLoader() override;

    // Starts a load of the symbol in the folder. script, when given,
    // replaces the progress window (tests; see StartSecurityLoad). False,
    // with nothing started, while a load runs.
    bool start(const QString& folder, const QString& symbol, std::shared_ptr<LoadProgress> script = {});
    // From start until finished() has been sent.
    bool isLoading() const { return m_loading; }
    // Asks the running load to stop (as Cancel does).
    void stop();

signals:
    void finished(const quillon::SecurityLoadResult& result);

private:
    void ended();

    QWidget* m_owner;
    QFutureWatcher<SecurityLoadResult> m_watcher;
    std::unique_ptr<ProgressWindow> m_window;
    std::shared_ptr<std::atomic_bool> m_stop;
    bool m_loading = false;
};

} // namespace quillon
