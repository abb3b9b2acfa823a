// The setup dialog and the run window of the daily quote download, driven
// as a user does, against a local server scripted as the chart service.
#include "QuoteTestSupport.h"

#include "common/SideFiles.h"
#include "download/frmDownload.h"
#include "download/frmDownloadProgress.h"
#include "download/core/QuoteRun.h"
#include "download/core/QuoteSetup.h"
#include "support/LocalHttpServer.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityWriter.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QElapsedTimer>

#include <memory>
#include <QtTest>

using namespace quillon;
using namespace quotetest;
using quillon::test::HttpRoute;
using quillon::test::LocalHttpServer;

namespace {

void MakeSecurity(const QString& folder, const QString& symbol, int32_t lastDate)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol.toStdString(), ("NAME " + symbol).toStdString(), 1);
    if (lastDate)
        w.AddRecord(lastDate, 0, 1, 2, 0.5, 1.5, 10, 0);
    w.CloseFolder();
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Texts(const QListWidget* list)
{
    QStringList out;
    for (int k = 0; k < list->count(); ++k)
        out << list->item(k)->text();
    return out;
}

} // namespace

class DownloadScreensTest : public QObject {
    Q_OBJECT
private slots:
    void foldersAddedAndKept();
    void folderListsItsSecurities();
    void enterInTheFolderBoxAdds();
    void runWindow();
    void runWindowCloseBoxEndsTheRun();
    void runWindowServerGone_data();
    void runWindowServerGone();
    void runWindowCancelSaysStopped();
    void runWindowReasonsByKind();
    void runWindowWithoutSelection();
};

void DownloadScreensTest::foldersAddedAndKept()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    {
        QFile f(SideFiles::foldersList());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("/data/one\r\n\"/data/a, b\"\r\n");
    }
    frmDownload dlg;
    QCOMPARE(Texts(dlg.ListView2), (QStringList{"/data/one", "/data/a, b"}));
    QCOMPARE(dlg.ListView2->item(0)->checkState(), Qt::Unchecked);

    dlg.Text1->setText("  /data/one ");
    dlg.Command2->click();
    QCOMPARE(env.prompts.messageTexts(), QStringList{"Already Exists."});
    QCOMPARE(env.prompts.calls.last().caption, QString("Zodaz Odediz"));
    dlg.Text1->setText("/DATA/one");   // letter case counts
    dlg.Command2->click();
    dlg.Text1->setText("/data/c, d");
    dlg.Command2->click();
    QCOMPARE(Texts(dlg.ListView2), (QStringList{"/data/one", "/data/a, b", "/DATA/one", "/data/c, d"}));

    env.prompts.answerFolder("/picked");
    dlg.Command1->click();
    QCOMPARE(dlg.Text1->text(), QString("/picked"));

    dlg.ListView2->setCurrentRow(0);
    dlg.Command3->click();
    dlg.Command5->click();
    QCOMPARE(FileBytes(SideFiles::foldersList()),
             QByteArray("\"/data/a, b\"\r\n/DATA/one\r\n\"/data/c, d\"\r\n"));

    frmDownload again; // a path with a comma comes back whole
    QCOMPARE(Texts(again.ListView2), (QStringList{"/data/a, b", "/DATA/one", "/data/c, d"}));
    again.Command6->click();
    QCOMPARE(again.ListView2->count(), 0);
    again.Command5->click();
    QCOMPARE(FileBytes(SideFiles::foldersList()), QByteArray());
}

void DownloadScreensTest::folderListsItsSecurities()
{
    test::TestEnvironment env;   // today 6 August 2005, dd/MM/yyyy
    test::TempSideFiles side;
    QTemporaryDir one, two, empty;
    MakeSecurity(one.path(), "TODAY", 20050806);
    MakeSecurity(one.path(), "YDAY", 20050805);
    MakeSecurity(one.path(), "NONE", 0);
    MakeSecurity(two.path(), "OTHER", 20050701);
    QVERIFY(quotes::WriteFolders({one.path(), two.path(), empty.path()}));

    frmDownload dlg;
    dlg.ListView2->item(0)->setCheckState(Qt::Checked);
    QTreeWidget* list = dlg.ListView1;
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), one.path());
    QVERIFY(list->topLevelItem(0)->text(1).isEmpty());
    QCOMPARE(list->topLevelItem(1)->text(2), QString("06/08/2005"));
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Checked);
    QCOMPARE(list->topLevelItem(3)->text(2), QString("N/A"));
    QCOMPARE(dlg.Label1->text(), QString("2 Securities Selected."));

    dlg.ListView2->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(list->topLevelItemCount(), 6);
    QCOMPARE(dlg.Label1->text(), QString("3 Securities Selected."));
    // The first folder's header unchecks exactly its rows.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(dlg.Label1->text(), QString("1 Securities Selected."));
    QCOMPARE(list->topLevelItem(5)->checkState(0), Qt::Checked);
    list->topLevelItem(5)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(dlg.Label1->text(), QString("0 Securities Selected."));
    dlg.Command4->click();
    QCOMPARE(env.prompts.messageTexts().last(), QString("No Securities Selected."));
    QVERIFY(dlg.isVisible() || dlg.result() != QDialog::Accepted);

    // Unchecking a folder rebuilds the list from the others, pre-checked.
    dlg.ListView2->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);

    // A folder without MetaStock files is said so and dropped.
    dlg.ListView2->item(2)->setCheckState(Qt::Checked);
    QCOMPARE(env.prompts.messageTexts().last(), QString("No MetaStock Files Found."));
    QCOMPARE(env.prompts.calls.last().caption, QString("Quillon"));
    QCOMPARE(dlg.ListView2->count(), 2);

    dlg.Command4->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const QList<DownloadItem> picked = dlg.selectedSecurities();
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0].Symbol, QString("OTHER"));
    QCOMPARE(picked[0].Folder, two.path());
    QCOMPARE(picked[0].NextDate, QDate(2005, 7, 2));
    QCOMPARE(picked[0].LookbackDate, QDate(2005, 5, 27));
    QCOMPARE(quotes::ReadFolders(), (QStringList{one.path(), two.path()}));
}

