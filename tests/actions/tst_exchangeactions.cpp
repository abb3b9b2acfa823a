// The exchange's corporate-action list: bcDDMMYYYY.csv read from the PR
// archive, applied to a folder once (several series, an action arriving
// again), and quillon-cli actions-update fetching the archives from a
// local server.
#include "ActionFolder.h"

#include "ActionsCommands.h"
#include "actions/core/ExchangeActions.h"
#include "actions/core/Journal.h"
#include "common/Settings.h"
#include "download/tst_nse_support.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::actions;

namespace {

// Ten columns, with the ex-date seventh and the purpose tenth. The rows in these tests leave out
// the dates they do not need but keep the commas.
const QByteArray kHeader = "SERIES,SYMBOL,SECURITY,RECORD_DT,BC_STRT_DT,BC_END_DT,EX_DT,ND_STRT_DT,ND_END_DT,PURPOSE\n";

QByteArray bcFile(const QByteArray& rows)
{
    return kHeader + rows;
}

} // namespace

class TestExchangeActions : public QObject {
    Q_OBJECT
private slots:
    void readsTheList()
    {
        // The rows cover four spellings of the ex-date, a quoted purpose, a dash in place of a
        // date and a row of nothing but commas.
        const QByteArray csv = bcFile(
            "EQ,TCS,Tata Consultancy,15-Jan-2020,,,16-Jan-2020,,,BONUS 1:1\n"
            "BE,TCS,Tata Consultancy,15-Jan-2020,,,16-JAN-2020,,,BONUS 1:1\n"
            "EQ,INFY,Infosys,,,,21/01/2020,,,FVSPLT FRM RS 10 TO RS 2\n"
            "EQ,ITC,ITC Ltd,,,,2020-01-22,,,\"RIGHTS 45:301@PRM RS 290\"\n"
            "EQ,WIPRO,Wipro,,,,-,,,BONUS 1:1\n"
            ",,,,,,,,,\n");
        const Outcome<std::vector<ExchangeAction>> a = readCorporateActions(csv, "bc16012020.csv");
        QVERIFY2(a, qPrintable(a.error()));
        // Six rows give five actions: the empty one is dropped, while the one without an ex-date
        // is kept.
        QCOMPARE(a->size(), size_t(5));
        QCOMPARE((*a)[0].symbol, QStringLiteral("TCS"));
        QCOMPARE((*a)[0].exDate, 20200116);
        QCOMPARE((*a)[1].exDate, 20200116);
        QCOMPARE((*a)[0].reading.factor, 2.0);
        // Rows are counted with the header as row 1, so the first action is row 2, as a reader of
        // the file would count.
        QCOMPARE((*a)[0].source, QStringLiteral("NSE corporate actions bc16012020.csv row 2"));
        QCOMPARE((*a)[2].exDate, 20200121);
        QCOMPARE((*a)[2].reading.factor, 5.0);
        QCOMPARE((*a)[3].exDate, 20200122);
        QCOMPARE((*a)[3].reading.verdict, ActionVerdict::NotApplied);
        // The purpose is readable, but without an ex-date nobody knows which records to change, so
        // the action is left to the user.
        QCOMPARE((*a)[4].reading.verdict, ActionVerdict::ByHand);   // no ex-date
        // A list lacking the needed columns is an error, not an empty list, and so is an empty
        // file.
        QVERIFY(!readCorporateActions("SYMBOL,SERIES\nTCS,EQ\n", "x.csv"));
        QVERIFY(!readCorporateActions("", "x.csv"));

        const QByteArray zip = nsetest::zipOne("bc16012020.csv", csv);
        const Outcome<std::vector<ExchangeAction>> fromZip = readCorporateActionsArchive(zip);
        QVERIFY2(fromZip, qPrintable(fromZip.error()));
        QCOMPARE(fromZip->size(), size_t(5));
        // The archive is a valid zip, but it has no bc file in it, which is an error too.
        QVERIFY(!readCorporateActionsArchive(nsetest::zipOne("Pd16012020.csv", "x")));
        QVERIFY(!readCorporateActionsArchive("not a zip"));
    }

