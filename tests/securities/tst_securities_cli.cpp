// quillon-cli's create, rename, delete and trim: what they do as a fresh
// reader and the strict checker see it, and that bad input is refused with
// a message and a non-zero exit, leaving the folder byte for byte as it was.
#include "SecuritiesTesting.h"

#include "CliCommands.h"
#include "common/ValuesFile.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

#include <sstream>

using namespace quillon;

namespace {

struct CliRun {
    int code;
    QString out;
    QString err;
};

// Runs quillon-cli with the arguments; "%F" stands for the folder.
CliRun runCli(const QStringList& args, const QString& folder)
{
    std::vector<std::string> argv;
    for (QString a : args)
        argv.push_back(a.replace(QStringLiteral("%F"), folder).toStdString());
    std::ostringstream out, err;
    const int code = quillon::cli::Run(argv, out, err);
    return {code, QString::fromStdString(out.str()), QString::fromStdString(err.str())};
}

// AAA with four records, BBB without, and values.dat.
void prepare(const QString& folder)
{
    test::addSecurity(folder, "AAA", "Alpha", {20040105, 20040106, 20040107, 20040108});
    test::addSecurity(folder, "BBB", "Bravo", {});
    QVERIFY(ValuesFile::write(folder, QDate(2004, 1, 2)));
}

} // namespace

class SecuritiesCliTest : public QObject {
    Q_OBJECT

private slots:
    // create makes empty daily securities (the same symbol twice leaves one,
    // an existing one is replaced by an empty one) and writes values.dat in
    // the regional order; with no symbols it writes values.dat alone.
    void create()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        prepare(dir.path());
        const CliRun r = runCli({"create", "%F", "--from", "2004-02-01", "AAA", "NEW=New Co Ltd", "NEW"}, dir.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        const QList<test::Seen> seen = test::securitiesIn(dir.path());
        QStringList shown;
        for (const test::Seen& s : seen) {
            shown << s.symbol + "|" + s.name;
            QVERIFY(s.dates.isEmpty());
        }
        shown.sort();
        QCOMPARE(shown, QStringList({"AAA|AAA", "BBB|Bravo", "NEW|NEW"}));
        QCOMPARE(test::fileBytes(dir.filePath("values.dat")), QByteArray("01/02/2004\r\n"));
        QUILLON_STRICT_CHECK(dir.path());

        QTemporaryDir empty;
        env.setRegional(test::regional("/", "MM/dd/yyyy"));
        QCOMPARE(runCli({"create", "%F", "--from=2004-02-01"}, empty.path()).code, 0);
        QCOMPARE(test::fileBytes(empty.filePath("values.dat")), QByteArray("02/01/2004\r\n"));
        QCOMPARE(ValuesFile::read(empty.path()), QDate(2004, 2, 1));
    }

    // "--" ends the options: what follows is a symbol, also "-X" and
    // "--from=Y" (the symbol "--from" named "Y").
    void createAfterEndOfOptions()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        const CliRun r = runCli({"create", "%F", "--from", "2004-02-01", "--", "-X", "--from=Y"}, dir.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        QStringList shown;
        for (const test::Seen& s : test::securitiesIn(dir.path()))
            shown << s.symbol + "|" + s.name;
        shown.sort();
        QCOMPARE(shown, QStringList({"--from|Y", "-X|-X"}));
        QUILLON_STRICT_CHECK(dir.path());
    }

    void renameDeleteTrim()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        prepare(dir.path());
        QCOMPARE(runCli({"rename", "%F", "AAA", "AAB"}, dir.path()).code, 0);
        QCOMPARE(runCli({"rename", "%F", "BBB", "BBC", "--name", "Bravo Two"}, dir.path()).code, 0);
        QList<test::Seen> seen = test::securitiesIn(dir.path());
        QCOMPARE(seen[0].symbol + "|" + seen[0].name, QStringLiteral("AAB|Alpha"));
        QCOMPARE(seen[0].dates.size(), 4);
        QCOMPARE(seen[1].symbol + "|" + seen[1].name, QStringLiteral("BBC|Bravo Two"));