void DownloadScreensTest::enterInTheFolderBoxAdds()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    QVERIFY(quotes::WriteFolders({"/data/one"}));
    frmDownload dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.Text1->setFocus();
    QTest::keyClicks(dlg.Text1, "/data/two");
    QTest::keyClick(dlg.Text1, Qt::Key_Return);
    QCOMPARE(Texts(dlg.ListView2), (QStringList{"/data/one", "/data/two"}));
    QVERIFY(dlg.isVisible());
    QVERIFY(env.prompts.calls.isEmpty());
}

void DownloadScreensTest::runWindow()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    QTemporaryDir dir;
    MakeSecurity(dir.path(), "A", 20050801);
    MakeSecurity(dir.path(), "B", 20050805);
    MakeSecurity(dir.path(), "C", 20050801);
    server.route(ChartPath("A"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 4), 3), Full(QDate(2005, 8, 5), 4)})));
    server.route(ChartPath("C"), HttpRoute::text(ChartJson({})));
    const QList<DownloadItem> selection = {quotes::ItemFor("A", dir.path(), 20050801, QDate(2005, 8, 6)),
                          quotes::ItemFor("B", dir.path(), 20050805, QDate(2005, 8, 6)),
                          quotes::ItemFor("C", dir.path(), 20050801, QDate(2005, 8, 6))};

    frmDownloadProgress w;
    w.setItems(selection);
    QCOMPARE(w.windowTitle(), QString("Download Progress"));
    QCOMPARE(w.Command1->text(), QString("Cancel"));
    w.show();
    const QString end = "Completed: 1 security brought up to date, 1 already up to date, 1 without data "
                        "(no price rows in the answer).";
    QTRY_COMPARE(env.prompts.messageTexts(), QStringList{end});
    QCOMPARE(env.prompts.calls.last().caption, QString("Quillon"));
    QCOMPARE(env.prompts.calls.last().icon, MessageIcon::Exclamation);
    QCOMPARE(w.lblEnd->text(), end);
    const QStringList shown = Texts(w.lstDownloadComplete);
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], QString("Download Complete : A"));
    QCOMPARE(shown[1], QString("Upto Date : B"));
    QVERIFY2(shown[2].startsWith("No Data Available : C ("), qPrintable(shown[2])); // with why
    QCOMPARE(w.Label7->text(), QString("1"));
    QCOMPARE(w.Label8->text(), QString("1"));
    QCOMPARE(w.Label9->text(), QString("1"));
    QCOMPARE(w.windowTitle(), QString("Download Completed."));
    QCOMPARE(w.PB->value(), 3);
    QCOMPARE(w.PB1->value(), 0);
    QCOMPARE(w.Label1->text(), QString("C"));
    QCOMPARE(w.Label3->text(), QString("Security 3 of 3"));
    QCOMPARE(w.Command1->text(), QString("&Close"));
    QVERIFY(w.isVisible());
    w.Command1->click();
    QVERIFY(!w.isVisible());
}

void DownloadScreensTest::runWindowCloseBoxEndsTheRun()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    QTemporaryDir dir;
    MakeSecurity(dir.path(), "A", 20050801);
    HttpRoute silent;
    silent.silent = true;
    server.route(ChartPath("A"), silent);
    frmDownloadProgress w;
    w.setItems({quotes::ItemFor("A", dir.path(), 20050801, QDate(2005, 8, 6))});
    w.show();
    QTRY_COMPARE(server.requests().size(), 3); // cookie, crumb, the chart in flight
    QVERIFY(w.isRunning());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(w.close());
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!w.isRunning());
    QVERIFY(!w.isVisible());
    QVERIFY(env.prompts.messageTexts().isEmpty());
    QTRY_COMPARE(server.openConnections(), 0);
}