    // Each action once, in ex-date order: the second series' row and the
    // same list again change nothing; a security the folder lacks is named.
    void appliesOnce()
    {
        QTemporaryDir dir;
        test::writeActionFolder(dir.path(), "TCS", 30, test::dayOf(15));
        const QByteArray ex = QByteArray::fromStdString(IsoDateText(test::dayOf(15)));
        const QByteArray csv = bcFile(
            "EQ,TCS,Tata Consultancy,,,," + ex + ",,,BONUS 1:1\n"
            "BE,TCS,Tata Consultancy,,,," + ex + ",,,BONUS 1:1\n"
            "EQ,NOSUCH,No Such,,,,2020-01-05,,,BONUS 1:1\n"
            "EQ,TCS,Tata Consultancy,,,,2020-01-20,,,INT DIV RS 5\n");
        const auto list = readCorporateActions(csv, "bc.csv");
        QVERIFY(list);
        // Starting from -1 shows that the call itself sets the count to 0.
        int failures = -1;
        QStringList lines = applyExchangeActions(dir.path(), *list, &failures);
        QCOMPARE(failures, 0);
        // Four rows give three lines, because the BE row repeats the EQ row's action.
        QCOMPARE(lines.size(), 3);
        // NOSUCH stands third in the file but comes first here, as 5 January lies before 16
        // January. A missing security and a dividend do not count as failures.
        QCOMPARE(lines[0], QStringLiteral("BONUS 1:1 of NOSUCH, ex 2020-01-05: not in the folder."));
        QCOMPARE(lines[1], QStringLiteral("BONUS 1:1 of TCS, ex %1: applied (entry 1, 15 records).")
                               .arg(QString::fromStdString(IsoDateText(test::dayOf(15)))));
        QCOMPARE(lines[2], QStringLiteral("INT DIV RS 5 of TCS, ex 2020-01-20: dividend: not applied."));
        const QByteArray once = test::fileBytes(dir.filePath("F1.DAT"));
        lines = applyExchangeActions(dir.path(), *list, &failures);
        QVERIFY2(lines[1].endsWith("applied already (entry 1)."), qPrintable(lines[1]));
        QCOMPARE(test::fileBytes(dir.filePath("F1.DAT")), once);
        QCOMPARE(Journal::load(dir.path())->entries().size(), size_t(1));
    }

