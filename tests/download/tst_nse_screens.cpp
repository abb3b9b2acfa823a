// The two NSE screens driven as a user does: fill the folder, click, read
// the log and the messages.
#include "tst_nse_support.h"

#include "common/Settings.h"
#include "common/Session.h"
#include "common/ValuesFile.h"
#include "download/frmDownloadNSE.h"
#include "download/frmNSEIndex.h"
#include "support/LocalHttpServer.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// One day file in the classic layout with a single TCS row; the date and the close are the parts
// that vary. The date goes into TIMESTAMP and has to be the day of the route that serves it,
// because a file dated otherwise is not taken as that day's file.
QByteArray day(const QByteArray& date, const QByteArray& close)
{
    return "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n"
           "TCS,EQ,1,2,0.5," + close + ",1,1,10,10," + date + ",1,INE0,\n";
}

// The log lines from top to bottom, so that one comparison checks their text, their order and
// their number.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The window's controls in Tab order (those shown, with a name), from the first.
QStringList tabOrder(QWidget* window)
{
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to the window. isVisibleTo
    // asks whether a control would show if the window did, which lets the tests use a window that
    // was never shown. Names beginning with qt_ belong to Qt's own inner widgets, such as the
    // viewport of a list.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->objectName().isEmpty()
            && !w->objectName().startsWith(QLatin1String("qt_")))
            names << w->objectName();
    return names;
}

// One index row with its date as dd-MM-yyyy. The index is named "Nifty 50" here, but the tests
// read it back from the folder under the symbol NIFTY50.
QByteArray indexDay(const QByteArray& date)
{
    return "Index Name,Index Date,Open Index Value,High Index Value,Low Index Value,Closing Index Value,Volume\n"
           "Nifty 50," + date + ",1,2,0.5,1.5,100\n";
}

} // namespace

class NseScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test slot and cleanup after it, so no test sees the folder,
    // the routes or the prompts of another.
    void init();
    void cleanup();

    void downloaderOpensOnTheCurrentFolder();
    void tabGoesAsTheEyeDoes();
    void downloaderEmptyField();
    void downloaderNotPrepared();
    void downloaderRun();
    void downloaderRefused();
    void downloaderCloseBoxEndsTheRun();
    void downloaderFailedDay();
    void downloaderAddsNewListings();

    void indexFolderFieldEmpty();
    void indexTypedFolderNotStored();
    void indexEnterStarts();
    void indexFromDailyFiles();
    void indexStopEndsTheRun();
    void indexArchiveFailureKeepsTheScreen();
    void indexArchiveSuccessCloses();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<TempSideFiles> side_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Needs a living server_, since the port is read from it; init therefore creates the server
    // before it writes the address settings.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_->port()); }
};

void NseScreensTest::init()
{
    // The environment comes first because a new one puts the settings back to their defaults;
    // values written before it would be lost.
    env_ = std::make_unique<TestEnvironment>();
    side_ = std::make_unique<TempSideFiles>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    // The template has no folders in it, so 23 March 2021 is asked for as
    // /cm23MAR2021bhav.csv.zip. The routes in the tests must spell the path in just that way,
    // month in capitals.
    Settings::setValue(SettingKey::NseClassicDayUrl, base() + "/cm{DD}{MMM}{YYYY}bhav.csv.zip");
    Settings::setValue(SettingKey::NseIndexDayUrl, base() + "/ind_close_all_{DD}{MM}{YYYY}.csv");
    // No pause between requests, so a run over several days takes no longer than the answers do.
    Settings::setValue(SettingKey::NseSpacingMs, "0");
    Session::setDataFolder(QString());
}

void NseScreensTest::cleanup()
{
    // Taken down explicitly rather than left to the member order: the server ends first and the
    // environment last, after everything that was set up on top of it.
    server_.reset();
    dir_.reset();
    side_.reset();
    env_.reset();
    // The session is global state. Without this it would go on naming a temporary folder that dir_
    // has just removed.
    Session::setDataFolder(QString());
}

