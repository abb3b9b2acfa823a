// The writer with a failing disk: each mutating file call of an operation
// fails in turn (no space, no permission, a read-only file system, an I/O
// error). After each run the folder is either exactly as it was, or whole
// with the change; the strict checker agrees, and the message says which.
#include "FaultSeam.h"
#include "Format.h"
#include "MetastockTestSupport.h"
#include "StrictCheck.h"
#include "metastock/SecurityReader.h"
#include "metastock/SecurityWriter.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace mstest;
using metastock::Error;
using metastock::SecurityWriter;
namespace faults = metastock::detail::faults;

namespace {

using Operation = std::function<void(SecurityWriter&)>;

// The folder as the reader sees it, every value included.
QString folderText(const QString& folder)
{
    if (!QFile::exists(folder + "/MASTER"))
        return QStringLiteral("(no MASTER)");
    QString out;
    for (const Sec& s : readFolder(folder.toStdString())) {
        out += QStringLiteral("%1|%2|%3|%4|%5|%6\n")
                   .arg(QString::fromStdString(s.symbol), QString::fromStdString(s.name),
                        QString::fromStdString(s.file))
                   .arg(s.first)
                   .arg(s.last)
                   .arg(s.count);
        for (const Rec& r : s.recs)
            out += QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                       .arg(r.date)
                       .arg(r.open)
                       .arg(r.high)
                       .arg(r.low)
                       .arg(r.close)
                       .arg(r.volume)
                       .arg(r.oi);
    }
    return out;
}

bool copyFiles(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive, ec);
    return !ec;
}

void addRecords(SecurityWriter& w, int from, int count, double base)
{
    for (int i = 0; i < count; ++i)
        w.AddRecord(from + i, 0, base + i, base + i + 1, base + i - 0.5, base + i + 0.25, 100 * (i + 1), 0);
}

// AAA (three records), BBB (two, a long name), CCC (none); with `many`,
// 255 more securities so that the last two stand in XMASTER.
void makeBase(const QString& folder, bool many)
{
    SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity("AAA", "Alpha", 1);
    addRecords(w, 20240102, 3, 10);
    w.CreateSecurity("BBB", "Beta, a security with a long name", 1);
    addRecords(w, 20240108, 2, 20);
    w.CreateSecurity("CCC", "Gamma", 1);
    for (int i = 0; many && i < 255; ++i) {
        w.CreateSecurity("S" + std::to_string(i), "Security " + std::to_string(i), 1);
        if (i % 50 == 0 || i == 253)
            addRecords(w, 20230102, 2, i);
    }
    w.CloseFolder();
}

struct Outcome {
    bool opFailed = false;
    QString opMessage, closeMessage;
    int calls = 0;
};

// One writer call that changes the folder (with Flush or CloseSecurity
// after record calls, which only change memory): it either changes nothing
// or all it is to change.
//
// One run of the operation in a writer session, with the nth mutating call
// failing (0: none). A failed operation is undone by DiscardChanges.
Outcome runOnce(const QString& folder, const Operation& op, int nth, int err)
{
    Outcome o;
    faults::arm(nth, err);
    SecurityWriter w;
    try {
        w.OpenFolder(folder.toStdString());
        op(w);
    } catch (const Error& e) {
        o.opFailed = true;
        o.opMessage = QString::fromStdString(e.what());
        w.DiscardChanges();
    }
    try {
        w.CloseFolder();
    } catch (const Error& e) {
        o.closeMessage = QString::fromStdString(e.what());
    }
    o.calls = faults::calls();
    faults::disarm();
    return o;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void everyWritePointFails_data();
    void everyWritePointFails();
};

