// SecurityWriter: what it writes must read back identically through our
// reader and hold the byte layout any reader of the format expects.
#include "Format.h"
#include "PendingRecords.h"
#include "MetastockTestSupport.h"
#include "metastock/SecurityReader.h"
#include "metastock/DateNumber.h"
#include "metastock/SecurityWriter.h"
#include "support/Fixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <tuple>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mstest;
using metastock::Error;
using metastock::SecurityReader;
using metastock::SecurityWriter;

namespace {

std::string path(const QTemporaryDir& dir) { return dir.path().toStdString(); }

QString fixture(const char* folder)
{
    return quillon::test::fixturePath(QStringLiteral("metastock/") + QString::fromLatin1(folder));
}

bool copyFolder(const QString& from, const QString& to)
{
    const QDir src(from);
    for (const QString& name : src.entryList(QDir::Files)) {
        const QString target = to + "/" + name;
        if (!QFile::copy(src.filePath(name), target))
            return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// Dates from 1900-01-01 on, one per calendar day.
std::vector<int> calendarDays(int n, int startYear = 1900)
{
    std::vector<int> out;
    out.reserve(size_t(n));
    for (int y = startYear; int(out.size()) < n; ++y)
        for (int m = 1; m <= 12 && int(out.size()) < n; ++m)
            for (int d = 1; d <= metastock::daysInMonth(y, m) && int(out.size()) < n; ++d)
                out.push_back(metastock::dateNumber(y, m, d));
    return out;
}

float mbfAt(const QByteArray& b, int at)
{
    return metastock::detail::mbfToFloat(uint32_t(i32(b, at)));
}

// A MASTER of 7-field daily securities as another program may write it:
// (file number, symbol, name), blank padded.
QByteArray masterBytes(const std::vector<std::tuple<int, QByteArray, QByteArray>>& recs)
{
    QByteArray out(53, 0);
    out[0] = char(recs.size());
    int highest = 0;
    for (const auto& [number, symbol, name] : recs) {
        QByteArray r(53, 0);
        r[0] = char(number);
        r[1] = 0x65;
        r[3] = 28;
        r[4] = 7;
        r.replace(7, 16, name.leftJustified(16, ' ', true));
        r[33] = 'D';
        r.replace(36, 14, symbol.leftJustified(14, ' ', true));
        r[50] = r[51] = ' ';
        out += r;
        highest = std::max(highest, number);
    }
    out[2] = char(highest);
    return out;
}

// A 7-field data file holding the dates in the order given; every value of
// the i-th record is i + 1.
QByteArray dataBytes(const std::vector<int>& dates)
{
    QByteArray out(28, 0);
    out[2] = char((dates.size() + 1) & 0xff);
    out[3] = char((dates.size() + 1) >> 8);
    for (size_t i = 0; i < dates.size(); ++i) {
        for (int k = 0; k < 7; ++k) {
            uint32_t v = 0;
            metastock::detail::floatToMbf(k == 0 ? metastock::detail::dateToCyymmdd(dates[i]) : float(i + 1), v);
            QByteArray b(4, 0);
            metastock::detail::put32(reinterpret_cast<uint8_t*>(b.data()), v);
            out += b;
        }
    }
    return out;
}

// AAA with the records of 2024-01-02 and 2024-01-03, written by us.
void makeTwoRecords(const QTemporaryDir& dir)
{
    SecurityWriter w;
    w.OpenFolder(dir.path().toStdString());
    w.CreateSecurity("AAA", "Alpha", 1);
    w.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 100, 0);
    w.AddRecord(20240103, 0, 1.5, 2.5, 1, 2, 200, 0);
    w.CloseFolder();
}

template <typename F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const Error& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace

class TestWriter : public QObject {
    Q_OBJECT
private slots:
    // 1, 255, 256 and 300 securities: file names, counters, XMASTER, and
    // the index files checked byte by byte.
    void roundTrip_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("1") << 1;
        QTest::newRow("255") << 255;
        QTest::newRow("256") << 256;
        QTest::newRow("300") << 300;
    }
    void roundTrip()
    {
        QFETCH(int, count);
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            for (int i = 0; i < count; ++i) {
                const std::string sym = "SYM" + std::to_string(i);
                w.CreateSecurity(sym, i % 2 ? "Name " + sym : "A long security name " + sym, 1);
                w.AddRecord(20240103, 0, 1.25 + i, 2.5 + i, 0.75, 1.5, 1000 + i, 0);
                w.AddRecord(20240102, 0, 1, 2, 0.5, 1.25, 900, 0);
                w.CloseSecurity();
            }
            w.CloseFolder();
        }
        const auto secs = readFolder(path(dir));
        QCOMPARE(int(secs.size()), count);
        for (int i = 0; i < count; ++i) {
            const Sec& s = secs[size_t(i)];
            const std::string sym = "SYM" + std::to_string(i);
            QCOMPARE(s.symbol, sym);
            QCOMPARE(s.name, i % 2 ? "Name " + sym : "A long security name " + sym);
            QCOMPARE(s.file, "F" + std::to_string(i + 1) + (i < 255 ? ".DAT" : ".MWD"));
            QCOMPARE(s.periodicity, 1);
            QCOMPARE(s.count, 2);
            QCOMPARE(s.first, 20240102);
            QCOMPARE(s.last, 20240103);
            QCOMPARE(s.recs[1].open, 1.25 + i);
            QCOMPARE(s.recs[1].volume, 1000.0 + i);
            QCOMPARE(s.recs[0].close, 1.25);
        }

        // MASTER / EMASTER: counters, parallel records, 7 fields, 0x7f.
        const QByteArray m = fileBytes(dir.filePath("MASTER")), e = fileBytes(dir.filePath("EMASTER"));
        const int inMaster = std::min(count, 255);
        QCOMPARE(m.size(), 53 * (inMaster + 1));
        QCOMPARE(e.size(), 192 * (inMaster + 1));
        QCOMPARE(int(u16(m, 0)), inMaster);
        QCOMPARE(int(u16(m, 2)), inMaster);
        QCOMPARE(int(u16(e, 0)), inMaster);
        QCOMPARE(int(u16(e, 2)), inMaster);
        for (int i = 0; i < inMaster; ++i) {
            const int r = 53 * (i + 1), x = 192 * (i + 1);
            QCOMPARE(int(uint8_t(m[r])), i + 1);
            QCOMPARE(int(uint8_t(m[r + 1])), 0x65);
            QCOMPARE(int(m[r + 3]), 28);
            QCOMPARE(int(m[r + 4]), 7);
            QCOMPARE(m[r + 33], 'D');
            QCOMPARE(m.mid(r + 36, 14), QByteArray("SYM" + QByteArray::number(i)).leftJustified(14, ' '));
            QCOMPARE(m[r + 50], ' ');
            QCOMPARE(mbfAt(m, r + 25), 1240102.0f);   // index dates brought up to date
            QCOMPARE(mbfAt(m, r + 29), 1240103.0f);
            QCOMPARE(e.mid(x, 2), QByteArray("66"));
            QCOMPARE(int(uint8_t(e[x + 2])), i + 1);
            QCOMPARE(int(e[x + 6]), 7);
            QCOMPARE(int(uint8_t(e[x + 7])), 0x7f);
            QCOMPARE(e[x + 9], ' ');
            QCOMPARE(e[x + 60], 'D');
            QCOMPARE(i32(e, x + 126), 20240102);
            QCOMPARE(metastock::detail::getIeee(reinterpret_cast<const uint8_t*>(e.constData()) + x + 72), 1240103.0f);
            const bool longName = i % 2 == 0;
            QCOMPARE(e[x + 139] != 0, longName);   // the long name only when longer than 16
            QCOMPARE(m.mid(r + 7, 16).trimmed(), e.mid(x + 32, 16).replace('\0', "").trimmed());
        }
        // XMASTER only once MASTER is full.
        QCOMPARE(QFile::exists(dir.filePath("XMASTER")), count > 255);
        if (count > 255) {
            const QByteArray x = fileBytes(dir.filePath("XMASTER"));
            QCOMPARE(x.left(4), QByteArray("\x5d\xfe\x58\x4d", 4));
            QCOMPARE(x.size(), 150 * (count - 255 + 1));
            QCOMPARE(int(u16(x, 10)), count - 255);
            QCOMPARE(int(u16(x, 14)), count - 255);
            QCOMPARE(int(u16(x, 18)), count + 1);
            const int r = 150;
            QCOMPARE(int(x[r]), 1);
            QCOMPARE(x.mid(r + 1, 7), QByteArray("SYM255\0", 7));
            QCOMPARE(int(u16(x, r + 65)), 256);
            QCOMPARE(int(uint8_t(x[r + 70])), 0x7f);
            QCOMPARE(x[r + 62], 'D');
            QCOMPARE(i32(x, r + 108), 20240102);
            QCOMPARE(i32(x, r + 116), 20240103);
        }
        // Data files: exactly (count + 1) records, upper-case names.
        const QByteArray f1 = fileBytes(dir.filePath("F1.DAT"));
        QCOMPARE(f1.size(), 3 * 28);
        QCOMPARE(int(u16(f1, 2)), 3);
        QCOMPARE(mbfAt(f1, 28), 1240102.0f);
        QCOMPARE(mbfAt(f1, 56), 1240103.0f);
    }