void NseScreensTest::downloaderOpensOnTheCurrentFolder()
{
    // Set before the screen is constructed: the field is checked without the window ever being
    // shown, so it must be filled by then.
    Session::setDataFolder(dir_->path());
    frmDownloadNSE f;
    QCOMPARE(f.windowTitle(), QStringLiteral("NSE Downloader"));
    QCOMPARE(f.txtDownloadDir->text(), dir_->path());
    // isHidden reads the control's own flag. In a window that is not shown isVisible would be
    // false for every control and prove nothing.
    QVERIFY(f.cmdStop->isHidden());
    // A cancelled picker empties the field and the current folder.
    f.cmdDownloadDir->click();
    // No folder answer was queued, and the prompt then counts as cancelled.
    QCOMPARE(env_->prompts.callsOf(PromptKind::Folder)[0].text, QStringLiteral("Select Folder for Download"));
    QCOMPARE(f.txtDownloadDir->text(), QString());
    QCOMPARE(Session::dataFolder(), QString());
}

void NseScreensTest::tabGoesAsTheEyeDoes()
{
    frmDownloadNSE daily;
    QCOMPARE(tabOrder(&daily),
             (QStringList{"txtDownloadDir", "cmdDownloadDir", "lstDownloader", "cmdBeginDownload", "chkAddNew",
                          "cmdClose"}));
    frmNSEIndex index;
    QCOMPARE(tabOrder(&index), (QStringList{"txtFolder", "Command1", "lstDownloader", "Command2", "cmdClose"}));
}

void NseScreensTest::downloaderEmptyField()
{
    frmDownloadNSE f;
    // Blanks alone count as an empty field, so the text must be trimmed before it is tested.
    f.txtDownloadDir->setText("   ");
    f.cmdBeginDownload->click();
    QCOMPARE(env_->prompts.messageTexts(), QStringList{"Data Directory Field is Empty."});
    QCOMPARE(env_->prompts.calls[0].icon, MessageIcon::None);
}

void NseScreensTest::downloaderNotPrepared()
{
    frmDownloadNSE f;
    // A line left from earlier shows whether a start that is turned down clears the log. It must
    // not: the count is still 1 below. A run that does start clears it, as the second run in
    // downloaderRun shows.
    f.lstDownloader->addItem("from before");
    f.txtDownloadDir->setText(dir_->path());
    f.cmdBeginDownload->click();
    // The folder exists but is empty, with neither values.dat nor securities in it. The screen has
    // to come back to its idle state after the message.
    QCOMPARE(env_->prompts.messageTexts(), QStringList{"NO Metastock Data Files Found in the Selected Directory."});
    QCOMPARE(env_->prompts.calls[0].icon, MessageIcon::Information);
    QVERIFY(f.cmdClose->isEnabled());
    QVERIFY(!f.cmdBeginDownload->isHidden());
    QCOMPARE(f.lstDownloader->count(), 1);
}