void TestFaults::everyWritePointFails_data()
{
    QTest::addColumn<bool>("many");
    QTest::addColumn<Operation>("op");
    auto row = [](const char* name, bool many, Operation op) { QTest::newRow(name) << many << op; };
    row("create", false, [](SecurityWriter& w) { w.CreateSecurity("NEW", "New", 1); });
    row("create in XMASTER", true, [](SecurityWriter& w) { w.CreateSecurity("XNEW", "New in XMASTER", 1); });
    row("rename", false, [](SecurityWriter& w) { w.ChangeSecurity("BBB", "Beta renamed, long again", "BBC"); });
    row("rename in XMASTER", true, [](SecurityWriter& w) { w.ChangeSecurity("S254", "Renamed", "S254X"); });
    row("delete", false, [](SecurityWriter& w) { w.DeleteSecurity("BBB"); });
    row("delete from XMASTER", true, [](SecurityWriter& w) { w.DeleteSecurity("S253"); });
    row("append records", false, [](SecurityWriter& w) {
        w.SelectSecurity("AAA");
        addRecords(w, 20240110, 3, 30);
        w.Flush();
    });
    row("first records", false, [](SecurityWriter& w) {
        w.SelectSecurity("CCC");
        addRecords(w, 20240110, 2, 30);
        w.CloseSecurity();
    });
    row("replace a record", false, [](SecurityWriter& w) {
        w.SelectSecurity("AAA");
        w.AddRecord(20240103, 0, 7, 8, 6, 7.5, 70, 0);
        w.Flush();
    });
    row("delete records", false, [](SecurityWriter& w) {
        w.SelectSecurity("AAA");
        w.DeleteRecords("20240103", "20240104");
        w.CloseSecurity();
    });
    row("delete a record in XMASTER", true, [](SecurityWriter& w) {
        w.SelectSecurity("S253");
        w.DeleteRecord("20230102");
        w.Flush();
    });
    row("change a record", false, [](SecurityWriter& w) {
        w.SelectSecurity("AAA");
        w.ChangeRecord("20240102", "-1", -1, 1, 2, 0.5, 1.5, 15, -1);
        w.Flush();
    });
}

void TestFaults::everyWritePointFails()
{
    QFETCH(bool, many);
    QFETCH(Operation, op);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath("base");
    QDir().mkpath(base);
    makeBase(base, many);
    const auto before = snapshot(base);
    const QString textBefore = folderText(base);

    // Without a failure: what the folder is to be with the change.
    const QString clean = dir.filePath("clean");
    QVERIFY(copyFiles(base, clean));
    const Outcome ok = runOnce(clean, op, 0, 0);
    QVERIFY2(!ok.opFailed && ok.closeMessage.isEmpty(), qPrintable(ok.opMessage + ok.closeMessage));
    const QString textAfter = folderText(clean);
    QVERIFY(textAfter != textBefore);
    QVERIFY(ok.calls > 0);

    int runs = 0;
    QSet<QByteArray> passed;
    // Each reason at every point in the small folder; two of them in the
    // large one, where each run copies 260 files.
    const std::vector<int> reasons = many ? std::vector<int>{ENOSPC, EROFS} : std::vector<int>{ENOSPC, EACCES, EROFS, EIO};
    for (int err : reasons) {
        const QString reason = QString::fromUtf8(std::strerror(err));
        for (int nth = 1; nth <= ok.calls; ++nth) {
            const QString work = dir.filePath(QStringLiteral("run%1").arg(++runs));
            QVERIFY(copyFiles(base, work));
            const Outcome o = runOnce(work, op, nth, err);
            const QString where = QStringLiteral("call %1 of %2 fails with %3: ").arg(nth).arg(ok.calls).arg(reason);
            if (o.opFailed) {
                // Refused: the message gives the reason, and every file is
                // as it was, byte for byte.
                QVERIFY2(o.opMessage.contains(reason), qPrintable(where + o.opMessage));
                QVERIFY2(o.closeMessage.isEmpty(), qPrintable(where + o.closeMessage));
                QVERIFY2(snapshot(work) == before, qPrintable(where + "the folder changed: " + o.opMessage));
            } else if (!o.closeMessage.isEmpty()) {
                // Done, but the index dates could not follow: said so.
                QVERIFY2(o.closeMessage.contains(reason) && o.closeMessage.contains("Every change is stored"),
                         qPrintable(where + o.closeMessage));
                QCOMPARE(folderText(work), textAfter);
                const QString strict = strictCheckOnce(work, true, passed);
                QVERIFY2(strict.isEmpty(), qPrintable(where + strict));
            } else {
                QCOMPARE(folderText(work), textAfter);
                const QString strict = strictCheckOnce(work, false, passed);
                QVERIFY2(strict.isEmpty(), qPrintable(where + strict));
            }
            QDir(work).removeRecursively();
        }
    }
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_metastock_faults.moc"
