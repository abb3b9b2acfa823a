// quillon-cli's commands, called the way main() calls them: arguments in,
// text on out and err, an exit code back.
#include "CliCommands.h"
#include "DumpCsv.h"
#include "FaultSeam.h"
#include "StrictCheck.h"
#include "support/Fixtures.h"
#include "metastock/SecurityWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using mstest::snapshot;
using mstest::strictCheck;
using mstest::strictCheckOnce;

// The code starts at -1, which is none of the exit codes the tests expect (0 success, 1 a failed
// run, 2 bad usage), so a Result that was never filled in cannot pass for a real one.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Calls the command code inside the test process instead of starting the program, with string
// streams standing in for the two outputs. Staying in one process is what lets
// importFailsAtEveryWritePoint arm a fault that the import then meets.
Result run(const QStringList& args)
{
    // The program name is not part of the arguments: the first element is the command itself, and
    // an empty list means no command was given.
    std::vector<std::string> argv;
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.code = quillon::cli::Run(argv, out, err);
    r.out = QString::fromStdString(out.str());
    r.err = QString::fromStdString(err.str());
    return r;
}

QString fixture(const QString& relative)
{
    return quillon::test::fixturePath(relative);
}

// Replaces whatever the file held. The result is true only if the open succeeded and the whole
// array was accepted. The file is closed when f leaves scope, so a command run afterwards can read
// it from disk.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// ---- folders written byte by byte ----

QByteArray Mbf(float f)
{
    // Rearranges the bits of an IEEE single: the exponent moves to the top byte and the sign to
    // the bit below it, while the 23 fraction bits stay where they are. The bits are copied with
    // memcpy because reading a float through an integer pointer is undefined in C++.
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    // The exponent with its IEEE bias of 127 still in it. It is 0 for zero and for subnormal
    // values, and the next line turns both into four zero bytes.
    const uint32_t e = (u >> 23) & 0xff;
    // The target layout counts its exponent from a base two higher, hence e + 2. Example: -2.5f is
    // 0xC0200000, so e is 128, the sign is 1 and the fraction 0x200000, which gives 0x82A00000.
    // The exponent has to stay in one byte after the addition, so e may be at most 253.
    const uint32_t m = e == 0 ? 0 : ((e + 2) << 24) | ((u >> 31) << 23) | (u & 0x7fffff);
    return QByteArray(reinterpret_cast<const char*>(&m), 4);
}

// One security as WriteByteFolder lays it out. The caller picks field count, periodicity and row
// contents freely, which allows folders an import would not produce, such as rows out of date
// order or an index entry whose data file is absent.
struct ByteSecurity {
    int fileNumber;
    int fields;
    char periodicity;
    QByteArray symbol;
    // A row must hold exactly `fields` values, as rows are written one after another with nothing
    // between them. The date comes first as a number, for example 1240102 for 2024-01-02.
    std::vector<std::vector<float>> rows;   // in file order; CYYMMDD dates
    bool dataFile = true;
};

// MASTER and the data files of up to 255 securities.
bool WriteByteFolder(const QString& folder, const std::vector<ByteSecurity>& securities)
{
    // The index begins with a header of the same 53 bytes as a security's record. Bytes 0 and 2
    // both receive the number of securities; the callers number their files from 1 without gaps,
    // so it is also the highest file number. One byte each is what limits the folder to 255
    // securities.
    QByteArray master(53, 0);
    master[0] = char(securities.size());
    master[2] = char(securities.size());
    for (const ByteSecurity& s : securities) {
        QByteArray m(53, 0);
        m[0] = char(s.fileNumber);
        m[1] = 0x65;
        // Bytes 3 and 4 describe the data file's records: their length in bytes and their number
        // of 4-byte fields. Seven fields make 28 bytes. They must agree with the rows written
        // below.
        m[3] = char(4 * s.fields);
        m[4] = char(s.fields);
        m.replace(7, 16, QByteArray("Name").leftJustified(16, ' '));
        m[33] = s.periodicity;
        // leftJustified pads with spaces but does not cut, and a longer replacement would make the
        // array grow. A symbol may therefore have at most 14 characters, or the records after it
        // would no longer start at multiples of 53.
        m.replace(36, 14, s.symbol.leftJustified(14, ' '));
        m[50] = m[51] = ' ';
        master += m;
        // Tested after the record has joined the index, so the security stays listed while its
        // file is missing.
        if (!s.dataFile)
            continue;
        // The data file opens with a header as long as one record.
        QByteArray data(4 * s.fields, 0);
        // The stored count includes the header record, hence the + 1, and goes low byte first. For
        // 1743 rows the count is 1744, or 0x06D0, so byte 2 becomes 0xD0 and byte 3 becomes 0x06.
        data[2] = char((s.rows.size() + 1) & 0xff);
        data[3] = char((s.rows.size() + 1) >> 8);
        for (const auto& row : s.rows)
            for (float v : row)
                data += Mbf(v);
        if (!writeFile(QStringLiteral("%1/F%2.DAT").arg(folder).arg(s.fileNumber), data))
            return false;
    }
    return writeFile(folder + "/MASTER", master);
}

// Gives a test its own copy of a prepared folder, so that one start state can serve many runs that
// change it. Subfolders are copied too.
bool copyFolder(const QString& from, const QString& to)
{
    // With an error_code argument the copy reports failure through ec instead of throwing, so
    // callers can check the result with QVERIFY.
    std::error_code ec;
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive, ec);
    return !ec;
}

// What quillon-cli shows of a folder: the listing and every security's dump.
QString shown(const QString& folder)
{
    // Used to compare two folders by content where their bytes may differ. If the listing fails,
    // its error text is returned, so a comparison with a good folder shows the reason in the
    // mismatch.
    const Result list = run({"list", folder});
    if (list.code != 0)
        return "list failed: " + list.err;
    QString out = list.out;
    // The symbols come from the first tab-separated column of the listing itself, so the dumps
    // follow the listing's order and a security the listing drops is missing from both parts.
    for (const QString& line : list.out.split('\n', Qt::SkipEmptyParts))
        out += run({"dump", folder, line.section('\t', 0, 0)}).out;
    return out;
}

// Has to be expanded in the test function itself, because skipping in Qt Test works by returning
// from the function the skip is written in; wrapped in a helper function it would leave only the
// helper.
#define SKIP_WITHOUT_FIXTURES() QUILLON_REQUIRE_FIXTURE("metastock")

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills a
// table, and the slot of the same name without the ending then runs once per row, reading it with
// QFETCH. The tests make their own temporary folders and do not depend on one another;
// refusedImportChangesNothing alone shares folders, and only among its own rows.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void usage_data();
    void usage();
    void commandTableMatchesUsage();
    void version();
    void listFixtures_data();
    void listFixtures();
    void listInconsistentIndex();
    void dumpFixtures_data();
    void dumpFixtures();
    void dumpUnknownSymbolFails();
    void importThenDump();
    void importReplacesAndKeepsOthers();
    void importQuoteFiles_data();
    void importQuoteFiles();
    void badLineImportsNothing_data();
    void badLineImportsNothing();
    void writerRefusalTakesBackTheImport();
    void dumpFolder_data();
    void dumpFolder();
    void dumpFolderMatchesSymbolDumps_data();
    void dumpFolderMatchesSymbolDumps();
    void dumpFolderInParallel();
    void refusedImportChangesNothing_data();
    void refusedImportChangesNothing();
    void lineEnds_data();
    void lineEnds();
    void damagedIndexWarnedAndKept_data();
    void damagedIndexWarnedAndKept();
    void importFailsAtEveryWritePoint_data();
    void importFailsAtEveryWritePoint();
    void fullDiskOnSmallTmpfs();
    void exportOnFullDisk();
};

