// The datasheet and its record dialog, driven as a user does: load a
// security, click rows and buttons, answer the record dialog and the
// questions, read the table and the header boxes, and look at the folder.
#include "ViewTestSupport.h"
#include "common/Prompts.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"
#include "view/core/RecordTableModel.h"
#include "view/frmView.h"

#include <QAbstractItemModel>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace quillon;
using quillon::test::DataFolder;
using quillon::test::PromptCall;
using quillon::test::typeValues;

namespace {

// Caption the tests expect on the datasheet's own questions and notices and on the record dialog's
// checks. The failures met during Insert and Change are expected under appTitle() instead, so the
// caption tells the two kinds of message apart.
const QString kZodaz = QStringLiteral("Zodaz Odediz");

// A progress display that cancels, or runs something, at a given step.
class ScriptedProgress final : public LoadProgress {
public:
    // Counts the StepIt calls; IsCancelled compares it with atStep.
    int steps = 0;
    // The default of -1 is never met, since steps starts at 0 and only grows, so an unscripted
    // display lets the load run to its end.
    int atStep = -1;
    bool cancel = true;
    // Runs inside IsCancelled, on whichever thread asks. It may block there to hold the load at a
    // chosen step.
    std::function<void()> action;

    void Show() override {}
    void Hide() override {}
    void SetTitle(const QString&) override {}
    void SetMessage(const QString&) override {}
    void SetRange(int32_t, int32_t) override {}
    void SetStep(int32_t) override {}
    void StepIt() override { ++steps; }
    // With atStep at 3 the answer is false while steps is 1 or 2 and becomes the value of cancel
    // at 3. Asking twice at the same step runs the action twice.
    bool IsCancelled() override
    {
        if (steps != atStep)
            return false;
        if (action)
            action();
        // Read after the action has run, so an action can still change the answer.
        return cancel;
    }
};

// Installs a progress factory for the scope.
class ProgressScript {
public:
    // The setup is copied into the factory and may run long after this constructor has returned.
    // Whatever it captures by reference must therefore outlive the load it is used for.
    explicit ProgressScript(std::function<void(ScriptedProgress&)> setup)
    {
        // Setting a factory hands back the one before it, which is kept for the destructor. A
        // script must stand before Load is called, or the load gets another display.
        previous_ = frmView::setProgressFactory([setup](QWidget*) {
            auto p = std::make_unique<ScriptedProgress>();
            setup(*p);
            return std::unique_ptr<LoadProgress>(std::move(p));
        });
    }
    // Puts the earlier factory back, also when a failed check leaves the test early, so no script
    // leaks into the next test.
    ~ProgressScript() { frmView::setProgressFactory(previous_); }

private:
    frmView::ProgressFactory previous_;
};

// Reads the display text through the model rather than the stored numbers, so these comparisons
// cover date order, decimals and separators as the user sees them. The cells run date, open, high,
// low, close, volume.
QStringList rowTexts(const frmView& view, int row)
{
    QStringList cells;
    const QAbstractItemModel* m = view.ListView1->model();
    for (int c = 0; c < m->columnCount(); ++c)
        cells << m->data(m->index(row, c)).toString();
    return cells;
}

int rows(const frmView& view)
{
    return view.ListView1->model()->rowCount();
}

// Gives -1 for no selection and also for several selected rows, so a comparison with a row number
// proves that this row alone is selected.
int selectedRow(const frmView& view)
{
    const QModelIndexList selected = view.ListView1->selectionModel()->selectedRows();
    return selected.size() == 1 ? selected.first().row() : -1;
}

// Clicks the middle of the row's second cell with real mouse events, so that selection and
// double-click go through the view's own handling.
void clickRow(frmView& view, int row, bool twice = false)
{
    const QModelIndex index = view.ListView1->model()->index(row, 1);
    // visualRect is in viewport coordinates and may lie outside the visible part, so the row is
    // scrolled into view before its centre is taken. The events go to the viewport for the same
    // reason.
    view.ListView1->scrollTo(index);
    const QPoint at = view.ListView1->visualRect(index).center();
    if (twice)
        QTest::mouseDClick(view.ListView1->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(view.ListView1->viewport(), Qt::LeftButton, {}, at);
}

// Order of the boxes: folder, name, symbol, first date, last date, periodicity. Text6 comes before
// Text4 on purpose, and the tests slice this list at index 3 to part what was asked for from what
// was read.
QStringList header(const frmView& view)
{
    return {view.Text1->text(), view.Text2->text(), view.Text3->text(),
            view.Text6->text(), view.Text4->text(), view.Text5->text()};
}

} // namespace

// Each test works on a fresh environment and a temporary data folder holding one security, ABC,
// with five daily bars on 2, 3, 6, 7 and 8 January 2020. Usually open() loads a window, mouse
// clicks drive it, and the result is checked in the table, in the recorded prompts and in the
// folder itself. Answers to questions and scripts for the record dialog have to be set before the
// click that brings them up, because the checks follow directly after it.
class TestDatasheet : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestEnvironment> env;
    std::unique_ptr<DataFolder> folder;
    // A guarded pointer: it turns null if the window is destroyed elsewhere, so deleting it again
    // in cleanup does no harm.
    QPointer<frmView> view;

