// The NSE run with the day's corporate actions: a folder with a 1:1 bonus
// and a 10 to 2 split brought up to date over their ex-dates by
// quillon-cli nse-update against a local server (day files and PR
// archives) holds adjusted prices and volumes, the jump report is empty
// on it, and undo gives back, byte for byte, the data files of the same
// run without the actions. A day whose archive fails leaves its prices
// stored and is asked for again by the next run, and so is one a STOP
// cut short.
#include "NseRunFolder.h"

#include "CliCommands.h"
#include "actions/core/Adjustment.h"
#include "actions/core/ExchangeActions.h"
#include "actions/core/NseRunActions.h"
#include "common/Dates.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "download/core/NseUpdate.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <sstream>

using namespace quillon;
using namespace quillon::test;

using namespace quillon::test::nserun;

namespace {

struct CliResult {
    int code = -1;
    QString out, err;
};

CliResult runCli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    CliResult r;
    r.code = cli::Run(args, out, err);
    r.out = QString::fromStdString(out.str());
    r.err = QString::fromStdString(err.str());
    return r;
}

} // namespace

class TestNseRunActions : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<TestEnvironment>();
        env_->setToday(QDate(2026, 12, 18));
        server_ = std::make_unique<LocalHttpServer>();
        QVERIFY(server_->isListening());
        Settings::setValue(SettingKey::NseUdiffDayUrl,
                           server_->url("").toString() + "/BhavCopy_NSE_CM_0_0_0_{YYYY}{MM}{DD}_F_0000.csv.zip");
        Settings::setValue(SettingKey::NseUdiffFrom, QStringLiteral("2024-07-08"));
        Settings::setValue(SettingKey::NseSpacingMs, QStringLiteral("0"));
        for (QDate d(2026, 12, 11); d <= QDate(2026, 12, 21); d = d.addDays(1))
            if (d.dayOfWeek() < 6)
                server_->route(QStringLiteral("/BhavCopy_NSE_CM_0_0_0_%1_F_0000.csv.zip").arg(d.toString("yyyyMMdd")),
                               HttpRoute::text(nsetest::zipOne(QStringLiteral("f.csv"), dayFile(d))));
    }
    void cleanup()
    {
        server_.reset();
        env_.reset();
    }

    void bonusAndSplitOverTheRun()
    {
        // The archive of 11 December announces both, and that of 15
        // December the split again (in two series); 14 December's fails.
        server_->route("/pr/PR111226.zip", HttpRoute::text(archive(QDate(2026, 12, 11),
            "EQ,BONUSCO,Bonus Co,2026-12-15,,,2026-12-15,,,BONUS 1:1\n"
            "BE,BONUSCO,Bonus Co,2026-12-15,,,2026-12-15,,,BONUS 1:1\n"
            "EQ,SPLITCO,Split Co,2026-12-17,,,2026-12-17,,,FVSPLT FRM RS 10 TO RS 2\n"
            "EQ,OTHERCO,Other Co,2026-12-17,,,2026-12-17,,,BONUS 1:1\n")));
        server_->route("/pr/PR141226.zip", HttpRoute::text("busy", 500));
        server_->route("/pr/PR151226.zip", HttpRoute::text(archive(QDate(2026, 12, 15),
            "EQ,SPLITCO,Split Co,2026-12-17,,,2026-12-17,,,FVSPLT FRM RS 10 TO RS 2\n"
            "BE,SPLITCO,Split Co,2026-12-17,,,2026-12-17,,,FVSPLT FRM RS 10 TO RS 2\n"
            "EQ,BONUSCO,Bonus Co,2026-12-18,,,2026-12-18,,,INTDIV - RS 7 PER SH\n")));
        for (const char* d : {"161226", "171226", "181226"})
            server_->route(QStringLiteral("/pr/PR%1.zip").arg(d), HttpRoute::text(archive(QDate(2026, 12, 16), "")));

        // The same folder brought up to date without the actions: what
        // undo is to give back.
        QTemporaryDir plain, dir;
        writeFolder(plain.path());
        writeFolder(dir.path());
        const CliResult without = runCli({"nse-update", plain.path().toStdString()});
        QVERIFY2(without.code == 0, qPrintable(without.err + without.out));
        QVERIFY(!without.out.contains("Corporate action"));
        const std::vector<metastock::Record> bonusBefore = records(plain.path(), "BONUSCO");
        const std::vector<metastock::Record> splitBefore = records(plain.path(), "SPLITCO");

        Settings::setValue(SettingKey::NseActionsArchiveUrl, server_->url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
        const CliResult run = runCli({"nse-update", dir.path().toStdString()});
        QVERIFY2(run.code == 0, qPrintable(run.err + run.out));
        const int bonusDays = int(std::count_if(bonusBefore.begin(), bonusBefore.end(),
                                                [](const metastock::Record& r) { return r.date < 20261215; }));
        const int splitDays = int(std::count_if(splitBefore.begin(), splitBefore.end(),
                                                [](const metastock::Record& r) { return r.date < 20261217; }));
        const QStringList expected = {
            "2026-12-14 Corporate actions not fetched (HTTP 500 from " + server_->url("/pr/PR141226.zip").toString()
                + "): the next run asks for them again.",
            QStringLiteral("Corporate action: BONUS 1:1 of BONUSCO, ex 2026-12-15: applied (entry 1, %1 records).").arg(bonusDays),
            QStringLiteral("Corporate action: FVSPLT FRM RS 10 TO RS 2 of SPLITCO, ex 2026-12-17: applied (entry 2, %1 records).")
                .arg(splitDays),
            "Corporate action: INTDIV - RS 7 PER SH of BONUSCO, ex 2026-12-18: dividend: not applied.",
        };
        for (const QString& line : expected)
            QVERIFY2(run.out.contains(line + "\n"), qPrintable(line + "\n---\n" + run.out));
        QVERIFY(!run.out.contains("OTHERCO"));   // not in the folder: no line in the run's log
        QCOMPARE(actions::readHeldActions(dir.path()).days, QList<QDate>{QDate(2026, 12, 14)});

        // Prices divided, volumes multiplied before each ex-date; the days
        // on and after it as the exchange sent them.
        for (const auto& [symbol, before, exDate, f] :
             {std::tuple{"BONUSCO", &bonusBefore, 20261215, 2.0}, std::tuple{"SPLITCO", &splitBefore, 20261217, 5.0}}) {
            const std::vector<metastock::Record> now = records(dir.path(), symbol);
            QCOMPARE(now.size(), before->size());
            for (size_t i = 0; i < now.size(); ++i) {
                const metastock::Record& a = now[i];
                const metastock::Record& b = (*before)[i];
                QCOMPARE(a.date, b.date);
                const double k = a.date < exDate ? f : 1.0;
                QCOMPARE(float(a.close), float(b.close / k));
                QCOMPARE(float(a.open), float(b.open / k));
                QCOMPARE(float(a.high), float(b.high / k));
                QCOMPARE(float(a.low), float(b.low / k));
                QCOMPARE(float(a.volume), float(b.volume * k));
            }
        }
        const Outcome<actions::JumpReport> jumps = actions::findJumps(dir.path());
        QVERIFY(jumps);
        QVERIFY(jumps->jumps.empty());
        QVERIFY(!actions::findJumps(plain.path())->jumps.empty());   // the unadjusted folder jumps twice
        QCOMPARE(runCli({"jumps", dir.path().toStdString()}).code, 0);

        // Undo gives back the data files byte for byte; the actions found
        // again are not applied again over the undo.
        for (const char* entry : {"2", "1"}) {
            const CliResult undo = runCli({"adjust-undo", dir.path().toStdString(), entry});
            QVERIFY2(undo.code == 0, qPrintable(undo.err));
        }
        QCOMPARE(dataFiles(dir.path()), dataFiles(plain.path()));
        QCOMPARE(dataFiles(dir.path()).size(), 2);

        // The next run asks for 14 December's archive again, first.
        env_->setToday(QDate(2026, 12, 21));
        server_->route("/pr/PR141226.zip", HttpRoute::text(archive(QDate(2026, 12, 14),
            "EQ,BONUSCO,Bonus Co,2026-12-15,,,2026-12-15,,,BONUS 1:1\n")));
        server_->route("/pr/PR211226.zip", HttpRoute::text(archive(QDate(2026, 12, 21), "")));
        const qsizetype asked = server_->requests().size();
        const CliResult next = runCli({"nse-update", dir.path().toStdString()});
        QVERIFY2(next.code == 0, qPrintable(next.err + next.out));
        QStringList paths;
        for (qsizetype i = asked; i < server_->requests().size(); ++i)
            paths << server_->requests()[i].path;
        QVERIFY2(paths.indexOf("/pr/PR141226.zip") >= 0 && paths.indexOf("/pr/PR141226.zip") < paths.indexOf("/pr/PR211226.zip"),
                 qPrintable(paths.join(' ')));
        QVERIFY2(next.out.contains("Corporate action: BONUS 1:1 of BONUSCO, ex 2026-12-15: undone (entry 1): not applied again."),
                 qPrintable(next.out));
        QVERIFY(actions::readHeldActions(dir.path()).days.isEmpty());
    }

    // An action announced before the folder reaches its ex-date waits in
    // the held list and is applied by the run that stores its ex-date.
    void heldUntilDue()
    {
        env_->setToday(QDate(2026, 12, 14));
        QTemporaryDir dir;
        writeFolder(dir.path());
        Settings::setValue(SettingKey::NseActionsArchiveUrl, server_->url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
        server_->route("/pr/PR111226.zip", HttpRoute::text(archive(QDate(2026, 12, 11),
            "EQ,BONUSCO,Bonus Co,2026-12-15,,,2026-12-15,,,BONUS 1:1\n")));
        server_->route("/pr/PR141226.zip", HttpRoute::text(archive(QDate(2026, 12, 14), "")));
        server_->route("/pr/PR151226.zip", HttpRoute::text(archive(QDate(2026, 12, 15), "")));
        const CliResult first = runCli({"nse-update", dir.path().toStdString()});
        QVERIFY2(first.code == 0, qPrintable(first.err + first.out));
        QVERIFY2(first.out.contains("Corporate action: BONUS 1:1 of BONUSCO, ex 2026-12-15: held until BONUSCO has a day on or "
                                    "after the ex-date.\n"),
                 qPrintable(first.out));
        QCOMPARE(actions::readHeldActions(dir.path()).actions.size(), size_t(1));
        QCOMPARE(float(records(dir.path(), "BONUSCO").back().close), float(401.35));

        env_->setToday(QDate(2026, 12, 15));
        const CliResult second = runCli({"nse-update", dir.path().toStdString()});
        QVERIFY2(second.code == 0, qPrintable(second.err + second.out));
        QVERIFY2(second.out.contains(QRegularExpression("BONUS 1:1 of BONUSCO, ex 2026-12-15: applied \\(entry 1, \\d+ records\\)")),
                 qPrintable(second.out));
        QVERIFY(actions::readHeldActions(dir.path()).actions.empty());
        const std::vector<metastock::Record> now = records(dir.path(), "BONUSCO");
        QCOMPARE(now.back().date, 20261215);
        QCOMPARE(float(now[now.size() - 2].close), float(401.35) / 2);
        QVERIFY(actions::findJumps(dir.path())->jumps.empty());
    }

    // STOP while a day's archive is on its way: the run ends at once with
    // the day's prices stored, and the day is asked for again next time.
    void stoppedWhileFetching()
    {
        env_->setToday(QDate(2026, 12, 14));
        QTemporaryDir dir;
        writeFolder(dir.path());
        Settings::setValue(SettingKey::NseActionsArchiveUrl, server_->url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
        test::HttpRoute silent;
        silent.silent = true;
        server_->route("/pr/PR111226.zip", silent);
        NseBhavcopyRun run;
        actions::NseRunActions check;
        run.setExtension(&check);
        QStringList lines;
        connect(&run, &NseBhavcopyRun::extensionLine, this, [&](const QString& line) { lines << line; });
        connect(&run, &NseBhavcopyRun::dayImported, this, [&](const QDate& day, const QString&) {
            if (day == QDate(2026, 12, 11))
                QTimer::singleShot(100, &run, [&] { run.stop(); });
        });
        run.start(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 10000);
        QCOMPARE(run.result().outcome, NseRunResult::Stopped);
        QCOMPARE(run.result().lastImported, QDate(2026, 12, 11));
        QCOMPARE(records(dir.path(), "BONUSCO").back().date, 20261211);
        QCOMPARE(actions::readHeldActions(dir.path()).days, QList<QDate>{QDate(2026, 12, 11)});
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    }

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
};

QTEST_GUILESS_MAIN(TestNseRunActions)
#include "tst_nserun.moc"