void TestCli::usage_data()
{
    // Exit code 2 stands for arguments that do not fit a command, as opposed to 1 for a
    // well-formed command that failed. The misspelt --nme has to be rejected rather than passed
    // over, since otherwise the name the user gave would be lost without a word.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("list without folder") << QStringList{"list"} << 2;
    QTest::newRow("dump without folder") << QStringList{"dump"} << 2;
    QTest::newRow("dump, too many arguments") << QStringList{"dump", "/tmp", "A", "B"} << 2;
    QTest::newRow("import without file") << QStringList{"import", "/tmp", "X"} << 2;
    QTest::newRow("import, unknown option") << QStringList{"import", "/tmp", "X", "f.csv", "--nme", "N"} << 2;
    QTest::newRow("import, --name without value") << QStringList{"import", "/tmp", "X", "f.csv", "--name"} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Result r = run(args);
    QCOMPARE(r.code, code);
    // Help that was asked for is a result and goes to out; help shown because of a mistake goes to
    // err. The other stream must be empty in both cases, so a script reading out never takes usage
    // text for data.
    if (code == 0) {
        QVERIFY(r.out.startsWith("Usage: quillon-cli"));
        QVERIFY(r.err.isEmpty());
    } else {
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("Usage: quillon-cli"), qPrintable(r.err));
    }
}

// The command table and the usage text agree: each command's paragraph
// opens with a name of the table ("  name ..." or "  a, b" for aliases), and
// every name of the table has one.
void TestCli::commandTableMatchesUsage()
{
    // Collects the names from both sides and compares them in both directions, so a command added
    // to the table without help fails as surely as help for a command that does not exist.
    QStringList inUsage;
    const QString usage = QString::fromStdString(quillon::cli::UsageText());
    // Exactly two spaces must stand before a lowercase letter or a dash, so lines indented further
    // are not taken for names. For "  a, b" the first group is "a" and the second ", b", with its
    // leading separator.
    static const QRegularExpression paragraph(QStringLiteral("^  ([a-z-][^ ,\\n]*)((?:, [^ ,\\n]+)*)"),
                                              QRegularExpression::MultilineOption);
    for (auto m = paragraph.globalMatch(usage); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        inUsage << one.captured(1);
        // The captured aliases begin with a separator, so the split yields an empty first part,
        // which SkipEmptyParts drops. Without aliases the group is empty and the loop does not
        // run.
        for (const QString& alias : one.captured(2).split(QStringLiteral(", "), Qt::SkipEmptyParts))
            inUsage << alias;
    }
    // A command may have several paragraphs, one for each form of its arguments, and its name
    // would then be collected more than once.
    inUsage.removeDuplicates();
    QStringList inTable;
    for (const quillon::cli::Command& c : quillon::cli::Commands()) {
        QVERIFY2(c.run, c.name.data());
        inTable << QString::fromUtf8(c.name.data(), qsizetype(c.name.size()));
    }
    QStringList missing = inTable;
    // What remains are table names the usage text lacks. -h is exempt: it may be in the table
    // without being described.
    missing.removeIf([&](const QString& n) { return inUsage.contains(n) || n == QStringLiteral("-h"); });
    QVERIFY2(missing.isEmpty(), qPrintable("not in the usage text: " + missing.join(u' ')));
    QStringList unknown = inUsage;
    unknown.removeIf([&](const QString& n) { return inTable.contains(n); });
    QVERIFY2(unknown.isEmpty(), qPrintable("not in the command table: " + unknown.join(u' ')));
    // Every command answers bad usage with the usage text, not "unknown command".
    for (const QString& name : inTable) {
        // Goes through the names of the table, aliases included, and shows that dispatch
        // recognises them. The exit code is left unchecked, as the point is only which complaint
        // is made.
        const Result r = run({name, QStringLiteral("--no-such-option")});
        QVERIFY2(!r.err.contains(QStringLiteral("unknown command")), qPrintable(name));
    }
}