    // Opens one datasheet at a time and returns once its records are in. An empty path means the
    // test's own folder.
    frmView& open(const QString& symbol = QStringLiteral("ABC"), const QString& name = QStringLiteral("Alpha"),
                  const QString& path = QString())
    {
        delete view.data();
        view = new frmView;
        view->path = path.isEmpty() ? folder->path() : path;
        view->Sec = name;
        // Load takes no arguments, so path, name and symbol must be set on the window before it is
        // called.
        view->Symbol = symbol;
        view->Load();
        view->show();
        // Load returns before the rows have arrived. A load that does not end is only warned about
        // here; the caller's own comparisons then decide the result.
        if (!test::waitLoaded(*view))
            qWarning("the datasheet's load did not end");
        return *view;
    }

private slots:
    // Runs before each test function and again before each of its data rows, so no row sees what
    // another one wrote.
    void init()
    {
        env = std::make_unique<test::TestEnvironment>();
        folder = std::make_unique<DataFolder>();
        folder->add("ABC", "Alpha", test::fiveBars());
    }

    // Runs after a failed test too. The window goes first, while the folder and the environment it
    // was opened with still exist, and the environment goes last.
    void cleanup()
    {
        delete view.data();
        folder.reset();
        env.reset();
    }

    void loadShowsHeaderAndRecords()
    {
        frmView& v = open();
        QCOMPARE(v.windowTitle(), "Open View");
        QCOMPARE(header(v), (QStringList{folder->path(), "Alpha", "ABC", "02/01/2020", "08/01/2020", "Daily"}));
        QCOMPARE(rows(v), 5);
        QCOMPARE(rowTexts(v, 0), (QStringList{"02/01/2020", "10.00", "11.00", "9.00", "10.50", "1000"}));
        QCOMPARE(rowTexts(v, 4), (QStringList{"08/01/2020", "12.75", "13.50", "12.25", "13.00", "5000"}));
        // A finished load leaves the last row selected, which is why tests that need no selection
        // have to clear it.
        QCOMPARE(selectedRow(v), 4);
        QVERIFY(env->prompts.calls.isEmpty());
        const QModelIndex volume = v.ListView1->model()->index(0, RecordTableModel::VolumeColumn);
        // The role holds a set of flags, so the right-aligned bit is tested instead of comparing
        // the whole value.
        QVERIFY(volume.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QCOMPARE(v.Command1->text(), "Close");
        QCOMPARE(v.Command5->text(), "Delete");
        QCOMPARE(v.Command6->text(), "Change");
        QCOMPARE(v.Command4->text(), "Insert");
    }

    void periodicity_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("weekly") << 2 << "Weekly";
        QTest::newRow("monthly") << 3 << "Monthly";
    }

