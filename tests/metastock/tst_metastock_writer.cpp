// SecurityWriter: what it writes must read back identically through our
// reader and hold the byte layout any reader of the format expects.
#include "Format.h"
#include "MetastockTestSupport.h"
#include "metastock/SecurityReader.h"
#include "metastock/SecurityWriter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace mstest;
using metastock::Error;
using metastock::SecurityReader;
using metastock::SecurityWriter;

namespace {

std::string path(const QTemporaryDir& dir) { return dir.path().toStdString(); }

QString fixture(const char* folder)
{
    return QStringLiteral(QUILLON_FIXTURES) + "/metastock/" + folder;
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
            for (int d = 1; d <= 31 && int(out.size()) < n; ++d)
                if (metastock::detail::isCalendarDate(y * 10000 + m * 100 + d))
                    out.push_back(y * 10000 + m * 100 + d);
    return out;
}

float mbfAt(const QByteArray& b, int at)
{
    return metastock::detail::mbfToFloat(uint32_t(i32(b, at)));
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
        QVERIFY(errorOf([&] { w.AddRecord(date, 0, 1, value, 1, 1, 1, 0); }).contains(message));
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
        if (!QDir(fixture("equis_small")).exists())
            QSKIP("fixtures/metastock/equis_small is not present");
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
        QCOMPARE(x, x0);                           // untouched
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
        if (!QDir(fixture("intraday_master_only")).exists())
            QSKIP("fixtures/metastock/intraday_master_only is not present");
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
};

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_metastock_writer.moc"
