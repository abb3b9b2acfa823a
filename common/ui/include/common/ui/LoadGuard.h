#pragma once
// A window that loads records lets events through while it loads (the
// progress window does, so that Cancel can be clicked). Those events may
// ask the window to close, or start the same load again. LoadGuard keeps
// both from happening halfway: while a guard is alive its window counts as
// loading; a close asked for meanwhile stops the load and happens once the
// load has ended; a second load of the same window is refused.
//
//   void frmOpenData::LoadRecords()
//   {
//       LoadGuard load(this);
//       if (!load.entered())
//           return;                       // already loading
//       while (reader.MoveNextRecord()) {
//           ...
//           if (progress.IsCancelled() || load.stopRequested())
//               break;
//       }
//   }
//
//   void frmOpenData::closeEvent(QCloseEvent* event)
//   {
//       if (LoadGuard::postponeClose(this)) {
//           event->ignore();              // closes when the load has stopped
//           return;
//       }
//       ...
//   }
//
// Make the guard the outermost thing of the load: nothing after its end may
// run the event loop, since the postponed close comes right after it.
#include <QObject>

class QWidget;

namespace quillon {

class LoadGuard {
public:
    explicit LoadGuard(QWidget* window);
    ~LoadGuard();
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

    // False when the window was loading already: the caller returns at once
    // (this guard then changes nothing).
    bool entered() const { return m_entered; }
    // True once a close asked the load to stop; the load ends as it would
    // on Cancel.
    bool stopRequested() const;

    static bool isLoading(const QWidget* window);
    // Asks window's load to stop (nothing when it is not loading).
    static void requestStop(const QWidget* window);
    // For window's closeEvent: while window loads, asks the load to stop,
    // has the window closed once it has, and returns true (ignore the
    // event). False when window is not loading.
    static bool postponeClose(QWidget* window);

private:
    QWidget* m_window;
    bool m_entered = false;
};

// Tells who waits for a load (the main window) that one has ended. The
// signal comes from the event loop, after the load's guard is gone.
class LoadEvents : public QObject {
    Q_OBJECT
public:
    static LoadEvents& instance();

signals:
    void loadEnded(QWidget* window);
};

} // namespace quillon
