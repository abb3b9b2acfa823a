// The NSE Downloader with the day's corporate actions, driven as a user
// does: pick the folder, Begin Download; the log ends with a line per
// action of the folder's securities, and the folder is adjusted.
#include "NseRunFolder.h"

#include "actions/core/Journal.h"
#include "common/Settings.h"
#include "download/frmDownloadNSE.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace quillon::test::nserun;

class TestNseScreenActions : public QObject {
    Q_OBJECT
private slots:
    void logsEachAction()
    {
        TestEnvironment env;
        env.setToday(QDate(2026, 12, 18));
        LocalHttpServer server;
        QVERIFY(server.isListening());
        Settings::setValue(SettingKey::NseUdiffDayUrl,
                           server.url("").toString() + "/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip");
        Settings::setValue(SettingKey::NseUdiffFrom, QStringLiteral("2024-07-08"));
        Settings::setValue(SettingKey::NseSpacingMs, QStringLiteral("0"));
        Settings::setValue(SettingKey::NseActionsArchiveUrl, server.url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
        for (QDate d(2026, 12, 11); d <= QDate(2026, 12, 18); d = d.addDays(1)) {
            if (d.dayOfWeek() > 5)
                continue;
            server.route(QStringLiteral("/BhavCopy_NSE_CM_0_0_0_%1_F_0000.csv.zip").arg(d.toString("yyyyMMdd")),
                         HttpRoute::text(nsetest::zipOne(QStringLiteral("f.csv"), dayFile(d))));
            const QByteArray rows = d == QDate(2026, 12, 11)
                ? QByteArray("EQ,BONUSCO,Bonus Co,2026-12-15,,,2026-12-15,,,BONUS 1:1\n"
                             "EQ,SPLITCO,Split Co,2026-12-17,,,2026-12-17,,,FVSPLT FRM RS 10 TO RS 2\n"
                             "EQ,OTHERCO,Other Co,2026-12-17,,,2026-12-17,,,BONUS 1:1\n")
                : QByteArray();
            server.route(QStringLiteral("/pr/PR%1.zip").arg(d.toString("ddMMyy")), HttpRoute::text(archive(d, rows)));
        }
        QTemporaryDir dir;
        writeFolder(dir.path());

        frmDownloadNSE screen;
        screen.show();
        screen.txtDownloadDir->setText(dir.path());
        screen.cmdBeginDownload->click();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isRunning(), 15000);
        QStringList log;
        for (int i = 0; i < screen.lstDownloader->count(); ++i)
            log << screen.lstDownloader->item(i)->text();
        QCOMPARE(log.filter("Corporate action").size(), 2);
        QVERIFY2(log.filter(QRegularExpression("^Corporate action: BONUS 1:1 of BONUSCO, ex 2026-12-15: applied \\(entry 1, \\d+ records\\)\\.$")).size() == 1,
                 qPrintable(log.join('\n')));
        QVERIFY2(log.filter(QRegularExpression("^Corporate action: FVSPLT FRM RS 10 TO RS 2 of SPLITCO, ex 2026-12-17: applied \\(entry 2, \\d+ records\\)\\.$")).size() == 1,
                 qPrintable(log.join('\n')));
        QCOMPARE(env.prompts.messageTexts(), QStringList{"Download Completed."});
        const Outcome<actions::Journal> journal = actions::Journal::load(dir.path());
        QVERIFY(journal);
        QCOMPARE(journal->entries().size(), size_t(2));
        QCOMPARE(journal->entries()[1].state, actions::EntryState::Done);
    }
};

QTEST_MAIN(TestNseScreenActions)
#include "tst_nsescreen.moc"
