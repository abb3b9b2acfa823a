#pragma once
// Answering the record dialog while it is shown modally, as a user would.
#include "DataFolder.h"
#include "view/frmChange.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace quillon::test {

// While alive, answers each showing of the record dialog with fill (which
// types into it and clicks a button as a user would; a dialog still open
// afterwards is closed). The caller opens the dialog in between.
class RecordDialogScript : public QObject {
public:
    explicit RecordDialogScript(std::function<void(frmChange&)> fill) : fill_(std::move(fill))
    {
        frmChange::shared().installEventFilter(this);
    }
    ~RecordDialogScript() override { frmChange::shared().removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == &frmChange::shared()) {
            ++shown;
            QTimer::singleShot(0, this, [this] {
                frmChange& d = frmChange::shared();
                fill_(d);
                if (d.isVisible())
                    d.Command3->click();
            });
        }
        return false;
    }

private:
    std::function<void(frmChange&)> fill_;
};

// Waits until the window's load has ended and its records are shown
// (datasheets and charts read on a worker thread).
template <class Window>
[[nodiscard]] inline bool waitLoaded(Window& window, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&window] { return !window.isLoading(); }, timeoutMs);
}

// Types the five values into the dialog's boxes (empty texts leave a box as it is).
inline void typeValues(frmChange& d, const QStringList& values)
{
    QLineEdit* boxes[5] = {d.Text2, d.Text3, d.Text4, d.Text5, d.Text6};
    for (int i = 0; i < 5 && i < values.size(); ++i) {
        boxes[i]->clear();
        QTest::keyClicks(boxes[i], values[i]);
    }
}

} // namespace quillon::test
