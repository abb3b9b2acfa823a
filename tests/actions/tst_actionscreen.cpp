// "Adjust for Stock Split" driven as a user does: pick a security, an
// ex-date and a ratio, read the before/after table, Apply, then Undo from
// the journal list. Rendered offscreen to actions_screen.png.
#include "ActionFolder.h"

#include "actions/frmStockSplit.h"
#include "support/TestEnvironment.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;

class TestActionScreen : public QObject {
    Q_OBJECT
private slots:
    void adjustAndUndoFromTheScreen()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        const int32_t exDate = test::dayOf(20);
        test::writeActionFolder(dir.path(), "RELIANCE", 40, exDate);
        const QByteArray original = test::fileBytes(dir.filePath("F1.DAT"));

        frmStockSplit form(nullptr, dir.path());
        form.show();
        auto* list = form.findChild<QListWidget*>("lstSplit");
        auto* exDateBox = form.findChild<QDateEdit*>("dteExDate");
        auto* ratio = form.findChild<QLineEdit*>("txtRatio");
        auto* reading = form.findChild<QLabel*>("lblReading");
        auto* preview = form.findChild<QTableWidget*>("tblPreview");
        auto* apply = form.findChild<QPushButton*>("cmdApply");
        auto* journal = form.findChild<QTableWidget*>("tblJournal");
        auto* undo = form.findChild<QPushButton*>("cmdUndo");
        QVERIFY(list && exDateBox && ratio && reading && preview && apply && journal && undo);
        QCOMPARE(list->count(), 1);
        QVERIFY(!apply->isEnabled());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(form.symbol(), QStringLiteral("RELIANCE"));
        exDateBox->setDate(dateFromNumber(exDate));
        QTest::keyClicks(ratio, "1:1 bonus");
        QCOMPARE(reading->text(), QStringLiteral("bonus 1:1 (×2)"));
        QVERIFY(apply->isEnabled());
        // Five days each side; before the ex-date the close halves and the
        // volume doubles, from it on both stay.
        QCOMPARE(preview->rowCount(), 10);
        QCOMPARE(preview->item(4, 0)->text(), QString::fromStdString(IsoDateText(test::dayOf(19))));
        QCOMPARE(preview->item(4, 5)->text().toDouble(), preview->item(4, 2)->text().toDouble() / 2);
        QCOMPARE(preview->item(4, 6)->text().toDouble(), preview->item(4, 3)->text().toDouble() * 2);
        QCOMPARE(preview->item(5, 5)->text(), preview->item(5, 2)->text());
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), original);   // nothing written yet
        QWidget* window = &form;
        window->resize(1100, 640);
        QVERIFY(window->grab().save(QStringLiteral("actions_screen.png")));

        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(),
                 QStringList{QStringLiteral("RELIANCE is adjusted: 20 records before %1 (entry 1).")
                                 .arg(QString::fromStdString(IsoDateText(exDate)))});
        QCOMPARE(journal->rowCount(), 1);
        QCOMPARE(journal->item(0, 1)->text(), QStringLiteral("RELIANCE"));
        QCOMPARE(journal->item(0, 4)->text(), QStringLiteral("done"));
        QCOMPARE(journal->item(0, 5)->text(), QStringLiteral("by hand: 1:1 bonus"));
        // The table now shows the adjusted closes as stored.
        QCOMPARE(preview->item(4, 2)->text().toDouble() > 0, true);
        QVERIFY(window->grab().save(QStringLiteral("actions_screen_applied.png")));

        // The same action is not offered again; another ratio is.
        QVERIFY(!apply->isEnabled());
        QCOMPARE(reading->text(), QStringLiteral("bonus 1:1 (×2): applied already (entry 1)"));
        ratio->setText(QStringLiteral("split 10 to 2"));
        QVERIFY(apply->isEnabled());
        ratio->setText(QStringLiteral("1:1 bonus"));

        journal->selectRow(0);
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(journal->item(0, 4)->text(), QStringLiteral("undone"));
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), original);
        QVERIFY(apply->isEnabled());
        // Undo with no entry chosen says so.
        env.prompts.clear();
        journal->clearSelection();
        journal->setCurrentCell(-1, -1);
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(env.prompts.messageTexts(), QStringList{QStringLiteral("Choose a journal entry to undo.")});
    }
};

QTEST_MAIN(TestActionScreen)
#include "tst_actionscreen.moc"