    // actions-update fetches each weekday's archive, passes over a day
    // without one, and applies what it found; a failing day fails the run.
    void actionsUpdate()
    {
        test::TestEnvironment env;
        test::LocalHttpServer server;
        QVERIFY(server.isListening());
        // The placeholders take two digits each, so 2020-01-15 asks for PR150120.zip. With the
        // spacing set to 0 below, the run does not pause between requests.
        Settings::setValue(SettingKey::NseActionsArchiveUrl, server.url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
        Settings::setValue(SettingKey::NseSpacingMs, "0");
        QTemporaryDir dir;
        // 2020-01-15 is a Wednesday; the bonus is ex on the 16th.
        test::writeActionFolder(dir.path(), "TCS", 30, 20200116);
        // Only the 15th gets an archive. The 16th has no route, which must read as a day without a
        // session and not as a failure.
        server.route("/pr/PR150120.zip", test::HttpRoute::text(nsetest::zipOne(
                                             "bc15012020.csv", bcFile("EQ,TCS,Tata Consultancy,,,,16-Jan-2020,,,BONUS 1:1\n"))));
        std::ostringstream out, err;
        int status = cli::ActionsUpdateCommand({dir.path().toStdString(), "--from", "2020-01-15", "--to", "2020-01-16"},
                                               out, err);
        QVERIFY2(status == 0, err.str().c_str());
        QCOMPARE(QString::fromStdString(out.str()),
                 QStringLiteral("2020-01-16: no corporate-action archive (no session that day).\n"
                                "BONUS 1:1 of TCS, ex 2020-01-16: applied (entry 1, 15 records).\n"));
        QCOMPARE(server.requests().size(), 2);

        // A server error differs from an absent archive: the day may have had actions, so the run
        // must end with status 1.
        server.route("/pr/PR160120.zip", test::HttpRoute::text("broken", 500));
        std::ostringstream out2, err2;
        status = cli::ActionsUpdateCommand({dir.path().toStdString(), "--from", "2020-01-15", "--to", "2020-01-19"},
                                           out2, err2);
        QCOMPARE(status, 1);
        // The failing day does not stop the others: the list of the 15th is still fetched and
        // compared with the journal.
        QVERIFY2(out2.str().find("applied already (entry 1)") != std::string::npos, out2.str().c_str());
        QVERIFY2(err2.str().find("2020-01-16") != std::string::npos, err2.str().c_str());
        // The server counts from its start, so this is the 2 requests of the first run plus 3 now.
        QCOMPARE(server.requests().size(), 5);   // Wednesday to Friday; the weekend is not asked for
        std::ostringstream o3, e3;
        // A range that ends before it starts is a usage error.
        QCOMPARE(cli::ActionsUpdateCommand({dir.path().toStdString(), "--from", "2020-01-15", "--to", "2020-01-14"}, o3, e3), 2);
    }

    // A symbol the folder no longer uses reaches its security through the
    // instrument map: by the ISIN the action gives, or one the map knows
    // for the old symbol.
    void throughTheInstrumentMap()
    {
        QTemporaryDir dir;
        test::writeActionFolder(dir.path(), "TMPV", 30, 0);
        QFile map(dir.filePath("instruments.txt"));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write("# quillon instrument map 1\n"
                  "listing,INE155A01022,TATAMOTORS,1998-07-22,2020-01-09,EQ,Tata Motors Limited\n"
                  "listing,INE155A01022,TMPV,2020-01-10,,EQ,Tata Motors Passenger Vehicles Limited\n");
        map.close();
        ExchangeAction byOldSymbol;
        byOldSymbol.symbol = "TATAMOTORS";
        byOldSymbol.exDate = test::dayOf(10);
        byOldSymbol.purpose = "BONUS 1:1";
        byOldSymbol.reading = readPurpose(byOldSymbol.purpose);
        ExchangeAction byIsin = byOldSymbol;
        byIsin.symbol = "TMLNEW";
        byIsin.isin = "INE155A01022";
        byIsin.exDate = test::dayOf(20);
        byIsin.purpose = "FVSPLT FRM RS 10 TO RS 2";
        byIsin.reading = readPurpose(byIsin.purpose);
        int failures = -1;
        const QStringList lines = applyExchangeActions(dir.path(), {byOldSymbol, byIsin}, &failures);
        QCOMPARE(failures, 0);
        // (The folder's closes do not drop: each line ends in a jump warning.)
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("BONUS 1:1 of TATAMOTORS (TMPV in the folder), ex %1: applied (entry 1, 10 records).")
                                         .arg(QString::fromStdString(IsoDateText(test::dayOf(10))))),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("FVSPLT FRM RS 10 TO RS 2 of TMLNEW (TMPV in the folder), ex %1: applied (entry 2, 20 records).")
                                         .arg(QString::fromStdString(IsoDateText(test::dayOf(20))))),
                 qPrintable(lines[1]));
    }

    void siteList_data();
    void siteList();
};

void TestExchangeActions::siteList_data()
{
    QTest::addColumn<bool>("cookies");
    QTest::newRow("home page sets its cookies") << true;
    QTest::newRow("no cookies: 401") << false;
}

