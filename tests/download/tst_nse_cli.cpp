// quillon-cli nse-update and nse-index-update against a local archive.
#include "tst_nse_support.h"

#include "CliCommands.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

QByteArray day(const QByteArray& date)
{
    return "SYMBOL,SERIES,OPEN,HIGH,LOW,CLOSE,LAST,PREVCLOSE,TOTTRDQTY,TOTTRDVAL,TIMESTAMP,TOTALTRADES,ISIN,\n"
           "TCS,EQ,1,2,0.5,1.5,1,1,10,10," + date + ",1,INE0,\n";
}

struct Output {
    int code;
    std::string out, err;
};

Output run(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = cli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

class NseCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void update();
    void updateFailures_data();
    void updateFailures();
    void indexUpdate();

private:
    std::unique_ptr<TestEnvironment> env_;
    std::unique_ptr<LocalHttpServer> server_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void NseCliTest::init()
{
    env_ = std::make_unique<TestEnvironment>();
    server_ = std::make_unique<LocalHttpServer>();
    dir_ = std::make_unique<QTemporaryDir>();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    Settings::setValue(SettingKey::NseClassicDayUrl, base + "/cm{DD}{MMM}{YYYY}bhav.csv.zip");
    Settings::setValue(SettingKey::NseIndexDayUrl, base + "/ind_close_all_{DD}{MM}{YYYY}.csv");
    Settings::setValue(SettingKey::NseSpacingMs, "0");
}

void NseCliTest::cleanup()
{
    server_.reset();
    dir_.reset();
    env_.reset();
}

void NseCliTest::update()
{
    env_->setToday(QDate(2021, 3, 24));
    makeSecurities(dir_->path(), {"TCS"});
    QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 21)));
    server_->route("/cm22MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("22-MAR-2021"))));
    server_->route("/cm24MAR2021bhav.csv.zip", HttpRoute::text(zipOne("f.csv", day("24-MAR-2021"))));
    const Output o = run({"nse-update", dir_->path().toStdString()});
    QCOMPARE(o.code, 0);
    QCOMPARE(QString::fromStdString(o.out),
             QStringLiteral("2021-03-22 Updated: 1 record\n2021-03-24 Updated: 1 record\n"
                            "Completed: 2 days stored, 1 day without a file. The folder is up to date to 2021-03-24.\n"));
    QCOMPARE(ValuesFile::read(dir_->path()), QDate(2021, 3, 24));
    QCOMPARE(int(records(dir_->path(), "TCS").size()), 2);
}

void NseCliTest::updateFailures_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("not prepared") << false << 200 << QStringList{} << 1;
    QTest::newRow("refused") << true << 403 << QStringList{} << 1;
    QTest::newRow("no folder given") << true << 200 << QStringList{"nse-update"} << 2;
}

void NseCliTest::updateFailures()
{
    QFETCH(bool, prepared);
    QFETCH(int, status);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    env_->setToday(QDate(2021, 3, 23));
    if (prepared)
        QVERIFY(ValuesFile::write(dir_->path(), QDate(2021, 3, 22)));
    server_->route("/cm23MAR2021bhav.csv.zip", HttpRoute::text("Access Denied", status));
    std::vector<std::string> a{"nse-update", dir_->path().toStdString()};
    if (!args.isEmpty()) {
        a.clear();
        for (const QString& s : args)
            a.push_back(s.toStdString());
    }
    const Output o = run(a);
    QCOMPARE(o.code, code);
    QVERIFY(!o.err.empty());
}

void NseCliTest::indexUpdate()
{
    env_->setToday(QDate(2024, 1, 2));
    server_->route("/ind_close_all_02012024.csv",
                   HttpRoute::text("Index Name,Index Date,Open Index Value,High Index Value,Low Index Value,"
                                   "Closing Index Value,Volume\nNifty 50,02-01-2024,1,2,0.5,1.5,100\n"));
    const std::string folder = (dir_->path() + "/idx").toStdString();
    Output o = run({"nse-index-update", folder});
    QCOMPARE(o.code, 1); // an empty folder needs --from
    QVERIFY(o.err.find("--from") != std::string::npos);
    QCOMPARE(run({"nse-index-update", folder, "--from", "2024-13-01"}).code, 2);
    // Outside the years the files hold, or after today: refused before any request.
    for (const char* from : {"1850-01-01", "2100-01-01", "2024-01-03"}) {
        const Output refused = run({"nse-index-update", folder, "--from", from});
        QCOMPARE(refused.code, 2);
        QVERIFY2(refused.err.find(from) != std::string::npos, refused.err.c_str());
    }
    QCOMPARE(server_->requests().size(), 0);
    o = run({"nse-index-update", folder, "--from", "2024-01-01"});
    QCOMPARE(o.code, 0);
    QCOMPARE(QString::fromStdString(o.out), QStringLiteral("2024-01-02 Updated: 1 record\n"
                            "Completed: 1 day stored, 1 day without a file. The folder is up to date to 2024-01-02.\n"));
    QCOMPARE(int(records(QString::fromStdString(folder), "NIFTY50").size()), 1);
}

QTEST_MAIN(NseCliTest)
#include "tst_nse_cli.moc"
