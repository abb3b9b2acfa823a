#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>

namespace metastock {

namespace {
// How often IsCancelled lets pending events (a Cancel click) through.
constexpr qint64 kPollIntervalMs = 30;
} // namespace

struct ProgressWindow::Impl {
    // QPointer: the parent widget may delete the dialog before we do.
    QPointer<QProgressDialog> dialog;
    QElapsedTimer sincePoll;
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
        if (dialog && shown)
            dialog->setValue(value);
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
        impl->cancelled = true;
    });
    d->dialog = dialog;
    d->sincePoll.start();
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
    const int64_t next = int64_t{d->value} + d->step;
    d->value = static_cast<int32_t>(std::clamp<int64_t>(next, d->minimum, d->maximum));
    d->pushValue();
}

bool ProgressWindow::IsCancelled()
{
    if (d->sincePoll.elapsed() >= kPollIntervalMs) {
        QCoreApplication::processEvents();
        d->sincePoll.restart();
    }
    return d->cancelled;
}

} // namespace metastock
