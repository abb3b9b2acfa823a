// The open dialog, driven as a user does: the folder it starts with, the
// list, Enter in the Directory box and on a row, browse, Open making a new
// datasheet each time; and a whole session on a real folder, checked with
// an independent reader of the format.
#include "DataFolder.h"
#include "ViewTestSupport.h"
#include "app/MDIMain.h"
#include "view/frmChart.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "common/Settings.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"
#include "view/frmOpen.h"
#include "view/frmView.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace quillon;
using quillon::test::DataFolder;

namespace {

// The caption expected when a folder cannot be read or lacks the wanted name. The "No Security
// Selected." message uses appTitle() instead, so the two are checked apart.
const QString kZodaz = QStringLiteral("Zodaz Odediz");

// The row has to exist: topLevelItem gives null past the end and the loop would read through it.
// Callers compare the row count first, and a failed QCOMPARE leaves the test before this runs.
QStringList rowTexts(const QTreeWidget* list, int row)
{
    QStringList cells;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < list->columnCount(); ++c)
        cells << item->text(c);
    return cells;
}

// visualItemRect is in viewport coordinates, so the events go to the viewport, not to the tree
// widget itself. With twice set, a plain click comes first and the double click follows at the
// same point, as from a real mouse.
void clickRow(QTreeWidget* list, int row, bool twice = false)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Replaces the text by key events rather than setText, so the box reacts as to a user. No Enter is
// sent: the caller decides whether the typed folder is confirmed or left as it is.
void typeInto(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// The area's datasheets, once each has read its records.
QList<frmView*> datasheets(const QMdiArea& area)
{
    QList<frmView*> out;
    // subWindowList is in creation order by default, so last() on the result is the newest
    // datasheet. The cast passes over chart windows, which lets a test check that no datasheet was
    // made.
    for (QMdiSubWindow* w : area.subWindowList())
        if (auto* v = qobject_cast<frmView*>(w->widget())) {
            // A load that does not end just warns, and the view is still returned, so that the
            // caller's own comparison fails and names what is missing.
            if (!test::waitLoaded(*v))
                qWarning("a datasheet's load did not end");
            out << v;
        }
    return out;
}

// Takes the text from the model, so dates and prices are compared as they are displayed. Call it
// on a view from datasheets(), whose load has been waited for; before that the row may not exist.
QStringList tableRow(const frmView* view, int row)
{
    QStringList cells;
    const QAbstractItemModel* m = view->ListView1->model();
    for (int c = 0; c < m->columnCount(); ++c)
        cells << m->data(m->index(row, c)).toString();
    return cells;
}

} // namespace

// Qt Test runs init and cleanup around each test slot and each data row, so every case starts from
// two fresh folders, an empty area and an empty prompt log. Dialogs are locals of the tests and
// are gone before cleanup takes the area down. The session's data folder is static state outside
// these members, which is why init and cleanup both set it.
class TestOpenSecurity : public QObject {
    Q_OBJECT

private:
    // Holds the prompt log: messages and folder pickers are recorded in prompts.calls, and answers
    // are queued there before the action that asks for them.
    std::unique_ptr<test::TestEnvironment> env;
    // The session's folder at the start: Alpha (ABC) with five records and Delta (DEF) with none.
    std::unique_ptr<DataFolder> folder;
    // A second folder holding Beta alone, so a list or a window fed from the wrong folder shows at
    // once.
    std::unique_ptr<DataFolder> other;
    std::unique_ptr<QMdiArea> area;

    // Uses show() and not exec(), so the test keeps control and sends the events itself. A test
    // that needs another session folder must set it before this call. The caller owns the dialog;
    // the windows it opens live in the area and outlast it.
    std::unique_ptr<frmOpen> dialog()
    {
        auto d = std::make_unique<frmOpen>(area.get());
        d->show();
        return d;
    }

private slots:
    void init()
    {
        env = std::make_unique<test::TestEnvironment>();
        folder = std::make_unique<DataFolder>();
        folder->add("ABC", "Alpha", test::fiveBars());
        folder->add("DEF", "Delta", {});
        other = std::make_unique<DataFolder>();
        other->add("BET", "Beta", test::fiveBars());
        area = std::make_unique<QMdiArea>();
        area->resize(1000, 800);
        area->show();
        // The dialog takes its starting folder from here, so this has to be in place before any
        // test calls dialog().
        Session::setDataFolder(folder->path());
    }

