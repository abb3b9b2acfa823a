#pragma once
// The data library's progress window: a modeless progress dialog with a
// Cancel button, for long record loads.
#include <QString>
#include <cstdint>
#include <memory>

class QWidget;

namespace metastock {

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
    void SetRange(int32_t min, int32_t max);
    void SetStep(int32_t step);
    void StepIt();
    // True once the user asked to stop. Cheap enough to call once per
    // record: it lets pending events through at most every few tens of
    // milliseconds.
    bool IsCancelled();

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

} // namespace metastock
