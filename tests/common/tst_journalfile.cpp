// What the folders' journals (adjustments.txt, merges.txt) share: the record
// line's exact text (users' folders hold it), reading it back, and the
// append that closes a line a kill cut short.
#include "common/JournalFile.h"
#include "support/FileBytes.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using quillon::test::contents;
using quillon::test::put;

Q_DECLARE_METATYPE(metastock::Record)

class JournalFileTest : public QObject {
    Q_OBJECT

private slots:
    void recordLine_data()
    {
        QTest::addColumn<metastock::Record>("record");
        QTest::addColumn<QByteArray>("line");
        metastock::Record r;
        r.date = 20240311;
        r.open = 101.5;
        r.high = 103;
        r.low = 99.25;
        r.close = 102;
        r.volume = 120000;
        QTest::newRow("plain") << r << QByteArray("record 20240311 0 101.5 103 99.25 102 120000 0\n");
        // Written as the float the files store, in its shortest text.
        r.open = 661.55;
        r.close = 0.1;
        r.volume = 12345678;
        r.openInterest = 1e6;
        r.time = 93000;
        QTest::newRow("floats") << r << QByteArray("record 20240311 93000 661.55 103 99.25 0.1 12345678 1e+06\n");
    }
    void recordLine()
    {
        QFETCH(metastock::Record, record);
        QFETCH(QByteArray, line);
        std::string out = "x\n";
        appendRecordLine(out, "record", record);
        QCOMPARE(QByteArray::fromStdString(out), "x\n" + line);
        // Read back (after "record "), each value is the stored float.
        const QByteArray fields = line.mid(7).chopped(1);
        metastock::Record back;
        QVERIFY(parseRecordFields(fields.constData(), fields.constData() + fields.size(), back));
        QCOMPARE(back.date, record.date);
        QCOMPARE(back.time, record.time);
        QCOMPARE(float(back.open), float(record.open));
        QCOMPARE(float(back.close), float(record.close));
        QCOMPARE(float(back.volume), float(record.volume));
        QCOMPARE(float(back.openInterest), float(record.openInterest));
    }

    void damagedFields_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("20240311 0 101.5 103 99.25 102 1200");
        QTest::newRow("a value short") << QByteArray("20240311 0 101.5 103 99.25 102 120000");
        QTest::newRow("one too many") << QByteArray("20240311 0 101.5 103 99.25 102 120000 0 1");
        QTest::newRow("not a number") << QByteArray("20240311 0 101.5 abc 99.25 102 120000 0");
        QTest::newRow("two blanks") << QByteArray("20240311 0  101.5 103 99.25 102 120000 0");
    }
    void damagedFields()
    {
        QFETCH(QByteArray, text);
        metastock::Record r;
        QVERIFY(!parseRecordFields(text.constData(), text.constData() + text.size(), r));
    }

    // Made when missing; a last line a kill cut short is closed off first.
    void append()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("merges.txt");
        QVERIFY(appendJournal(path, QStringLiteral("merge journal"), {"entry 1\n", "end 1\n"}));
        QCOMPARE(contents(path), QByteArray("entry 1\nend 1\n"));
        put(path, "entry 1\nend 1\ndo");
        QVERIFY(appendJournal(path, QStringLiteral("merge journal"), {"done 1\n"}));
        QCOMPARE(contents(path), QByteArray("entry 1\nend 1\ndo\ndone 1\n"));
        const Outcome<void> failed =
            appendJournal(dir.filePath("gone/merges.txt"), QStringLiteral("merge journal"), {"entry 1\n"});
        QVERIFY(!failed);
        QVERIFY2(failed.error().startsWith(QStringLiteral("Cannot write the merge journal \"%1\": ")
                                               .arg(QDir::toNativeSeparators(dir.filePath("gone/merges.txt")))),
                 qPrintable(failed.error()));
    }
};

QTEST_GUILESS_MAIN(JournalFileTest)
#include "tst_journalfile.moc"