    void recordSemantics()
    {
        QTemporaryDir dir;
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("ABC", "Abc", 1);
        // Out of order, and one date twice: the second replaces the first.
        for (int date : {20240110, 20240105, 20240120, 20240101, 20240115})
            w.AddRecord(date, 0, 1, 2, 0.5, date % 100, 10, 0);
        w.AddRecord(20240105, 0, 7, 8, 6, 7.5, 70, 0);
        w.CloseSecurity();

        auto dates = [&] {
            std::vector<int> out;
            const auto secs = readFolder(path(dir));
            for (const Rec& r : secs[0].recs)
                out.push_back(r.date);
            return out;
        };
        QCOMPARE(dates(), (std::vector<int>{20240101, 20240105, 20240110, 20240115, 20240120}));
        QCOMPARE(readFolder(path(dir))[0].recs[1].close, 7.5);

        // Second session: append, insert in the middle, replace a stored date.
        w.SelectSecurity("ABC");
        QVERIFY(w.RecordExists("20240110"));
        QVERIFY(!w.RecordExists("20240111"));
        w.AddRecord(20240125, 0, 1, 1, 1, 25, 1, 0);
        w.AddRecord(20240103, 0, 1, 1, 1, 3, 1, 0);
        w.AddRecord(20240110, 0, 1, 1, 1, 10.5, 1, 0);
        w.Flush();
        QCOMPARE(dates(), (std::vector<int>{20240101, 20240103, 20240105, 20240110, 20240115, 20240120, 20240125}));
        QCOMPARE(readFolder(path(dir))[0].recs[3].close, 10.5);

        // DeleteRecords takes both end dates; DeleteRecord one date.
        w.DeleteRecords("20240103", "20240115");
        w.DeleteRecord("20240125");
        w.CloseSecurity();
        QCOMPARE(dates(), (std::vector<int>{20240101, 20240120}));
        w.SelectSecurity("ABC");
        QVERIFY(errorOf([&] { w.DeleteRecord("20240102"); }).contains("holds no record dated 2024-01-02"));
        QVERIFY(errorOf([&] { w.DeleteRecord("2024012"); }).contains("is not a date"));
        w.DeleteRecords("0", "20240101");   // from "0": everything up to the date
        w.DeleteRecords("20240301", "20240201");   // an empty range is no error
        // ChangeRecord replaces the values; -1 keeps the open interest.
        w.ChangeRecord("20240120", "-1", -1, 5, 6, 4, 5.5, 55, -1);
        QVERIFY(!errorOf([&] { w.ChangeRecord("20240121", "-1", -1, 1, 1, 1, 1, 1, -1); }).isEmpty());
        w.CloseFolder();
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), size_t(1));
        QCOMPARE(secs[0].recs[0].date, 20240120);
        QCOMPARE(secs[0].recs[0].high, 6.0);
        QCOMPARE(secs[0].recs[0].volume, 55.0);
        QCOMPARE(secs[0].first, 20240120);
    }

    // The create screen's pattern: a record added and deleted again.
    void createLeavesEmptySecurity()
    {
        QTemporaryDir dir;
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("NEW", "NEW", 1);
        w.AddRecord(20240102, 0, 0, 0, 0, 0, 0, 0);
        w.DeleteRecord("20240102");
        w.CloseSecurity();
        w.CloseFolder();
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(1));
        QCOMPARE(secs[0].count, 0);
        QCOMPARE(secs[0].first, 0);
        QCOMPARE(secs[0].last, 0);
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")).size(), 28);
    }

    void securityRules()
    {
        QTemporaryDir dir;
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("ABC", "Abc", 1);
        w.CreateSecurity("DEF", "Def", 2);
        QVERIFY(w.SecurityExists("ABC"));
        QVERIFY(!w.SecurityExists("abc"));
        QCOMPARE(errorOf([&] { w.CreateSecurity("ABC", "again", 1); }),
                 QString("The security ABC is already in the folder %1.").arg(dir.path()));
        QVERIFY(errorOf([&] { w.CreateSecurity("ABCDEFGHIJKLMNO", "x", 1); }).contains("longer than 14"));
        QVERIFY(errorOf([&] { w.CreateSecurity("X", std::string(46, 'n'), 1); }).contains("longer than 45"));
        QVERIFY(errorOf([&] { w.CreateSecurity("", "x", 1); }).contains("needs a symbol"));
        QVERIFY(errorOf([&] { w.CreateSecurity("X", "x", 4); }).contains("periodicity"));
        w.CreateSecurity("ABCDEFGHIJKLMN", std::string(45, 'n'), 3);   // the limits themselves
        // An unknown symbol leaves no security current.
        QCOMPARE(errorOf([&] { w.SelectSecurity("NOPE"); }),
                 QString("The security NOPE is not in the folder %1.").arg(dir.path()));
        QVERIFY(!errorOf([&] { w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0); }).isEmpty());
        // Rename, delete, and the freed slot taken again.
        w.ChangeSecurity("ABC", "Renamed one", "XYZ");
        QVERIFY(!errorOf([&] { w.ChangeSecurity("XYZ", "n", "DEF"); }).isEmpty());
        w.DeleteSecurity("DEF");
        QVERIFY(!QFile::exists(dir.filePath("F2.DAT")));
        w.CreateSecurity("GHI", "Ghi", 1);
        w.CloseFolder();
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(3));
        QCOMPARE(secs[0].symbol, std::string("XYZ"));
        QCOMPARE(secs[0].name, std::string("Renamed one"));
        QCOMPARE(secs[1].symbol, std::string("ABCDEFGHIJKLMN"));
        QCOMPARE(secs[1].name, std::string(45, 'n'));
        QCOMPARE(secs[1].periodicity, 3);
        QCOMPARE(secs[2].symbol, std::string("GHI"));
        QCOMPARE(secs[2].file, std::string("F2.DAT"));
    }

    // Refused values change nothing.
    void refusedValues_data()
    {
        QTest::addColumn<int>("date");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("NaN") << 20240102 << std::nan("") << "cannot be stored";
        QTest::newRow("infinity") << 20240102 << double(INFINITY) << "cannot be stored";
        QTest::newRow("beyond MBF") << 20240102 << 1e39 << "cannot be stored";
        QTest::newRow("no such day") << 20230229 << 1.0 << "not a calendar date";
        QTest::newRow("before 1900") << 18991231 << 1.0 << "not a calendar date";
        QTest::newRow("not a date") << 2024010 << 1.0 << "not a calendar date";
        QTest::newRow("names security and folder") << 20240102 << 1e39 << "of the security ABC in the folder {folder}";
    }
    void refusedValues()
    {
        QFETCH(int, date);
        QFETCH(double, value);
        QFETCH(QString, message);
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("ABC", "Abc", 1);
            w.AddRecord(20240101, 0, 1, 1, 1, 1, 1, 0);
        }
        const auto before = snapshot(dir.path());
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("ABC");
        const QString error = errorOf([&] { w.AddRecord(date, 0, 1, value, 1, 1, 1, 0); });
        QVERIFY2(error.contains(QString(message).replace("{folder}", dir.path())), qPrintable(error));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == before);
    }

    void unicodeNames()
    {
        QTemporaryDir dir;
        const std::string name = "Soci\u00e9t\u00e9 G\u00e9n\u00e9rale \u20ac \u2122 \u0081";   // 0x81 has a form too
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("GLE.PA", name, 1);
            QVERIFY(errorOf([&] { w.CreateSecurity("JP", "\u65e5\u672c", 1); })
                        .contains("which a MetaStock file cannot store"));
            QVERIFY(!w.SecurityExists("JP"));
        }
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(1));
        QCOMPARE(secs[0].name, name);
        // Stored as single bytes: "Soci\xe9t\xe9 G" in MASTER's 16 characters.
        QCOMPARE(fileBytes(dir.filePath("MASTER")).mid(53 + 7, 16), QByteArray("Soci\xe9t\xe9 G\xe9n\xe9rale"));
    }

    void oneWriterPerFolder()
    {
        QTemporaryDir dir;
        SecurityWriter a, b;
        a.OpenFolder(path(dir));
        QCOMPARE(errorOf([&] { b.OpenFolder(path(dir)); }),
                 QString("The folder %1 is being changed by another program.").arg(dir.path()));
        a.CreateSecurity("ABC", "Abc", 1);
        a.AddRecord(20240102, 0, 1, 2, 3, 4, 5, 0);
        a.Flush();
        // Readers take no lock: they read while the writer works.
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].count, 1);
        a.CloseFolder();
        b.OpenFolder(path(dir));
        QVERIFY(b.SecurityExists("ABC"));
    }

    void folders()
    {
        QTemporaryDir dir;
        SecurityWriter w;
        w.OpenFolder(path(dir));   // an empty folder: fine, nothing written yet
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()).empty());
        QVERIFY(errorOf([&] { SecurityReader r; r.OpenFolder(path(dir)); }).contains("no MASTER file"));
        QCOMPARE(errorOf([&] { w.OpenFolder(path(dir) + "/missing"); }),
                 QString("The folder %1/missing does not exist.").arg(dir.path()));
        // A damaged MASTER refuses the writer and stays as it was.
        QVERIFY(writeBytes(dir.filePath("MASTER"), QByteArray("\x05\x00\x05\x00", 4)));
        const auto before = snapshot(dir.path());
        QVERIFY(errorOf([&] { w.OpenFolder(path(dir)); }).contains("damaged"));
        QVERIFY(snapshot(dir.path()) == before);
    }

    // Temporary files of a killed writer go; everyone else's files stay.
    void staleTemporariesRemoved()
    {
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("~quillon-MASTER.tmp"), "half"));
        QVERIFY(writeBytes(dir.filePath("other.tmp"), "theirs"));
        QVERIFY(writeBytes(dir.filePath("F9.DOP"), "theirs"));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("ABC", "Abc", 1);
        w.CloseFolder();
        QVERIFY(!QFile::exists(dir.filePath("~quillon-MASTER.tmp")));
        QVERIFY(QFile::exists(dir.filePath("other.tmp")));
        QVERIFY(QFile::exists(dir.filePath("F9.DOP")));
        for (const auto& [name, bytes] : snapshot(dir.path()))
            QVERIFY2(!name.startsWith("~quillon-"), qPrintable(name));
    }

    void recordLimit()
    {
        QTemporaryDir dir;
        const auto days = calendarDays(65535);
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("FULL", "Full", 1);
        for (int i = 0; i < 65534; ++i)
            w.AddRecord(days[size_t(i)], 0, 1, 1, 1, 1, 1, 0);
        QVERIFY(errorOf([&] { w.AddRecord(days[65534], 0, 1, 1, 1, 1, 1, 0); }).contains("65,534"));
        w.AddRecord(days[100], 0, 2, 2, 2, 2, 2, 0);   // replacing is still fine
        w.CloseSecurity();
        w.SelectSecurity("FULL");
        QVERIFY(!errorOf([&] { w.AddRecord(days[65534], 0, 1, 1, 1, 1, 1, 0); }).isEmpty());
        w.CloseFolder();
        const QByteArray f = fileBytes(dir.filePath("F1.DAT"));
        QCOMPARE(f.size(), 28 * 65535);
        QCOMPARE(int(u16(f, 2)), 65535);
        SecurityReader r;
        r.OpenFolder(path(dir));
        r.SelectSecurity("FULL");
        QCOMPARE(r.GetRecordCount(), 65534);
        QCOMPARE(r.GetLastDate(), days[65533]);
    }

    // Existing folders of other programs: their field sets, serial and
    // header bytes are kept; intraday securities stay as they are.
    void changesToOthersFolders()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/equis_small");
        QTemporaryDir dir;
        QVERIFY(copyFolder(fixture("equis_small"), dir.path()));
        const QByteArray m0 = fileBytes(dir.filePath("MASTER")), e0 = fileBytes(dir.filePath("EMASTER")),
                         x0 = fileBytes(dir.filePath("XMASTER"));
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.SelectSecurity(".DJX");
            w.AddRecord(19970924, 0, 80, 81, 79, 80.5, 0, 0);
            w.CloseSecurity();
            w.CreateSecurity("NEW", "A new security in an old folder", 1);   // MASTER has room
            w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        const QByteArray m = fileBytes(dir.filePath("MASTER")), e = fileBytes(dir.filePath("EMASTER")),
                         x = fileBytes(dir.filePath("XMASTER"));
        QCOMPARE(m.mid(49, 4), m0.mid(49, 4));     // serial
        QCOMPARE(e.mid(49, 143), e0.mid(49, 143)); // serial and the maker's text
        QCOMPARE(x.left(150), x0.left(150));       // XMASTER's header is kept
        QCOMPARE(x.size(), x0.size());
        // The index dates, which lagged behind the cut-down data files, are
        // brought in line with them (.N225: 1982-01-04 to 1982-01-05).
        QCOMPARE(i32(x, 300 + 108), 19820104);
        QCOMPARE(i32(x, 300 + 116), 19820105);
        QCOMPARE(int(u16(m, 0)), 3);
        QCOMPARE(int(uint8_t(m[53 * 3])), 3);      // next free file number
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(5));
        QCOMPARE(secs[0].name, std::string("1/100 Dow Jones INDU"));
        QCOMPARE(secs[0].recs.size(), size_t(2));
        QCOMPARE(secs[0].recs[0].open, 79.97);
        QCOMPARE(secs[0].recs[1].close, 80.5);
        QCOMPARE(secs[1].recs[1].close, 1308.13);
        // MASTER order (the new one takes MASTER's third slot), then XMASTER's.
        QCOMPARE(secs[2].symbol, std::string("NEW"));
        QCOMPARE(secs[2].file, std::string("F3.DAT"));
        QCOMPARE(secs[2].name, std::string("A new security in an old folder"));
        QCOMPARE(secs[3].file, std::string("F256.MWD"));
        QCOMPARE(secs[4].recs.size(), size_t(2));
        QCOMPARE(secs[4].recs[1].close, 7719.34);
    }

    void intradayIsReadOnly()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/intraday_master_only");
        QTemporaryDir dir;
        QVERIFY(copyFolder(fixture("intraday_master_only"), dir.path()));
        const QByteArray data = fileBytes(dir.filePath("F1.DAT"));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("2HR.DE");
        QVERIFY(w.RecordExists("20131115"));
        QVERIFY(errorOf([&] { w.AddRecord(20131118, 0, 1, 1, 1, 1, 1, 0); }).contains("intraday"));
        QVERIFY(errorOf([&] { w.DeleteRecord("20131115"); }).contains("intraday"));
        QVERIFY(errorOf([&] { w.DeleteRecords("0", "20991231"); }).contains("intraday"));
        QVERIFY(errorOf([&] { w.ChangeSecurity("2HR.DE", "Renamed", "2HR"); }).contains("intraday"));
        QVERIFY(errorOf([&] { w.DeleteSecurity("2HR.DE"); }).contains("intraday"));
        const QByteArray master = fileBytes(dir.filePath("MASTER"));
        w.CloseFolder();
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")), data);
        QCOMPARE(fileBytes(dir.filePath("MASTER")), master);
        QCOMPARE(readFolder(path(dir))[0].recs[0].time, 90500);
    }

    // A 5-field security (no open) keeps its 5 fields.
    void existingFieldSetKept()
    {
        QTemporaryDir dir;
        QByteArray m(53 * 2, 0);
        m[0] = 1;
        m[2] = 1;
        m[53] = 1;
        m[54] = 0x65;
        m[56] = 20;
        m[57] = 5;
        m.replace(53 + 7, 16, QByteArray("FIVE").leftJustified(16, '\0'));   // NUL padding
        m[53 + 33] = 'D';
        m.replace(53 + 36, 14, QByteArray("FIVE").leftJustified(14, '\0'));
        QVERIFY(writeBytes(dir.filePath("MASTER"), m));
        QByteArray f(20, 0);
        f[2] = 1;
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), f));
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.SelectSecurity("FIVE");
            w.AddRecord(20240102, 0, 9, 2, 1, 1.5, 100, 0);
        }
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")).size(), 40);
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].name, std::string("FIVE"));
        QCOMPARE(secs[0].recs[0].open, 0.0);
        QCOMPARE(secs[0].recs[0].high, 2.0);
        QCOMPARE(secs[0].recs[0].volume, 100.0);
        // EMASTER now exists, parallel to MASTER, with the 5-field bitset.
        const QByteArray e = fileBytes(dir.filePath("EMASTER"));
        QCOMPARE(e.size(), 2 * 192);
        QCOMPARE(int(uint8_t(e[192 + 7])), 0x1f);
    }

    // The quote import: every row already stored, RecordExists, DeleteRecord
    // and AddRecord per row, written once.
    void quoteImportPattern()
    {
        QTemporaryDir dir;
        const auto days = calendarDays(5000, 2000);
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("Q", "Q", 1);
        for (int day : days)
            w.AddRecord(day, 0, 1, 2, 0.5, 1.5, 10, 0);
        w.CloseFolder();
        QElapsedTimer t;
        t.start();
        w.OpenFolder(path(dir));
        w.SelectSecurity("Q");
        for (int day : days) {
            const std::string key = std::to_string(day);
            if (w.RecordExists(key))
                w.DeleteRecord(key);
            w.AddRecord(day, 0, 3, 4, 2, 3.5, 20, 0);
        }
        w.Flush();
        w.CloseSecurity();
        w.CloseFolder();
        qInfo("quote import of 5,000 stored rows: %lld ms", static_cast<long long>(t.elapsed()));
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].count, 5000);
        QCOMPARE(secs[0].recs[4999].close, 3.5);
        QCOMPARE(secs[0].recs[0].date, days[0]);
    }

    // Names and symbols another program stored with control characters
    // keep their bytes when the writer rewrites the index files.
    void othersTextKeptByteForByte()
    {
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("MASTER"),
                           masterBytes({{1, "AAA", "Alpha\tIndex"}, {2, QByteArray("BBB\x7f"), "Beta"}})));
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), dataBytes({20240102})));
        QVERIFY(writeBytes(dir.filePath("F2.DAT"), dataBytes({20240102})));
        const QByteArray before = fileBytes(dir.filePath("MASTER"));
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("NEW", "New one", 1);
            w.AddRecord(20240103, 0, 1, 1, 1, 1, 1, 0);
        }
        const QByteArray after = fileBytes(dir.filePath("MASTER"));
        QCOMPARE(int(u16(after, 0)), 3);
        for (int i = 1; i <= 2; ++i) {
            QCOMPARE(after.mid(53 * i + 7, 16), before.mid(53 * i + 7, 16));    // name
            QCOMPARE(after.mid(53 * i + 36, 14), before.mid(53 * i + 36, 14));  // symbol
        }
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].name, std::string("Alpha\tIndex"));
        QCOMPARE(secs[1].symbol, std::string("BBB\x7f"));
        QCOMPARE(secs[1].recs.size(), size_t(1));
        QCOMPARE(fileBytes(dir.filePath("EMASTER")).mid(192 + 32, 11), QByteArray("Alpha\tIndex"));
    }

    // Data files of other programs whose records are out of date order or
    // hold a date twice: the writer finds every stored record where the
    // file shows it (first after last, or anywhere in a small file) and
    // writes the file back in order, one record per date (the later one).
    void unorderedDataFiles_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<int>("add");
        QTest::newRow("small, last is the oldest") << QList<int>{20240105, 20240110, 20240103} << 20240110;
        QTest::newRow("small, newest in between") << QList<int>{20240103, 20240110, 20240105} << 20240110;
        QTest::newRow("small, a date twice") << QList<int>{20240103, 20240105, 20240105} << 20240104;
        QList<int> large;   // beyond the first read of a select
        for (int day : calendarDays(400, 2000))
            large.append(day);
        large.move(0, large.size() - 1);
        QTest::newRow("large, last is the oldest") << large << large[large.size() - 2];
    }
    void unorderedDataFiles()
    {
        QFETCH(QList<int>, stored);
        QFETCH(int, add);
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterBytes({{1, "AAA", "Alpha"}})));
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), dataBytes(std::vector<int>(stored.begin(), stored.end()))));
        std::map<int, double> expected;   // date -> close; the later record of a date wins
        for (int i = 0; i < stored.size(); ++i)
            expected[stored[i]] = i + 1;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.SelectSecurity("AAA");
            QCOMPARE(w.RecordExists(std::to_string(add)), stored.contains(add));
            QCOMPARE(w.RecordExists(std::to_string(*std::max_element(stored.begin(), stored.end()))), true);
            w.AddRecord(add, 0, 99, 99, 99, 99, 99, 0);
            w.CloseFolder();
        }
        expected[add] = 99;
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), expected.size());
        size_t i = 0;
        for (const auto& [date, close] : expected) {
            QCOMPARE(secs[0].recs[i].date, date);
            QCOMPARE(secs[0].recs[i].close, close);
            ++i;
        }
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")).size(), qsizetype(28 * (expected.size() + 1)));
    }

    // Two index entries naming one data file (a damaged or hand-edited
    // MASTER): both read; neither is changed through the other; deleting
    // one keeps the file the other names.
    void sharedDataFile()
    {
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterBytes({{1, "AAA", "Alpha"}, {1, "AAB", "Alpha copy"}})));
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), dataBytes({20240102, 20240103})));
        const QByteArray data = fileBytes(dir.filePath("F1.DAT"));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("AAB");
        QVERIFY(w.RecordExists("20240103"));
        QCOMPARE(errorOf([&] { w.AddRecord(20240104, 0, 1, 1, 1, 1, 1, 0); }),
                 QString("The security AAB shares its data file F1.DAT with AAA in the folder %1; it cannot be "
                         "changed.").arg(dir.path()));
        QVERIFY(errorOf([&] { w.DeleteRecords("0", "20991231"); }).contains("shares its data file"));
        w.SelectSecurity("AAA");
        QVERIFY(errorOf([&] { w.DeleteRecord("20240102"); }).contains("with AAB"));
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")), data);
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(2));
        QCOMPARE(secs[0].recs.size(), size_t(2));
        QCOMPARE(secs[1].recs.size(), size_t(2));

        w.DeleteSecurity("AAB");
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")), data);
        w.AddRecord(20240104, 0, 1, 1, 1, 1, 1, 0);   // AAA (still current) has the file to itself now
        w.CloseFolder();
        const auto left = readFolder(path(dir));
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].recs.size(), size_t(3));
    }

    // Data files the index does not name are never taken over: with F2 to
    // F255 stray, no security can be added to a MASTER of one security.
    void strayDataFilesKept()
    {
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterBytes({{1, "AAA", "Alpha"}})));
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), dataBytes({20240102})));
        for (int n = 3; n <= 255; ++n)
            QVERIFY(writeBytes(dir.filePath(QString("F%1.DAT").arg(n)), dataBytes({20000103, 20000104})));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CreateSecurity("SECOND", "Second", 1);   // F2.DAT is free
        w.CloseFolder();
        QCOMPARE(readFolder(path(dir))[1].file, std::string("F2.DAT"));
        QVERIFY(writeBytes(dir.filePath("F2.DAT"), dataBytes({20000103, 20000104})));   // now stray as well
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterBytes({{1, "AAA", "Alpha"}})));
        w.OpenFolder(path(dir));   // brings AAA's index dates up to date
        w.CloseFolder();
        const auto before = snapshot(dir.path());
        w.OpenFolder(path(dir));
        const QString error = errorOf([&] { w.CreateSecurity("NEW", "New", 1); });
        QVERIFY2(error.contains(dir.path()) && error.contains("F255.DAT"), qPrintable(error));
        QVERIFY(!w.SecurityExists("NEW"));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == before);
    }

    // A damaged next-number in XMASTER (0xFFFF) does not block new securities.
    void xmasterNextNumberDamaged()
    {
        QTemporaryDir dir;
        std::vector<std::tuple<int, QByteArray, QByteArray>> recs;
        for (int n = 1; n <= 255; ++n) {
            recs.emplace_back(n, "S" + QByteArray::number(n), "x");
            QVERIFY(writeBytes(dir.filePath(QString("F%1.DAT").arg(n)), dataBytes({})));
        }
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterBytes(recs)));
        QByteArray x(150, 0);
        x.replace(0, 4, QByteArray("\x5d\xfe\x58\x4d", 4));
        x[18] = x[19] = char(0xff);
        QVERIFY(writeBytes(dir.filePath("XMASTER"), x));
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            for (const char* symbol : {"X1", "X2", "X3"}) {
                w.CreateSecurity(symbol, "x", 1);
                w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0);
            }
        }
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(258));
        std::set<std::string> files;
        for (size_t i = 255; i < 258; ++i) {
            QCOMPARE(secs[i].recs.size(), size_t(1));
            files.insert(secs[i].file);
        }
        QCOMPARE(files.size(), size_t(3));
    }

    // Rewritten files keep the permissions of the files they replace.
    void permissionsKept_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("group writes") << 0664;
        QTest::newRow("owner only") << 0600;
    }
    void permissionsKept()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        makeTwoRecords(dir);
        for (const char* name : {"MASTER", "EMASTER", "F1.DAT"})
            QCOMPARE(::chmod(dir.filePath(name).toLocal8Bit().constData(), mode_t(mode)), 0);
        const mode_t saved = ::umask(022);
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.SelectSecurity("AAA");
            w.DeleteRecord("20240102");   // rewrites F1.DAT
            w.CreateSecurity("BBB", "b", 1);   // rewrites MASTER and EMASTER
        }
        ::umask(saved);
        for (const char* name : {"MASTER", "EMASTER", "F1.DAT"}) {
            struct stat st {};
            QCOMPARE(::stat(dir.filePath(name).toLocal8Bit().constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), mode);
        }
        QCOMPARE(readFolder(path(dir))[0].recs.size(), size_t(1));
    }

    // A change that cannot be written (a folder stands where the temporary
    // must go): Flush keeps it for a retry; any call that moves on drops it,
    // says so, and leaves the writer usable.
    void failedWriteDropsChanges_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("SelectSecurity") << "select";
        QTest::newRow("SelectSecurityByName") << "select by name";
        QTest::newRow("CreateSecurity") << "create";
        QTest::newRow("CloseSecurity") << "close security";
        QTest::newRow("CloseFolder") << "close folder";
    }
    void failedWriteDropsChanges()
    {
        QFETCH(QString, next);
        QTemporaryDir dir;
        makeTwoRecords(dir);
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("BBB", "Beta", 1);
        }
        const QString blocker = dir.filePath("~quillon-F1.DAT.tmp");
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("AAA");
        w.DeleteRecord("20240102");
        QVERIFY(QDir().mkdir(blocker));
        const QString flushError = errorOf([&] { w.Flush(); });
        QVERIFY(flushError.contains("cannot be written"));
        QVERIFY(!flushError.contains("dropped"));
        // Retried after the cause is gone, Flush writes the change.
        QVERIFY(QDir().rmdir(blocker));
        w.Flush();
        QCOMPARE(readFolder(path(dir))[0].recs.size(), size_t(1));

        w.AddRecord(20240101, 0, 1, 1, 1, 1, 1, 0);   // before the stored record: a rewrite
        QVERIFY(QDir().mkdir(blocker));
        QVERIFY(!errorOf([&] { w.Flush(); }).isEmpty());
        QString error;
        if (next == "select")
            error = errorOf([&] { w.SelectSecurity("BBB"); });
        else if (next == "select by name")
            error = errorOf([&] { w.SelectSecurityByName("Beta"); });
        else if (next == "create")
            error = errorOf([&] { w.CreateSecurity("CCC", "Gamma", 1); });
        else if (next == "close security")
            error = errorOf([&] { w.CloseSecurity(); });
        else
            error = errorOf([&] { w.CloseFolder(); });
        QVERIFY2(error.contains("cannot be written") && error.contains("AAA") && error.contains("dropped"),
                 qPrintable(error));
        QVERIFY(QDir().rmdir(blocker));
        if (next == "close folder")
            w.OpenFolder(path(dir));
        else
            QVERIFY(errorOf([&] { w.AddRecord(20240105, 0, 1, 1, 1, 1, 1, 0); }).contains("No security"));
        w.SelectSecurity("BBB");
        w.AddRecord(20240105, 0, 1, 1, 1, 1, 1, 0);
        w.CloseFolder();
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), size_t(1));   // the dropped record is not there
        QCOMPARE(secs[0].recs[0].date, 20240103);
        QCOMPARE(secs[1].recs.size(), size_t(1));
    }

    // DiscardChanges drops what Flush has not written (adds, replaces and
    // deletes alike), touches no file, and leaves the security current.
    void discardChanges()
    {
        QTemporaryDir dir;
        makeTwoRecords(dir);
        const auto before = snapshot(dir.path());
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.DiscardChanges();   // nothing current: nothing to do
        w.SelectSecurity("AAA");
        w.AddRecord(20240104, 0, 9, 9, 9, 9, 9, 0);   // added
        w.AddRecord(20240102, 0, 8, 8, 8, 8, 8, 0);   // replaced
        w.DeleteRecord("20240103");
        QVERIFY(!w.RecordExists("20240103"));
        w.DiscardChanges();
        QVERIFY(w.RecordExists("20240103"));
        QVERIFY(!w.RecordExists("20240104"));
        QVERIFY(snapshot(dir.path()) == before);
        w.DeleteRecords("0", "20240102");             // goes on from what is stored
        w.AddRecord(20240105, 0, 5, 5, 5, 5, 5, 0);
        w.Flush();
        w.AddRecord(20240106, 0, 6, 6, 6, 6, 6, 0);
        w.DiscardChanges();                           // only what Flush did not write
        w.CloseFolder();
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), size_t(2));
        QCOMPARE(secs[0].recs[0].date, 20240103);
        QCOMPARE(secs[0].recs[1].date, 20240105);
    }

    // Index dates an interrupted writer (or another program) left behind
    // are brought up to date, every date field of the entry, at the next
    // open for writing even when nothing else is written; a writer that
    // changes nothing in a sound folder leaves every byte alone.
    void indexDatesHealed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("offset");   // of BBB's record
        QTest::addColumn<int>("length");
        QTest::newRow("killed run: every date 0") << "all" << 0 << 0;
        QTest::newRow("MASTER last date") << "MASTER" << 29 << 4;
        QTest::newRow("EMASTER float dates") << "EMASTER" << 64 << 12;
        QTest::newRow("EMASTER integer first date") << "EMASTER" << 126 << 4;
    }
    void indexDatesHealed()
    {
        QFETCH(QString, file);
        QFETCH(int, offset);
        QFETCH(int, length);
        QTemporaryDir dir;
        makeTwoRecords(dir);
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("BBB", "Beta", 1);
            w.AddRecord(20240110, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        const auto sound = snapshot(dir.path());
        // As after a kill before CloseFolder: BBB's index dates are 0.
        QByteArray m = fileBytes(dir.filePath("MASTER")), e = fileBytes(dir.filePath("EMASTER"));
        if (file == "all") {
            m.replace(53 * 2 + 25, 8, QByteArray(8, 0));
            e.replace(192 * 2 + 64, 12, QByteArray(12, 0));
            e.replace(192 * 2 + 126, 4, QByteArray(4, 0));
        } else {
            (file == "MASTER" ? m : e).replace((file == "MASTER" ? 53 : 192) * 2 + offset, length, QByteArray(length, 0));
        }
        QVERIFY(writeBytes(dir.filePath("MASTER"), m) && writeBytes(dir.filePath("EMASTER"), e));
        const auto lagging = snapshot(dir.path());
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("BBB");
        QVERIFY(w.RecordExists("20240110"));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) != lagging);
        QVERIFY(snapshot(dir.path()) == sound);   // healed at open, nothing else written
        w.OpenFolder(path(dir));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == sound);
        w.OpenFolder(path(dir));
        w.SelectSecurity("AAA");
        w.AddRecord(20240104, 0, 1, 1, 1, 1, 1, 0);
        w.CloseFolder();
        m = fileBytes(dir.filePath("MASTER"));
        e = fileBytes(dir.filePath("EMASTER"));
        const float day = metastock::detail::dateToCyymmdd(20240110);
        QCOMPARE(mbfAt(m, 53 * 2 + 25), day);
        QCOMPARE(mbfAt(m, 53 * 2 + 29), day);
        QCOMPARE(metastock::detail::getIeee(reinterpret_cast<const uint8_t*>(e.constData()) + 192 * 2 + 72), day);
        QCOMPARE(i32(e, 192 * 2 + 126), 20240110);
        QCOMPARE(mbfAt(m, 53 + 29), metastock::detail::dateToCyymmdd(20240104));
    }

    // XMASTER's three date fields likewise, each on its own.
    void xmasterDatesHealed_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("104") << 104;
        QTest::newRow("first date") << 108;
        QTest::newRow("last date") << 116;
    }
    void xmasterDatesHealed()
    {
        QFETCH(int, offset);
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            for (int i = 0; i < 256; ++i)
                w.CreateSecurity("S" + std::to_string(i), "S", 1);
            w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0);
            w.AddRecord(20240105, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        const auto sound = snapshot(dir.path());
        QByteArray x = fileBytes(dir.filePath("XMASTER"));
        QCOMPARE(i32(x, 150 + offset), offset == 116 ? 20240105 : 20240102);
        x.replace(150 + offset, 4, QByteArray(4, 0));
        QVERIFY(writeBytes(dir.filePath("XMASTER"), x));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == sound);
    }

    // A security without records holds 1900-01-01 as its first and last
    // dates in every index field (strict readers refuse 0 there), and is
    // read back as holding no records: a writer that opens the folder again
    // finds nothing to mend.
    void emptySecurityIndexDates_data()
    {
        QTest::addColumn<int>("before");   // securities made before it, to reach XMASTER
        QTest::addColumn<bool>("emptied"); // made with a record that is deleted again
        QTest::newRow("new, MASTER") << 0 << false;
        QTest::newRow("emptied, MASTER") << 0 << true;
        QTest::newRow("new, XMASTER") << 255 << false;
        QTest::newRow("emptied, XMASTER") << 255 << true;
    }
    void emptySecurityIndexDates()
    {
        QFETCH(int, before);
        QFETCH(bool, emptied);
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            for (int i = 0; i < before; ++i)
                w.CreateSecurity("S" + std::to_string(i), "S", 1);
            w.CreateSecurity("EMPTY", "Empty", 1);
            if (emptied) {
                w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0);
                w.Flush();
                w.CloseFolder();
                w.OpenFolder(path(dir));
                w.SelectSecurity("EMPTY");
                w.DeleteRecords("0", "20991231");
            }
            w.CloseFolder();
        }
        const QByteArray m = fileBytes(dir.filePath("MASTER")), e = fileBytes(dir.filePath("EMASTER"));
        const float noDate = metastock::detail::dateToCyymmdd(19000101);
        QCOMPARE(noDate, 101.0f);
        if (before < 255) {
            const auto* ep = reinterpret_cast<const uint8_t*>(e.constData()) + 192;
            QCOMPARE(mbfAt(m, 53 + 25), noDate);
            QCOMPARE(mbfAt(m, 53 + 29), noDate);
            QCOMPARE(metastock::detail::getIeee(ep + 64), noDate);
            QCOMPARE(metastock::detail::getIeee(ep + 72), noDate);
            QCOMPARE(i32(e, 192 + 126), 19000101);
        } else {
            const QByteArray x = fileBytes(dir.filePath("XMASTER"));
            for (int at : {104, 108, 116})
                QCOMPARE(i32(x, 150 + at), 19000101);
            QCOMPARE(mbfAt(m, 53 + 25), noDate);   // the securities in MASTER hold none either
        }
        const Sec s = readFolder(path(dir)).back();
        QCOMPARE(s.symbol, std::string("EMPTY"));
        QCOMPARE(s.count, 0);
        QCOMPARE(s.first, 0);
        QCOMPARE(s.last, 0);
        const auto written = snapshot(dir.path());
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("EMPTY");
        QVERIFY(!w.RecordExists("19000101"));
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == written);
    }

    // The index check of a strict independent reader (atem, built by hand;
    // its path in QUILLON_ATEM) over a folder with securities without
    // records in MASTER and XMASTER, and one of them emptied again.
    void strictReaderAcceptsIndex()
    {
        const QString atem = qEnvironmentVariable("QUILLON_ATEM");
        if (atem.isEmpty() || !QFileInfo(atem).isExecutable())
            QSKIP("QUILLON_ATEM does not name the strict reader's program");
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            for (int i = 0; i < 258; ++i) {
                w.CreateSecurity("S" + std::to_string(i), "Security " + std::to_string(i), 1);
                if (i % 2 || i == 4)
                    w.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 100, 0);
            }
            w.SelectSecurity("S4");
            w.DeleteRecord("20240102");
            w.CloseFolder();
        }
        for (const char* option : {"--dump-master", "--dump-emaster", "--dump-xmaster"}) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(atem, {option, dir.path()});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     qPrintable(QString(option) + ": " + QString::fromLocal8Bit(p.readAll().right(2000))));
        }
    }

    // A record dated 1900-01-01 gives the index the dates of a security
    // without records; the data file tells them apart, and a writer that
    // opens the folder again finds nothing to mend.
    void firstPossibleDateAlone()
    {
        QTemporaryDir dir;
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("OLD", "Old", 1);
            w.AddRecord(19000101, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        const Sec s = readFolder(path(dir)).front();
        QCOMPARE(s.count, 1);
        QCOMPARE(s.first, 19000101);
        QCOMPARE(s.last, 19000101);
        QCOMPARE(i32(fileBytes(dir.filePath("EMASTER")), 192 + 126), 19000101);
        const auto written = snapshot(dir.path());
        auto inode = [&](const char* name) {
            struct stat st {};
            return ::stat(dir.filePath(name).toLocal8Bit().constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        const ino_t master = inode("MASTER"), emaster = inode("EMASTER");
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("OLD");
        w.AddRecord(19000101, 0, 2, 2, 2, 2, 2, 0);   // replaced: the dates stay
        w.DiscardChanges();
        w.CloseFolder();
        QVERIFY(snapshot(dir.path()) == written);
        QCOMPARE(inode("MASTER"), master);   // not even rewritten alike
        QCOMPARE(inode("EMASTER"), emaster);
    }

    // The writer's edits in memory, without files: which edits need the
    // stored records, which make the file be rewritten, what they leave.
    // Ops: "add DATE VALUE", "del DATE", "range FROM TO", "has DATE"; the
    // i-th stored record has the value i + 1.
    void pendingRecords_data()
    {
        using L = QList<int>;
        QTest::addColumn<L>("stored");        // dates in file order
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<bool>("loaded");     // the stored records were needed
        QTest::addColumn<bool>("rewrite");
        QTest::addColumn<L>("held");          // records(): all once loaded, else the appends
        QTest::addColumn<int>("total");
        QTest::addColumn<L>("value");         // {date, value} to check, or empty
        QTest::newRow("append after the last date")
            << L{20240102, 20240103} << QStringList{"add 20240104 9"} << false << false << L{20240104} << 3
            << L{20240104, 9};
        QTest::newRow("append to an empty file, any order")
            << L{} << QStringList{"add 20240105 1", "add 20240102 2"} << false << false << L{20240102, 20240105}
            << 2 << L{20240102, 2};
        QTest::newRow("same-date replace of a stored record")
            << L{20240102, 20240103} << QStringList{"add 20240103 9"} << true << true << L{20240102, 20240103} << 2
            << L{20240103, 9};
        QTest::newRow("same-date replace of an append")
            << L{20240102} << QStringList{"add 20240105 7", "add 20240105 8"} << false << false << L{20240105} << 2
            << L{20240105, 8};
        QTest::newRow("insert before the last date")
            << L{20240102, 20240104} << QStringList{"add 20240103 9"} << true << true
            << L{20240102, 20240103, 20240104} << 3 << L{20240104, 2};
        QTest::newRow("range: both ends included")
            << L{20240102, 20240103, 20240104, 20240105} << QStringList{"range 20240103 20240104"} << true << true
            << L{20240102, 20240105} << 2 << L{20240105, 4};
        QTest::newRow("range: from the start to the last date")
            << L{20240102, 20240103} << QStringList{"range 0 20240103"} << true << true << L{} << 0 << L{};
        QTest::newRow("range: appends only, the stored untouched")
            << L{20240102} << QStringList{"add 20240105 1", "add 20240106 2", "range 20240106 20240110"} << false
            << false << L{20240105} << 2 << L{};
        QTest::newRow("range: ends after the last date, nothing held")
            << L{20240102, 20240103} << QStringList{"range 20240104 20240110"} << false << false << L{} << 2 << L{};
        QTest::newRow("range: from after to")
            << L{20240102, 20240103} << QStringList{"range 20240103 20240102"} << false << false << L{} << 2 << L{};
        QTest::newRow("delete the last stored record")
            << L{20240102, 20240103} << QStringList{"del 20240103"} << true << true << L{20240102} << 1 << L{};
        QTest::newRow("a date twice in the file: the later kept, rewritten")
            << L{20240102, 20240103, 20240103} << QStringList{"has 20240102"} << true << true
            << L{20240102, 20240103} << 2 << L{20240103, 3};
        QTest::newRow("out of order in the file: rewritten in order")
            << L{20240102, 20240110, 20240105} << QStringList{"has 20240105"} << true << true
            << L{20240102, 20240105, 20240110} << 3 << L{20240110, 2};
    }
    void pendingRecords()
    {
        using L = QList<int>;
        using metastock::detail::RecordBytes;
        QFETCH(L, stored);
        QFETCH(QStringList, ops);
        QFETCH(bool, loaded);
        QFETCH(bool, rewrite);
        QFETCH(L, held);
        QFETCH(int, total);
        QFETCH(L, value);
        auto bytes = [](int v) {
            RecordBytes rb{};
            rb[4] = uint8_t(v);
            return rb;
        };
        std::vector<metastock::detail::StoredRecord> file;
        for (int i = 0; i < stored.size(); ++i)
            file.emplace_back(stored[i], bytes(i + 1));
        int loads = 0;
        metastock::detail::PendingRecords p;
        // The summary a writer reads: first and last record as stored.
        p.reset(int32_t(file.size()), stored.isEmpty() ? 0 : stored.first(), stored.isEmpty() ? 0 : stored.last(),
                [&] {
                    ++loads;
                    return file;
                });
        for (const QString& op : ops) {
            const QStringList w = op.split(' ');
            if (w[0] == "add")
                QVERIFY(p.add(w[1].toInt(), bytes(w[2].toInt()), metastock::kMaxRecordsPerSecurity));
            else if (w[0] == "del")
                QVERIFY(p.erase(w[1].toInt()));
            else if (w[0] == "range")
                p.eraseRange(w[1].toInt(), w[2].toInt());
            else
                QVERIFY(p.contains(w[1].toInt()));
        }
        QCOMPARE(p.loaded(), loaded);
        QCOMPARE(loads, loaded ? 1 : 0);
        QCOMPARE(p.needsRewrite(), rewrite);
        L have;
        for (const auto& [date, rb] : p.records())
            have << date;
        QCOMPARE(have, held);
        QCOMPARE(p.total(), total);
        if (!value.isEmpty()) {
            const RecordBytes* rb = p.find(value[0]);
            QVERIFY(rb);
            QCOMPARE(int((*rb)[4]), value[1]);
        }
        // After the write the stored summary follows, and nothing is pending.
        if (p.needsRewrite())
            p.rewritten();
        else
            p.appended();
        QVERIFY(!p.dirty() && !p.needsRewrite());
        QCOMPARE(p.storedCount(), total);
        if (loaded && total > 0) {
            QCOMPARE(p.storedFirst(), held.first());
            QCOMPARE(p.storedLast(), held.last());
        }
    }

    // A create killed before its index was written leaves only a temporary
    // (removed, and the number is free again); one killed after the index
    // named the new data file leaves the file under its temporary name,
    // which readers read and the next writer renames. Deletes likewise.
    void killedCreateOrDeleteLeavesNoStrayFile()
    {
        QTemporaryDir dir;
        makeTwoRecords(dir);
        const QByteArray empty = dataBytes({});
        QVERIFY(writeBytes(dir.filePath("~quillon-new-F2.DAT.tmp"), empty));   // not named by the index
        {
            SecurityWriter w;
            w.OpenFolder(path(dir));
            w.CreateSecurity("BBB", "Beta", 1);
            w.AddRecord(20240110, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        QCOMPARE(readFolder(path(dir))[1].file, std::string("F2.DAT"));
        QVERIFY(!QFile::exists(dir.filePath("~quillon-new-F2.DAT.tmp")));
        QVERIFY(QFile::rename(dir.filePath("F2.DAT"), dir.filePath("~quillon-new-F2.DAT.tmp")));
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(2));
        QCOMPARE(secs[1].count, 1);
        QCOMPARE(secs[1].recs.size(), size_t(1));
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.CloseFolder();
        QVERIFY(QFile::exists(dir.filePath("F2.DAT")));
        QVERIFY(!QFile::exists(dir.filePath("~quillon-new-F2.DAT.tmp")));
        QCOMPARE(readFolder(path(dir))[1].recs.size(), size_t(1));

        // A delete killed after it moved the data file aside: while the
        // index names it, it is read there and given its name back.
        QVERIFY(QFile::rename(dir.filePath("F2.DAT"), dir.filePath("~quillon-gone-F2.DAT.tmp")));
        QCOMPARE(readFolder(path(dir))[1].recs.size(), size_t(1));
        w.OpenFolder(path(dir));
        w.CloseFolder();
        QVERIFY(QFile::exists(dir.filePath("F2.DAT")));
        // ... and once the index no longer names it, it goes.
        w.OpenFolder(path(dir));
        w.DeleteSecurity("BBB");
        w.CloseFolder();
        QVERIFY(writeBytes(dir.filePath("~quillon-gone-F2.DAT.tmp"), empty));
        w.OpenFolder(path(dir));
        w.CloseFolder();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"EMASTER", "F1.DAT", "MASTER"}));
    }

    // An append cut short (here by the file size limit) leaves bytes beyond
    // the count; the next append cuts the file to its counted records.
    void interruptedAppendCutLater()
    {
        QTemporaryDir dir;
        makeTwoRecords(dir);   // 3 x 28 bytes, then 10 uncounted ones (a killed append's)
        QVERIFY(writeBytes(dir.filePath("F1.DAT"), fileBytes(dir.filePath("F1.DAT")) + QByteArray(10, 'x')));
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        SecurityWriter w;
        w.OpenFolder(path(dir));
        w.SelectSecurity("AAA");
        for (int day = 20240104; day <= 20240106; ++day)
            w.AddRecord(day, 0, 1, 1, 1, 1, 1, 0);
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 3 * 28 + 40;   // one record and a part of the next
        ::setrlimit(RLIMIT_FSIZE, &small);
        const QString error = errorOf([&] { w.Flush(); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(error.contains("cannot be written"), qPrintable(error));
        // A failed append is cut away again: the file is as long as it was.
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")).size(), 3 * 28 + 10);
        w.DeleteRecords("20240105", "20240106");   // fewer records than the bytes left behind
        w.CloseFolder();
        QCOMPARE(fileBytes(dir.filePath("F1.DAT")).size(), 4 * 28);
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), size_t(3));
        QCOMPARE(secs[0].recs[2].date, 20240104);
    }
};

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_metastock_writer.moc"