    void periodicity()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // The last argument is the periodicity code stored with the security. ABC is added without
        // one and shows "Daily".
        folder->add("W", "Wide", test::fiveBars(), code);
        QCOMPARE(open("W", "Wide").Text5->text(), text);
    }

    // Another vendor's intraday security: periodicity 4 shows as a number.
    void periodicityAsNumber()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/intraday_master_only/MASTER");
        const QString fixture = quillon::test::fixturePath("metastock/intraday_master_only");
        frmView& v = open("2HR.DE", "H&R", fixture);
        QCOMPARE(v.Text5->text(), "4");
        QVERIFY(rows(v) > 0);
        // Every stored decimal shows ("8.585", not "8.59").
        QCOMPARE(rowTexts(v, 0).mid(1), (QStringList{"8.585", "8.65", "8.585", "8.65", "1713"}));
    }

    // headerShown is the second half of the header. A security that exists without records still
    // has its periodicity and shows N/A for both dates; an unknown symbol leaves the three boxes
    // blank.
    void noDataFound_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("headerShown");
        QTest::newRow("no records") << "EMPTY" << QStringList{"N/A", "N/A", "Daily"};
        QTest::newRow("unknown symbol") << "NOPE" << QStringList{"", "", ""};
    }

    void noDataFound()
    {
        QFETCH(QString, symbol);
        QFETCH(QStringList, headerShown);
        folder->add("EMPTY", "Nothing", {});
        frmView& v = open(symbol, "Nothing");
        QCOMPARE(env->prompts.messageTexts(), QStringList{"No Data Found."});
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Exclamation);
        QCOMPARE(env->prompts.calls[0].caption, kZodaz);
        QCOMPARE(rows(v), 0);
        QCOMPARE(header(v).mid(3), headerShown);
        // Folder, name and symbol are those the window was given, so they show even when nothing
        // was found for them.
        QCOMPARE(header(v).mid(0, 3), (QStringList{folder->path(), "Nothing", symbol}));
    }

    void commaDecimalSeparator()
    {
        // Set before the window is opened, so the load formats its dates and prices by it: 11.25
        // becomes "11,25" and the date parts are joined by dots.
        env->setRegional(test::regional(".", "dd.MM.yyyy", u',', u'.'));
        frmView& v = open();
        QCOMPARE(rowTexts(v, 1), (QStringList{"03.01.2020", "10,50", "12,00", "10,00", "11,25", "2000"}));
        QCOMPARE(v.Text6->text(), "02.01.2020");
    }

    // Insert re-reads the whole table, in date order, and selects its last row.
    void insertRereads_data()
    {
        // newRow follows from the date order. 9 January goes behind the five bars, to row 5; 5
        // January falls between the 3rd and the 6th, to row 2.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("newRow");
        QTest::newRow("after the last") << QDate(2020, 1, 9) << 5;
        QTest::newRow("in between") << QDate(2020, 1, 5) << 2;
    }

    void insertRereads()
    {
        QFETCH(QDate, date);
        QFETCH(int, newRow);
        frmView& v = open();
        // Selects the first row, so that the selection of row 5 at the end can only come from the
        // new load.
        clickRow(v, 0);
        bool startedEmptyAtToday = false;
        test::RecordDialogScript script([&](frmChange& d) {
            // Looks at the dialog before anything is typed. The date expected is the fixed 6
            // August 2005, not the day the test happens to run, and the focus must already be in
            // the first price box.
            startedEmptyAtToday = d.DTPicker1->date() == QDate(2005, 8, 6) && d.Text2->text().isEmpty()
                                  && d.Text6->text().isEmpty() && d.focusWidget() == d.Text2;
            d.DTPicker1->setDate(date);
            typeValues(d, {"13", "14.125", "12.5", "13.5", "6000"});
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QTest::mouseClick(v.Command4, Qt::LeftButton);
        // Insert starts another load, so the rows and the header may not be read before it has
        // ended.
        QVERIFY(test::waitLoaded(v));
        QVERIFY(startedEmptyAtToday);
        QVERIFY(env->prompts.calls.isEmpty());
        QCOMPARE(rows(v), 6);
        // As stored: no decimal is rounded away.
        QCOMPARE(rowTexts(v, newRow).mid(1), (QStringList{"13.00", "14.125", "12.50", "13.50", "6000"}));
        QCOMPARE(selectedRow(v), 5);
        // Last Date follows the table after a re-read: it moves on to 9 January in the first case
        // and stays at 8 January in the second.
        QCOMPARE(v.Text4->text(), rowTexts(v, 5).first());
        const auto stored = folder->records("ABC");
        QCOMPARE(stored.size(), size_t(6));
        // 14.125 has an exact binary form, so the value read back from the folder can be compared
        // without a tolerance.
        QCOMPARE(stored[static_cast<size_t>(newRow)].high, 14.125);
        QCOMPARE(stored[static_cast<size_t>(newRow)].volume, 6000.0);
    }

    void insertExistingDate()
    {
        frmView& v = open();
        // The snapshot stands for the folder's content; an equal one afterwards shows that nothing
        // was written.
        const QByteArray before = folder->snapshot();
        test::RecordDialogScript script([](frmChange& d) {
            // 3 January is the second bar. The typed high of 2 lies below the low of 3, yet the
            // date is the one thing reported.
            d.DTPicker1->setDate(QDate(2020, 1, 3));
            typeValues(d, {"1", "2", "3", "4", "5"});
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QTest::mouseClick(v.Command4, Qt::LeftButton);
        QCOMPARE(env->prompts.messageTexts(), QStringList{"Date Already Exist."});
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env->prompts.calls[0].caption, kZodaz);
        QCOMPARE(folder->snapshot(), before);
        QCOMPARE(rows(v), 5);
        QCOMPARE(rowTexts(v, 1).at(1), "10.50");
    }

    // A writer failure during Insert shows its own description; nothing is
    // written and the table stays (an intraday security is read-only).
    void insertFailure()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/intraday_master_only/MASTER");
        const QString fixture = quillon::test::fixturePath("metastock/intraday_master_only");
        DataFolder intraday;
        // Works on a copy, so that even a write that went through would leave the fixture as it
        // is.
        QVERIFY(intraday.copyFrom(fixture));
        frmView& v = open("2HR.DE", "H&R", intraday.path());
        const int before = rows(v);
        const QByteArray bytes = intraday.snapshot();
        test::RecordDialogScript script([](frmChange& d) {
            typeValues(d, {"1", "2", "0.5", "1.5", "100"});
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QTest::mouseClick(v.Command4, Qt::LeftButton);
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Exclamation);
        QCOMPARE(env->prompts.calls[0].caption, appTitle());
        // The text comes from the writer, so the test asks for some description and does not pin
        // its words.
        QVERIFY(!env->prompts.calls[0].text.isEmpty());
        QCOMPARE(intraday.snapshot(), bytes);
        QCOMPARE(rows(v), before);
    }

    // Change writes the row's record and touches only that row, whose
    // values lose their fixed decimals; a double-click on a row is Change.
    void changeTouchesOnlyItsRow_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("button") << false;
        QTest::newRow("double-click") << true;
    }

    void changeTouchesOnlyItsRow()
    {
        QFETCH(bool, doubleClick);
        frmView& v = open();
        // The neighbours on both sides are kept as texts. Had the whole table been rebuilt or the
        // wrong row written, one of them or row 2 would differ.
        const QStringList row1 = rowTexts(v, 1);
        const QStringList row3 = rowTexts(v, 3);
        QStringList prefill;
        QDate prefillDate;
        test::RecordDialogScript script([&](frmChange& d) {
            prefillDate = d.DTPicker1->date();
            // Taken before typeValues replaces the contents, so these are the values the dialog
            // was opened with.
            prefill = QStringList{d.Text2->text(), d.Text3->text(), d.Text4->text(), d.Text5->text(),
                                  d.Text6->text()};
            typeValues(d, {"12.5", "13", "11", "12.25", "3500"});
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        if (doubleClick) {
            // The single click selects row 2 first; the double-click then has to open the dialog
            // without the Change button.
            clickRow(v, 2);
            clickRow(v, 2, true);
        } else {
            clickRow(v, 2);
            QTest::mouseClick(v.Command6, Qt::LeftButton);
        }
        QCOMPARE(prefillDate, QDate(2020, 1, 6));
        // The stored values, each in its shortest text.
        QCOMPARE(prefill, (QStringList{"11.25", "12.5", "11", "12", "3000"}));
        QVERIFY(env->prompts.calls.isEmpty());
        QCOMPARE(rowTexts(v, 2), (QStringList{"06/01/2020", "12.5", "13", "11", "12.25", "3500"}));
        QCOMPARE(rowTexts(v, 1), row1);
        QCOMPARE(rowTexts(v, 3), row3);
        QCOMPARE(v.Text4->text(), "08/01/2020");
        const auto stored = folder->records("ABC");
        QCOMPARE(stored.size(), size_t(5));
        QCOMPARE(stored[2].open, 12.5);
        QCOMPARE(stored[2].close, 12.25);
        QCOMPARE(stored[2].volume, 3500.0);
        // The record before the changed one is read back from the folder as well, because the
        // table alone would not show a write to the wrong record.
        QCOMPARE(stored[1].open, 10.5);
    }

    // An altered date sends the change to the record of that date, and the
    // table shows it on that record's row.
    void changeToAnotherDate()
    {
        frmView& v = open();
        const QStringList row2 = rowTexts(v, 2);
        // Row 2 is 6 January and the dialog then moves to 7 January, so the selected row and the
        // record written are different ones: row 3 must change and row 2 must not.
        clickRow(v, 2);
        test::RecordDialogScript script([](frmChange& d) {
            d.DTPicker1->setDate(QDate(2020, 1, 7));
            typeValues(d, {"1.5", "2", "1", "1.75", "10"});
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QTest::mouseClick(v.Command6, Qt::LeftButton);
        QCOMPARE(rowTexts(v, 2), row2);
        QCOMPARE(rowTexts(v, 3), (QStringList{"07/01/2020", "1.5", "2", "1", "1.75", "10"}));
        QCOMPARE(folder->records("ABC")[3].open, 1.5);
        QCOMPARE(folder->records("ABC")[2].open, 11.25);
    }

    // No row selected, or a date without a record: the failure is shown,
    // nothing is written and the window goes on.
    void changeFailures()
    {
        frmView& v = open();
        const QByteArray before = folder->snapshot();
        // The load has selected the last row, so the selection must be cleared to reach the case
        // without a row.
        v.ListView1->clearSelection();
        QTest::mouseClick(v.Command6, Qt::LeftButton);
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Exclamation);
        QCOMPARE(env->prompts.calls[0].caption, appTitle());
        // There is one shared record dialog. Without a row it must not open at all, so no script
        // is installed for this half.
        QVERIFY(!frmChange::shared().isVisible());

        clickRow(v, 0);
        test::RecordDialogScript script([](frmChange& d) {
            // The folder has no bar on 1 February. The other boxes keep the values of row 0 they
            // were filled with.
            d.DTPicker1->setDate(QDate(2020, 2, 1));
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        QTest::mouseClick(v.Command6, Qt::LeftButton);
        // The recorded calls add up over the test, so the second failure is at index 1.
        QCOMPARE(env->prompts.calls.size(), 2);
        QCOMPARE(env->prompts.calls[1].icon, MessageIcon::Exclamation);
        QCOMPARE(env->prompts.calls[1].caption, appTitle());
        QVERIFY(!env->prompts.calls[1].text.isEmpty());
        QCOMPARE(folder->snapshot(), before);
        // A row that Change has rewritten loses its fixed decimals and would read "10" here.
        // "10.00" shows that the failed change left the row alone.
        QCOMPARE(rowTexts(v, 0).at(1), "10.00");
    }

    void cancelRecordDialogWritesNothing_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::newRow("insert") << true;
        QTest::newRow("change") << false;
    }

    void cancelRecordDialogWritesNothing()
    {
        QFETCH(bool, insert);
        frmView& v = open();
        const QByteArray before = folder->snapshot();
        // An Apply in an earlier showing does not count.
        {
            // The inner scope ends this script before the next one is installed for the same
            // shared dialog.
            test::RecordDialogScript script([](frmChange& d) {
                typeValues(d, {"1", "2", "3", "4", "5"});
                QTest::mouseClick(d.Command1, Qt::LeftButton);
            });
            // showNew answers true after Apply, so the dialog enters the next showing with an
            // accepted result that Close has to undo.
            QVERIFY(frmChange::shared().showNew());
        }
        clickRow(v, 1);
        test::RecordDialogScript script([](frmChange& d) {
            typeValues(d, {"7", "8", "6", "7.5", "9"});
            // Valid values are typed before Close is pressed, so it is the button and not a failed
            // check that keeps them from being written.
            QTest::mouseClick(d.Command3, Qt::LeftButton);
        });
        QTest::mouseClick(insert ? v.Command4 : v.Command6, Qt::LeftButton);
        QVERIFY(!frmChange::shared().OK);
        QVERIFY(env->prompts.calls.isEmpty());
        QCOMPARE(folder->snapshot(), before);
        QCOMPARE(rows(v), 5);
        QCOMPARE(rowTexts(v, 1).at(1), "10.50");
    }

    void deleteAnsweredNo()
    {
        frmView& v = open();
        const QByteArray before = folder->snapshot();
        clickRow(v, 2);
        // Answers are queued before the click, since the question is asked and answered within it.
        env->prompts.answerMessages({MessageAnswer::No});
        QTest::mouseClick(v.Command5, Qt::LeftButton);
        QCOMPARE(env->prompts.calls.size(), 1);
        const PromptCall& q = env->prompts.calls[0];
        // The question names the row's date in the regional form, the sixth of January here.
        QCOMPARE(q.text, "Are you sure to delete date : 06/01/2020");
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(q.buttons, MessageButtons::YesNo);
        QCOMPARE(q.caption, kZodaz);
        QCOMPARE(folder->snapshot(), before);
        QCOMPARE(rows(v), 5);
    }

    // Deleting the last row leaves the header boxes, Last Date included.
    void deleteLastRow()
    {
        frmView& v = open();
        clickRow(v, 4);
        env->prompts.answerMessages({MessageAnswer::Yes});
        // Unlike after Insert, the rows are read straight after the click, with no load to wait
        // for.
        QTest::mouseClick(v.Command5, Qt::LeftButton);
        QCOMPARE(env->prompts.messageTexts(),
                 (QStringList{"Are you sure to delete date : 08/01/2020", "Record Deleted."}));
        QCOMPARE(env->prompts.calls[1].icon, MessageIcon::Information);
        QCOMPARE(env->prompts.calls[1].caption, kZodaz);
        QCOMPARE(rows(v), 4);
        QCOMPARE(rowTexts(v, 3).first(), "07/01/2020");
        QCOMPARE(v.Text4->text(), "08/01/2020");
        const auto stored = folder->records("ABC");
        QCOMPARE(stored.size(), size_t(4));
        // Stored dates are whole numbers of year, month and day, so 7 January 2020 reads 20200107.
        QCOMPARE(stored.back().date, 20200107);
    }

    // A delete the folder refuses (another writer holds it) is said, and
    // the row stays.
    void deleteRefusedIsReported()
    {
        frmView& v = open();
        const QByteArray before = folder->snapshot();
        clickRow(v, 2);
        metastock::SecurityWriter other;
        // The second writer holds the folder during the whole click, also while the question is
        // being answered. Closing it any earlier would let the delete through.
        other.OpenFolder(folder->path().toStdString());
        env->prompts.answerMessages({MessageAnswer::Yes});
        QTest::mouseClick(v.Command5, Qt::LeftButton);
        other.CloseFolder();
        const QStringList texts = env->prompts.messageTexts();
        QCOMPARE(texts.size(), 2);
        // The fixed opening is checked and the reason after it is left free.
        QVERIFY2(texts[1].startsWith("The record was not deleted: "), qPrintable(texts[1]));
        QCOMPARE(env->prompts.calls[1].icon, MessageIcon::Exclamation);
        QCOMPARE(rows(v), 5);
        QCOMPARE(folder->snapshot(), before);
    }

    // Nothing selected: Delete asks nothing and does nothing.
    void deleteWithoutSelection()
    {
        frmView& v = open();
        const QByteArray before = folder->snapshot();
        // Without this the last row would still be selected from the load, and Delete would ask
        // about it.
        v.ListView1->clearSelection();
        QTest::mouseClick(v.Command5, Qt::LeftButton);
        QVERIFY(env->prompts.calls.isEmpty());
        QCOMPARE(folder->snapshot(), before);
    }

    // The record dialog's own checks: blank and non-numeric boxes keep it
    // open with its contents; values come back as typed.
    void recordDialogChecks()
    {
        frmChange& d = frmChange::shared();
        QStringList afterBlank;
        bool openAfterBlank = false, openAfterText = false;
        // Three Apply clicks within one showing: the first two must leave the dialog open, and the
        // third closes it. Visibility is noted right after each refusal, since it can no longer be
        // seen once showNew has returned.
        test::RecordDialogScript script([&](frmChange& dlg) {
            // Three spaces count as blank, and the box must still hold them afterwards rather than
            // being trimmed or emptied.
            typeValues(dlg, {"1", "2", "   ", "4", "5"});
            QTest::mouseClick(dlg.Command1, Qt::LeftButton);
            openAfterBlank = dlg.isVisible();
            afterBlank = QStringList{dlg.Text2->text(), dlg.Text4->text(), dlg.Text6->text()};
            typeValues(dlg, {"1", "2x", "3", "4", "5"});
            QTest::mouseClick(dlg.Command1, Qt::LeftButton);
            openAfterText = dlg.isVisible();
            // The values that must pass: many decimals, a negative price, and a number with spaces
            // around it, which is read as 5.25.
            typeValues(dlg, {"12.3456789", "2", "3", "-4", " 5.25 "});
            QTest::mouseClick(dlg.Command1, Qt::LeftButton);
        });
        QVERIFY(d.showNew());
        QVERIFY(openAfterBlank);
        QVERIFY(openAfterText);
        QCOMPARE(afterBlank, (QStringList{"1", "   ", "5"}));
        // One message for each refused Apply. The second names the box at fault, Text3, which
        // holds "2x".
        QCOMPARE(env->prompts.messageTexts(), (QStringList{"Please Complete All Fields.", "High is not a number."}));
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env->prompts.calls[0].caption, kZodaz);
        QCOMPARE(env->prompts.calls[1].caption, kZodaz);
        QCOMPARE(d.OpenPrice, 12.3456789);
        QCOMPARE(d.Low, 3.0);
        QCOMPARE(d.ClosePrice, -4.0);
        QCOMPARE(d.Volume, 5.25);
        // The date was not touched, so it comes back as the day the dialog started with.
        QCOMPARE(d.Dat, QDate(2005, 8, 6));
        QCOMPARE(d.windowTitle(), "Change Record");
    }

    void recordDialogTabOrder()
    {
        frmChange& d = frmChange::shared();
        QList<QWidget*> order;
        test::RecordDialogScript script([&](frmChange& dlg) {
            // Follows the focus chain from the first price box and notes eight stops: five boxes,
            // two buttons and the date field.
            QWidget* w = dlg.Text2;
            for (int i = 0; i < 8; ++i) {
                order << w;
                w = w->nextInFocusChain();
                // The chain also holds widgets that Tab passes over, so those without the tab flag
                // are skipped. The flag is masked out because a policy may combine it with focus
                // by click.
                while (w && !(w->focusPolicy() & Qt::TabFocus))
                    w = w->nextInFocusChain();
            }
        });
        // The script presses no button, so the result of this showing has no meaning and is
        // dropped.
        d.showNew();
        QCOMPARE(order.mid(0, 7), (QList<QWidget*>{d.Text2, d.Text3, d.Text4, d.Text5, d.Text6, d.Command1,
                                                   d.Command3}));
        // The date field follows Close (the focus may enter its inner box).
        QVERIFY(order[7] == d.DTPicker1 || d.DTPicker1->isAncestorOf(order[7]));
    }

    // A cancelled load keeps the rows read so far; Last Date shows the
    // header date, and nothing is reported.
    void cancelledLoad()
    {
        // Stops at the third step, so the bars of 2, 3 and 6 January are in and those of the 7th
        // and 8th are not. Last Date then reads 2 January, not the date of the last row.
        ProgressScript script([](ScriptedProgress& p) { p.atStep = 3; });
        frmView& v = open();
        QCOMPARE(rows(v), 3);
        QCOMPARE(rowTexts(v, 2).first(), "06/01/2020");
        QCOMPARE(v.Text4->text(), "02/01/2020");
        QCOMPARE(v.Text6->text(), "02/01/2020");
        QVERIFY(env->prompts.calls.isEmpty());
    }

    // The load runs on a worker thread: the window is shown and answers
    // at once, its buttons wait until the records are in, and closing it
    // meanwhile closes it (with its frame) at once and stops the load.
    void closeWhileLoading()
    {
        QMdiArea area;
        area.show();
        // The window is handed to a sub-window that owns it, so the test's view member stays empty
        // and cleanup has nothing to delete.
        auto* v = new frmView;
        v->path = folder->path();
        v->Sec = "Alpha";
        v->Symbol = "ABC";
        QPointer<QMdiSubWindow> frame = area.addSubWindow(v);
        frame->show();
        QPointer<frmView> alive(v);
        // Both flags are shared between the test and the worker thread, hence atomic. They are
        // locals, so the worker must be finished before this function returns.
        std::atomic_bool release = false;
        std::atomic_int reached = 0;
        ProgressScript script([&](ScriptedProgress& p) {
            p.atStep = 2;
            // The display itself never cancels here, so that closing the window is what has to
            // stop the load.
            p.cancel = false;
            // Holds the worker at the second record until the test lets go.
            p.action = [&] {
                reached = 2;
                while (!release)
                    QThread::msleep(1);
            };
        });
        // open() cannot be used, since it waits for the end of a load that is being held on
        // purpose.
        v->Load();
        QVERIFY(v->isLoading());
        // Keeps handling events until the worker is known to be inside the action. From here on
        // the load cannot finish by itself, so the button states below are not a matter of timing.
        QTRY_COMPARE(reached.load(), 2);
        QVERIFY(!v->Command4->isEnabled());
        QVERIFY(!v->Command6->isEnabled());
        QVERIFY(v->Command1->isEnabled());
        QTest::mouseClick(v->Command1, Qt::LeftButton);
        // The worker is still held at this point, so the frame can only disappear if closing does
        // not wait for the load.
        QTRY_VERIFY(frame.isNull());
        QVERIFY(alive.isNull());
        // Let go after the window is gone, so the worker goes on without it; then its end is
        // awaited, and no message may follow.
        release = true;
        QThreadPool::globalInstance()->waitForDone(5000);
        QVERIFY(env->prompts.calls.isEmpty());
    }

    // Fault: Change filled its boxes from the shown text, so Apply without
    // an edit stored 0.04 for 0.043. The boxes carry the stored values in
    // the regional form, and the table shows every stored decimal.
    void changeKeepsStoredPrecision_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("shown");
        QTest::newRow("point") << "." << "0.043";
        QTest::newRow("comma") << "," << "0,043";
    }

    void changeKeepsStoredPrecision()
    {
        QFETCH(QString, decimal);
        QFETCH(QString, shown);
        // The digit grouping takes the other sign, since a comma cannot serve as both decimal and
        // grouping sign.
        env->setRegional(test::regional("/", "dd/MM/yyyy", decimal.at(0), decimal == "," ? u'.' : u','));
        folder->add("PNY", "Penny", {{20200102, 0.043, 0.043, 0.043, 0.043, 1000}});
        frmView& v = open("PNY", "Penny");
        // Two fixed decimals would give 0.04 here, so the third one has to show.
        QCOMPARE(rowTexts(v, 0).mid(1, 4), (QStringList{shown, shown, shown, shown}));
        QStringList prefill;
        test::RecordDialogScript script([&](frmChange& d) {
            prefill = QStringList{d.Text2->text(), d.Text3->text(), d.Text4->text(), d.Text5->text(),
                                  d.Text6->text()};
            // Apply with nothing edited: what is written back is exactly what the boxes were
            // filled with.
            QTest::mouseClick(d.Command1, Qt::LeftButton);
        });
        clickRow(v, 0);
        QTest::mouseClick(v.Command6, Qt::LeftButton);
        QCOMPARE(prefill, (QStringList{shown, shown, shown, shown, "1000"}));
        QVERIFY(env->prompts.calls.isEmpty());
        const auto stored = folder->records("PNY");
        QCOMPARE(stored.size(), size_t(1));
        // Compared in single precision. 0.043 has no exact binary form, so a value that was once
        // held as a float would differ from the double 0.043 in its last digits.
        QCOMPARE(float(stored[0].open), 0.043f);
        QCOMPARE(float(stored[0].high), 0.043f);
        QCOMPARE(float(stored[0].low), 0.043f);
        QCOMPARE(float(stored[0].close), 0.043f);
    }

    // No labels: each box names its field, its tip the form it takes.
    void recordDialogNamesItsBoxes()
    {
        env->setRegional(test::regional(".", "dd.MM.yyyy", u',', u'.'));
        frmChange& d = frmChange::shared();
        QStringList placeholders, tips;
        test::RecordDialogScript script([&](frmChange& dlg) {
            // The order of this list fixes the indexes used below: 0 to 4 are open to volume, and
            // the date's tip is added last as 5.
            for (QLineEdit* e : {dlg.Text2, dlg.Text3, dlg.Text4, dlg.Text5, dlg.Text6}) {
                placeholders << e->placeholderText();
                tips << e->toolTip();
            }
            tips << dlg.DTPicker1->toolTip();
        });
        d.showNew();
        QCOMPARE(placeholders, (QStringList{"Open", "High", "Low", "Close", "Volume"}));
        // The example in the tip must follow the regional form, here with a decimal comma and no
        // grouping.
        QVERIFY2(tips[0].startsWith("Open price") && tips[0].contains("1234,567"), qPrintable(tips[0]));
        QVERIFY2(tips[3].startsWith("Close price"), qPrintable(tips[3]));
        QVERIFY2(tips[4].startsWith("Volume"), qPrintable(tips[4]));
        QVERIFY2(tips[5].contains("dd.MM.yyyy"), qPrintable(tips[5]));
    }

    // A datasheet in the main window's area opens wide enough for every
    // column and about 25 rows.
    void opensAtAUsefulSize()
    {
        QMdiArea area;
        area.resize(1200, 900);
        area.show();
        auto* v = new frmView;
        QMdiSubWindow* frame = area.addSubWindow(v);
        // The size is asked of the datasheet before any load, so it must not depend on records
        // being present.
        frame->resize(v->openingSize());
        frame->show();
        // Showing and resizing take effect through events, so the sizes are read after these have
        // been handled.
        QCoreApplication::processEvents();
        const QTableView* table = v->ListView1;
        int columns = 0;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            columns += table->horizontalHeader()->sectionSize(c);
        QVERIFY2(table->viewport()->width() >= columns,
                 qPrintable(QStringLiteral("%1 < %2").arg(table->viewport()->width()).arg(columns)));
        // The division drops a partly visible row: a viewport of 499 pixels with rows of 20 counts
        // as 24 rows.
        const int rowsShown = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
        QVERIFY2(rowsShown >= 25, qPrintable(QString::number(rowsShown)));
    }

    void resizeRule()
    {
        QMdiArea area;
        area.resize(1200, 900);
        area.show();
        auto* v = new frmView;
        QMdiSubWindow* frame = area.addSubWindow(v);
        frame->show();
        frame->resize(1000, 700);
        QCoreApplication::processEvents();
        // The table starts directly under the frame with the boxes and buttons.
        QCOMPARE(v->ListView1->y(), v->Frame1->height());
        // Whole-number arithmetic, rounded down at the end: (15000 - 130) / 15 gives 991 pixels.
        // The 1000 is the outer width of the sub-window, not the room inside it.
        QCOMPARE(v->ListView1->width(), (1000 * 15 - 130) / 15);
        // The table gets what Frame1 leaves. With a Frame1 of 100 pixels this is (10500 - 1900) /
        // 15, which gives 573.
        QCOMPARE(v->ListView1->height(), (700 * 15 - (v->Frame1->height() * 15 + 400)) / 15);
        // Frame1 is centred, a little to the left. At a width of 800 the 200 spare pixels give
        // (1500 - 50) / 15, so it starts at 96. Changing the order of the divisions could shift
        // the result by a pixel.
        QCOMPARE(v->Frame1->x(), ((1000 - v->Frame1->width()) * 15 / 2 - 50) / 15);
    }

    // A window narrower than the frame (two tiled side by side) narrows the
    // boxes and keeps the buttons in view.
    void narrowWindowKeepsTheButtons()
    {
        QMdiArea area;
        area.resize(1200, 900);
        area.show();
        auto* v = new frmView;
        QMdiSubWindow* frame = area.addSubWindow(v);
        frame->show();
        frame->resize(1000, 700);
        QCoreApplication::processEvents();
        // The width with plenty of room, used both as the measure for the narrowing and as the
        // value to return to.
        const int wide = v->Frame1->width();
        frame->resize(560, 500);
        QCoreApplication::processEvents();
        QVERIFY(v->Frame1->width() < wide);
        for (const QPushButton* b : {v->Command1, v->Command4, v->Command5, v->Command6}) {
            // The button's rectangle is carried over into the window's coordinates, and contains
            // asks for the whole of it, so a button cut off at the edge fails.
            const QRect shown = QRect(b->mapTo(v, QPoint(0, 0)), b->size());
            QVERIFY2(v->rect().contains(shown), qPrintable(b->text()));
        }
        // Widening again must bring back the full width; a rule that only ever shrinks the frame
        // would pass the checks above and fail here.
        frame->resize(1000, 700);
        QCoreApplication::processEvents();
        QCOMPARE(v->Frame1->width(), wide);
    }
};

// The tests use real widgets and mouse events, so this main sets up a full widget application. The
// generated file included below it is needed because the test class with Q_OBJECT is declared in a
// source file.
QTEST_MAIN(TestDatasheet)
#include "tst_datasheet.moc"