void NseScreensTest::downloaderRun()
{
    // Today is the upper end of the run and the date in values.dat the lower one, not included: 22
    // to 24 March gives the two days 23 and 24.
    env_->setToday(QDate(2021, 3, 24));
    const QString folder = dir_->path();
    makeSecurities(folder, {"TCS"});
    QVERIFY(ValuesFile::write(folder, QDate(2021, 3, 22)));
    HttpRoute slow = HttpRoute::text(zipOne("f.csv", day("23-MAR-2021", "1.5")));
    // The first answer takes 400 ms and the timer below looks after 250 ms, so it finds the first
    // day still in flight. Shortening the delay below the timer would break the check of the
    // running state.
    slow.delayMs = 400;
    server_->route("/cm23MAR2021bhav.csv.zip", slow);
    server_->route("/cm24MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("24-MAR-2021", "1.75"))));
    frmDownloadNSE f;
    f.show();
    f.txtDownloadDir->setText(folder);
    bool sawRunning = false;
    QString progressText;
    int progressMaximum = 0;
    // Armed before the click, but it fires later, while QTRY_COMPARE runs the event loop. The
    // state is copied into locals here because it is gone again when the run has ended.
    QTimer::singleShot(250, &f, [&] {
        sawRunning = !f.cmdClose->isEnabled() && f.cmdBeginDownload->isHidden() && !f.cmdStop->isHidden();
        progressText = f.lblProgress->text();
        progressMaximum = f.Progress->maximum();
        // QUILLON_SCREENSHOTS=folder keeps a picture of the run in progress.
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
            f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/nse-run-in-progress.png");
    });
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QVERIFY(sawRunning);
    // The day asked for, day N of M, over a bar across the days.
    QCOMPARE(progressText, QStringLiteral("Asking for 23/03/2021: day 1 of 2, 0 records stored so far"));
    // The bar's maximum is the number of days to ask for, 2 here, not a percentage.
    QCOMPARE(progressMaximum, 2);
    QCOMPARE(items(f.lstDownloader), (QStringList{"23/03/2021 Updated: 1 record", "24/03/2021 Updated: 1 record"}));
    // The newest line is the current one, so the list keeps the latest day in view: row 1 of rows
    // 0 and 1.
    QCOMPARE(f.lstDownloader->currentRow(), 1);
    QVERIFY(f.cmdClose->isEnabled() && !f.cmdBeginDownload->isHidden() && f.cmdStop->isHidden());
    QCOMPARE(f.Progress->value(), f.Progress->maximum());
    QCOMPARE(f.lblProgress->text(), QStringLiteral("Completed: 2 days stored, 0 days without a file. The folder is up to date to 24/03/2021."));
    if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
        f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/nse-run-completed.png");
    QCOMPARE(ValuesFile::read(folder), QDate(2021, 3, 24));

    // STOP pressed during the first day of the next run: the request in
    // flight is aborted at once.
    env_->setToday(QDate(2021, 3, 26));
    // Drops the message of the first run; the waits below count from zero.
    env_->prompts.clear();
    slow = HttpRoute::text(zipOne("f.csv", day("25-MAR-2021", "2")));
    // The answer would come after 300 ms and STOP is pressed after 100 ms, while the request for
    // 25 March is open. The day after it has a route too, so a run that went on would store it and
    // show it in the log.
    slow.delayMs = 300;
    server_->route("/cm25MAR2021bhav.csv.zip", slow);
    server_->route("/cm26MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("26-MAR-2021", "2"))));
    QElapsedTimer clock;
    QTimer::singleShot(100, &f, [&] {
        // Started at the click itself, so the limit below measures how long STOP takes and not how
        // long the run lasted before it.
        clock.start();
        f.cmdStop->click();
    });
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts().size(), 1);
    QVERIFY(clock.elapsed() < 1000);
    // The start emptied the log of the first run, and the stopped day adds no line because nothing
    // of it was stored.
    QCOMPARE(items(f.lstDownloader), QStringList());
    QCOMPARE(env_->prompts.messageTexts(),
             QStringList{"Stopped at 25/03/2021. The folder is up to date to 24/03/2021."});
    QCOMPARE(ValuesFile::read(folder), QDate(2021, 3, 24));
}

void NseScreensTest::downloaderCloseBoxEndsTheRun()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 22)));
    HttpRoute silent;
    // A silent route takes the request and never answers. The run can end here through the close
    // or through its time-out, and the limit of one second tells them apart.
    silent.silent = true;
    server_->route("/cm23MAR2021bhav.csv.zip", silent);
    frmDownloadNSE f;
    f.show();
    f.txtDownloadDir->setText(dir_->path());
    f.cmdBeginDownload->click();
    // Waits until the request has reached the server, so that the window is closed with a request
    // really in flight.
    QTRY_COMPARE(server_->requests().size(), 1);
    QVERIFY(f.isRunning());
    QElapsedTimer clock;
    clock.start();
    // True means that the window accepted the close although its Close button is disabled during a
    // run. The run has ended by the time close returns; the lines below check that without
    // waiting.
    QVERIFY(f.close());
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!f.isRunning());
    QVERIFY(!f.isVisible());
    QCOMPARE(f.lastResult().outcome, NseRunResult::Stopped);
    QVERIFY(env_->prompts.messageTexts().isEmpty()); // closing says nothing more
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 22));
    // Waited for, because the server notices the closed connection only when the event loop runs
    // again.
    QTRY_COMPARE(server_->openConnections(), 0);
}

