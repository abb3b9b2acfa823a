// The BSE Downloader driven as a user does: fill the folder, click, read
// the log, the last line and the messages.
#include "tst_nse_support.h"

#include "common/Session.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/frmDownloadBSE.h"
#include "support/LocalHttpServer.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

QByteArray udiff(const QByteArray& date)
{
    return "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,XpryDt,FininstrmActlXpryDt,StrkPric,"
           "OptnTp,FinInstrmNm,OpnPric,HghPric,LwPric,ClsPric,LastPric,PrvsClsgPric,UndrlygPric,SttlmPric,OpnIntrst,"
           "ChngInOpnIntrst,TtlTradgVol,TtlTrfVal,TtlNbOfTxsExctd,SsnId,NewBrdLotQty,Rmks,Rsvd1,Rsvd2,Rsvd3,Rsvd4\n"
        + date + ',' + date
        + ",CM,BSE,STK,500325,INE002A01018,RELIANCE,A ,,,,,RELIANCE INDUSTRIES LTD.,1480.00,1492.50,1475.10,1486.90,"
          "1487.00,1478.30,,1486.90,,,412345,613123456.70,23456,F1,1,,,,,\n";
}

QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class BseScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void notPrepared();
    void runThenFailedDay();
    void combinedTickBox();
    void indexWindow();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<TempSideFiles> side_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void BseScreenTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    side_ = std::make_unique<TempSideFiles>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    Settings::setValue(SettingKey::BseDayUrl, base + "/BhavCopy_BSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.CSV");
    Settings::setValue(SettingKey::BseOldDayUrls, base + "/EQ{DD}{MM}{YY}_CSV.ZIP");
    Settings::setValue(SettingKey::BseSpacingMs, "0");
    Session::setDataFolder(QString());
}

void BseScreenTest::cleanup()
{
    server_.reset();
    dir_.reset();
    side_.reset();
    env_.reset();
    Session::setDataFolder(QString());
}

void BseScreenTest::notPrepared()
{
    frmDownloadBSE f;
    QCOMPARE(f.windowTitle(), QStringLiteral("BSE Downloader"));
    f.show();
    f.cmdBeginDownload->click();
    QCOMPARE(env_->prompts.messageTexts(), QStringList{"Data Directory Field is Empty."});
    env_->prompts.clear();
    f.txtDownloadDir->setText(dir_->path());
    f.cmdBeginDownload->click();
    QCOMPARE(env_->prompts.messageTexts(), QStringList{"NO Metastock Data Files Found in the Selected Directory."});
    QVERIFY(server_->requests().isEmpty());
}

void BseScreenTest::runThenFailedDay()
{
    env_->setToday(QDate(2025, 7, 17));
    const QString folder = dir_->path();
    makeSecurities(folder, {"RELIANCE"});
    QVERIFY(ValuesFile::write(folder, QDate(2025, 7, 14)));
    HttpRoute slow = HttpRoute::text(udiff("2025-07-15"));
    slow.delayMs = 400;
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", slow);
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250717_F_0000.CSV", HttpRoute::text(udiff("2025-07-17")));
    Session::setDataFolder(folder);
    frmDownloadBSE f;
    f.show();
    QCOMPARE(f.txtDownloadDir->text(), folder);
    bool sawRunning = false;
    QString progressText;
    QTimer::singleShot(250, &f, [&] {
        sawRunning = !f.cmdClose->isEnabled() && f.cmdBeginDownload->isHidden() && !f.cmdStop->isHidden();
        progressText = f.lblProgress->text();
    });
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QVERIFY(sawRunning);
    QCOMPARE(progressText, QStringLiteral("Asking for 15/07/2025: day 1 of 3, 0 records stored so far"));
    QCOMPARE(items(f.lstDownloader), (QStringList{"15/07/2025 Updated: 1 record", "17/07/2025 Updated: 1 record"}));
    QCOMPARE(f.lblProgress->text(),
             QStringLiteral("Completed: 2 days stored, 1 day without a file. The folder is up to date to 17/07/2025."));
    QVERIFY(f.cmdClose->isEnabled() && !f.cmdBeginDownload->isHidden() && f.cmdStop->isHidden());
    if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
        f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/bse-run-completed.png");
    QCOMPARE(ValuesFile::read(folder), QDate(2025, 7, 17));

    // The next day fails: the run stops there, saying which day and why.
    env_->setToday(QDate(2025, 7, 18));
    env_->prompts.clear();
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250718_F_0000.CSV", HttpRoute::text("busy", 503));
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts().size(), 1);
    const QString message = env_->prompts.messageTexts().front();
    QVERIFY2(message.startsWith("Stopped: 18/07/2025 could not be fetched (HTTP 503"), qPrintable(message));
    QVERIFY2(message.endsWith("The folder is up to date to 17/07/2025."), qPrintable(message));
    QCOMPARE(f.lblProgress->text(), message);
    QCOMPARE(ValuesFile::read(folder), QDate(2025, 7, 17));
    if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
        f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/bse-run-failed.png");
}