        CliRun r = runCli({"trim", "%F", "AAB", "--before", "2004-01-05"}, dir.path());
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains("Deleted 1 records"));
        QCOMPARE(runCli({"trim", "%F", "AAB", "--after", "2004-01-08"}, dir.path()).code, 0);
        QCOMPARE(test::datesOf(dir.path(), "AAB"), QList<int32_t>({20040106, 20040107}));
        // Outside the records, or a security without any: nothing to delete.
        QCOMPARE(runCli({"trim", "%F", "AAB", "--before", "2003-12-31"}, dir.path()).code, 0);
        QCOMPARE(runCli({"trim", "%F", "BBC", "--after", "2004-01-01"}, dir.path()).code, 0);
        QCOMPARE(test::datesOf(dir.path(), "AAB"), QList<int32_t>({20040106, 20040107}));

        QCOMPARE(runCli({"delete", "%F", "BBC"}, dir.path()).code, 0);
        QCOMPARE(test::symbolsIn(dir.path()), QStringList{"AAB"});
        QUILLON_STRICT_CHECK(dir.path());
    }

    // Bad input: a message, a non-zero exit, and not a byte changed.
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        const QString longSymbol = QStringLiteral("ABCDEFGHIJKLMNO");
        const QString longName = QString(46, u'n');
        QTest::newRow("create without --from") << QStringList{"create", "%F", "AAA"} << 2;
        QTest::newRow("create, no such day") << QStringList{"create", "%F", "--from", "2004-02-30", "X"} << 2;
        QTest::newRow("create, not ISO") << QStringList{"create", "%F", "--from", "01/01/2004", "X"} << 2;
        QTest::newRow("create, year 1850") << QStringList{"create", "%F", "--from", "1850-01-01", "X"} << 2;
        QTest::newRow("create, no folder") << QStringList{"create", "%F/none", "--from", "2004-01-01", "X"} << 1;
        QTest::newRow("create, long symbol after a good one")
            << QStringList{"create", "%F", "--from", "2004-01-01", "AAA", longSymbol} << 1;
        QTest::newRow("create, long name") << QStringList{"create", "%F", "--from", "2004-01-01", "AAA=" + longName} << 1;
        QTest::newRow("create, empty symbol") << QStringList{"create", "%F", "--from", "2004-01-01", "=Name"} << 1;
        QTest::newRow("create, unknown option") << QStringList{"create", "%F", "--form", "2004-01-01"} << 2;
        QTest::newRow("create, -X without --") << QStringList{"create", "%F", "--from", "2004-01-01", "-X"} << 2;
        QTest::newRow("create, --from after --") << QStringList{"create", "%F", "--", "X", "--from", "2004-01-01"} << 2;
        QTest::newRow("rename, unknown symbol") << QStringList{"rename", "%F", "ZZZ", "YYY"} << 1;
        QTest::newRow("rename onto another") << QStringList{"rename", "%F", "AAA", "BBB"} << 1;
        QTest::newRow("rename, long symbol") << QStringList{"rename", "%F", "AAA", longSymbol} << 1;
        QTest::newRow("rename, long name") << QStringList{"rename", "%F", "AAA", "AAB", "--name", longName} << 1;
        QTest::newRow("rename, two arguments") << QStringList{"rename", "%F", "AAA"} << 2;
        QTest::newRow("delete, unknown symbol") << QStringList{"delete", "%F", "ZZZ"} << 1;
        QTest::newRow("delete, no folder") << QStringList{"delete", "%F/none", "AAA"} << 1;
        QTest::newRow("delete, no symbol") << QStringList{"delete", "%F"} << 2;
        QTest::newRow("trim, both sides")
            << QStringList{"trim", "%F", "AAA", "--before", "2004-01-06", "--after", "2004-01-06"} << 2;
        QTest::newRow("trim, no side") << QStringList{"trim", "%F", "AAA"} << 2;
        QTest::newRow("trim, bad date") << QStringList{"trim", "%F", "AAA", "--before", "2004-1-6"} << 2;
        QTest::newRow("trim, unknown symbol") << QStringList{"trim", "%F", "ZZZ", "--before", "2004-01-06"} << 1;
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        test::TestEnvironment env;
        QTemporaryDir dir;
        prepare(dir.path());
        const auto before = test::folderBytes(dir.path());
        const CliRun r = runCli(args, dir.path());
        QCOMPARE(r.code, code);
        QVERIFY(r.err.startsWith(QStringLiteral("quillon-cli: ")));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(test::folderBytes(dir.path()), before);
    }
};

QTEST_MAIN(SecuritiesCliTest)
#include "tst_securities_cli.moc"