void NseScreensTest::downloaderFailedDay()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 22)));
    server_->route("/cm23MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("23-MAR-2021", "1.5"))));
    // A 503 is a failure and ends the run, unlike a 404, which is a day without a file. The 23rd
    // before it stays stored, and values.dat stops there.
    server_->route("/cm24MAR2021bhav.csv.zip", HttpRoute::text("busy", 503));
    frmDownloadNSE f;
    f.show();
    f.txtDownloadDir->setText(dir_->path());
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts().size(), 1);
    const QString said = env_->prompts.messageTexts()[0];
    // Checked from both ends because the port in the middle differs from run to run.
    QVERIFY2(said.startsWith("Stopped: 24/03/2021 could not be fetched (HTTP 503 from http://127.0.0.1:")
                 && said.endsWith("/cm24MAR2021bhav.csv.zip). The folder is up to date to 23/03/2021."),
             qPrintable(said));
    QCOMPARE(env_->prompts.calls[0].icon, MessageIcon::Critical);
    QCOMPARE(f.lblProgress->text(), said);
    QCOMPARE(items(f.lstDownloader), QStringList{"23/03/2021 Updated: 1 record"});
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 23));
    QVERIFY(f.cmdClose->isEnabled());
}

void NseScreensTest::downloaderRefused()
{
    env_->setToday(QDate(2021, 3, 23));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 22)));
    // A 403 is told apart from other failures: the message speaks of a refusal and carries the
    // Exclamation icon, where the 503 of downloaderFailedDay is Critical.
    server_->route("/cm23MAR2021bhav.csv.zip", HttpRoute::text("Access Denied", 403));
    frmDownloadNSE f;
    f.txtDownloadDir->setText(dir_->path());
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts().size(), 1);
    const QStringList texts = env_->prompts.messageTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains("refused"), qPrintable(texts[0]));
    QCOMPARE(env_->prompts.calls[0].icon, MessageIcon::Exclamation);
}

// "Add new listings" ticked: a day's symbol the folder lacks becomes a
// security, with a line in the log; the tick is kept for the next time.
void NseScreensTest::downloaderAddsNewListings()
{
    env_->setToday(QDate(2021, 3, 23));
    const QString folder = dir_->path();
    makeSecurities(folder, {"TCS"});
    QVERIFY(ValuesFile::write(folder, QDate(2021, 3, 22)));
    server_->route("/cm23MAR2021bhav.csv.zip",
                   HttpRoute::text(zipOne("f.csv", day("23-MAR-2021", "1.5") + "NEWCO,EQ,1,2,0.5,1.25,1,1,10,10,"
                                                                             "23-MAR-2021,1,INE1,\n")));
    frmDownloadNSE f;
    QVERIFY(!f.chkAddNew->isChecked());
    f.chkAddNew->click();
    QCOMPARE(Settings::value(SettingKey::NseAddNewListings), QStringLiteral("1"));
    f.txtDownloadDir->setText(folder);
    f.cmdBeginDownload->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QCOMPARE(items(f.lstDownloader), (QStringList{"23/03/2021 NEWCO: new listing, security made (NEWCO)",
                                                  "23/03/2021 Updated: 2 records"}));
    QCOMPARE(records(folder, "NEWCO").size(), size_t(1));
    frmDownloadNSE again;
    QVERIFY(again.chkAddNew->isChecked());
}

void NseScreensTest::indexFolderFieldEmpty()
{
    frmNSEIndex f;
    QCOMPARE(f.windowTitle(), QStringLiteral("NSE Indices Download"));
    QCOMPARE(f.txtFolder->text(), QString());
    const QString chosen = dir_->path() + "/idx";
    // Queued before the click, since the message and the picker both come up inside it. The folder
    // chosen is then put in the field and stored, but the download does not start: there is no
    // request until Start is pressed again.
    env_->prompts.answerFolder(chosen);
    f.Command2->click();
    QCOMPARE(env_->prompts.messageTexts(), QStringList{"Folder Field Empty."});
    QCOMPARE(env_->prompts.callsOf(PromptKind::Folder)[0].text, QStringLiteral("Select folder for Index Data"));
    QCOMPARE(f.txtFolder->text(), chosen);
    QCOMPARE(Settings::value(SettingKey::IndexFolder), chosen);
    QCOMPARE(server_->requests().size(), 0);
    // A cancelled picker leaves the stored folder as it was.
    f.Command1->click();
    QCOMPARE(f.txtFolder->text(), QString());
    QCOMPARE(Settings::value(SettingKey::IndexFolder), chosen);
    // A new screen reads the stored folder, so the field emptied by the cancelled picker was a
    // change to that one window.
    frmNSEIndex reopened;
    QCOMPARE(reopened.txtFolder->text(), chosen);
}

