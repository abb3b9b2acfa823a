// values.dat: the date written in the regional order with a four-digit year
// and read back under the same rule.
#include "common/Regional.h"
#include "common/ValuesFile.h"
#include "support/FileBytes.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using quillon::test::contents;
using quillon::test::put;
using quillon::test::RegionalGuard;
using quillon::test::regional;

// Each test works in its own temporary folder. The two tests that depend on the date order hold a
// RegionalGuard, so the result does not hang on the settings of the machine.
class ValuesFileTest : public QObject {
    Q_OBJECT
private slots:
    void writesRegionalOrder_data();
    void writesRegionalOrder();
    void readRule_data();
    void readRule();
    void failedWriteKeepsFile();
};

void ValuesFileTest::writesRegionalOrder_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("day first") << "/" << "dd/MM/yyyy" << QByteArray("01/02/2004\r\n");
    // The pattern supplies only the order and the separator: d, M and yy are still written as two,
    // two and four digits, giving 01.02.2004.
    QTest::newRow("day first, short year") << "." << "d.M.yy" << QByteArray("01.02.2004\r\n");
    QTest::newRow("month first") << "/" << "M/d/yyyy" << QByteArray("02/01/2004\r\n");
    QTest::newRow("year first") << "-" << "yyyy-MM-dd" << QByteArray("2004-02-01\r\n");
}

void ValuesFileTest::writesRegionalOrder()
{
    QFETCH(QString, separator);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, written);
    // Has to live to the end of the test, because the write and the read back must see the same
    // settings.
    RegionalGuard guard(quillon::test::regional(separator, pattern));
    QTemporaryDir dir;
    // Day and month are both below 13, so swapping them would still give a valid date, 2 January,
    // and only the comparison would show it.
    const QDate day(2004, 2, 1);
    // The blanks after the folder must be trimmed, since the file is then looked for in the folder
    // without them.
    const Outcome<void> saved = ValuesFile::write(dir.path() + "  ", day);
    QVERIFY2(saved, qPrintable(saved.error()));
    QCOMPARE(contents(QDir(dir.path()).filePath("values.dat")), written);
    // Read back under the same settings: the same day, never month and day swapped.
    QCOMPARE(ValuesFile::read(dir.path()), day);
}

void ValuesFileTest::readRule_data()
{
    QTest::addColumn<QByteArray>("file");   // "<none>": no file
    QTest::addColumn<QDate>("date");
    QTest::newRow("missing") << QByteArray("<none>") << QDate();
    QTest::newRow("empty") << QByteArray() << QDate();
    QTest::newRow("not a date") << QByteArray("prepared\r\n") << QDate();
    // Reading stops at the first comma, so text after it does not spoil the date.
    QTest::newRow("first field only") << QByteArray("23/03/2021,anything\r\n") << QDate(2021, 3, 23);
    QTest::newRow("no line end, blanks") << QByteArray("  23/03/2021 ") << QDate(2021, 3, 23);
    // readRule sets a pattern with a two-digit year. 21 must become 2021, while the rows above
    // show that four digits are accepted under the same pattern.
    QTest::newRow("short year of the pattern") << QByteArray("23/03/21\r\n") << QDate(2021, 3, 23);
    // Gives a null date and does not roll over into March.
    QTest::newRow("impossible day") << QByteArray("31/02/2021\r\n") << QDate();
}

void ValuesFileTest::readRule()
{
    QFETCH(QByteArray, file);
    QFETCH(QDate, date);
    RegionalGuard guard(quillon::test::regional("/", "dd/MM/yy"));
    QTemporaryDir dir;
    // The marker keeps a missing file apart from an empty one, which is what an empty QByteArray
    // stands for.
    if (file != "<none>")
        put(QDir(dir.path()).filePath("values.dat"), file);
    QCOMPARE(ValuesFile::read(dir.path()), date);
}

void ValuesFileTest::failedWriteKeepsFile()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("values.dat");
    // A good file is put in place first, so the last comparison can show that the refused null
    // date left it alone.
    put(path, "01/01/2004\r\n");
    const Outcome<void> noDate = ValuesFile::write(dir.path(), QDate());
    QVERIFY(!noDate);
    QVERIFY(noDate.error().contains("values.dat"));
    // The folder does not exist, and write reports this as an error that names the file.
    const Outcome<void> noFolder = ValuesFile::write(dir.path() + "/missing", QDate(2005, 1, 1));
    QVERIFY(!noFolder);
    QVERIFY(noFolder.error().contains("values.dat"));
    QCOMPARE(contents(path), QByteArray("01/01/2004\r\n"));
}

QTEST_GUILESS_MAIN(ValuesFileTest)
#include "tst_valuesfile.moc"
