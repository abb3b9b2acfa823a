// The adjust-security and delete-data screens, driven as a user drives
// them: drive and folder lists, list clicks, the boxes and buttons; what
// they change is read back by a fresh reader and held to the strict checker.
#include "SecuritiesTesting.h"

#include "common/Helpers.h"
#include "common/Session.h"
#include "common/SymbolList.h"
#include "securities/DriveFolderLists.h"
#include "securities/core/DriveList.h"
#include "securities/core/SecurityEditing.h"
#include "securities/frmAdjust.h"
#include "securities/frmCreateNewSymbols.h"
#include "securities/frmData.h"
#include "securities/frmSymbolLookup.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>
#include <QTreeView>

using namespace quillon;
using test::items;

namespace {

// Chooses the folder's drive in the drive list, then the folder in the
// folder list.
void chooseFolder(QComboBox* drives, QTreeView* tree, DriveFolderLists* lists, const QString& path)
{
    const int drive = lists->driveIndex(driveOf(path, driveRoots()));
    QVERIFY(drive >= 0);
    drives->setCurrentIndex(drive);
    const QModelIndex at = lists->model()->index(path);
    QVERIFY(at.isValid());
    tree->setCurrentIndex(at);
    QCOMPARE(lists->path(), path);
}

void clickRow(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    QCOMPARE(list->currentItem(), found.first());
}

void setText(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Three securities, in this order: CHR, ALP (no records), BRV.
void threeSecurities(const QString& folder)
{
    test::addSecurity(folder, "CHR", "Charlie Ltd", {20040105, 20040106});
    test::addSecurity(folder, "ALP", "Alpha", {});
    test::addSecurity(folder, "BRV", "Bravo", {20040105, 20040106, 20040107, 20040108});
}

} // namespace

class AdjustSecurityTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Session::setDataFolder(QString()); }

    // The drive list holds the file-system root and the mounted volumes;
    // the folder list starts at the current folder, the security list
    // empty, both buttons enabled, the date box at today.
    void adjustOpening()
    {
        test::TestEnvironment env;
        frmAdjust form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Adjust Security"));
        QCOMPARE(form.Drive1->count(), driveRoots().size());
#ifndef Q_OS_WIN
        QCOMPARE(form.Drive1->itemText(0), QStringLiteral("/"));
#endif
        QCOMPARE(form.folder(), QDir::currentPath());
        QCOMPARE(form.List1->count(), 0);
        QVERIFY(form.Command1->isEnabled());
        QVERIFY(form.Command5->isEnabled());
        QCOMPARE(form.dtAdjust->text(), QStringLiteral("06/08/2005"));
    }

    // A folder with three securities lists their names in the reader's
    // order; a folder without data lists nothing and disables both buttons.
    void adjustListsFolder()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString empty = dir.filePath("empty");
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(empty));
        threeSecurities(data);
        frmAdjust form;
        form.show();
        chooseFolder(form.Drive1, form.Dir1, form.folders, data);
        QCOMPARE(items(form.List1), QStringList({"Charlie Ltd", "Alpha", "Bravo"}));
        QVERIFY(form.Command1->isEnabled() && form.Command5->isEnabled());
        chooseFolder(form.Drive1, form.Dir1, form.folders, empty);
        QCOMPARE(form.List1->count(), 0);
        QVERIFY(!form.Command1->isEnabled() && !form.Command5->isEnabled());
    }

    // Lower-case letters typed into the symbol boxes show in upper case;
    // the name box keeps what is typed.
    void symbolBoxesTurnUpperCase()
    {
        test::TestEnvironment env;
        frmAdjust adjust;
        QTest::keyClicks(adjust.Text2, QStringLiteral("infy.ns-1"));
        QCOMPARE(adjust.Text2->text(), QStringLiteral("INFY.NS-1"));
        QTest::keyClicks(adjust.Text1, QStringLiteral("infosys"));
        QCOMPARE(adjust.Text1->text(), QStringLiteral("infosys"));
        frmData data;
        QTest::keyClicks(data.Text4, QStringLiteral("tcs&b"));
        QCOMPARE(data.Text4->text(), QStringLiteral("TCS&B"));
    }

    // Click, edit name and symbol, "&Change": the list shows the new name
    // and a new reader finds the security under its new symbol with its
    // records. A second "&Change" without a click looks up the old symbol.
    void renameIsVisibleToNewReader()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        threeSecurities(dir.path());
        frmAdjust form;
        form.show();
        chooseFolder(form.Drive1, form.Dir1, form.folders, dir.path());
        clickRow(form.List1, "Bravo");
        QCOMPARE(form.Text1->text(), QStringLiteral("Bravo"));
        QCOMPARE(form.Text2->text(), QStringLiteral("BRV"));
        QCOMPARE(form.dtAdjust->text(), DateText(20040105));
        QCOMPARE(form.loadedSymbol(), QStringLiteral("BRV"));

        setText(form.Text1, QStringLiteral("Bravo Two"));
        setText(form.Text2, QStringLiteral("brv2"));
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(env.prompts.calls.size(), 0);
        QCOMPARE(items(form.List1), QStringList({"Charlie Ltd", "Alpha", "Bravo Two"}));
        const QList<test::Seen> seen = test::securitiesIn(dir.path());
        QCOMPARE(seen[2].symbol, QStringLiteral("BRV2"));
        QCOMPARE(seen[2].name, QStringLiteral("Bravo Two"));
        QCOMPARE(seen[2].dates, QList<int32_t>({20040105, 20040106, 20040107, 20040108}));
        QCOMPARE(test::symbolsIn(dir.path()), QStringList({"CHR", "ALP", "BRV2"}));
        QCOMPARE(form.loadedSymbol(), QStringLiteral("BRV"));
        QUILLON_STRICT_CHECK(dir.path());

        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(env.prompts.calls.size(), 1);
        QVERIFY(env.prompts.calls[0].text.contains(QStringLiteral("BRV")));
        QCOMPARE(test::symbolsIn(dir.path()), QStringList({"CHR", "ALP", "BRV2"}));
    }

    // "&Change" before any click asks the library to change the security
    // with an empty symbol: its description shows, nothing changes.
    void changeBeforeClickShowsLibraryMessage()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        threeSecurities(dir.path());
        const auto before = test::folderBytes(dir.path());
        frmAdjust form;
        form.show();
        chooseFolder(form.Drive1, form.Dir1, form.folders, dir.path());
        setText(form.Text1, QStringLiteral("New Name"));
        setText(form.Text2, QStringLiteral("NEW"));
        QTest::mouseClick(form.Command1, Qt::LeftButton);

        metastock::SecurityWriter writer;
        const QString expected = changeSecurity(writer, dir.path(), QString(), "New Name", "NEW").error();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(env.prompts.messageTexts(), QStringList{expected});
        QCOMPARE(env.prompts.calls[0].icon, MessageIcon::None);
        QCOMPARE(env.prompts.calls[0].caption, QStringLiteral("Quillon"));
        QCOMPARE(test::folderBytes(dir.path()), before);
        QCOMPARE(items(form.List1), QStringList({"Charlie Ltd", "Alpha", "Bravo"}));
    }

    // "&Delete Security" deletes the security the symbol box names, without
    // a question; with the box empty nothing happens.
    void deleteSecurity()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        threeSecurities(dir.path());
        const auto before = test::folderBytes(dir.path());
        frmAdjust form;
        form.show();
        chooseFolder(form.Drive1, form.Dir1, form.folders, dir.path());
        QTest::mouseClick(form.Command5, Qt::LeftButton);
        QCOMPARE(test::folderBytes(dir.path()), before);
        QCOMPARE(items(form.List1), QStringList({"Charlie Ltd", "Alpha", "Bravo"}));

        clickRow(form.List1, "Bravo");
        setText(form.Text2, QStringLiteral("chr"));   // the box, not the click, says which
        QTest::mouseClick(form.Command5, Qt::LeftButton);
        QCOMPARE(items(form.List1), QStringList({"Alpha", "Bravo"}));
        QCOMPARE(test::symbolsIn(dir.path()), QStringList({"ALP", "BRV"}));
        QCOMPARE(form.Text2->text(), QStringLiteral("CHR"));
        QCOMPARE(env.prompts.calls.size(), 0);
        QUILLON_STRICT_CHECK(dir.path());
    }

    void dataOpening()
    {
        test::TestEnvironment env;
        frmData form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Delete Data"));
        QCOMPARE(form.List2->count(), 0);
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QCOMPARE(form.dtDelete->text(), QStringLiteral("06/08/2005"));
        QVERIFY(form.Command3->isEnabled());
        QCOMPARE(form.Option2->text(), QStringLiteral("Delete After"));
    }

    // A click puts the security's last date in the date box; "&Delete"
    // removes the records on the chosen side of the date box's date, that
    // date included, silently.
    void deleteByDate_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("date");   // empty: the date the click put there
        QTest::addColumn<QList<int32_t>>("left");
        QTest::addColumn<QString>("said");
        const QList<int32_t> all{20040105, 20040106, 20040107, 20040108};
        QTest::newRow("before, at the last date") << false << "" << QList<int32_t>{}
                                                  << "Deleted 4 records before 08/01/2004 from BRV.";
        QTest::newRow("before, a middle date") << false << "06/01/2004" << QList<int32_t>{20040107, 20040108}
                                               << "Deleted 2 records before 06/01/2004 from BRV.";
        QTest::newRow("before the first date") << false << "04/01/2004" << all
                                               << "Deleted 0 records before 04/01/2004 from BRV.";
        QTest::newRow("after, a middle date") << true << "06/01/2004" << QList<int32_t>{20040105}
                                              << "Deleted 3 records after 06/01/2004 from BRV.";
        QTest::newRow("after, the first date") << true << "05/01/2004" << QList<int32_t>{}
                                               << "Deleted 4 records after 05/01/2004 from BRV.";
        QTest::newRow("after the last date") << true << "09/01/2004" << all
                                             << "Deleted 0 records after 09/01/2004 from BRV.";
        QTest::newRow("no date") << false << "soon" << all << "";
    }

    void deleteByDate()
    {
        QFETCH(bool, after);
        QFETCH(QString, date);
        QFETCH(QList<int32_t>, left);
        QFETCH(QString, said);
        test::TestEnvironment env;
        QTemporaryDir dir;
        threeSecurities(dir.path());
        frmData form;
        form.show();
        chooseFolder(form.Drive2, form.Dir2, form.folders, dir.path());
        QCOMPARE(items(form.List2), QStringList({"Charlie Ltd", "Alpha", "Bravo"}));
        clickRow(form.List2, "Bravo");
        QCOMPARE(form.Text3->text(), QStringLiteral("Bravo"));
        QCOMPARE(form.Text4->text(), QStringLiteral("BRV"));
        QCOMPARE(form.dtDelete->text(), QStringLiteral("08/01/2004"));
        if (after)
            QTest::mouseClick(form.Option2, Qt::LeftButton);
        QCOMPARE(form.Option2->isChecked(), after);
        if (!date.isEmpty())
            setText(form.dtDelete, date);
        QTest::mouseClick(form.Command3, Qt::LeftButton);

        QCOMPARE(test::datesOf(dir.path(), "BRV"), left);
        QCOMPARE(test::datesOf(dir.path(), "CHR"), QList<int32_t>({20040105, 20040106}));
        QCOMPARE(env.prompts.calls.size(), 0);
        QCOMPARE(items(form.List2), QStringList({"Charlie Ltd", "Alpha", "Bravo"}));
        QCOMPARE(form.Text3->text(), QStringLiteral("Bravo"));
        // What was done shows under the buttons.
        QCOMPARE(form.lblDone->text(), said);
        QUILLON_STRICT_CHECK(dir.path());
    }

    void deletedTextGroupsThousands()
    {
        test::TestEnvironment env;
        QCOMPARE(frmData::deletedText(5575, TrimSide::Before, QDate(2012, 1, 1), "ARH"),
                 QStringLiteral("Deleted 5,575 records before 01/01/2012 from ARH."));
        QCOMPARE(frmData::deletedText(1, TrimSide::After, QDate(2012, 1, 1), "ARH"),
                 QStringLiteral("Deleted 1 record after 01/01/2012 from ARH."));
    }

    // Another folder empties the Name and Symbol boxes of the last one; the
    // list is wide enough for its longest name.
    void folderChangeClearsTheBoxes()
    {
        test::TestEnvironment env;
        QTemporaryDir dir, empty;
        threeSecurities(dir.path());
        test::addSecurity(dir.path(), "LNG", "A security with a rather long name indeed", {20040105});
        frmAdjust form;
        form.show();
        chooseFolder(form.Drive1, form.Dir1, form.folders, dir.path());
        const QString longest = QStringLiteral("A security with a rather long name indeed");
        QVERIFY(form.List1->viewport()->width() >= form.List1->fontMetrics().horizontalAdvance(longest));
        clickRow(form.List1, "Bravo");
        QCOMPARE(form.Text2->text(), QStringLiteral("BRV"));
        chooseFolder(form.Drive1, form.Dir1, form.folders, empty.path());
        QCOMPARE(form.List1->count(), 0);
        QVERIFY(form.Text1->text().isEmpty());
        QVERIFY(form.Text2->text().isEmpty());
        QVERIFY(form.loadedSymbol().isEmpty());
    }

    // A security without records shows "N/A"; "&Delete" then does nothing.
    void securityWithoutRecords()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        threeSecurities(dir.path());
        const auto before = test::folderBytes(dir.path());
        frmData form;
        form.show();
        chooseFolder(form.Drive2, form.Dir2, form.folders, dir.path());
        clickRow(form.List2, "Alpha");
        QCOMPARE(form.dtDelete->text(), QStringLiteral("N/A"));
        for (QRadioButton* side : {form.Option1, form.Option2}) {
            QTest::mouseClick(side, Qt::LeftButton);
            QTest::mouseClick(form.Command3, Qt::LeftButton);
        }
        QCOMPARE(test::folderBytes(dir.path()), before);
        QCOMPARE(env.prompts.calls.size(), 0);
    }

    // As a new user: ten securities from the lookup into an empty folder,
    // listed by the adjust screen; one renamed, another's history trimmed;
    // the folder passes the strict checker at every step.
    void newUserWalkthrough()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        QByteArray csv;
        for (int i = 1; i <= 12; ++i)
            csv += QStringLiteral("Company %1,CO%1.NS,%2\r\n").arg(i).arg(i <= 10 ? "NSE" : "BSE").toLatin1();
        QFile f(dir.filePath("symbols.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
        f.close();
        ReadSymbolList(dir.filePath("symbols.csv"));
        const QString data = dir.filePath("nse");
        QVERIFY(QDir().mkpath(data));

        {
            Session::setDataFolder(data);
            frmCreateNewSymbols create;
            create.show();
            test::WhenModal<frmSymbolLookup> answer([](frmSymbolLookup* d) {
                d->lstSymbolNames->selectAll();
                QTest::mouseClick(d->Command1, Qt::LeftButton);
            });
            QTest::mouseClick(create.cmdSymbolLookup, Qt::LeftButton);
            QVERIFY(answer.answered);
            QCOMPARE(create.lstSymbols->count(), 10);
            QTest::mouseClick(create.cmdCreateSymbols, Qt::LeftButton);
            QCOMPARE(env.prompts.messageTexts(), QStringList{"Securities are created successfully."});
        }
        QCOMPARE(test::fileBytes(data + "/values.dat"), QByteArray("01/01/2004\r\n"));
        QUILLON_STRICT_CHECK(data);

        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QStringLiteral("CO%1.NS").arg(i);
        {
            frmAdjust adjust;
            adjust.show();
            chooseFolder(adjust.Drive1, adjust.Dir1, adjust.folders, data);
            QCOMPARE(items(adjust.List1), names);
            clickRow(adjust.List1, "CO3.NS");
            setText(adjust.Text1, QStringLiteral("Company Three"));
            setText(adjust.Text2, QStringLiteral("co3"));
            QTest::mouseClick(adjust.Command1, Qt::LeftButton);
            names[2] = QStringLiteral("Company Three");
            QCOMPARE(items(adjust.List1), names);
        }
        QUILLON_STRICT_CHECK(data);

        // Some history arrives for CO5.NS (as a download would bring it).
        {
            metastock::SecurityWriter writer;
            writer.OpenFolder(data.toStdString());
            writer.SelectSecurity("CO5.NS");
            for (int32_t d : {20040105, 20040106, 20040107, 20040108, 20040109})
                writer.AddRecord(d, 0, 10, 11, 9, 10.5, 5000, 0);
            writer.CloseSecurity();
            writer.CloseFolder();
        }
        {
            frmData trim;
            trim.show();
            chooseFolder(trim.Drive2, trim.Dir2, trim.folders, data);
            QCOMPARE(items(trim.List2), names);
            clickRow(trim.List2, "CO5.NS");
            setText(trim.dtDelete, QStringLiteral("06/01/2004"));
            QTest::mouseClick(trim.Command3, Qt::LeftButton);
        }
        QCOMPARE(test::datesOf(data, "CO5.NS"), QList<int32_t>({20040107, 20040108, 20040109}));
        QStringList symbols = names;
        symbols[2] = QStringLiteral("CO3");
        for (int i = 0; i < symbols.size(); ++i)
            if (i != 2)
                symbols[i] = names[i];
        QCOMPARE(test::symbolsIn(data), symbols);
        QUILLON_STRICT_CHECK(data);
        QCOMPARE(env.prompts.calls.size(), 1);
    }
};

QTEST_MAIN(AdjustSecurityTest)
#include "tst_adjustsecurity.moc"