void BseScreenTest::combinedTickBox()
{
    env_->setToday(QDate(2025, 7, 15));
    const QString folder = dir_->path();
    makeSecurities(folder, {"RELIANCE"});
    QVERIFY(ValuesFile::write(folder, QDate(2025, 7, 14)));
    server_->route("/BhavCopy_BSE_CM_0_0_0_20250715_F_0000.CSV", HttpRoute::text(udiff("2025-07-15")));
    frmDownloadBSE f;
    f.show();
    f.txtDownloadDir->setText(folder);
    QVERIFY(!f.chkCombined->isChecked());
    f.chkCombined->click();
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QVERIFY(isBseCombined(folder));
    // The mark is shown for the folder, and unticking removes it.
    frmDownloadBSE again;
    again.txtDownloadDir->setText(folder);
    QVERIFY(again.chkCombined->isChecked());
    again.chkCombined->click();
    env_->prompts.clear();
    again.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QVERIFY(!isBseCombined(folder));
}

void BseScreenTest::indexWindow()
{
    env_->setToday(QDate(2004, 1, 2));
    const QString folder = dir_->path() + "/index";
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    Settings::setValue(SettingKey::BseIndexUrl, base + "/index/{YYYY}{MM}{DD}.json");
    const QByteArray row = "{\"Table\":[{\"I_name\":\"BSE SENSEX\",\"I_open\":\"5,900.00\",\"I_high\":\"6,050.10\","
                           "\"I_low\":\"5,890.00\",\"I_close\":\"6,026.59\"},{\"I_name\":\"BSE TECk\",\"I_close\":\"\"}]}";
    server_->route("/index/20031231.json", HttpRoute::text(row));
    server_->route("/index/20040102.json", HttpRoute::text(row));
    frmBSEIndex f;
    QCOMPARE(f.windowTitle(), QStringLiteral("BSE Indices Download"));
    QVERIFY(f.chkCombined->isHidden());
    f.show();
    f.txtDownloadDir->setText(folder);
    // An empty folder: the first day is asked; a cancel starts nothing.
    f.cmdBeginDownload->click();
    QCOMPARE(env_->prompts.callsOf(PromptKind::Input).size(), 1);
    QVERIFY(server_->requests().isEmpty());
    env_->prompts.clear();
    env_->prompts.answerInput(QStringLiteral("31/12/2003"));
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QCOMPARE(items(f.lstDownloader), (QStringList{"31/12/2003 Updated: 1 record, 1 row passed over (no closing value)",
                                                  "01/01/2004 holiday",
                                                  "02/01/2004 Updated: 1 record, 1 row passed over (no closing value)"}));
    QCOMPARE(int(records(folder, "BSESENSEX").size()), 2);
    if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
        f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/bse-index-completed.png");
}

QTEST_MAIN(BseScreenTest)
#include "tst_bse_screen.moc"
