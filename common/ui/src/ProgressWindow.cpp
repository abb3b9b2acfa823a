#include "common/ui/ProgressWindow.h"

#include <QPointer>
#include <QProgressDialog>

#include <algorithm>

namespace quillon {

struct ProgressWindow::Impl {
    // QPointer: the parent widget may delete the dialog before we do.
    QPointer<QProgressDialog> dialog;
    std::function<void()> cancelHandler;
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t value = 0;
    int32_t step = 1;
    bool cancelled = false;
    bool shown = false;

    void pushValue()
    {
        // The value goes to the dialog only while it is shown: QProgressDialog
        // shows itself when its value moves, and only Show() may do that.
        if (!dialog || !shown || dialog->value() == value)
            return;
        dialog->setValue(value);
        // Painted now: a run on the GUI thread (the conversion) shows its
        // bar move without letting events through.
        dialog->repaint();
    }
};

ProgressWindow::ProgressWindow(QWidget* parent) : d(std::make_unique<Impl>())
{
    auto* dialog = new QProgressDialog(parent);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setRange(d->minimum, d->maximum);
    // reset() stops the timer that would show the dialog by itself.
    dialog->reset();
    dialog->hide();
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [impl = d.get()] {
        if (impl->cancelled)
            return;
        impl->cancelled = true;
        if (impl->cancelHandler)
            impl->cancelHandler();
    });
    d->dialog = dialog;
}

ProgressWindow::~ProgressWindow()
{
    delete d->dialog.data();
}

void ProgressWindow::Show()
{
    if (!d->dialog)
        return;
    d->shown = true;
    d->dialog->show();
    d->dialog->raise();
    d->pushValue();
}

void ProgressWindow::Hide()
{
    d->shown = false;
    if (!d->dialog)
        return;
    d->dialog->reset();   // stops a pending self-show
    d->dialog->hide();
}

void ProgressWindow::SetTitle(const QString& title)
{
    if (d->dialog)
        d->dialog->setWindowTitle(title);
}

void ProgressWindow::SetMessage(const QString& message)
{
    if (d->dialog)
        d->dialog->setLabelText(message);
}

void ProgressWindow::SetRange(int32_t min, int32_t max)
{
    d->minimum = min;
    d->maximum = std::max(min, max);
    d->value = d->minimum;
    if (d->dialog)
        d->dialog->setRange(d->minimum, d->maximum);
    d->pushValue();
}

void ProgressWindow::SetStep(int32_t step)
{
    d->step = step;
}

void ProgressWindow::StepIt()
{
    SetValue(static_cast<int32_t>(std::clamp<int64_t>(int64_t{d->value} + d->step, d->minimum, d->maximum)));
}

void ProgressWindow::SetValue(int32_t value)
{
    d->value = std::clamp(value, d->minimum, d->maximum);
    d->pushValue();
}

bool ProgressWindow::IsCancelled() const
{
    return d->cancelled;
}

void ProgressWindow::onCancel(std::function<void()> handler)
{
    d->cancelHandler = std::move(handler);
}

} // namespace quillon
