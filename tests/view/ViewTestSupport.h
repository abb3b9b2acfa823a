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

// Runs fill on the record dialog once it is shown (the caller then opens it
// modally): fill types into it and clicks a button as a user would.
inline void whenRecordDialogShows(std::function<void(frmChange&)> fill)
{
    QTimer::singleShot(0, [fill = std::move(fill)] {
        frmChange& d = frmChange::shared();
        if (!d.isVisible()) {
            QFAIL("the record dialog is not shown");
            return;
        }
        fill(d);
        if (d.isVisible())
            d.Command3->click();  // never leave a test hanging
    });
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
