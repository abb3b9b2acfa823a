// The writer session every import goes through: its work stays only when
// committed, and one given up leaves the folder byte for byte as it was.
#include "common/RecordImport.h"

#include <metastock/Record.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace quillon;

namespace {

// Maps each file name to its full contents, so comparing two maps finds added, removed and changed
// files alike. Subfolders are not entered, and a file that cannot be opened is left out.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

// AAA with the records of 2024-01-02 and 2024-01-03.
void makeTwoRecords(const QString& folder)
{
    // The folder is closed before returning, so callers can take their snapshot and open a session
    // on finished files.
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity("AAA", "Alpha", 1);
    w.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 100, 0);
    w.AddRecord(20240103, 0, 1.5, 2.5, 1, 2, 200, 0);
    w.CloseFolder();
}

} // namespace

// The tests share one pattern: build a small folder, take a snapshot, work through a
// WriterSession, then compare the folder or read it back with a separate reader.
class TestWriterSession : public QObject {
    Q_OBJECT
private slots:
    void keptOnlyWhenCommitted_data()
    {
        QTest::addColumn<bool>("create");   // a new security, or the stored AAA
        QTest::addColumn<bool>("commit");
        QTest::newRow("new security, committed") << true << true;
        QTest::newRow("new security, given up") << true << false;
        QTest::newRow("stored security, committed") << false << true;
        QTest::newRow("stored security, given up") << false << false;
    }
    void keptOnlyWhenCommitted()
    {
        QFETCH(bool, create);
        QFETCH(bool, commit);
        QTemporaryDir dir;
        makeTwoRecords(dir.path());
        const auto before = snapshot(dir.path());
        const QString symbol = create ? QStringLiteral("NEW") : QStringLiteral("AAA");
        {
            // The inner block matters: without a commit, the session is neither discarded nor
            // closed by hand, and leaving the block destroys it. That must undo its work before
            // the folder is compared.
            WriterSession session;
            QVERIFY(session.open(dir.path()));
            // A new symbol is passed with two trailing blanks but is looked up below as plain NEW,
            // so select has to trim it.
            QVERIFY(session.select(create ? symbol + QStringLiteral("  ") : symbol, QStringLiteral("New")));
            session.writer().AddRecord(20240101, 0, 1, 1, 1, 1, 1, 0);   // before AAA's records: a rewrite
            session.writer().AddRecord(20240105, 0, 5, 5, 5, 5, 5, 0);
            if (commit) {
                // Commit comes before close, and both report success, so a failure in either is
                // caught here.
                QVERIFY(session.commit());
                QVERIFY(session.close());
            }
        }
        if (!commit) {
            QVERIFY(snapshot(dir.path()) == before);
            return;
        }
        metastock::SecurityReader reader;
        reader.OpenFolder(dir.path().toStdString());
        const auto secs = reader.ListSecurities();
        // NEW joins AAA to make two securities, while selecting the stored AAA must not create a
        // second one.
        QCOMPARE(secs.size(), size_t(create ? 2 : 1));
        reader.SelectSecurity(symbol.toStdString());
        const std::vector<metastock::Record> recs = reader.ReadRecords();
        // For AAA this date was added after the stored 20240102, so finding it in front shows that
        // the records are kept in date order.
        QCOMPARE(recs.front().date, 20240101);
        QCOMPARE(recs.back().date, 20240105);
        // AAA has its two stored records plus the two added, and NEW has just the two added.
        QCOMPARE(int(recs.size()), create ? 2 : 4);
    }

    // An import that fails takes back the security it made.
    void failedImportLeavesNoSecurity()
    {
        QTemporaryDir dir;
        makeTwoRecords(dir.path());
        const auto before = snapshot(dir.path());
        WriterSession session;
        QVERIFY(session.open(dir.path()));
        QVERIFY(session.select(QStringLiteral("NEW"), QStringLiteral("New")));
        session.writer().AddRecord(20240101, 0, 1, 1, 1, 1, 1, 0);
        // Here the work is given up by an explicit discard, and the session must still close
        // without error afterwards. The snapshot then shows that neither NEW nor its record
        // stayed.
        QVERIFY(session.discard());
        QVERIFY(session.close());
        QVERIFY(snapshot(dir.path()) == before);
    }
};

QTEST_GUILESS_MAIN(TestWriterSession)
#include "tst_writersession.moc"
