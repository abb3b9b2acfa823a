// The main window's items open the security-management screens, each as a
// modal dialog that "Close" (or Escape) ends; the create screen's "Yahoo
// Lookup" runs the main window's lookup command.
#include "SecuritiesTesting.h"

#include "app/MDIMain.h"
#include "common/Settings.h"
#include "securities/frmCreateNewSymbols.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace quillon;

class SecuritiesMenuTest : public QObject {
    Q_OBJECT

private slots:
    void itemOpensScreen_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Create New Symbol") << "mnuCreateNewSymbol" << "frmCreateNewSymbols" << "Create New Symbols";
        QTest::newRow("Symbol Lookup") << "mnuSymbolLookup" << "frmSymbolLookup" << "Symbol Lookup";
        QTest::newRow("Adjust Symbol") << "mnuAdjustSymbol" << "frmAdjust" << "Adjust Security";
        QTest::newRow("Adjust Data") << "mnuAdjustData" << "frmData" << "Delete Data";
    }

    void itemOpensScreen()
    {
        QFETCH(QString, item);
        QFETCH(QString, screen);
        QFETCH(QString, caption);
        test::TestEnvironment env;
        MDIMain w;
        w.show();
        QAction* action = w.command(item);
        QVERIFY(action && action->isEnabled());
        QString seen, title;
        bool modal = false;
        test::WhenModal<QDialog> answer([&](QDialog* d) {
            seen = d->objectName();
            title = d->windowTitle();
            modal = d->isModal();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        action->trigger();
        QVERIFY(answer.answered);
        QCOMPARE(seen, screen);
        QCOMPARE(title, caption);
        QVERIFY(modal);
    }

    void yahooLookupFromCreateScreen()
    {
        test::TestEnvironment env;
        Settings::setValue(SettingKey::QuoteLookupHost, QStringLiteral("quotes.example"));
        MDIMain w;
        w.show();
        test::WhenModal<frmCreateNewSymbols> answer([](frmCreateNewSymbols* d) {
            QTest::mouseClick(d->cmdYahoo, Qt::LeftButton);
            QTest::mouseClick(d->cmdClose, Qt::LeftButton);
        });
        w.command("mnuCreateNewSymbol")->trigger();
        QVERIFY(answer.answered);
        QCOMPARE(env.openedUrls, QStringList{"http://quotes.example/l"});
    }
};

QTEST_MAIN(SecuritiesMenuTest)
#include "tst_securities_menu.moc"
