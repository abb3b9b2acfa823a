// Reading symbols.csv: fields three at a time across the whole file, quoted
// fields, blanks, the ANSI encoding, a missing file, and the shipped list.
#include "common/SymbolList.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;

namespace {

// Entries as "Name|Symbol|Group" for compact comparisons.
QStringList entryTexts()
{
    // Relies on the table that the latest ReadSymbolList call left behind, so a test has to read
    // its file first and call this before another read replaces the entries.
    QStringList out;
    for (const SymbolEntry& e : std::as_const(SymbolEntries))
        out << e.Name + u'|' + e.Symbol + u'|' + e.Group;
    return out;
}

} // namespace

// ReadSymbolList fills the shared SymbolEntries and SymbolCount, so the tests check both right
// after the call they concern. Qt Test runs read once per row of read_data, and rows do not add up
// because a new read replaces the table.
class SymbolListTest : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void windows1252();
    void missingFileEmptiesTable();
    void shippedList();
    void pathIsProgramFolder();
};

void SymbolListTest::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain") << QByteArray("Infosys Ltd,INFY.NS,NSE\nWipro Ltd,WIPRO.NS,NSE\n")
                           << QStringList{"Infosys Ltd|INFY.NS|NSE", "Wipro Ltd|WIPRO.NS|NSE"};
    // The comma inside quotes belongs to the field, so this line holds three fields and not five.
    QTest::newRow("quoted comma")
        << QByteArray("\"Amazon.com, Inc.\",AMZN,\"US, Large\"\n")
        << QStringList{"Amazon.com, Inc.|AMZN|US, Large"};
    // Blanks and tabs are trimmed outside the quotes and inside them too: " US " comes out as US.
    QTest::newRow("blanks around fields")
        << QByteArray("  Apple Inc.  ,\tAAPL ,  \" US \"  \n")
        << QStringList{"Apple Inc.|AAPL|US"};
    QTest::newRow("CRLF, no final line end")
        << QByteArray("A,a,G\r\nB,b,G") << QStringList{"A|a|G", "B|b|G"};
    // A short line pulls the next line's first field into its record and
    // shifts every record after it.
    QTest::newRow("short line shifts the rest")
        << QByteArray("A,a\nB,b,G\nC,c,G\nD,d,G\n")
        << QStringList{"A|a|B", "b|G|C", "c|G|D"};
    // The seven fields are cut as A a G, then extra B b. The last G is left without a full record
    // and is dropped.
    QTest::newRow("long line shifts the rest")
        << QByteArray("A,a,G,extra\nB,b,G\n") << QStringList{"A|a|G", "extra|B|b"};
    // Commas decide the number of fields, so ",b," is three fields with b in the middle. Skipping
    // the empty ones would shift the records that follow.
    QTest::newRow("empty fields count") << QByteArray("A,,G\n,b,\n")
                                        << QStringList{"A||G", "|b|"};
    // A line that is empty or holds just blanks adds no field at all. If it counted as one empty
    // field, the next record would start one field early.
    QTest::newRow("empty lines hold no field")
        << QByteArray("\nA,a,G\n\n   \nB,b,G\n\n") << QStringList{"A|a|G", "B|b|G"};
    // A doubled quote inside a quoted field stands for one quote, and whatever follows the closing
    // quote up to the comma is thrown away.
    QTest::newRow("doubled quote, text after closing quote")
        << QByteArray("\"The \"\"Best\"\" Co\" ignored,BST,G\n")
        << QStringList{"The \"Best\" Co|BST|G"};
    // Without a closing quote the commas no longer separate, so the first line becomes the single
    // field Broken,X,G. The next line gives B and b to complete the record, and its G is left
    // over.
    QTest::newRow("unclosed quote ends at the line end")
        << QByteArray("\"Broken,X,G\nB,b,G\n") << QStringList{"Broken,X,G|B|b"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // The mark must not become part of the first name, and the bytes C3 A9 must be read as one é.
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBFNestl\xC3\xA9,NESN.SW,CH\n") << QStringList{QString::fromUtf8("Nestlé|NESN.SW|CH")};
}

void SymbolListTest::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("symbols.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closed before the read, so that buffered bytes are in the file when ReadSymbolList opens it.
    f.close();

    ReadSymbolList(path);
    QCOMPARE(entryTexts(), expected);
    // The count is kept apart from the table, so it is checked on its own.
    QCOMPARE(SymbolCount, expected.size());
}

void SymbolListTest::windows1252()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("symbols.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // é (Latin-1 range), € and ’ (the 0x80-0x9F block) in a trailing
    // incomplete record, which is dropped.
    f.write("Soci\xE9t\xE9 G\xE9n\xE9rale,GLE.PA,\x80uro \x92 group\nTail,T\n");
    f.close();
    ReadSymbolList(path);
    // The bytes are not valid UTF-8, since E9 is followed by a plain letter, so the reader has to
    // take them as Windows-1252, where 80 is € and 92 is ’.
    QCOMPARE(entryTexts(), QStringList{QString::fromUtf8("Société Générale|GLE.PA|€uro ’ group")});
    QCOMPARE(SymbolCount, 1);
}