    void cleanup()
    {
        // The area goes first, and its windows with it, while the folders they were opened from
        // still exist; the environment goes last. This is the reverse of the order in init.
        area.reset();
        other.reset();
        folder.reset();
        env.reset();
        // Static state would otherwise carry this test's path into the next one.
        Session::setDataFolder(QString());
    }

    void openingListsTheRememberedFolder()
    {
        auto d = dialog();
        QCOMPARE(d->windowTitle(), "Open Security");
        QCOMPARE(d->Text2->text(), folder->path());
        QCOMPARE(d->ListView1->topLevelItemCount(), 2);
        QTreeWidgetItem* head = d->ListView1->headerItem();
        // The extra parentheses are needed: the preprocessor would take the commas inside the
        // braces as separators of macro arguments.
        QCOMPARE((QStringList{head->text(0), head->text(1), head->text(2), head->text(3)}),
                 (QStringList{"Security Name", "Symbol", "File Name", "Last Date"}));
        // Dates are day first, so the last of the five bars is 8 January 2020. Delta has no
        // records and shows N/A in place of a date.
        QCOMPARE(rowTexts(d->ListView1, 0), (QStringList{"Alpha", "ABC", "F1.DAT", "08/01/2020"}));
        QCOMPARE(rowTexts(d->ListView1, 1), (QStringList{"Delta", "DEF", "F2.DAT", "N/A"}));
        // Nothing has been clicked yet: opening selects the first row and fills the Security box
        // from it, so Open works straight away.
        QCOMPARE(d->Text1->text(), "Alpha");
        QVERIFY(d->Text1->isReadOnly());
        QVERIFY(env->prompts.calls.isEmpty());
    }