// --version: one line with the name and version, from the program as
// installed too.
void TestCli::version()
{
    const Result r = run({"--version"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty());
    // The pattern is anchored at both ends and includes the line feed, so a second line or
    // trailing text would fail.
    QVERIFY2(QRegularExpression("^quillon-cli \\(Quillon\\) [0-9]+\\.[0-9]+\n$").match(r.out).hasMatch(),
             qPrintable(r.out));
    QVERIFY(run({"--help"}).out.contains("\n  --version\n"));

    // Starts the real program as well, to cover what main() adds around the command code: its
    // output has to equal the text captured in process. waitForFinished also returns false when
    // the program cannot be started, so a wrong path fails here and not at the exit code.
    QProcess cli;
    cli.start(QStringLiteral(QUILLON_CLI), {QStringLiteral("--version")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), r.out);
}

void TestCli::listFixtures_data()
{
    // A listing line has seven tab-separated parts: symbol, name, data file, periodicity, first
    // date, last date and number of records. The small folder also covers files numbered above
    // 255, which end in .MWD instead of .DAT. The intraday security has two records on a single
    // day, so its first and last dates are equal.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("equis_small") << "metastock/equis_small"
        << QStringList{
               ".DJX\t1/100 Dow Jones INDU\tF1.DAT\tD\t1997-09-23\t1997-09-23\t1",
               ".FCHI\tCAC 40 INDICE\tF2.DAT\tD\t1988-08-19\t1988-08-22\t2",
               "AZM.L\tAZM.L\tF256.MWD\tD\t1996-12-31\t1996-12-31\t1",
               ".N225\tNIKKEI 225 INDEX\tF2853.MWD\tD\t1982-01-04\t1982-01-05\t2",
           };
    QTest::newRow("intraday_master_only") << "metastock/intraday_master_only"
        << QStringList{"2HR.DE\tH&R\tF1.DAT\tI\t2013-11-15\t2013-11-15\t2"};
}

void TestCli::listFixtures()
{
    SKIP_WITHOUT_FIXTURES();
    QFETCH(QString, folder);
    QFETCH(QStringList, lines);
    const Result r = run({"list", fixture(folder)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Compared as one text, which fixes the order of the securities and the line feed after the
    // last one too.
    QCOMPARE(r.out, lines.join('\n') + '\n');
}

void TestCli::listInconsistentIndex()
{
    SKIP_WITHOUT_FIXTURES();
    const Result r = run({"list", fixture("metastock/inconsistent_index")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 40);
    // Gathers the data file names in a set. Forty lines with forty different files show that no
    // file was listed twice in place of another, which the line count alone would not reveal.
    QSet<QString> files;
    // The name may be empty, but the symbol may not. The day and record values are left open, and
    // only their form is checked.
    static const QRegularExpression shape(
        R"(^[^\t]+\t[^\t]*\tF\d+\.DAT\tD\t\d{4}-\d\d-\d\d\t\d{4}-\d\d-\d\d\t\d+$)");
    for (const QString& line : lines) {
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        files.insert(line.section('\t', 2, 2));
    }
    QCOMPARE(files.size(), 40);
}

void TestCli::dumpFixtures_data()
{
    // Prices are expected in short decimal form, 79.7 and not the digits of the nearest float. The
    // Time column appears for the intraday security alone.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("csv");
    QTest::newRow(".DJX") << "metastock/equis_small" << ".DJX"
        << "Date,Open,High,Low,Close,Volume,OpenInterest\n"
           "1997-09-23,79.97,80.04,79.29,79.7,0,0\n";
    QTest::newRow(".FCHI") << "metastock/equis_small" << ".FCHI"
        << "Date,Open,High,Low,Close,Volume,OpenInterest\n"
           "1988-08-19,1308.62,1308.62,1308.62,1308.62,0,0\n"
           "1988-08-22,1308.13,1308.13,1308.13,1308.13,0,0\n";
    QTest::newRow("AZM.L, XMASTER") << "metastock/equis_small" << "AZM.L"
        << "Date,Open,High,Low,Close,Volume,OpenInterest\n"
           "1996-12-31,28.5818,28.5818,28.5818,28.5818,0,0\n";
    QTest::newRow(".N225, XMASTER") << "metastock/equis_small" << ".N225"
        << "Date,Open,High,Low,Close,Volume,OpenInterest\n"
           "1982-01-04,7718.84,7718.84,7718.84,7718.84,0,0\n"
           "1982-01-05,7719.34,7719.34,7719.34,7719.34,0,0\n";
    QTest::newRow("intraday") << "metastock/intraday_master_only" << "2HR.DE"
        << "Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
           "2013-11-15,09:05:00,8.585,8.65,8.585,8.65,1713,0\n"
           "2013-11-15,09:15:00,8.591,8.591,8.59,8.59,296,0\n";
}

void TestCli::dumpFixtures()
{
    SKIP_WITHOUT_FIXTURES();
    QFETCH(QString, folder);
    QFETCH(QString, symbol);
    QFETCH(QString, csv);
    const Result r = run({"dump", fixture(folder), symbol});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, csv);
}

void TestCli::dumpUnknownSymbolFails()
{
    SKIP_WITHOUT_FIXTURES();
    // The arguments are well formed, so the exit code is 1 and not 2, and nothing may reach out,
    // not even a header.
    const Result r = run({"dump", fixture("metastock/equis_small"), "NOSUCH"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.startsWith("quillon-cli: "));
    // The prefix alone is 13 characters long, so more than 20 means that a message follows it.
    QVERIFY(r.err.size() > 20);

    const Result missing = run({"list", "/nonexistent/folder"});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.err.startsWith("quillon-cli: "));
}

void TestCli::importThenDump()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString csv = dir.filePath("in.csv");
    // Out of order, no header, quoted fields, CRLF line ends and a blank
    // last line.
    QVERIFY(writeFile(csv, "2024-01-03,11.5,12.25,11,12,3000\r\n"
                           "\"2024-01-02\",\"10\",11,9.5,10.5,2000\r\n"
                           "2023-12-29,9.75,10.125,9.5,10,123456789\r\n\r\n"));
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    Result r = run({"import", folder, "ACME", csv, "--name", "Acme Corporation Limited Holdings"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    r = run({"dump", folder, "ACME"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Five parts: the header, three records and the empty string behind the final line feed.
    QStringList lines = r.out.split('\n');
    QCOMPARE(lines.size(), 5);
    // 123456789 is kept as the float 123456792; which decimal of that float
    // the library hands out (123456790 or 123456792) is its own choice.
    const QString volume = lines[1].section(',', 5, 5);
    // Floats of this size are 8 apart: 123456789 lies between 123456784 and 123456792 and rounds
    // to the latter, and so does 123456790. Converting the printed text back to float therefore
    // accepts either decimal.
    QCOMPARE(static_cast<float>(volume.toDouble()), 123456792.0f);
    // Puts a fixed letter in place of the volume, so the rest of the output can be compared
    // exactly.
    lines[1].replace(volume, QStringLiteral("V"));
    QCOMPARE(lines.join('\n'), QString("Date,Open,High,Low,Close,Volume,OpenInterest\n"
                                       "2023-12-29,9.75,10.125,9.5,10,V,0\n"
                                       "2024-01-02,10,11,9.5,10.5,2000,0\n"
                                       "2024-01-03,11.5,12.25,11,12,3000,0\n"));

    r = run({"list", folder});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The name has 33 characters, more than the 16 of MASTER's name field, and must still come
    // back whole.
    QCOMPARE(r.out, QString("ACME\tAcme Corporation Limited Holdings\tF1.DAT\tD\t2023-12-29\t2024-01-03\t3\n"));
}

void TestCli::importReplacesAndKeepsOthers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    // The two files overlap on 2024-01-03. After both imports AAA has to hold the 2nd from the
    // first file, the 3rd with the second file's values, and the 4th as a new record: three
    // records, not four.
    QVERIFY(writeFile(dir.filePath("a.csv"), "Date,Open,High,Low,Close,Volume\n"
                                             "2024-01-02,1,2,0.5,1.5,10\n"
                                             "2024-01-03,2,3,1.5,2.5,20\n"));
    QVERIFY(writeFile(dir.filePath("b.csv"), "Date,Open,High,Low,Close,Volume\n"
                                             "2024-01-03,4,5,3.5,4.5,40\n"
                                             "2024-01-04,5,6,4.5,5.5,50\n"));
    QCOMPARE(run({"import", folder, "AAA", dir.filePath("a.csv")}).code, 0);
    // Covers the --name=value spelling. AAA was imported without a name and is listed with its
    // symbol in that place.
    QCOMPARE(run({"import", folder, "BBB", dir.filePath("a.csv"), "--name=Second"}).code, 0);
    // The security exists by now, so the name given here must not rename it; the listing below
    // still expects AAA.
    const Result again = run({"import", folder, "AAA", dir.filePath("b.csv"), "--name", "Ignored"});
    QVERIFY2(again.code == 0, qPrintable(again.err));

    QCOMPARE(run({"dump", folder, "AAA"}).out,
             QString("Date,Open,High,Low,Close,Volume,OpenInterest\n"
                     "2024-01-02,1,2,0.5,1.5,10,0\n"
                     "2024-01-03,4,5,3.5,4.5,40,0\n"
                     "2024-01-04,5,6,4.5,5.5,50,0\n"));
    QCOMPARE(run({"list", folder}).out,
             QString("AAA\tAAA\tF1.DAT\tD\t2024-01-02\t2024-01-04\t3\n"
                     "BBB\tSecond\tF2.DAT\tD\t2024-01-02\t2024-01-03\t2\n"));
}

void TestCli::importQuoteFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("lastRow");
    // Adj Close stands before Volume in one layout and after it in the other.
    QTest::newRow("classic, newest first") << "quotes/table_csv_orcl_2000.csv"
        << "2000-01-03,124.62,125.19,111.62,118.12,98122000,0"
        << "2000-12-29,30.87,31.31,28.69,29.06,31655500,0";
    QTest::newRow("successor, oldest first") << "quotes/download_v7_orcl_2014.csv"
        << "2014-01-02,37.78,38.03,37.55,37.84,18162100,0"
        << "2014-12-31,45.45,45.56,44.97,44.97,13269200,0";
}

void TestCli::importQuoteFiles()
{
    SKIP_WITHOUT_FIXTURES();
    QFETCH(QString, file);
    QFETCH(QString, firstRow);
    QFETCH(QString, lastRow);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Result r = run({"import", dir.path(), "ORCL", fixture(file), "--name", "Oracle"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    const Result dump = run({"dump", dir.path(), "ORCL"});
    QVERIFY2(dump.code == 0, qPrintable(dump.err));
    const QStringList lines = dump.out.split('\n', Qt::SkipEmptyParts);
    // One header and 252 records. Together with the two end rows it shows that nothing was dropped
    // or doubled.
    QCOMPARE(lines.size(), 1 + 252);
    QCOMPARE(lines.at(1), firstRow);
    QCOMPARE(lines.last(), lastRow);
    for (int i = 2; i < lines.size(); ++i)
        QVERIFY2(lines.at(i - 1).left(10) < lines.at(i).left(10), qPrintable(lines.at(i)));
}

void TestCli::badLineImportsNothing_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    const QByteArray header = "Date,Open,High,Low,Close,Volume\n";
    const QByteArray good = "2024-02-01,1,2,0.5,1.5,10\n2024-02-02,1,2,0.5,1.5,10\n";
    QTest::newRow("not a date") << header + good + "2024-02-30,1,2,0.5,1.5,10\n" << 4 << "not a date";
    QTest::newRow("other date form") << header + good + "02/03/2024,1,2,0.5,1.5,10\n" << 4 << "not a date";
    QTest::newRow("not a number") << header + good + "2024-02-05,1,2,x,1.5,10\n" << 4 << "Low";
    QTest::newRow("null value") << header + good + "2024-02-05,null,2,1,1.5,10\n" << 4 << "Open";
    // 1e39 is a valid double but exceeds the largest float, about 3.4e38.
    QTest::newRow("too large for the files") << header + good + "2024-02-05,1,2,1,1e39,10\n" << 4 << "Close";
    QTest::newRow("missing field") << header + good + "2024-02-05,1,2,1,1.5\n" << 4 << "fields";
    QTest::newRow("extra field") << header + good + "2024-02-05,1,2,1,1.5,10,7\n" << 4 << "fields";
    QTest::newRow("date twice") << header + good + "2024-02-01,1,2,1,1.5,10\n" << 4 << "line 2";
    QTest::newRow("header without Close") << QByteArray("Date,Open,High,Low,Volume\n") + good << 1 << "Close";
    QTest::newRow("no header, bad first line") << "2024-02-01,1,2,0.5\n" + good << 1 << "fields";
    QTest::newRow("quote left open") << header + good + "2024-02-05,\"1,2,1,1.5,10\n" << 4 << "not closed";
    // The field count is right once the quotes are honoured, so the complaint must be about the
    // value of Open. A reader that split at the inner comma would report the number of fields
    // instead.
    QTest::newRow("quoted comma is one field") << header + good + "2024-02-05,\"1,5\",2,1,1.5,10\n" << 4 << "Open";
}

void TestCli::badLineImportsNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, line);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(dir.filePath("old.csv"), "2024-01-31,7,8,6,7.5,70\n2024-02-01,7,8,6,7.5,70\n"));
    QCOMPARE(run({"import", folder, "OLD", dir.filePath("old.csv")}).code, 0);
    const QString listBefore = run({"list", folder}).out;
    const QString dumpBefore = run({"dump", folder, "OLD"}).out;

    const QString bad = dir.filePath("bad.csv");
    QVERIFY(writeFile(bad, csv));
    // NEW would have to be created and OLD already holds 2024-02-01, so the two runs cover a
    // security left behind, a record replaced and a record added. The listing and the dump taken
    // beforehand show whether any of these happened.
    for (const QString& symbol : {QStringLiteral("NEW"), QStringLiteral("OLD")}) {
        const Result r = run({"import", folder, symbol, bad});
        QCOMPARE(r.code, 1);
        const QString where = QStringLiteral("%1:%2: ").arg(bad).arg(line);
        QVERIFY2(r.err.startsWith("quillon-cli: " + where), qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
    QCOMPARE(run({"list", folder}).out, listBefore);
    QCOMPARE(run({"dump", folder, "OLD"}).out, dumpBefore);
}

void TestCli::writerRefusalTakesBackTheImport()
{
    // A line the file check lets through but the writer refuses (a date out
    // of the writer's range) comes after a replaced and an added record:
    // both are taken back.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    QVERIFY(writeFile(dir.filePath("old.csv"), "2024-01-02,1,2,0.5,1.5,10\n2024-01-03,2,3,1.5,2.5,20\n"));
    QCOMPARE(run({"import", folder, "OLD", dir.filePath("old.csv")}).code, 0);
    const QString before = run({"dump", folder, "OLD"}).out;

    QVERIFY(writeFile(dir.filePath("late.csv"), "Date,Open,High,Low,Close,Volume\n"
                                                "2024-01-03,9,9,9,9,90\n"
                                                "2024-01-04,8,8,8,8,80\n"
                                                "1850-01-04,7,7,7,7,70\n"));
    // For OLD, 2024-01-03 would be a replacement and 2024-01-04 an addition. For NEW the security
    // itself would be new, and the single line expected in the listing at the end shows that it is
    // gone.
    for (const QString& symbol : {QStringLiteral("OLD"), QStringLiteral("NEW")}) {
        const Result r = run({"import", folder, symbol, dir.filePath("late.csv")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("quillon-cli: " + dir.filePath("late.csv") + ":4: "), qPrintable(r.err));
        QVERIFY2(r.err.contains("Nothing was imported."), qPrintable(r.err));
    }
    QCOMPARE(run({"dump", folder, "OLD"}).out, before);
    QCOMPARE(run({"list", folder}).out.count('\n'), 1);
}

// ---- dump of a whole folder ----

void TestCli::dumpFolder_data()
{
    // A stored zero and an absent field must look different: FIVE has volume 0 on 2024-01-03,
    // written as 0, while its open is left blank. The folder also holds EMPTY, a security without
    // records, which adds no rows and is not an error.
    QTest::addColumn<bool>("intraday");
    QTest::addColumn<QString>("csv");
    // 5 fields (no open, no open interest), 6 (no open interest), 7, a
    // symbol that needs quotes, a file stored out of order.
    QTest::newRow("daily") << false
        << "Symbol,Date,Open,High,Low,Close,Volume,OpenInterest\n"
           "FIVE,2024-01-02,,2.5,1.25,2,100,\n"
           "FIVE,2024-01-03,,3,2,2.75,0,\n"
           "SIX,2024-01-05,79.97,80.04,79.29,79.7,20,\n"
           "SIX,2024-01-12,1,2,0.5,1.5,10,\n"
           "\"A,B\",2024-01-02,1,2,0.5,1.5,10,0\n";
    // With an intraday security the table gets a Time column, empty for
    // end-of-day securities.
    QTest::newRow("with intraday") << true
        << "Symbol,Date,Time,Open,High,Low,Close,Volume,OpenInterest\n"
           "FIVE,2024-01-02,,,2.5,1.25,2,100,\n"
           "FIVE,2024-01-03,,,3,2,2.75,0,\n"
           "SIX,2024-01-05,,79.97,80.04,79.29,79.7,20,\n"
           "SIX,2024-01-12,,1,2,0.5,1.5,10,\n"
           "\"A,B\",2024-01-02,,1,2,0.5,1.5,10,0\n"
           "TICK,2024-01-02,09:30:00,8.585,8.65,8.585,8.65,1713,\n"
           "TICK,2024-01-02,09:35:00,8.591,8.591,8.59,8.59,296,\n";
}

void TestCli::dumpFolder()
{
    QFETCH(bool, intraday);
    QFETCH(QString, csv);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The field count decides what the values behind the date mean. Five fields are high, low,
    // close and volume; six put open before high; seven add open interest at the end. SIX is
    // stored with the 12th before the 5th, and the dump has to put them in order.
    std::vector<ByteSecurity> securities = {
        {1, 5, 'D', "FIVE", {{1240102, 2.5f, 1.25f, 2, 100}, {1240103, 3, 2, 2.75f, 0}}},
        {2, 6, 'D', "SIX", {{1240112, 1, 2, 0.5f, 1.5f, 10}, {1240105, 79.97f, 80.04f, 79.29f, 79.7f, 20}}},
        {3, 7, 'D', "A,B", {{1240102, 1, 2, 0.5f, 1.5f, 10, 0}}},
        {4, 7, 'D', "EMPTY", {}},
    };
    if (intraday) {
        // Seven fields mean something else for periodicity I: a time follows the date and there is
        // no open interest. The time is a number too, so 93000 is 09:30:00.
        securities.push_back({5, 7, 'I', "TICK", {{1240102, 93000, 8.585f, 8.65f, 8.585f, 8.65f, 1713},
                                                 {1240102, 93500, 8.591f, 8.591f, 8.59f, 8.59f, 296}}});
        securities.push_back({6, 7, 'D', "GONE", {}, false});
    }
    QVERIFY(WriteByteFolder(dir.path(), securities));
    const Result r = run({"dump", dir.path()});
    QCOMPARE(r.out, csv);
    // The daily folder has no missing file, so a clean exit without messages is expected, and the
    // checks below do not apply to it.
    if (!intraday) {
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.err));
        return;
    }
    // The security without its data file is left out, said, and fails the run.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("quillon-cli: ") && r.err.contains("F6.DAT") && r.err.contains("GONE") &&
                 r.err.count('\n') == 1,
             qPrintable(r.err));

    const Result missing = run({"dump", dir.filePath("nothing")});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.out.isEmpty());
}

void TestCli::dumpFolderMatchesSymbolDumps_data()
{
    QTest::addColumn<QString>("folder");
    for (const char* f : {"metastock/equis_small", "metastock/intraday_master_only", "metastock/inconsistent_index"})
        QTest::newRow(f) << f;
}

void TestCli::dumpFolderMatchesSymbolDumps()
{
    SKIP_WITHOUT_FIXTURES();
    QFETCH(QString, folder);
    // Each security's rows are its own dump's rows behind its symbol, with
    // the fields it lacks empty where its own dump writes 0.
    const Result all = run({"dump", fixture(folder)});
    QVERIFY2(all.code == 0, qPrintable(all.err));
    QStringList rows = all.out.split('\n');
    // The text ends in a line feed, so the split leaves one empty part at the end, which must go
    // before rows are counted.
    QCOMPARE(rows.takeLast(), QString());
    const QString header = rows.takeFirst();
    const Result list = run({"list", fixture(folder)});
    QStringList symbols;
    for (const QString& line : list.out.split('\n', Qt::SkipEmptyParts))
        symbols << line.section('\t', 0, 0);
    // Position in the folder dump, carried across the securities. As it advances once per row of
    // the single dumps and must end at the last row, missing, extra and misplaced rows are all
    // noticed.
    int at = 0;
    for (const QString& symbol : symbols) {
        // A symbol listed twice would make a dump by symbol ambiguous, and its rows could not be
        // matched to one security.
        QVERIFY(symbols.count(symbol) == 1);
        const Result one = run({"dump", fixture(folder), symbol});
        QVERIFY2(one.code == 0, qPrintable(one.err));
        QStringList own = one.out.split('\n');
        own.removeLast();
        // The folder's header is the single dump's header behind "Symbol,". For that to hold, the
        // securities of a folder must all have a Time column or all lack one, so a fixture that
        // mixes them does not fit here.
        QCOMPARE("Symbol," + own.takeFirst(), header);
        for (const QString& expected : own) {
            QVERIFY(at < rows.size());
            QVERIFY2(rows[at].startsWith(symbol + ','), qPrintable(rows[at]));
            const QStringList got = rows[at].mid(symbol.size() + 1).split(',');
            const QStringList want = expected.split(',');
            QCOMPARE(got.size(), want.size());
            // The allowance works one way: the folder dump may leave a cell empty where the single
            // dump has 0, but an empty cell against any other value, or a 0 against a price,
            // fails.
            for (int i = 0; i < got.size(); ++i)
                QVERIFY2(got[i] == want[i] || (got[i].isEmpty() && want[i] == "0"), qPrintable(rows[at]));
            ++at;
        }
    }
    QCOMPARE(at, rows.size());
}

void TestCli::dumpFolderInParallel()
{
    // Enough records for the threads to start: the same text, in folder
    // order, however many threads format it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<ByteSecurity> securities;
    for (int s = 0; s < 40; ++s) {
        // The field count runs through 5, 6, 7 and 8 again and again, so securities of different
        // layouts lie next to each other. The row counts rise from 300 to 1743, which gives the
        // threads uneven shares and about 40,000 rows in all.
        ByteSecurity sec{s + 1, 5 + s % 4, 'D', "S" + QByteArray::number(s), {}};
        for (int r = 0; r < 300 + 37 * s; ++r) {
            // Builds increasing valid dates from 2000-01-01 with 28 days to a month and so 336 to
            // a year. Row 400 is one year (400 / 336), month offset 2 (400 / 28 % 12) and day
            // offset 8 (400 % 28), giving 1010309, or 2001-03-09. Numbers of this size are exact
            // in a float.
            std::vector<float> row{float(1000101 + r / 336 * 10000 + r / 28 % 12 * 100 + r % 28)};
            if (sec.fields == 8)
                row.push_back(100000);
            // Starts after the date, and after the time if there is one. The values depend on
            // security, row and column, so text that ended up in the wrong place would differ.
            for (int c = int(row.size()); c < sec.fields; ++c)
                row.push_back(float(s) + float(r % 1000) / 100.0f + float(c));
            sec.rows.push_back(row);
        }
        securities.push_back(sec);
    }
    // One security without its data file, so that the list of failures is compared across thread
    // counts too, and not just the text.
    securities[7].dataFile = false;
    QVERIFY(WriteByteFolder(dir.path(), securities));
    std::ostringstream one, four, many;
    // The last argument is the number of threads. The single-threaded run is the reference for the
    // runs with four and seven.
    const auto failures = quillon::cli::DumpFolderCsv(dir.path().toStdString(), one, 1);
    QCOMPARE(failures.size(), size_t(1));
    QVERIFY(quillon::cli::DumpFolderCsv(dir.path().toStdString(), four, 4) == failures);
    QVERIFY(quillon::cli::DumpFolderCsv(dir.path().toStdString(), many, 7) == failures);
    QVERIFY(one.str().size() > 100000);
    QVERIFY(one.str() == four.str());
    QVERIFY(one.str() == many.str());
    // Folder order: each symbol's block starts after the one before it.
    const QString text = QString::fromStdString(one.str());
    qsizetype last = 0;
    for (int s = 0; s < 40; ++s) {
        if (s == 7)
            continue;
        // The line feed ties the match to the start of a line and the comma ends the symbol, so S1
        // is not found in S10. The header gives even S0 a line feed in front of it, so its
        // position is above the initial 0.
        const qsizetype at = text.indexOf("\nS" + QString::number(s) + ",");
        QVERIFY2(at > last, qPrintable(QString::number(s)));
        last = at;
    }
}

// Rows that the data library could not store, and files without rows, are
// refused before the folder is touched: no byte changes and no file
// appears, in an empty folder, beside a security, and in a folder whose
// new securities go to XMASTER.
void TestCli::refusedImportChangesNothing_data()
{
    QTest::addColumn<QByteArray>("csv");   // "<dir>", "/dev/..." name a path instead
    QTest::addColumn<QString>("message");
    const QByteArray header = "Date,Open,High,Low,Close,Volume\n";
    const QByteArray good = "2024-02-01,1,2,0.5,1.5,10\n";
    QTest::newRow("year before 1900") << header + good + "1899-12-31,1,2,0.5,1.5,10\n" << ":3: the date 1899-12-31 is outside the years 1900 to 2099";
    QTest::newRow("year after 2099") << header + "2100-01-01,1,2,0.5,1.5,10\n" << ":2: the date 2100-01-01 is outside";
    QTest::newRow("year 0999") << header + good + "0999-06-01,1,2,0.5,1.5,10\n" << ":3: the date 0999-06-01";
    QTest::newRow("+-5") << header + "2024-02-01,+-5,2,0.5,1.5,10\n" << ":2: Open \"+-5\" is not a number";
    QTest::newRow("negative volume") << header + good + "2024-02-02,1,2,0.5,1.5,-5\n" << ":3: Volume \"-5\" is negative";
    QTest::newRow("negative volume, decimals") << header + "2024-02-02,1,2,0.5,1.5,-5.0\n" << ":2: Volume \"-5.0\" is negative";
    QTest::newRow("bad date, no header") << QByteArray("2024-02-30,1,2,0.5,1.5,10\n") + good << ":1: \"2024-02-30\" is not a date";
    // A first line that is not a record could be taken for a header. The expected message is about
    // the date, so a line with an unreadable date and numbers behind it must count as a record.
    QTest::newRow("other date form, no header") << QByteArray("02/03/2024,1,2,0.5,1.5,10\n") << ":1: \"02/03/2024\" is not a date";
    QTest::newRow("empty file") << QByteArray() << "no records to import";
    QTest::newRow("header alone") << header << "no records to import";
    QTest::newRow("blank lines") << QByteArray("\n\r\n  \n") << "no records to import";
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << "no records to import";
    QTest::newRow("a folder") << QByteArray("<dir>") << "is a folder, not a file of quotes";
    QTest::newRow("/dev/null") << QByteArray("/dev/null") << "is a device";
    QTest::newRow("/dev/zero") << QByteArray("/dev/zero") << "is a device";
}

void TestCli::refusedImportChangesNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    static QTemporaryDir folders;   // built once: every row must leave them alone
    static bool built = false;
    // Three start states: a folder with nothing in it, one with a single security, and one past
    // the limit of MASTER.
    const QString empty = folders.filePath("empty"), one = folders.filePath("one"), full = folders.filePath("full");
    if (!built) {
        built = true;
        QVERIFY(QDir().mkpath(empty) && QDir().mkpath(one) && QDir().mkpath(full));
        QVERIFY(writeFile(folders.filePath("one.csv"), "2024-01-31,7,8,6,7.5,70\n"));
        QCOMPARE(run({"import", one, "OLD", folders.filePath("one.csv")}).code, 0);
        // S0 to S255 are 256 securities, one more than MASTER can hold, so XMASTER already exists
        // and a new symbol would go there.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(run({"import", full, QStringLiteral("S%1").arg(i), folders.filePath("one.csv")}).code, 0);
    }
    QTemporaryDir dir;
    QString file = dir.filePath("in.csv");
    if (csv == "<dir>")
        file = dir.path();
    else if (csv.startsWith("/dev/"))
        file = QString::fromUtf8(csv);
    else
        QVERIFY(writeFile(file, csv));
    for (const QString& folder : {empty, one, full}) {
        const auto before = snapshot(folder);
        // NEW is in none of the folders, OLD is in the second and S5 in the third. Between them
        // the runs try to create a security in all three folders and to change an existing one in
        // the last two.
        for (const QString& symbol : {QStringLiteral("NEW"), QStringLiteral("OLD"), QStringLiteral("S5")}) {
            const Result r = run({"import", folder, symbol, file});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.startsWith("quillon-cli: "), qPrintable(r.err));
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
            // The closing sentence has to be a line of its own at the very end, behind the reason.
            QVERIFY2(r.err.endsWith("\nNothing was imported.\n"), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
        QVERIFY2(snapshot(folder) == before, qPrintable(folder));
    }
}

void TestCli::lineEnds_data()
{
    QTest::addColumn<QByteArray>("csv");
    // The four rows describe the same two records and must give the same dump. The files with a
    // header have no Volume column, and the volume then becomes 0; the file without a header gives
    // it as a sixth field.
    QTest::newRow("LF") << QByteArray("Date,Open,High,Low,Close\n2024-01-02,1,2,0.5,1.5\n2024-01-03,2,3,1,2\n");
    QTest::newRow("CR LF") << QByteArray("Date,Open,High,Low,Close\r\n2024-01-02,1,2,0.5,1.5\r\n2024-01-03,2,3,1,2");
    QTest::newRow("CR") << QByteArray("Date,Open,High,Low,Close\r2024-01-02,1,2,0.5,1.5\r2024-01-03,2,3,1,2\r");
    // The doubled CR makes an empty line between the records, which must not count as a bad
    // record, and the last line has no line end at all.
    QTest::newRow("CR, no header") << QByteArray("2024-01-02,1,2,0.5,1.5,0\r\r2024-01-03,2,3,1,2,0");
}

void TestCli::lineEnds()
{
    QFETCH(QByteArray, csv);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("in.csv"), csv));
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    const Result r = run({"import", folder, "ACME", dir.filePath("in.csv")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, QString("Imported 2 records into ACME (new security).\n"));
    QCOMPARE(run({"dump", folder, "ACME"}).out, QString("Date,Open,High,Low,Close,Volume,OpenInterest\n"
                                                       "2024-01-02,1,2,0.5,1.5,0,0\n"
                                                       "2024-01-03,2,3,1,2,0,0\n"));
}