void SymbolListTest::missingFileEmptiesTable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("symbols.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("A,a,G\n");
    f.close();
    ReadSymbolList(path);
    // Shows that the table holds something, so that the zero after the second read proves it was
    // cleared.
    QCOMPARE(SymbolCount, 1);

    ReadSymbolList(dir.filePath("missing.csv"));
    QCOMPARE(SymbolCount, 0);
    QVERIFY(SymbolEntries.isEmpty());
}

void SymbolListTest::shippedList()
{
    const QString source = QStringLiteral(QUILLON_SOURCE_DIR "/common/data/symbols.csv");
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Kept whole for two uses: counting the line ends here and comparing the built copy at the
    // end.
    const QByteArray bytes = f.readAll();
    // Every line one whole record: the count of records is the count of lines.
    const auto lines = bytes.count('\n') + (bytes.endsWith('\n') ? 0 : 1);

    ReadSymbolList(source);
    // Fields run on across lines, so one missing field costs a record: 100 lines with 299 fields
    // give 99 records. An empty line also breaks the match, as it counts as a line but holds no
    // record.
    QCOMPARE(SymbolCount, static_cast<int>(lines));
    QVERIFY(SymbolCount >= 100);

    QSet<QString> symbols;
    QStringList groups;  // each group one run of consecutive records
    for (const SymbolEntry& e : std::as_const(SymbolEntries)) {
        QVERIFY2(!e.Name.isEmpty() && !e.Symbol.isEmpty() && !e.Group.isEmpty(),
                 qPrintable(e.Name + u'|' + e.Symbol + u'|' + e.Group));
        QVERIFY2(!e.Symbol.contains(u' ') && !e.Symbol.contains(u','), qPrintable(e.Symbol));
        QVERIFY2(!symbols.contains(e.Symbol), qPrintable("twice: " + e.Symbol));
        symbols.insert(e.Symbol);
        // A new group may start only if it has not been seen before: with groups A, A, B, A the
        // fourth record fails, because A is in the list but is not its last entry. The isEmpty
        // test comes first because constLast needs an entry.
        if (groups.isEmpty() || groups.constLast() != e.Group) {
            QVERIFY2(!groups.contains(e.Group), qPrintable("group split: " + e.Group));
            groups << e.Group;
        }
    }
    QVERIFY(groups.size() >= 3);
    QCOMPARE(std::count_if(SymbolEntries.cbegin(), SymbolEntries.cend(),
                           [](const SymbolEntry& e) { return e.Group == "NSE India - NIFTY 50"; }),
             50);
    for (const char* s : {"RELIANCE.NS", "^GSPC", "^DJI", "^IXIC", "^FTSE", "^GDAXI", "^FCHI",
                          "^N225", "^HSI", "^NSEI", "^BSESN", "AAPL", "MSFT", "AMZN"})
        QVERIFY2(symbols.contains(QString::fromLatin1(s)), s);

    // The build puts the same file next to the program.
    QFile copy(QStringLiteral(QUILLON_SHIPPED_SYMBOLS));
    // Opening fails if the build did not place the copy, and the comparison after it is byte for
    // byte, so a stale copy fails too.
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
}

void SymbolListTest::pathIsProgramFolder()
{
    const QString programFile = QCoreApplication::applicationDirPath() + "/symbols.csv";
    const QString dataFile = QStringLiteral(QUILLON_DATA_DIR_FOR_TEST "/symbols.csv");
    // This test creates the file itself, and one already there would decide the first path check.
    // It stops here instead of overwriting it.
    QVERIFY2(!QFile::exists(programFile), "left over from an earlier run");

    // Without a file in the program folder: the installed data folder's
    // when there is one, else the program folder's path.
    QCOMPARE(SymbolListPath(), QFile::exists(dataFile) ? dataFile : programFile);

    // The program folder comes first.
    QFile f(programFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Here,HERE,Program folder\n");
    f.close();
    QCOMPARE(SymbolListPath(), programFile);
    // Called without a path, the read has to find the file just written, which the group text of
    // its single record confirms.
    ReadSymbolList();
    // The entries are in memory by now. Removing the file ahead of the two checks below matters
    // because a failed QCOMPARE returns at once and would leave it for the next run.
    QFile::remove(programFile);
    QCOMPARE(SymbolCount, 1);
    QCOMPARE(SymbolEntries.at(0).Group, QStringLiteral("Program folder"));
}

QTEST_GUILESS_MAIN(SymbolListTest)
#include "tst_symbollist.moc"