void NseScreensTest::indexTypedFolderNotStored()
{
    env_->setToday(QDate(2024, 1, 1));
    frmNSEIndex f;
    f.txtFolder->setText(dir_->path() + "/typed");
    // Cancelling the question for the first day ends the start quietly, with no request and no
    // message. The typed folder is not stored either; in indexFolderFieldEmpty it was the picker
    // that stored one.
    env_->prompts.cancelInput();
    f.Command2->click();
    QCOMPARE(Settings::value(SettingKey::IndexFolder), QString());
    // An empty folder asks for the first day, a year back proposed.
    const auto inputs = env_->prompts.callsOf(PromptKind::Input);
    QCOMPARE(inputs.size(), 1);
    // Today is 1 January 2024, so one year back gives 01/01/2023, written day first.
    QCOMPARE(inputs[0].defaultText, QStringLiteral("01/01/2023"));
    QCOMPARE(server_->requests().size(), 0);
    QVERIFY(env_->prompts.messageTexts().isEmpty());
}

// Enter in the folder box is Start Download, as in the other download
// screens, never the folder picker.
void NseScreensTest::indexEnterStarts()
{
    env_->setToday(QDate(2024, 1, 1));
    frmNSEIndex f;
    f.show();
    // The focus and the key presses below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.txtFolder->setFocus();
    QTest::keyClicks(f.txtFolder, dir_->path() + "/typed");
    env_->prompts.cancelInput();
    QTest::keyClick(f.txtFolder, Qt::Key_Return);
    QCOMPARE(env_->prompts.callsOf(PromptKind::Folder).size(), 0);
    QCOMPARE(env_->prompts.callsOf(PromptKind::Input).size(), 1);   // the first day, as Start asks
    // Enter must not close the dialog either, which a default button wired to Close would do.
    QVERIFY(f.isVisible());
}

void NseScreensTest::indexFromDailyFiles()
{
    // With 1 January as the first day this makes three days. The 2nd has no route and is counted
    // as a day without a file; the run goes on to the 3rd.
    env_->setToday(QDate(2024, 1, 3));
    server_->route("/ind_close_all_01012024.csv", HttpRoute::text(indexDay("01-01-2024")));
    server_->route("/ind_close_all_03012024.csv", HttpRoute::text(indexDay("03-01-2024")));
    frmNSEIndex f;
    f.show();
    const QString folder = dir_->path() + "/idx";
    f.txtFolder->setText(folder);
    env_->prompts.answerInput("01/01/2024");
    f.Command2->click();
    // Checked straight after the click: the run is started within it, and the rest happens in the
    // event loop.
    QVERIFY(!f.cmdClose->isEnabled());
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Completed."});
    QCOMPARE(items(f.lstDownloader), (QStringList{"01/01/2024 Updated: 1 record", "03/01/2024 Updated: 1 record"}));
    QCOMPARE(f.lblProgress->text(), QStringLiteral("Completed: 2 days stored, 1 day without a file. The folder is up to date to 03/01/2024."));
    // The bar counts days dealt with, so it reaches 3 although two days were stored.
    QCOMPARE(f.Progress->value(), 3);
    QVERIFY(f.cmdClose->isEnabled());
    if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS"))
        f.grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/nse-index-completed.png");
    QCOMPARE(int(records(folder, "NIFTY50").size()), 2);
    // The screen stays open after daily files. It closes by itself after the archive, as
    // indexArchiveSuccessCloses shows.
    QVERIFY(f.isVisible());
    QVERIFY(f.Command2->isEnabled());
    QCOMPARE(f.Command2->text(), QStringLiteral("Start Download"));
}