void DownloadScreensTest::runWindowServerGone_data()
{
    QTest::addColumn<int>("answered");   // securities answered before the server stops
    QTest::addColumn<QString>("end");
    QTest::newRow("stopped after the first")
        << 1 << "Completed: 1 security brought up to date, 2 without data (connection refused).";
    QTest::newRow("gone from the start")
        << 0 << "Nothing brought up to date: 3 securities without data (connection refused).";
}

// The server stops answering (its port closed) during a run: each security
// left says why, and the end does not claim success.
void DownloadScreensTest::runWindowServerGone()
{
    QFETCH(int, answered);
    QFETCH(QString, end);
    test::TestEnvironment env;
    test::TempSideFiles side;
    auto server = std::make_unique<LocalHttpServer>();
    PointAt(*server);
    ScriptSession(*server);
    QTemporaryDir dir;
    QList<DownloadItem> selection;
    for (const QString symbol : {"A", "B", "C"}) {
        MakeSecurity(dir.path(), symbol, 20050801);
        server->route(ChartPath(symbol), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 4)})));
        selection << quotes::ItemFor(symbol, dir.path(), 20050801, QDate(2005, 8, 6));
    }
    if (answered == 0)
        server.reset();
    frmDownloadProgress w;
    w.setItems(selection);
    connect(&w.run(), &QuoteRun::lineAdded, &w, [&] {
        if (w.lstDownloadComplete->count() == answered)
            server.reset();
    });
    w.show();
    QTRY_COMPARE(env.prompts.messageTexts(), QStringList{end});
    QCOMPARE(env.prompts.calls.last().icon, MessageIcon::Exclamation);
    QCOMPARE(w.lblEnd->text(), end);
    const QStringList shown = Texts(w.lstDownloadComplete);
    QCOMPARE(shown.size(), 3);
    for (int k = answered; k < 3; ++k)
        QVERIFY2(shown[k].startsWith(QStringLiteral("No Data Available : %1 (Connection refused from http://127.0.0.1:")
                                         .arg(QChar('A' + k))),
                 qPrintable(shown[k]));
    QCOMPARE(w.Label9->text(), QString::number(3 - answered));
}

void DownloadScreensTest::runWindowCancelSaysStopped()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    QTemporaryDir dir;
    MakeSecurity(dir.path(), "A", 20050801);
    MakeSecurity(dir.path(), "B", 20050801);
    server.route(ChartPath("A"), HttpRoute::text(ChartJson({Full(QDate(2005, 8, 5), 4)})));
    HttpRoute silent;
    silent.silent = true;
    server.route(ChartPath("B"), silent);
    frmDownloadProgress w;
    w.setItems({quotes::ItemFor("A", dir.path(), 20050801, QDate(2005, 8, 6)),
                quotes::ItemFor("B", dir.path(), 20050801, QDate(2005, 8, 6)),
                quotes::ItemFor("C", dir.path(), 20050801, QDate(2005, 8, 6))});
    w.show();
    QTRY_COMPARE(server.requests().size(), 4); // cookie, crumb, A, B in flight
    w.Command1->click();
    const QString end = "Stopped after 1 of 3 securities: 1 brought up to date.";
    QTRY_COMPARE(env.prompts.messageTexts(), QStringList{end});
    QCOMPARE(env.prompts.calls.last().icon, MessageIcon::Information);
    QCOMPARE(w.lblEnd->text(), end);
    QCOMPARE(Texts(w.lstDownloadComplete), QStringList{"Download Complete : A"});
    QCOMPARE(w.Command1->text(), QString("&Close"));
}

// Several reasons: counted by kind, the commonest first, without addresses.
void DownloadScreensTest::runWindowReasonsByKind()
{
    test::TestEnvironment env;
    test::TempSideFiles side;
    LocalHttpServer server;
    PointAt(server);
    ScriptSession(server);
    QTemporaryDir dir;
    QList<DownloadItem> selection;
    for (const QString symbol : {"A", "B", "C"}) {
        MakeSecurity(dir.path(), symbol, 20050801);
        selection << quotes::ItemFor(symbol, dir.path(), 20050801, QDate(2005, 8, 6));
    }
    server.route(ChartPath("A"), HttpRoute::text(ChartJson({})));
    server.route(ChartPath("B"), HttpRoute::text("busy", 500));
    server.route(ChartPath("C"), HttpRoute::text("busy", 500));
    frmDownloadProgress w;
    w.setItems(selection);
    w.show();
    QTRY_COMPARE(env.prompts.messageTexts().size(), 1);
    QCOMPARE(env.prompts.messageTexts().first(),
             QString("Nothing brought up to date: 3 securities without data (2 HTTP 500, 1 no price rows in the answer)."));
}

void DownloadScreensTest::runWindowWithoutSelection()
{
    test::TestEnvironment env;
    frmDownloadProgress w;
    w.show();
    QTRY_COMPARE(env.prompts.messageTexts(), QStringList{"No Security Selected."});
    QCOMPARE(env.prompts.calls.last().caption, QString("Zodaz Odediz"));
    QTRY_VERIFY(!w.isVisible());
}

QTEST_MAIN(DownloadScreensTest)
#include "tst_downloadscreens.moc"
