#pragma once
// The progress window: a modeless progress dialog with a Cancel button, for
// long record loads and conversions. It never runs the event loop itself:
// the work it follows runs elsewhere (a worker thread, whose progress the
// caller passes on) or in batches, and Cancel reaches the window through
// the application's own event loop.
//
//   ProgressWindow progress(this);
//   progress.onCancel([stop] { *stop = true; });
//   progress.Show();
//   progress.SetRange(0, count);
//   ... progress.SetValue(done) as the work reports ...
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace quillon {

class ProgressWindow {
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow();   // also removes the window
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void Show();
    void Hide();
    void SetTitle(const QString& title);
    void SetMessage(const QString& message);
    // The range resets the value to min.
    void SetRange(int32_t min, int32_t max);
    void SetStep(int32_t step);
    // Moves the bar by one step, kept within the range.
    void StepIt();
    // Puts the bar at value, kept within the range.
    void SetValue(int32_t value);
    // True once the user clicked Cancel (or closed the window).
    bool IsCancelled() const;
    // Called once, on the GUI thread, when the user cancels.
    void onCancel(std::function<void()> handler);

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

} // namespace quillon