void NseScreensTest::indexStopEndsTheRun()
{
    env_->setToday(QDate(2024, 1, 3));
    server_->route("/ind_close_all_01012024.csv", HttpRoute::text(indexDay("01-01-2024")));
    HttpRoute silent;
    silent.silent = true;
    server_->route("/ind_close_all_02012024.csv", silent);
    frmNSEIndex f;
    f.show();
    const QString folder = dir_->path() + "/idx";
    f.txtFolder->setText(folder);
    env_->prompts.answerInput("01/01/2024");
    f.Command2->click();
    // Two requests mean that 1 January is done and 2 January is in flight, where the silent route
    // holds the run still while the screen is looked at.
    QTRY_COMPARE(server_->requests().size(), 2);
    QTRY_COMPARE(f.lblProgress->text(), QStringLiteral("Asking for 02/01/2024: day 2 of 3, 1 record stored so far"));
    QCOMPARE(f.Progress->maximum(), 3);
    // One day finished out of three; the day being asked for does not count yet.
    QCOMPARE(f.Progress->value(), 1);
    QVERIFY(!f.cmdClose->isEnabled());
    QElapsedTimer clock;
    clock.start();
    f.cmdStop->click();
    QVERIFY(clock.elapsed() < 1000);
    // STOP ends the run before click returns, so the checks from here on need no waiting, apart
    // from the server's view of the connection.
    QVERIFY(!f.isRunning());
    QCOMPARE(env_->prompts.messageTexts(),
             QStringList{"Stopped at 02/01/2024. The folder is up to date to 01/01/2024."});
    QCOMPARE(items(f.lstDownloader), QStringList{"01/01/2024 Updated: 1 record"});
    QVERIFY(f.cmdClose->isEnabled());
    QVERIFY(f.cmdStop->isHidden());
    QTRY_COMPARE(server_->openConnections(), 0);
    f.cmdClose->click();
    QVERIFY(!f.isVisible());
}

void NseScreensTest::indexArchiveFailureKeepsTheScreen()
{
    // With this host set, Start fetches one archive from /downloads/index.zip. The index tests
    // above leave it alone and get daily files.
    Settings::setValue(SettingKey::DownloadSiteHost, base());
    server_->route("/downloads/index.zip", HttpRoute::text("<html>gone</html>", 404));
    frmNSEIndex f;
    f.show();
    f.txtFolder->setText(dir_->path() + "/idx");
    QString captionDuring;
    // Runs at the moment the message comes up, so it catches the caption as the user would see it
    // behind the message, not the one after it.
    env_->prompts.onCall = [&](const PromptCall&) { captionDuring = f.Command2->text(); };
    f.Command2->click();
    QTRY_COMPARE(env_->prompts.messageTexts().size(), 1);
    const QStringList texts = env_->prompts.messageTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith("The index archive could not be downloaded: "), qPrintable(texts[0]));
    QCOMPARE(captionDuring, QStringLiteral("Start Download")); // the screen is idle again when it says so
    QVERIFY(f.isVisible());
    QVERIFY(f.Command2->isEnabled());
    QCOMPARE(f.Command2->text(), QStringLiteral("Start Download"));
}

void NseScreensTest::indexArchiveSuccessCloses()
{
    Settings::setValue(SettingKey::DownloadSiteHost, base());
    // An archive with one entry is enough: the test checks that it is unpacked into the chosen
    // folder, which does not exist beforehand.
    server_->route("/downloads/index.zip", HttpRoute::text(zipOne("MASTER", "m")));
    frmNSEIndex f;
    f.show();
    const QString folder = dir_->path() + "/idx";
    f.txtFolder->setText(folder);
    QString captionDuring;
    env_->prompts.onCall = [&](const PromptCall&) { captionDuring = f.Command2->text(); };
    f.Command2->click();
    QTRY_COMPARE(env_->prompts.messageTexts(), QStringList{"Download Complete."});
    // On success the message comes while the screen still says it is downloading, and the window
    // closes after it. On failure the caption is already back at that point.
    QCOMPARE(captionDuring, QStringLiteral("Downloading...."));
    QCOMPARE(readFile(folder + "/MASTER"), QByteArray("m"));
    QVERIFY(!f.isVisible());
    QCOMPARE(f.result(), int(QDialog::Accepted));
}

// Supplies main with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(NseScreensTest)
#include "tst_nse_screens.moc"
