// The progress window as its callers drive it: shown, stepped or set to
// the count a worker reports, asked for Cancel, then hidden or released.
#include <common/ui/ProgressWindow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>

using quillon::ProgressWindow;

namespace {

// topLevelWidgets also lists hidden widgets, so a dialog is found before Show and after Hide. An
// empty list therefore means the dialog is gone, not merely out of sight.
QList<QProgressDialog*> progressDialogs()
{
    QList<QProgressDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(w))
            found << dialog;
    return found;
}

// Null for no dialog and for more than one, so a dialog left over from an earlier test fails the
// caller's QVERIFY instead of being tested by mistake.
QProgressDialog* theDialog()
{
    const auto dialogs = progressDialogs();
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

QPushButton* cancelButton(QProgressDialog* dialog)
{
    const auto buttons = dialog->findChildren<QPushButton*>();
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

} // namespace

// Qt Test runs the private slots in this order and calls stepping once per row of stepping_data.
// Each test holds its ProgressWindow as a local; two alive at once would make theDialog return
// null.
class TestProgressWindow : public QObject {
    Q_OBJECT
private slots:
    void showHideAndRelease();
    void stepping_data();
    void stepping();
    void cancelClickReachesIsCancelled();
    void queuedCancelClickReachesTheHandler();
    void setValueKeepsWithinTheRange();
    void isCancelledIsCheap();
};

void TestProgressWindow::showHideAndRelease()
{
    {
        ProgressWindow progress;
        QProgressDialog* dialog = theDialog();
        QVERIFY(dialog);
        progress.SetTitle(QStringLiteral("Loading"));
        progress.SetMessage(QStringLiteral("Reading records of ACME"));
        // Title, message, range and a step are all given before Show: none of them may bring the
        // dialog up, and the texts must still be there once it is shown.
        progress.SetRange(0, 10);
        progress.StepIt();
        QTest::qWait(50);   // a dialog that shows itself would do it now
        QVERIFY(!dialog->isVisible());

        progress.Show();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Loading"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Reading records of ACME"));
        QVERIFY(cancelButton(dialog));

        progress.Hide();
        QTest::qWait(50);
        QVERIFY(!dialog->isVisible());
        progress.Show();
        QVERIFY(dialog->isVisible());
    }
    // Waiting runs the event loop and carries out deferred deletes, so a dialog released through
    // deleteLater would also be gone before the check.
    QTest::qWait(10);
    QVERIFY(progressDialogs().isEmpty());
}

void TestProgressWindow::stepping_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");

    QTest::newRow("one per record") << 0 << 250 << 1 << 100 << 100;
    QTest::newRow("to the end") << 0 << 250 << 1 << 250 << 250;
    QTest::newRow("past the end stays at the maximum") << 0 << 5 << 1 << 9 << 5;
    // Steps count from the minimum, not from zero: 10 + 3 * 7 = 31.
    QTest::newRow("larger step") << 10 << 100 << 7 << 3 << 31;
    QTest::newRow("empty security") << 0 << 0 << 1 << 3 << 0;
    // Two steps of -4 from 0 would give -8; the value has to stay at 0.
    QTest::newRow("negative step stays at the minimum") << 0 << 10 << -4 << 2 << 0;
}

void TestProgressWindow::stepping()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(int, steps);
    QFETCH(int, expected);

    ProgressWindow progress;
    progress.Show();
    progress.SetRange(min, max);
    progress.SetStep(step);
    for (int i = 0; i < steps; ++i)
        progress.StepIt();
    QProgressDialog* dialog = theDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->minimum(), min);
    QCOMPARE(dialog->maximum(), max);
    QCOMPARE(dialog->value(), expected);
    auto* bar = dialog->findChild<QProgressBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->value(), expected);
    // By default a QProgressDialog resets and hides itself on reaching its maximum, so the "to the
    // end" row fails here if those defaults apply.
    QVERIFY(dialog->isVisible());   // reaching the end neither hides nor resets
}

void TestProgressWindow::cancelClickReachesIsCancelled()
{
    ProgressWindow progress;
    progress.SetRange(0, 1000);
    progress.Show();
    QVERIFY(!progress.IsCancelled());
    QProgressDialog* dialog = theDialog();
    QVERIFY(dialog);
    QPushButton* cancel = cancelButton(dialog);
    QVERIFY(cancel);
    // mouseClick delivers press and release directly to the button, so no event loop is needed
    // here, unlike in the queued test below.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QThread::msleep(35);
    QVERIFY(progress.IsCancelled());
    QVERIFY(progress.IsCancelled());   // stays cancelled
}

void TestProgressWindow::queuedCancelClickReachesTheHandler()
{
    // The work runs elsewhere; a real click arrives through the event loop
    // and calls the handler once, however often the user clicks.
    ProgressWindow progress;
    int handled = 0;
    progress.onCancel([&handled] { ++handled; });
    progress.SetRange(0, 1000000);
    progress.Show();
    QProgressDialog* dialog = theDialog();
    QVERIFY(dialog);
    QPushButton* cancel = cancelButton(dialog);
    QVERIFY(cancel);
    const QPointF local = QPointF(cancel->rect().center());
    const QPointF global = QPointF(cancel->mapToGlobal(cancel->rect().center()));
    for (int click = 0; click < 2; ++click) {
        // The queue takes ownership of a posted event, hence new without delete. Both clicks are
        // waiting before the loop runs.
        QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    QVERIFY(!progress.IsCancelled());   // nothing runs the queue but the loop
    QTRY_VERIFY_WITH_TIMEOUT(progress.IsCancelled(), 2000);
    // The wait above ends as soon as IsCancelled is true, perhaps with the second click still
    // queued. This one lets it arrive, so a count of 1 means it was ignored, not late.
    QTest::qWait(20);
    QCOMPARE(handled, 1);
}

void TestProgressWindow::setValueKeepsWithinTheRange()
{
    ProgressWindow progress;
    progress.SetRange(10, 20);
    progress.Show();
    QProgressDialog* dialog = theDialog();
    QVERIFY(dialog);
    progress.SetValue(15);
    QCOMPARE(dialog->value(), 15);
    // QProgressBar ignores a value outside its range, so passing 99 straight on would leave 15;
    // the expected 20 needs a clamp. Likewise -5 must give 10, not leave 20.
    progress.SetValue(99);
    QCOMPARE(dialog->value(), 20);
    progress.SetValue(-5);
    QCOMPARE(dialog->value(), 10);
}

void TestProgressWindow::isCancelledIsCheap()
{
    ProgressWindow progress;
    progress.SetRange(0, 1000000);
    progress.Show();
    QElapsedTimer clock;
    clock.start();
    int cancelled = 0;
    // A million calls within 500 ms allows half a microsecond each on average, cheap enough for a
    // worker to ask at every record.
    for (int i = 0; i < 1000000; ++i)
        cancelled += progress.IsCancelled() ? 1 : 0;
    const qint64 ms = clock.elapsed();
    QCOMPARE(cancelled, 0);
    QVERIFY2(ms < 500, qPrintable(QStringLiteral("1,000,000 calls took %1 ms").arg(ms)));
}

// QTEST_MAIN supplies the QApplication that widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