    void openingWithoutAUsableFolder_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("programFolder");
        QTest::newRow("unreadable") << "/nonexistent/folder" << false;
        // Blanks alone count as no folder, and the dialog falls back to the program's own
        // directory. An unreadable path, by contrast, stays in the box as it was remembered.
        QTest::newRow("none") << "   " << true;
    }

    void openingWithoutAUsableFolder()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, programFolder);
        Session::setDataFolder(remembered);
        auto d = dialog();
        QCOMPARE(d->Text2->text(), programFolder ? QCoreApplication::applicationDirPath() : remembered);
        QCOMPARE(d->ListView1->topLevelItemCount(), 0);
        QVERIFY(d->Text1->text().isEmpty());
        // Opening on a bad folder is silent. The same path confirmed with Enter does raise a
        // message, see enterInDirectoryFails.
        QVERIFY(env->prompts.calls.isEmpty());
    }

    // A folder without securities: empty list and Security box; Open
    // answers "No Security Selected.".
    void folderWithoutSecurities()
    {
        DataFolder empty;
        empty.add("X", "Gone", {});
        {
            // Adding a security and deleting it again leaves a folder that can be read but lists
            // nothing, which is a different case from an unreadable one. The writer closes the
            // folder before the dialog reads it.
            metastock::SecurityWriter w;
            w.OpenFolder(empty.stdPath());
            w.DeleteSecurity("X");
            w.CloseFolder();
        }
        Session::setDataFolder(empty.path());
        auto d = dialog();
        QCOMPARE(d->ListView1->topLevelItemCount(), 0);
        QVERIFY(d->Text1->text().isEmpty());
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(env->prompts.messageTexts(), QStringList{"No Security Selected."});
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env->prompts.calls[0].caption, appTitle());
        // The message does not end the dialog: it stays open for another try, and no window has
        // been made.
        QVERIFY(d->isVisible());
        QVERIFY(area->subWindowList().isEmpty());
    }

    // Enter in the Directory box only reloads the list: no window, and the
    // session's data folder as it was; the row shown selected fills the
    // Security box, so that Open opens it.
    void enterInDirectoryOnlyReloads()
    {
        auto d = dialog();
        typeInto(d->Text2, other->path());
        QTest::keyClick(d->Text2, Qt::Key_Return);
        QCOMPARE(d->ListView1->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(d->ListView1, 0).first(), "Beta");
        QCOMPARE(d->ListView1->currentItem(), d->ListView1->topLevelItem(0));
        QCOMPARE(d->Text1->text(), "Beta");
        QCOMPARE(Session::dataFolder(), folder->path());
        QVERIFY(d->isVisible());
        QVERIFY(area->subWindowList().isEmpty());
        QVERIFY(env->prompts.calls.isEmpty());
        // Zero is the result of a dialog that was never accepted, so Enter in the box did not also
        // press Open.
        QCOMPARE(d->result(), 0);
    }

    void enterInDirectoryThenOpen()
    {
        auto d = dialog();
        typeInto(d->Text2, other->path());
        QTest::keyClick(d->Text2, Qt::Key_Return);
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QVERIFY(env->prompts.calls.isEmpty());
        const QList<frmView*> views = datasheets(*area);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first()->windowTitle(), "DataSheet of Beta");
        QCOMPARE(views.first()->Symbol, "BET");
        QCOMPARE(views.first()->ListView1->model()->rowCount(), 5);
        // The datasheet came from the folder in the box, yet the session still holds the first
        // one: neither Enter nor Open stores it.
        QCOMPARE(Session::dataFolder(), folder->path());
    }

    void enterInDirectoryFails()
    {
        auto d = dialog();
        typeInto(d->Text2, "/nonexistent/folder");
        // Key_Enter is the keypad key; the other tests send Key_Return, so both are covered.
        QTest::keyClick(d->Text2, Qt::Key_Enter);
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].icon, MessageIcon::Information);
        QCOMPARE(env->prompts.calls[0].caption, kZodaz);
        QVERIFY(!env->prompts.calls[0].text.isEmpty());
        // A failed Enter empties the box, unlike a failed browse, which puts the earlier folder
        // back.
        QVERIFY(d->Text2->text().isEmpty());
        // focusWidget() names the child holding focus within the dialog even when the dialog is
        // not the active window, so the check does not depend on the window system.
        QCOMPARE(d->focusWidget(), d->Text2);
        QCOMPARE(d->ListView1->topLevelItemCount(), 2);  // the rows stay
        QCOMPARE(Session::dataFolder(), folder->path());
    }

    // Enter on a row opens that security in a new datasheet.
    void enterOnRowOpens()
    {
        auto d = dialog();
        d->ListView1->setFocus();
        // Down moves from the preselected row 0 to row 1 and Up returns. The Security box has to
        // follow the keys as well as the mouse, since Open goes by the name in it.
        QTest::keyClick(d->ListView1, Qt::Key_Down);
        QCOMPARE(d->Text1->text(), "Delta");
        QTest::keyClick(d->ListView1, Qt::Key_Up);
        QCOMPARE(d->Text1->text(), "Alpha");
        QTest::keyClick(d->ListView1, Qt::Key_Return);
        QVERIFY(!d->isVisible());
        // Unlike Enter in the Directory box, Enter on a row accepts and closes the dialog.
        QCOMPARE(d->result(), int(QDialog::Accepted));
        const QList<frmView*> views = datasheets(*area);
        QCOMPARE(views.size(), 1);
        frmView* v = views.first();
        QCOMPARE(v->windowTitle(), "DataSheet of Alpha");
        QCOMPARE(v->path, folder->path());
        QCOMPARE(v->Sec, "Alpha");
        QCOMPARE(v->Symbol, "ABC");
        QCOMPARE(v->ListView1->model()->rowCount(), 5);
        QVERIFY(v->isVisible());
        QVERIFY(env->prompts.calls.isEmpty());
    }

    void clickAndDoubleClick()
    {
        auto d = dialog();
        clickRow(d->ListView1, 1);
        QCOMPARE(d->Text1->text(), "Delta");
        QVERIFY(d->isVisible());
        // Delta is selected at this point, so a datasheet of Alpha proves that the double click
        // opens the row under it. The count of one shows that the click before it opened nothing.
        clickRow(d->ListView1, 0, true);
        QCOMPARE(datasheets(*area).size(), 1);
        QCOMPARE(datasheets(*area).first()->windowTitle(), "DataSheet of Alpha");
    }

    // A folder typed without Enter is used by Open with the name still
    // shown; a name the folder lacks is reported and the dialog goes on.
    void openWithTypedFolder()
    {
        // The same name under another symbol: ABC in the first folder, ALP here. Symbol ALP on the
        // datasheet then proves that Open looked the name up in the typed folder rather than
        // keeping the symbol from the old list.
        other->add("ALP", "Alpha", {{20210104, 1, 2, 0.5, 1.5, 10}});
        auto d = dialog();
        // The blanks at both ends are dropped by Open: the view's path is compared with the bare
        // one below.
        typeInto(d->Text2, "  " + other->path() + " ");
        QCOMPARE(d->ListView1->topLevelItemCount(), 2);  // not reloaded
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        const QList<frmView*> views = datasheets(*area);
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.first()->path, other->path());
        QCOMPARE(views.first()->Symbol, "ALP");
        QCOMPARE(tableRow(views.first(), 0).first(), "04/01/2021");
    }

    void openFails_data()
    {
        QTest::addColumn<bool>("badFolder");
        // The box still says Alpha while the typed folder has just Beta.
        QTest::newRow("name not in the folder") << false;
        QTest::newRow("folder unreadable") << true;
    }

    void openFails()
    {
        QFETCH(bool, badFolder);
        auto d = dialog();
        typeInto(d->Text2, badFolder ? QStringLiteral("/nonexistent/folder") : other->path());
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        // Exactly one message per failure, whichever step failed.
        QCOMPARE(env->prompts.calls.size(), 1);
        QCOMPARE(env->prompts.calls[0].caption, kZodaz);
        QVERIFY(!env->prompts.calls[0].text.isEmpty());
        QVERIFY(d->isVisible());
        QVERIFY(area->subWindowList().isEmpty());
        // Still usable: back to the folder, and Open works.
        typeInto(d->Text2, folder->path());
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(datasheets(*area).size(), 1);
    }

    // Browse reloads the list, also when the picker is cancelled, and only
    // then stores the Directory text (untrimmed) as the session's data folder; the
    // Security box keeps its name.
    void browse_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("picked") << true;
        QTest::newRow("picker cancelled") << false;
    }

    void browse()
    {
        QFETCH(bool, pick);
        auto d = dialog();
        // Padded so that trimming shows: the list is read from the folder in spite of the blanks,
        // but the session must get the text with them.
        const QString typed = " " + other->path() + " ";
        // With no answer queued the picker counts as cancelled, and the typed text stays in the
        // box and is used.
        if (pick)
            env->prompts.answerFolder(other->path());
        else
            typeInto(d->Text2, typed);
        QTest::mouseClick(d->Command4, Qt::LeftButton);
        QCOMPARE(env->prompts.callsOf(test::PromptKind::Folder).size(), 1);
        QCOMPARE(env->prompts.calls[0].text, "Browse For Folder");
        QCOMPARE(d->ListView1->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(d->ListView1, 0).first(), "Beta");
        QCOMPARE(Session::dataFolder(), pick ? other->path() : typed);
        // Alpha stays although the list now holds Beta alone. Enter in the Directory box differs
        // here: it puts Beta in the Security box.
        QCOMPARE(d->Text1->text(), "Alpha");
        QCOMPARE(env->prompts.callsOf(test::PromptKind::Message).size(), 0);
    }

    void browseFails()
    {
        auto d = dialog();
        env->prompts.answerFolder("/nonexistent/folder");
        QTest::mouseClick(d->Command4, Qt::LeftButton);
        const auto messages = env->prompts.callsOf(test::PromptKind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, MessageIcon::Information);
        QCOMPARE(messages[0].caption, kZodaz);
        // The picked path is not kept: both the box and the session still have the folder from
        // before.
        QCOMPARE(d->Text2->text(), folder->path());
        QCOMPARE(d->focusWidget(), d->Text2);
        QCOMPARE(Session::dataFolder(), folder->path());
    }

    // A new window every time: two datasheets of one security at once.
    void twoDatasheetsOfOneSecurity()
    {
        // Each dialog is destroyed at the end of its pass, so both datasheets must live on without
        // the dialog that made them.
        for (int i = 0; i < 2; ++i) {
            auto d = dialog();
            QTest::mouseClick(d->Command1, Qt::LeftButton);
        }
        const QList<frmView*> views = datasheets(*area);
        QCOMPARE(views.size(), 2);
        QVERIFY(views[0] != views[1]);
        for (frmView* v : views) {
            QCOMPARE(v->windowTitle(), "DataSheet of Alpha");
            QCOMPARE(v->ListView1->model()->rowCount(), 5);
            QVERIFY(v->isVisible());
        }
    }

    // Opened as a chart, Open makes a chart window of the security,
    // captioned "Chart of ", in the area at about two thirds of its size.
    void chartBranch()
    {
        // Built directly because dialog() makes the datasheet kind.
        auto d = std::make_unique<frmOpen>(OpenAs::Chart, area.get());
        QVERIFY(d->tChart);
        d->show();
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(area->subWindowList().size(), 1);
        QMdiSubWindow* frame = area->subWindowList().first();
        auto* chart = qobject_cast<frmChart*>(frame->widget());
        QVERIFY(chart);
        QVERIFY(frame->isVisible());
        QCOMPARE(chart->windowTitle(), "Chart of Alpha");
        QCOMPARE(chart->cPath, folder->path());
        QCOMPARE(chart->cSymbol, "ABC");
        // Records are read after the window appears, so they can be counted only once the load has
        // ended.
        QVERIFY(test::waitLoaded(*chart));
        QCOMPARE(chart->records().size(), 5);
        const QSize room = area->viewport()->size();
        // The 1 allows for rounding: a room 1000 wide gives 1000 * 2 / 3 = 666, and 665 still
        // passes.
        QVERIFY(frame->width() >= room.width() * 2 / 3 - 1);
        QVERIFY(frame->height() >= room.height() * 2 / 3 - 1);
        QVERIFY(datasheets(*area).isEmpty());
    }

    // Each kind opens at the size its last window was closed with, and a
    // window restored from maximised comes back at that size.
    void windowSizesAreRemembered()
    {
        {
            auto d = dialog();
            QTest::mouseClick(d->Command1, Qt::LeftButton);
        }
        QMdiSubWindow* first = area->subWindowList().first();
        const QSize opened = first->size();
        // Six columns at 95 make 570, the least width a datasheet may open with while no size is
        // stored. The check below prints the actual width when it fails.
        const int columns = 6 * 95;
        QVERIFY2(opened.width() >= columns, qPrintable(QString::number(opened.width())));
        // No size has been stored yet, so this pair shows that maximising alone does not lose the
        // opening size.
        first->showMaximized();
        first->showNormal();
        QCOMPARE(first->size(), opened);
        first->resize(640, 500);
        first->close();
        // The window may leave the area after close() has returned, so events are processed until
        // the list is empty. The pointer first must not be used from here on.
        QTRY_VERIFY(area->subWindowList().isEmpty());
        // Closing stores width, then height, and the next datasheet takes both.
        QCOMPARE(Settings::value(SettingKey::DatasheetSize), "640x500");
        {
            auto d = dialog();
            QTest::mouseClick(d->Command1, Qt::LeftButton);
        }
        QCOMPARE(area->subWindowList().first()->size(), QSize(640, 500));
        // The chart keeps a size of its own.
        QVERIFY(Settings::value(SettingKey::ChartSize).isEmpty());
    }

    // From the main window's "Open Data": the modal dialog, its Enter on a
    // row, and the datasheet in the main window's area.
    void fromTheMainWindow()
    {
        MDIMain w;
        w.show();
        Session::setDataFolder(folder->path());  // the main window took the stored one
        QVERIFY(w.command("mnuOpenData")->isEnabled());
        // The flags start at the values that fail the checks below, so a callback that never met
        // the dialog cannot pass.
        bool wasModal = false, chart = true;
        // Triggering the command blocks inside the modal dialog, so the keys must come from a
        // timer queued beforehand, which fires in the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<frmOpen*>(QApplication::activeModalWidget());
            if (!d)
                return;
            wasModal = true;
            chart = d->tChart;
            QTest::keyClick(d->ListView1, Qt::Key_Return);
            // If Enter did not close the dialog, this ends it; otherwise trigger() would not
            // return and the test would hang instead of failing.
            if (d->isVisible())
                d->reject();
        });
        w.command("mnuOpenData")->trigger();
        QVERIFY(wasModal);
        QVERIFY(!chart);
        // The main window has its own area; the one made in init plays no part here.
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(w.mdiArea()->subWindowList().first()->windowTitle(), "DataSheet of Alpha");
    }

    // From the main window's "Open Chart": the same dialog with tChart set,
    // and a chart window of the security, its records read, in the area.
    void chartFromTheMainWindow()
    {
        MDIMain w;
        w.show();
        Session::setDataFolder(folder->path());
        QVERIFY(w.command("mnuOpenChart")->isEnabled());
        // Starts false, the reverse of the datasheet test, because here the dialog must report
        // true.
        bool chart = false;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<frmOpen*>(QApplication::activeModalWidget());
            if (!d)
                return;
            chart = d->tChart;
            QTest::keyClick(d->ListView1, Qt::Key_Return);
            if (d->isVisible())
                d->reject();
        });
        w.command("mnuOpenChart")->trigger();
        QVERIFY(chart);
        QCOMPARE(w.mdiArea()->subWindowList().size(), 1);
        auto* window = qobject_cast<frmChart*>(w.mdiArea()->subWindowList().first()->widget());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), "Chart of Alpha");
        QCOMPARE(window->cSymbol, "ABC");
        QVERIFY(test::waitLoaded(*window));
        QVERIFY(!window->records().isEmpty());
    }

    // A new user's session on a real folder: open a security, insert,
    // change and delete one record each, reopen it, and read the folder
    // with an independent reader.
    void sessionOnARealFolder()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/equis_small/MASTER");
        const QString fixture = quillon::test::fixturePath("metastock/equis_small");
        DataFolder real;
        // The session writes records, so it works on a copy and leaves the fixture unchanged for
        // other tests.
        QVERIFY(real.copyFrom(fixture));
        Session::setDataFolder(real.path());

        auto d = dialog();
        QCOMPARE(d->ListView1->topLevelItemCount(), 4);
        QCOMPARE(rowTexts(d->ListView1, 0), (QStringList{"1/100 Dow Jones INDU", ".DJX", "F1.DAT", "23/09/1997"}));
        clickRow(d->ListView1, 1);
        QCOMPARE(d->Text1->text(), "CAC 40 INDICE");
        QTest::mouseClick(d->Command1, Qt::LeftButton);
        QCOMPARE(datasheets(*area).size(), 1);
        frmView* v = datasheets(*area).first();
        QCOMPARE(v->windowTitle(), "DataSheet of CAC 40 INDICE");
        QCOMPARE(v->ListView1->model()->rowCount(), 2);
        QCOMPARE(tableRow(v, 0), (QStringList{"19/08/1988", "1308.62", "1308.62", "1308.62", "1308.62", "0"}));
        QCOMPARE(tableRow(v, 1).mid(0, 2), (QStringList{"22/08/1988", "1308.13"}));

        {
            // The script must be in place before the button is clicked, since the click brings up
            // the record dialog it fills in. The block ends it before the next script starts.
            test::RecordDialogScript script([](frmChange& c) {
                // One day after the last record, so the new one becomes row 2 and rows 0 and 1
                // keep their places.
                c.DTPicker1->setDate(QDate(1988, 8, 23));
                test::typeValues(c, {"1310.5", "1320.25", "1300", "1315.75", "12345"});
                QTest::mouseClick(c.Command1, Qt::LeftButton);
            });
            QTest::mouseClick(v->Command4, Qt::LeftButton);
        }
        QVERIFY(test::waitLoaded(*v));
        QCOMPARE(v->ListView1->model()->rowCount(), 3);
        {
            // No date is set: the change keeps that of the selected row, 19/08/1988, as the
            // reopened table confirms.
            test::RecordDialogScript script([](frmChange& c) {
                test::typeValues(c, {"1300.5", "1310", "1290.25", "1305", "777"});
                QTest::mouseClick(c.Command1, Qt::LeftButton);
            });
            v->ListView1->selectRow(0);
            QTest::mouseClick(v->Command6, Qt::LeftButton);
        }
        // Row 1 is still 22/08/1988, the middle one of three.
        v->ListView1->selectRow(1);
        // The answer is queued before the click that asks the question. The log compared below
        // holds just the question and the report, so inserting and changing raised no message.
        env->prompts.answerMessages({MessageAnswer::Yes});
        QTest::mouseClick(v->Command5, Qt::LeftButton);
        QCOMPARE(env->prompts.messageTexts(),
                 (QStringList{"Are you sure to delete date : 22/08/1988", "Record Deleted."}));

        // Reopened: exactly those changes.
        auto again = dialog();
        clickRow(again->ListView1, 1, true);
        QCOMPARE(datasheets(*area).size(), 2);
        // The first datasheet is still open, so the newest is the last in the list. Two records
        // plus one inserted less one deleted leave two.
        frmView* reopened = datasheets(*area).last();
        QCOMPARE(reopened->ListView1->model()->rowCount(), 2);
        QCOMPARE(tableRow(reopened, 0), (QStringList{"19/08/1988", "1300.50", "1310.00", "1290.25", "1305.00", "777"}));
        QCOMPARE(tableRow(reopened, 1), (QStringList{"23/08/1988", "1310.50", "1320.25", "1300.00", "1315.75", "12345"}));
        // These boxes show the dates of the first and the last record, and so must follow both the
        // deletion and the insertion.
        QCOMPARE(reopened->Text6->text(), "19/08/1988");
        QCOMPARE(reopened->Text4->text(), "23/08/1988");

        const QString python = QStringLiteral(QUILLON_PYTHON3);
        // The skip comes this late on purpose of order: the checks above need no Python and have
        // already run.
        if (python.isEmpty())
            QSKIP("python3 is absent: the independent reader cannot run");
        QProcess p;
        p.start(python, {QStringLiteral(QUILLON_STRICT_CHECK), real.path(), "--dump", ".FCHI"});
        // Waits up to a minute, and gives false as well if the process could not start.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The reader prints plain numbers and ISO dates, so 1300.50 in the table is 1300.5 here.
        // Comparing the whole output also rules out a leftover record of 22 August.
        QCOMPARE(lines, (QStringList{"Date,Open,High,Low,Close,Volume,OpenInterest",
                                     "1988-08-19,1300.5,1310,1290.25,1305,777,0",
                                     "1988-08-23,1310.5,1320.25,1300,1315.75,12345,0"}));
        // The other securities are as they were.
        QProcess list;
        list.start(python, {QStringLiteral(QUILLON_STRICT_CHECK), real.path(), "--dump", ".N225"});
        QVERIFY(list.waitForFinished(60000));
        // One known record of a security the session never touched, to show that writing to its
        // neighbour left it readable.
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains("1982-01-05,7719.34"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOpenSecurity)
#include "tst_opensecurity.moc"
