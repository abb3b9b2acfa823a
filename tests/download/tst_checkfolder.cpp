// Tools, Check Folder: the gap report shown as a table, and Fill asking the
// local archive for the folder gap.
#include "tst_nse_support.h"

#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/frmCheckFolder.h"
#include "support/LocalHttpServer.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

class CheckFolderTest : public QObject {
    Q_OBJECT

private slots:
    void reportAndFill();
};

void CheckFolderTest::reportAndFill()
{
    TestEnvironment env;
    TempSideFiles side;
    LocalHttpServer server;
    QTemporaryDir dir;
    const QString folder = dir.path();
    env.setToday(QDate(2021, 3, 26));
    Settings::setValue(SettingKey::NseClassicDayUrl,
                       QStringLiteral("http://127.0.0.1:%1/cm{DD}{MMM}{YYYY}bhav.csv.zip").arg(server.port()));
    Settings::setValue(SettingKey::NseSpacingMs, "0");
    // TCS holds 18, 19, 22 and 24 March; INFY lacks the 19th (a gap of its
    // own); neither holds the 23rd (a folder gap).
    {
        metastock::SecurityWriter w;
        w.OpenFolder(folder.toStdString());
        const std::pair<const char*, std::vector<int>> securities[] = {
            {"TCS", {20210318, 20210319, 20210322, 20210324}}, {"INFY", {20210318, 20210322, 20210324}}};
        for (const auto& [symbol, days] : securities) {
            w.CreateSecurity(symbol, symbol, 1);
            for (int d : days)
                w.AddRecord(d, 0, 1, 2, 0.5, 1.5, 100, 0);
            w.CloseSecurity();
        }
        w.CloseFolder();
    }
    QVERIFY(ValuesFile::write(folder, QDate(2021, 3, 24)));
    server.route("/cm23MAR2021bhav.csv.zip",
                 HttpRoute::text(zipOne("f.csv", "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,"
                                                 "TIMESTAMP,TOTALTRADES,ISIN,\n"
                                                 "TCS,EQ,1,2,0.5,1.5,1,1,10,10,23-MAR-2021,1,INE0,\n"
                                                 "INFY,EQ,1,2,0.5,1.5,1,1,10,10,23-MAR-2021,1,INE1,\n")));

    frmCheckFolder f;
    f.show();
    QVERIFY(!f.cmdFill->isEnabled());
    f.txtFolder->setText(folder);
    QTest::mouseClick(f.cmdCheck, Qt::LeftButton);
    QTRY_VERIFY(!f.isChecking() && f.grdGaps->rowCount() == 2);
    QCOMPARE(f.grdGaps->item(0, 0)->text(), QStringLiteral("TCS"));
    QCOMPARE(f.grdGaps->item(1, 0)->text(), QStringLiteral("INFY"));
    QCOMPARE(f.grdGaps->item(1, 1)->text(), QStringLiteral("18/03/2021"));
    QCOMPARE(f.grdGaps->item(1, 3)->text(), QStringLiteral("3"));
    QCOMPARE(f.grdGaps->item(1, 4)->text(), QStringLiteral("1"));
    QCOMPARE(f.grdGaps->item(1, 5)->text(), QStringLiteral("2021-03-19 (1 session)"));
    QCOMPARE(f.grdGaps->item(0, 4)->text(), QStringLiteral("0"));
    QCOMPARE(f.lstFolderGaps->count(), 1);
    QCOMPARE(f.lstFolderGaps->item(0)->text(), QStringLiteral("2021-03-23 (1 session)"));
    QVERIFY(f.cmdFill->isEnabled());
    f.grab().save(QDir::temp().filePath("quillon-checkfolder-before.png"));

    QTest::mouseClick(f.cmdFill, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.isFilling() && !f.isChecking() && f.cmdCheck->isEnabled()
                                 && f.lstFolderGaps->count() == 0,
                             10000);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].path, QStringLiteral("/cm23MAR2021bhav.csv.zip"));
    QVERIFY(!f.cmdFill->isEnabled());
    QVERIFY2(f.lblSummary->text().startsWith(
                 "Completed: 1 day stored, 0 days without a file. The folder is up to date to 24/03/2021."),
             qPrintable(f.lblSummary->text()));
    QCOMPARE(ValuesFile::read(folder), QDate(2021, 3, 24));
    QCOMPARE(int(records(folder, "INFY").size()), 4);
    f.grab().save(QDir::temp().filePath("quillon-checkfolder-after.png"));
}

QTEST_MAIN(CheckFolderTest)
#include "tst_checkfolder.moc"