// The site's JSON list as the second source: the home page first, then
// the list with its cookies and a Referer; the same split in both lists
// is applied once. Without the session the list answers 401 and the run
// fails, saying why.
void TestExchangeActions::siteList()
{
    QFETCH(bool, cookies);
    test::TestEnvironment env;
    test::LocalHttpServer server;
    QVERIFY(server.isListening());
    Settings::setValue(SettingKey::NseActionsArchiveUrl, server.url("").toString() + "/pr/PR{DD}{MM}{YY}.zip");
    Settings::setValue(SettingKey::NseActionsApiUrl,
                       server.url("").toString() + "/api/corporates-corporateActions?index=equities&from_date={FROM}&to_date={TO}");
    Settings::setValue(SettingKey::NseSpacingMs, "0");
    QTemporaryDir dir;
    test::writeActionFolder(dir.path(), "KMEW", 30, 0);
    server.route("/pr/PR150120.zip", test::HttpRoute::text(nsetest::zipOne(
                                         "bc15012020.csv", bcFile("EQ,KMEW,Knowledge Marine,,,,16-Jan-2020,,,FVSPLT FRM RS 10 TO RS 5\n"))));
    test::HttpRoute home = test::HttpRoute::text("<html>home</html>");
    if (cookies)
        home.headers = {{"Set-Cookie", "nsit=abc123; Path=/"}, {"Content-Type", "text/html"}};
    server.route("/", home);
    server.route("/api/corporates-corporateActions",
                 cookies ? test::HttpRoute::text(
                               R"([{"symbol":"KMEW","series":"EQ","faceVal":"10","subject":"Face Value Split (Sub-Division) - From Rs 10/- Per Share To Rs 5/- Per Share","exDate":"16-Jan-2020","isin":"INE0CJD01011"},
                                   {"symbol":"KMEW","series":"EQ","subject":"Bonus 1:1","exDate":"20-Jan-2020","isin":"-"},
                                   {"symbol":"LALPATHLAB","series":"EQ","subject":"Bonus 1:1","exDate":"-","isin":"INE600L01024"}])")
                         : test::HttpRoute::text(R"({"msg":"unauthorized"})", 401));
    std::ostringstream out, err;
    const int status = cli::ActionsUpdateCommand({dir.path().toStdString(), "--from", "2020-01-15", "--to", "2020-01-15"}, out, err);
    const QString text = QString::fromStdString(out.str());
    QVERIFY2(text.contains("FVSPLT FRM RS 10 TO RS 5 of KMEW, ex 2020-01-16: applied (entry 1, 15 records)."), qPrintable(text));
    QVERIFY(!text.contains("Face Value Split"));   // the site's row of the same split: once
    const QList<test::ReceivedRequest>& asked = server.requests();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[1].path, QStringLiteral("/"));
    QCOMPARE(asked[2].target, QByteArray("/api/corporates-corporateActions?index=equities&from_date=15-01-2020&to_date=15-01-2020"));
    QVERIFY(asked[2].headers.value("referer").startsWith(server.url("/").toString().toLatin1()));
    if (cookies) {
        QVERIFY2(status == 0, err.str().c_str());
        QCOMPARE(asked[2].headers.value("cookie"), QByteArray("nsit=abc123"));
        QVERIFY2(text.contains("Bonus 1:1 of KMEW, ex 2020-01-20: applied (entry 2, 19 records)."), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("Bonus 1:1 of LALPATHLAB, ex [^:]*: no ex-date given: decide by hand.")),
                 qPrintable(text));
    } else {
        QCOMPARE(status, 1);
        QVERIFY(!asked[2].headers.contains("cookie"));
        QVERIFY2(err.str().find("HTTP 401") != std::string::npos && err.str().find("browser session") != std::string::npos,
                 err.str().c_str());
    }
}

QTEST_GUILESS_MAIN(TestExchangeActions)
#include "tst_exchangeactions.moc"
