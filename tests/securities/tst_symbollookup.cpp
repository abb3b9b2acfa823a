// The symbol lookup: groups by runs, the names of a group from every run,
// the current name's symbol, "Select" and "Close", the notice.
#include "SecuritiesTesting.h"

#include "common/Settings.h"
#include "common/SymbolList.h"
#include "securities/frmSymbolLookup.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using test::items;

namespace {

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class SymbolLookupTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The symbol table read from a symbols.csv of these lines.
    void readList(const QByteArray& csv)
    {
        const QString path = dir.filePath(QStringLiteral("symbols.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        f.close();
        ReadSymbolList(path);
    }

private slots:
    // Groups A, A, B, A: the group list is A, B, A, and either A lists the
    // names of records 1, 2 and 4; the first name is current, selected and
    // its symbol shown.
    void groupsByRuns()
    {
        test::TestEnvironment env;
        readList("Alpha Corp,ALP,A\r\n\"Beta, Inc\",BET,A\r\nGamma,GAM,B\r\n Delta , DEL ,A\r\n");
        frmSymbolLookup form;
        form.show();
        QCOMPARE(items(form.cmbGroups), QStringList({"A", "B", "A"}));
        QCOMPARE(form.cmbGroups->currentIndex(), 0);
        QCOMPARE(items(form.lstSymbolNames), QStringList({"Alpha Corp", "Beta, Inc", "Delta"}));
        QCOMPARE(form.lstSymbolNames->currentRow(), 0);
        QVERIFY(form.lstSymbolNames->item(0)->isSelected());
        QCOMPARE(form.txtSymbol->text(), QStringLiteral("ALP"));

        form.cmbGroups->setCurrentIndex(1);
        QCOMPARE(items(form.lstSymbolNames), QStringList{"Gamma"});
        QCOMPARE(form.txtSymbol->text(), QStringLiteral("GAM"));

        form.cmbGroups->setCurrentIndex(2);
        QCOMPARE(items(form.lstSymbolNames), QStringList({"Alpha Corp", "Beta, Inc", "Delta"}));

        // A click on a name shows its symbol.
        const QRect third = form.lstSymbolNames->visualItemRect(form.lstSymbolNames->item(2));
        QTest::mouseClick(form.lstSymbolNames->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(form.txtSymbol->text(), QStringLiteral("DEL"));
    }

    // "Select" hands over the symbols of the selected names in list order;
    // with none selected, nothing; "Close" leaves an earlier selection alone.
    void select_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("names 2 and 3") << QList<int>{2, 1} << QStringList({"BET", "DEL"});
        QTest::newRow("none") << QList<int>{} << QStringList{};
        QTest::newRow("all") << QList<int>{0, 1, 2} << QStringList({"ALP", "BET", "DEL"});
    }

    void select()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, symbols);
        test::TestEnvironment env;
        readList("Alpha Corp,ALP,A\r\nBeta,BET,A\r\nDelta,DEL,A\r\nGamma,GAM,B\r\n");
        frmSymbolLookup form;
        form.show();
        QListWidget* list = form.lstSymbolNames;
        list->clearSelection();
        for (int row : rows) {
            const QRect r = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
        }
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(form.selectedSymbols(), symbols);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());

        frmSymbolLookup again;
        again.show();
        QTest::mouseClick(again.Command2, Qt::LeftButton);
        QCOMPARE(form.selectedSymbols(), symbols);
        QCOMPARE(again.selectedSymbols(), QStringList{});
        QCOMPARE(again.result(), int(QDialog::Rejected));
    }

    void emptyTable()
    {
        test::TestEnvironment env;
        ReadSymbolList(dir.filePath(QStringLiteral("missing.csv")));
        QCOMPARE(SymbolCount, 0);
        frmSymbolLookup form;
        form.show();
        QCOMPARE(form.cmbGroups->count(), 0);
        QCOMPARE(form.lstSymbolNames->count(), 0);
        QCOMPARE(form.txtSymbol->text(), QString());
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QCOMPARE(form.selectedSymbols(), QStringList{});
    }

    // The notice names the support address of the settings.
    void noticeNamesSupportAddress()
    {
        test::TestEnvironment env;
        ReadSymbolList(dir.filePath(QStringLiteral("missing.csv")));
        Settings::setValue(SettingKey::SupportEmail, QStringLiteral("symbols@example.net"));
        frmSymbolLookup form;
        QVERIFY(form.Label3->text().startsWith(QStringLiteral(
            "This Symbol Lookup is not have complete list of symbols or all of them are not accurate.")));
        QVERIFY(form.Label3->text().contains(QStringLiteral("symbols@example.net")));
        QCOMPARE(form.windowTitle(), QStringLiteral("Symbol Lookup"));
    }
};

QTEST_MAIN(SymbolLookupTest)
#include "tst_symbollookup.moc"