// An index file that disagrees with itself is read as far as it goes and
// named in a warning by list; import refuses the folder, naming the file,
// and changes nothing. What an interrupted writer leaves (EMASTER holding
// the one security being created) is no damage.
void TestCli::damagedIndexWarnedAndKept_data()
{
    // "listed" is the number of securities still shown: 3 where MASTER is whole, 0 when MASTER
    // claims to hold none, and 255 when only those beyond MASTER are lost.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("file");     // named in the warning; empty: no damage
    QTest::addColumn<int>("listed");
    QTest::newRow("EMASTER cut by one byte") << "emaster cut" << "EMASTER" << 3;
    QTest::newRow("MASTER count 0") << "master count" << "MASTER" << 0;
    QTest::newRow("XMASTER count 0") << "xmaster count" << "XMASTER" << 255;
    QTest::newRow("EMASTER misses a MASTER security") << "emaster swap" << "EMASTER" << 3;
    QTest::newRow("EMASTER one ahead (a killed create)") << "emaster ahead" << "" << 3;
}

void TestCli::damagedIndexWarnedAndKept()
{
    QFETCH(QString, damage);
    QFETCH(QString, file);
    QFETCH(int, listed);
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(dir.filePath("q.csv"), "2024-01-02,1,2,0.5,1.5,10\n"));
    // With 300 securities, 255 fit in MASTER and the other 45 are in XMASTER, whose damage is then
    // visible in the listing.
    const int count = damage.startsWith("xmaster") ? 300 : 3;
    for (int i = 0; i < count; ++i) {
        const QStringList extra = i == 2 ? QStringList{"--name", "A name of more than sixteen characters"} : QStringList{};
        QCOMPARE(run(QStringList{"import", folder, QStringLiteral("S%1").arg(i), dir.filePath("q.csv")} + extra).code, 0);
    }
    // Taken before the damage is done, as the folder with EMASTER one ahead has to show exactly
    // the same afterwards.
    const QString showBefore = shown(folder);
    auto bytes = [&](const QString& name) {
        QFile f(folder + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto put = [&](const QString& name, const QByteArray& b) { QVERIFY(writeFile(folder + "/" + name, b)); };
    if (damage == "emaster cut") {
        put("EMASTER", bytes("EMASTER").chopped(1));
    } else if (damage == "master count") {
        QByteArray m = bytes("MASTER");
        // The count occupies two bytes, so both are cleared. The records behind it stay in place,
        // which is what makes the file disagree with itself.
        m[0] = m[1] = 0;
        put("MASTER", m);
    } else if (damage == "xmaster count") {
        QByteArray x = bytes("XMASTER");
        x[10] = x[11] = 0;
        put("XMASTER", x);
    } else if (damage == "emaster swap") {
        QByteArray e = bytes("EMASTER");
        e[192 * 2 + 2] = 9;   // the second record names F9.DAT instead of F2.DAT
        put("EMASTER", e);
    } else if (damage == "emaster ahead") {
        const QByteArray e = bytes("EMASTER");
        // Record 0 is the header, so index 3 is the third security. A copy of it is appended, the
        // header count is raised to 4 and the copy is given file number 4, while MASTER still
        // knows three securities.
        QByteArray ahead = e + e.mid(192 * 3, 192);
        ahead[0] = 4;
        ahead[192 * 4 + 2] = 4;
        put("EMASTER", ahead);
    }
    // Taken after the damage: listing and refused imports must leave the damaged bytes themselves
    // as they are.
    const auto before = snapshot(folder);
    const Result list = run({"list", folder});
    QVERIFY2(list.code == 0, qPrintable(list.err));
    QCOMPARE(list.out.count('\n'), listed);
    if (file.isEmpty()) {
        QVERIFY2(list.err.isEmpty(), qPrintable(list.err));
        QCOMPARE(shown(folder), showBefore);
        const Result r = run({"import", folder, "NEW", dir.filePath("q.csv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Five records are the header, the three old securities and NEW. Had the leftover record
        // been kept and NEW put behind it, there would be six.
        QCOMPARE(bytes("EMASTER").size(), qsizetype(192 * 5));   // mended: parallel to MASTER again
        QVERIFY2(strictCheck(folder, false).isEmpty(), qPrintable(strictCheck(folder, false)));
        return;
    }
    const QString warning = QStringLiteral("quillon-cli: warning: The index file %1 in the folder %2 is damaged (").arg(file, folder);
    QVERIFY2(list.err.startsWith(warning), qPrintable(list.err));
    // An existing security and a new one: the damage must stop both, even where the record of the
    // security asked for is intact.
    for (const QString& symbol : {QStringLiteral("S1"), QStringLiteral("NEW")}) {
        const Result r = run({"import", folder, symbol, dir.filePath("q.csv")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("quillon-cli: The index file " + file + " in the folder " + folder + " is damaged ("),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("Nothing was imported."), qPrintable(r.err));
    }
    QVERIFY(snapshot(folder) == before);
}

// The import with each mutating file call failing in turn: either it is
// whole and reported so (exit 0; a warning when only the index dates could
// not follow), or it is refused with the reason and "Nothing was
// imported." and every byte is as it was.
void TestCli::importFailsAtEveryWritePoint_data()
{
    QTest::addColumn<QString>("base");     // securities the folder holds first
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QByteArray>("csv");
    // These dates lie after the two the folder starts with, so they are appended. In the next text
    // 2024-01-03 is already stored and gets replaced, while 2024-01-12 is appended. Both texts
    // have two records, which the success message checked later relies on.
    const QByteArray later = "Date,Open,High,Low,Close,Volume\n2024-01-10,1,2,0.5,1.5,10\n2024-01-11,2,3,1,2,20\n";
    const QByteArray mixed = "Date,Open,High,Low,Close,Volume\n2024-01-03,9,9,9,9,90\n2024-01-12,3,4,2,3,30\n";
    QTest::newRow("new security, empty folder") << "" << "NEW" << later;
    QTest::newRow("new security") << "OLD" << "NEW" << later;
    QTest::newRow("records appended") << "OLD" << "OLD" << later;
    QTest::newRow("records replaced") << "OLD" << "OLD" << mixed;
    // OLD's index dates lag (as after a kill): the writer mends them when it
    // opens the folder, so a refused import leaves them mended (or as they
    // were, when mending them failed), one that succeeds mends them.
    QTest::newRow("new security, index dates behind") << "OLD lagging" << "NEW" << later;
}

void TestCli::importFailsAtEveryWritePoint()
{
    QFETCH(QString, base);
    QFETCH(QString, symbol);
    QFETCH(QByteArray, csv);
    namespace faults = metastock::detail::faults;
    QTemporaryDir dir;
    const QString start = dir.filePath("start"), csvPath = dir.filePath("in.csv");
    QVERIFY(QDir().mkpath(start));
    QVERIFY(writeFile(dir.filePath("old.csv"), "2024-01-02,1,2,0.5,1.5,10\n2024-01-03,2,3,1.5,2.5,20\n"));
    QVERIFY(writeFile(csvPath, csv));
    // The first word of the base is the security's symbol; a second word, "lagging", asks for the
    // change below.
    if (!base.isEmpty())
        QCOMPARE(run({"import", start, base.section(' ', 0, 0), dir.filePath("old.csv")}).code, 0);
    if (base.endsWith("lagging")) {
        QFile m(start + "/MASTER"), e(start + "/EMASTER");
        // One header record of 53 bytes lies before the first security, and one of 192 bytes in
        // EMASTER. Clearing these ranges makes that security's index dates fall behind its data
        // file. Both files are closed at the end of the block, so the snapshot that follows sees
        // the change.
        QVERIFY(m.open(QIODevice::ReadWrite) && m.seek(53 + 25) && m.write(QByteArray(8, 0)) == 8);
        QVERIFY(e.open(QIODevice::ReadWrite) && e.seek(192 + 64) && e.write(QByteArray(12, 0)) == 12);
        QVERIFY(e.seek(192 + 126) && e.write(QByteArray(4, 0)) == 4);
    }
    const auto before = snapshot(start);
    // The folder as a writer that changes nothing leaves it.
    const QString opened = dir.filePath("opened");
    QVERIFY(copyFolder(start, opened));
    {
        // The inner block destroys the writer before the snapshot is taken, so anything it does on
        // closing is included.
        metastock::SecurityWriter w;
        w.OpenFolder(opened.toStdString());
    }
    const auto mended = snapshot(opened);

    const QString clean = dir.filePath("clean");
    QVERIFY(copyFolder(start, clean));
    // Arming with 0 makes no call fail and only counts. This rehearsal on a copy tells how many
    // places there are to fail, and its result is the content a successful import must show.
    faults::arm(0, 0);
    const Result ok = run({"import", clean, symbol, csvPath});
    const int points = faults::calls();
    faults::disarm();
    QVERIFY2(ok.code == 0 && ok.err.isEmpty(), qPrintable(ok.err));
    const QString after = shown(clean);
    // Without this, a seam that counted nothing would leave the loops below empty and the test
    // would pass without trying a single failure.
    QVERIFY(points > 0);

    QSet<QByteArray> judged;
    int runs = 0;
    // The whole series is repeated for four different errors, as the outcome must carry the
    // system's own text for the one that occurred.
    for (int err : {ENOSPC, EACCES, EROFS, EIO}) {
        const QString reason = QString::fromUtf8(std::strerror(err));
        for (int nth = 1; nth <= points; ++nth) {
            const QString work = dir.filePath(QStringLiteral("run%1").arg(++runs));
            // A fresh copy for each run, so the nth call is always the same step of the import and
            // no run starts from what an earlier one left.
            QVERIFY(copyFolder(start, work));
            // Armed around the import alone; copying the folder and checking it afterwards stay
            // outside the count.
            faults::arm(nth, err);
            const Result r = run({"import", work, symbol, csvPath});
            faults::disarm();
            const QString where = QStringLiteral("call %1 of %2 fails with %3: ").arg(nth).arg(points).arg(reason);
            QVERIFY2(!r.err.contains("taken back"), qPrintable(where + r.err));
            if (r.code != 0) {
                QCOMPARE(r.code, 1);
                QVERIFY2(r.err.contains(reason) && r.err.endsWith("\nNothing was imported.\n"), qPrintable(where + r.err));
                // Two states are allowed after a refusal: the bytes from before, or those left by
                // a writer that merely opened the folder. Anything else would be a trace of the
                // import.
                QVERIFY2(snapshot(work) == before || snapshot(work) == mended,
                         qPrintable(where + "the folder changed: " + r.err));
                continue;
            }
            QVERIFY2(r.out.startsWith("Imported 2 records into " + symbol), qPrintable(where + r.out));
            // A success may come with a warning, but just the one about index dates. The flag is
            // passed on to the strict check, so that dates left behind are accepted when they were
            // reported and not otherwise.
            const bool warned = !r.err.isEmpty();
            if (warned)
                QVERIFY2(r.err.startsWith("quillon-cli: warning: ") && r.err.contains(reason) &&
                             r.err.contains("lag behind the data files"),
                         qPrintable(where + r.err));
            // Holds with and without a warning: what the user is shown must equal the undisturbed
            // import even while the index dates lag.
            QCOMPARE(shown(work), after);
            const QString strict = strictCheckOnce(work, warned, judged);
            QVERIFY2(strict.isEmpty(), qPrintable(where + strict));
        }
    }
}

// A real full disk: a small tmpfs in a user and mount namespace of its own.
void TestCli::fullDiskOnSmallTmpfs()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed, so no small file system can be mounted for the test");
    QTemporaryDir dir;
    // mnt becomes the small file system and exists only inside the script's namespace. Results are
    // therefore copied to out, on the ordinary disk, where the test can read them after the script
    // has ended.
    const QString mount = dir.filePath("mnt"), out = dir.filePath("out"), q = dir.filePath("q");
    QVERIFY(QDir().mkpath(mount) && QDir().mkpath(out) && QDir().mkpath(q));
    auto quotes = [&](const QString& name, int from, int count) {
        QByteArray text = "Date,Open,High,Low,Close,Volume\n";
        // The offsets keep the files' date ranges apart (old.csv covers days 0 to 2, many.csv 10
        // to 3009, few.csv 5000 to 5019), so each import appends and the record counts simply add
        // up.
        QDate day = QDate(2000, 1, 3).addDays(from);
        for (int i = 0; i < count; ++i, day = day.addDays(1))
            text += day.toString(Qt::ISODate).toUtf8() + ",1,2,0.5,1.5," + QByteArray::number(i) + "\n";
        QVERIFY(writeFile(q + "/" + name, text));
    };
    quotes("old.csv", 0, 3);
    quotes("many.csv", 10, 3000);   // 84 KB of records: more than is left
    // Twenty records of 28 bytes are 560 bytes; with the header and three older records the file
    // has 672, well within a page of 4096 that is already allocated.
    quotes("few.csv", 5000, 20);    // fits in the data file's last page
    quotes("more.csv", 5100, 5);
    quotes("later.csv", 5200, 5);
    // Exit 77 means that mounting is not permitted and the test is skipped; 3, 4 and 5 mark
    // preparations that failed. A step runs one import and saves its output, exit code and a copy
    // of the folder, without stopping the script if the import fails. The steps share one folder,
    // so their order matters: the first two must leave it unchanged for the third to find three
    // records.
    const char* script = R"(
set -u
M=$1 OUT=$2 CLI=$3 Q=$4
mount -t tmpfs -o size=256k quillon-test "$M" 2>/dev/null || exit 77
mkdir "$M/data" && "$CLI" import "$M/data" OLD "$Q/old.csv" >/dev/null || exit 3
# Full but for three pages: room for a new security's small files, not for its records.
dd if=/dev/zero of="$M/fill" bs=4096 2>/dev/null
truncate -s -12288 "$M/fill" || exit 4
cp -a "$M/data" "$OUT/before"
step() { "$CLI" import "$M/data" "$2" "$Q/$3" >"$OUT/$1.out" 2>"$OUT/$1.err"; echo $? >"$OUT/$1.rc"; cp -a "$M/data" "$OUT/after-$1"; }
step new NEW many.csv
step old OLD many.csv
# Full to the last byte: new records fit in the data file, the index files do not.
dd if=/dev/zero of="$M/fill2" bs=512 2>/dev/null
step few OLD few.csv
rm -f "$M/fill" "$M/fill2"
step more OLD more.csv
# A read-only file system: said as such, and nothing changes.
mount -o remount,ro "$M" || exit 5
cp -a "$M/data" "$OUT/before-ro"
step ro OLD later.csv
step ronew NEW later.csv
exit 0
)";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -r makes the caller root in a new user namespace and -m gives it mounts of its own, so no
    // real privileges are needed and the mount disappears with the process. The "sh" after the
    // script becomes $0, which makes the mount folder $1.
    p.start(unshare, {"-rm", "sh", "-c", script, "sh", mount, out, QStringLiteral(QUILLON_CLI), q});
    QVERIFY(p.waitForFinished(120000));
    const QByteArray log = p.readAll();
    // unshare itself ends with 1 when namespaces are refused and puts its name in the message,
    // which is why the log is examined as well as the code.
    if (p.exitCode() == 77 || (p.exitCode() == 1 && log.contains("unshare")))
        QSKIP(qPrintable("mounting a small tmpfs is not allowed here (unshare -rm, mount -t tmpfs): " +
                         QString::fromLocal8Bit(log).trimmed()));
    QVERIFY2(p.exitCode() == 0, log.constData());
    auto text = [&](const QString& name) {
        QFile f(out + "/" + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const auto before = snapshot(out + "/before");
    // Guards the comparisons below, which two empty snapshots would satisfy.
    QVERIFY(!before.empty());
    for (const QString& step : {QStringLiteral("new"), QStringLiteral("old")}) {
        QCOMPARE(text(step + ".rc").trimmed(), QString("1"));
        const QString err = text(step + ".err");
        QVERIFY2(err.contains("No space left on device") && err.endsWith("\nNothing was imported.\n"), qPrintable(err));
        QVERIFY2(snapshot(out + "/after-" + step) == before, qPrintable(step + ": the folder changed"));
    }
    // The records are in although the index dates could not be written.
    QCOMPARE(text("few.rc").trimmed(), QString("0"));
    QVERIFY2(text("few.err").startsWith("quillon-cli: warning: ") && text("few.err").contains("No space left on device") &&
                 text("few.err").contains("lag behind"),
             qPrintable(text("few.err")));
    // Three old records and twenty new ones. The failed import of many.csv between them must have
    // added nothing.
    QVERIFY(run({"list", out + "/after-few"}).out.endsWith("\t23\n"));
    // The second argument allows index dates that lag; for the folder after the next import it is
    // false, and the dates have to be right again.
    QVERIFY2(strictCheck(out + "/after-few", true).isEmpty(), qPrintable(strictCheck(out + "/after-few", true)));
    // With room again, the next import brings every index date up to date.
    QCOMPARE(text("more.rc").trimmed(), QString("0"));
    QVERIFY2(text("more.err").isEmpty(), qPrintable(text("more.err")));
    QVERIFY2(strictCheck(out + "/after-more", false).isEmpty(), qPrintable(strictCheck(out + "/after-more", false)));
    const auto readOnly = snapshot(out + "/before-ro");
    // An existing and a new security once more: the first would change files that are there, the
    // second would add one.
    for (const QString& step : {QStringLiteral("ro"), QStringLiteral("ronew")}) {
        QCOMPARE(text(step + ".rc").trimmed(), QString("1"));
        const QString err = text(step + ".err");
        QVERIFY2(err.contains("cannot be written (Read-only file system)") && err.endsWith("\nNothing was imported.\n"),
                 qPrintable(err));
        QVERIFY(snapshot(out + "/after-" + step) == readOnly);
    }
}

// Supplies main() with a QCoreApplication, so no display is needed. The class is declared in this
// source file, so its moc output has to be included here too, which happens at the end.
QTEST_GUILESS_MAIN(TestCli)
// An export that runs out of room keeps the files it completed, whole, and
// leaves nothing of the file it was writing (no part under its name, no
// temporary file).
void TestCli::exportOnFullDisk()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is not installed, so no small file system can be mounted for the test");
    QTemporaryDir dir;
    const QString data = dir.filePath("data"), mount = dir.filePath("mnt"), out = dir.filePath("out"),
                  whole = dir.filePath("whole");
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(mount) && QDir().mkpath(out) && QDir().mkpath(whole));
    // Three securities of about 70 KB of CSV each, into 128 KB.
    for (const char* symbol : {"AAA", "BBB", "CCC"}) {
        QByteArray text = "Date,Open,High,Low,Close,Volume\n";
        QDate day(1990, 1, 1);
        // Six-digit volumes keep the lines equally long, at 36 characters. Two thousand of them
        // are about 72,000 bytes, so one exported file fits in 128 KB and a second one beside it
        // does not.
        for (int i = 0; i < 2000; ++i, day = day.addDays(1))
            text += day.toString(Qt::ISODate).toUtf8() + ",1.25,2.5,0.75,1.5," + QByteArray::number(100000 + i) + "\n";
        const QString file = dir.filePath(QString::fromLatin1(symbol) + ".txt");
        QVERIFY(writeFile(file, text));
        QCOMPARE(run({"import", data, QString::fromLatin1(symbol), file}).code, 0);
    }
    // The same export with enough room, as the reference for the file that survives on the small
    // disk.
    QCOMPARE(run({"export", data, whole}).code, 0);
    // Exports one file per security first, then everything merged into one, with AAA.csv from the
    // first run still taking up its space. ls -A also lists names that begin with a dot, so a
    // hidden temporary file would be noticed. AAA.csv is copied out before the mount disappears.
    const char* script = R"(
set -u
M=$1 CLI=$2 DATA=$3 OUT=$4
mount -t tmpfs -o size=128k quillon-test "$M" 2>/dev/null || exit 77
"$CLI" export "$DATA" "$M" >"$OUT/each.out" 2>"$OUT/each.err"; echo $? >"$OUT/each.rc"
ls -A "$M" >"$OUT/each.ls"; cp "$M"/* "$OUT/"
"$CLI" export "$DATA" "$M" --merge >"$OUT/merge.out" 2>"$OUT/merge.err"; echo $? >"$OUT/merge.rc"
ls -A "$M" >"$OUT/merge.ls"
exit 0
)";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(unshare, {"-rm", "sh", "-c", script, "sh", mount, QStringLiteral(QUILLON_CLI), data, out});
    QVERIFY(p.waitForFinished(120000));
    const QByteArray log = p.readAll();
    if (p.exitCode() == 77 || (p.exitCode() == 1 && log.contains("unshare")))
        QSKIP(qPrintable("mounting a small tmpfs is not allowed here (unshare -rm, mount -t tmpfs): " +
                         QString::fromLocal8Bit(log).trimmed()));
    QVERIFY2(p.exitCode() == 0, log.constData());
    // A file that cannot be read gives an empty string, so a step that left no exit code fails the
    // comparison with "1".
    auto text = [&](const QString& name) {
        QFile f(out + "/" + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Inside this loop `run` is the name of the step and hides the function of the same name.
    for (const QString& run : {QStringLiteral("each"), QStringLiteral("merge")}) {
        QCOMPARE(text(run + ".rc").trimmed(), QString("1"));
        QVERIFY2(text(run + ".err").contains("No space left on device"), qPrintable(text(run + ".err")));
        // Exactly one name after both runs: the finished file stays, while the second security and
        // the merged table leave nothing behind.
        QCOMPARE(text(run + ".ls"), QString("AAA.csv\n"));
    }
    QFile done(out + "/AAA.csv"), reference(whole + "/AAA.csv");
    QVERIFY(done.open(QIODevice::ReadOnly) && reference.open(QIODevice::ReadOnly));
    // Compared byte for byte, since a file cut short would still have the right name.
    QCOMPARE(done.readAll(), reference.readAll());
}

#include "tst_cli.moc"
