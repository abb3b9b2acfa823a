// SecurityReader against folders written by other programs (the fixtures),
// hand-made folders of every layout, and damaged folders.
#include "FolderBytes.h"
#include "Format.h"
#include "MetastockTestSupport.h"
#include "metastock/Decimal.h"
#include "metastock/SecurityReader.h"
#include "metastock/SecurityWriter.h"
#include "support/Fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace mstest;
using metastock::Error;
using metastock::SecurityReader;

namespace {

// Path of a folder under the metastock fixtures; it does not check that the folder exists.
QString fixture(const char* folder)
{
    return quillon::test::fixturePath(QStringLiteral("metastock/") + QString::fromLatin1(folder));
}

// ---- hand-made folders, built byte by byte from the format description ----

struct MasterRec {
    // Also names the data file: number 7 belongs to F7.DAT. masterFile stores it in one byte, so
    // 255 is the highest usable value.
    int fileNumber;
    // Number of four-byte columns in a data record, which decides where each column lies.
    int fields;
    // 'I' marks intraday data. It matters for seven fields, where it tells a layout with a time
    // column from one with open interest.
    char periodicity;
    QByteArray name, symbol;
    // The byte that fills name and symbol up to their width; the tests use a space and a NUL.
    char pad = ' ';
};

// Cuts text that is too long and fills text that is too short, so the result is exactly width
// bytes and replacing a field with it does not shift the ones behind it.
QByteArray padded(const QByteArray& text, int width, char pad)
{
    QByteArray out = text.left(width);
    out.append(QByteArray(width - out.size(), pad));
    return out;
}

// The four bytes of a number as data files and index dates store it. The conversion and the byte
// writing come from the library's own detail functions, so an error there would affect both the
// test data and the reader.
QByteArray mbf(float f)
{
    uint32_t v = 0;
    metastock::detail::floatToMbf(f, v);
    QByteArray out(4, 0);
    metastock::detail::put32(reinterpret_cast<uint8_t*>(out.data()), v);
    return out;
}

// Builds a MASTER: a header of 53 bytes with the number of securities in byte 0 and the highest
// file number in byte 2, then one record of 53 bytes for each security. Both numbers are single
// bytes, so at most 255 securities fit.
QByteArray masterFile(const std::vector<MasterRec>& recs)
{
    QByteArray out(53, 0);
    out[0] = char(recs.size());
    int highest = 0;
    for (const auto& r : recs)
        highest = std::max(highest, r.fileNumber);
    out[2] = char(highest);
    for (const auto& r : recs) {
        QByteArray m(53, 0);
        m[0] = char(r.fileNumber);
        m[1] = 0x65;
        m[3] = char(0xee);   // nonsense record length: must not be trusted
        m[4] = char(r.fields);
        m.replace(7, 16, padded(r.name, 16, r.pad));
        m.replace(25, 4, mbf(1110101));   // index dates that are wrong on purpose
        m.replace(29, 4, mbf(1111227));
        m[33] = r.periodicity;
        m[34] = r.periodicity == 'I' ? 5 : 0;
        m.replace(36, 14, padded(r.symbol, 14, r.pad));
        m[50] = ' ';
        m[51] = ' ';
        out += m;
    }
    return out;
}

// Builds a data file whose header is as long as one record. Bytes 2 and 3 hold the record count
// plus one for the header, low byte first: three rows are stored as 4. A row shorter than fields
// is filled up with zeros, and extraRecords are added without being counted.
QByteArray dataFile(int fields, const std::vector<std::vector<float>>& rows, int extraRecords = 0)
{
    QByteArray out(4 * fields, 0);
    out[2] = char((rows.size() + 1) & 0xff);
    out[3] = char((rows.size() + 1) >> 8);
    for (const auto& row : rows)
        for (int i = 0; i < fields; ++i)
            out += mbf(i < int(row.size()) ? row[size_t(i)] : 0.0f);
    out += QByteArray(4 * fields * extraRecords, char(0x5a));   // trailing garbage
    return out;
}

std::string path(const QTemporaryDir& dir) { return dir.path().toStdString(); }

// A small valid folder written by our writer: two securities.
void makeValidFolder(const QString& folder)
{
    // Tests rely on the details: AAA comes first and gets F1.DAT with two records of seven fields,
    // BBB has one record. damagedFolders patches these files at fixed offsets.
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity("AAA", "Alpha", 1);
    w.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 100, 0);
    w.AddRecord(20240103, 0, 1.5, 2.5, 1, 2, 200, 0);
    w.CloseSecurity();
    w.CreateSecurity("BBB", "Beta", 1);
    w.AddRecord(20240102, 0, 10, 20, 5, 15, 1000, 0);
    w.CloseFolder();
}

// Works on its own copy and replaces as many bytes as it puts in, so the file keeps its length and
// the caller's array is untouched.
QByteArray withBytes(QByteArray b, int at, const QByteArray& bytes)
{
    b.replace(at, bytes.size(), bytes);
    return b;
}

// Every layout in one folder: 5, 6, 7 (daily and intraday) and 8 fields,
// files stored out of date (and time) order, a security without records and
// one whose data file is missing.
void makeEveryLayoutFolder(const QString& folder)
{
    // Five fields are date, high, low, close and volume; six add the open, seven a time or open
    // interest, eight both. Dates are years since 1900 followed by month and day, so 1240102 is 2
    // January 2024. QVERIFY leaves only this function, so callers must check whether it failed.
    QVERIFY(writeBytes(folder + "/MASTER",
                       masterFile({{1, 5, 'D', "Five", "FIVE"},
                                   {2, 6, 'W', "Six unordered", "SIX"},
                                   {3, 7, 'D', "Seven", "SEVEN"},
                                   {4, 7, 'I', "Seven intraday", "SEVEN.I"},
                                   {5, 8, 'I', "Eight unordered", "EIGHT"},
                                   {6, 7, 'D', "Empty", "EMPTY"},
                                   {7, 7, 'D', "No data file", "GONE"}})));
    QVERIFY(writeBytes(folder + "/F1.DAT", dataFile(5, {{1240102, 2.5f, 1.25f, 2, 100}, {1240103, 3, 2, 2.75f, 0}})));
    // The earliest date stands second. A reader that sorts starts with 1240105, while the listing
    // shows the first stored date, 1240112.
    QVERIFY(writeBytes(folder + "/F2.DAT", dataFile(6, {{1240112, 1, 2, 0.5f, 1.5f, 10},
                                                         {1240105, 79.97f, 80.04f, 79.29f, 79.7f, 20},
                                                         {1240119, 5, 6, 4, 5.5f, 30}})));
    QVERIFY(writeBytes(folder + "/F3.DAT", dataFile(7, {{1240102, 1, 2, 0.5f, 1.5f, 123456789.0f, 0},
                                                         {1240103, 1, 2, 0.5f, 1.5f, 10, 42}})));
    QVERIFY(writeBytes(folder + "/F4.DAT", dataFile(7, {{1240102, 93000, 8.585f, 8.65f, 8.585f, 8.65f, 1713},
                                                         {1240102, 93500, 8.591f, 8.591f, 8.59f, 8.59f, 296}})));
    // Out of order by time as well: sorted, 16:00 on the 2nd comes first, then 9:30 and 10:00 on
    // the 3rd.
    QVERIFY(writeBytes(folder + "/F5.DAT", dataFile(8, {{1240103, 100000, 1, 2, 0.5f, 1.5f, 10, 7},
                                                         {1240102, 160000, 1, 2, 0.5f, 1.5f, 10, 7},
                                                         {1240103, 93000, 1.25f, 2, 0.5f, 1.5f, 10, 0}})));
    // Just a header with a count of 1, which stands for no records. F7.DAT is not written at all,
    // which makes GONE the one security that can't be read.
    QVERIFY(writeBytes(folder + "/F6.DAT", dataFile(7, {})));
}

} // namespace

class TestReader : public QObject {
    Q_OBJECT
private slots:
    void equisSmall()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/equis_small");
        const auto secs = readFolder(fixture("equis_small").toStdString());
        QCOMPARE(secs.size(), size_t(4));

        QCOMPARE(secs[0].symbol, std::string(".DJX"));
        QCOMPARE(secs[0].name, std::string("1/100 Dow Jones INDU"));   // long name from EMASTER
        QCOMPARE(secs[0].file, std::string("F1.DAT"));
        QCOMPARE(secs[0].periodicity, 1);
        // Dates and counts from the data file, not the (wrong) index.
        QCOMPARE(secs[0].first, 19970923);
        QCOMPARE(secs[0].last, 19970923);
        QCOMPARE(secs[0].count, 1);
        QCOMPARE(secs[0].recs.size(), size_t(1));
        const Rec& djx = secs[0].recs[0];
        QCOMPARE(djx.date, 19970923);
        // The file holds a four-byte number, and the reader must return the short decimal behind
        // it. QCOMPARE allows doubles to differ by about one part in 10 to the 12th, so the stored
        // value simply widened, 79.97000122, would fail here.
        QCOMPARE(djx.open, 79.97);
        QCOMPARE(djx.high, 80.04);
        QCOMPARE(djx.low, 79.29);
        QCOMPARE(djx.close, 79.70);
        QCOMPARE(djx.volume, 0.0);
        QCOMPARE(djx.oi, 0.0);

        QCOMPARE(secs[1].symbol, std::string(".FCHI"));
        QCOMPARE(secs[1].name, std::string("CAC 40 INDICE"));
        QCOMPARE(secs[1].file, std::string("F2.DAT"));
        QCOMPARE(secs[1].count, 2);
        QCOMPARE(secs[1].first, 19880819);
        QCOMPARE(secs[1].last, 19880822);
        QCOMPARE(secs[1].recs[0].date, 19880819);
        QCOMPARE(secs[1].recs[1].date, 19880822);
        for (double v : {secs[1].recs[0].open, secs[1].recs[0].high, secs[1].recs[0].low, secs[1].recs[0].close})
            QCOMPARE(v, 1308.62);
        for (double v : {secs[1].recs[1].open, secs[1].recs[1].high, secs[1].recs[1].low, secs[1].recs[1].close})
            QCOMPARE(v, 1308.13);

        QCOMPARE(secs[2].symbol, std::string("AZM.L"));
        // File numbers above 255 go with the extension .MWD, as in F256.MWD here and F2853.MWD
        // below; the smaller ones use .DAT.
        QCOMPARE(secs[2].file, std::string("F256.MWD"));
        QCOMPARE(secs[2].recs.size(), size_t(1));
        QCOMPARE(secs[2].recs[0].date, 19961231);
        QCOMPARE(secs[2].recs[0].close, 28.5818);
        QCOMPARE(secs[2].recs[0].open, 28.5818);

        QCOMPARE(secs[3].symbol, std::string(".N225"));
        QCOMPARE(secs[3].name, std::string("NIKKEI 225 INDEX"));
        QCOMPARE(secs[3].file, std::string("F2853.MWD"));
        QCOMPARE(secs[3].recs.size(), size_t(2));
        QCOMPARE(secs[3].recs[0].date, 19820104);
        QCOMPARE(secs[3].recs[0].high, 7718.84);
        QCOMPARE(secs[3].recs[1].date, 19820105);
        QCOMPARE(secs[3].recs[1].low, 7719.34);
        QCOMPARE(secs[3].first, 19820104);
        QCOMPARE(secs[3].last, 19820105);
    }

    void intradayMasterOnly()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/intraday_master_only");
        const auto secs = readFolder(fixture("intraday_master_only").toStdString());
        QCOMPARE(secs.size(), size_t(1));
        const Sec& s = secs[0];
        QCOMPARE(s.symbol, std::string("2HR.DE"));
        QCOMPARE(s.name, std::string("H&R"));
        QCOMPARE(s.file, std::string("F1.DAT"));
        // Periodicity 4 stands for intraday here. The writer is expected to refuse that value, so
        // such data has to come from a fixture or a hand-made folder.
        QCOMPARE(s.periodicity, 4);
        QCOMPARE(s.recs.size(), size_t(2));
        QCOMPARE(s.recs[0].date, 20131115);
        // Times are hours, minutes and seconds run together: 90500 is 9:05:00.
        QCOMPARE(s.recs[0].time, 90500);
        QCOMPARE(s.recs[0].open, 8.585);
        QCOMPARE(s.recs[0].high, 8.65);
        QCOMPARE(s.recs[0].low, 8.585);
        QCOMPARE(s.recs[0].close, 8.65);
        QCOMPARE(s.recs[0].volume, 1713.0);
        QCOMPARE(s.recs[0].oi, 0.0);
        QCOMPARE(s.recs[1].time, 91500);
        QCOMPARE(s.recs[1].open, 8.591);
        QCOMPARE(s.recs[1].low, 8.59);
        QCOMPARE(s.recs[1].close, 8.59);
        QCOMPARE(s.recs[1].volume, 296.0);
    }

    void inconsistentIndex()
    {
        QUILLON_REQUIRE_FIXTURE("metastock/inconsistent_index");
        const auto secs = readFolder(fixture("inconsistent_index").toStdString());
        QCOMPARE(secs.size(), size_t(40));   // from MASTER; the broken XMASTER is passed over
        QCOMPARE(secs[0].symbol, std::string("AEMI"));
        QCOMPARE(secs[0].name, std::string("A2A"));
        QCOMPARE(secs[0].file, std::string("F20.DAT"));
        QCOMPARE(secs[1].symbol, std::string("AUTOI"));
        QCOMPARE(secs[1].name, std::string("ATLANTIA"));
        QCOMPARE(secs[1].file, std::string("F36.DAT"));
        for (const Sec& s : secs) {
            // Has to come first: with a count of at least 1 and as many records as counted,
            // front() and back() below are valid.
            QVERIFY2(s.count >= 1, s.symbol.c_str());
            QCOMPARE(int(s.recs.size()), s.count);
            QCOMPARE(s.recs.front().date, s.first);
            QCOMPARE(s.recs.back().date, s.last);
            // Strictly rising, so a date that came twice would fail as well.
            for (size_t i = 1; i < s.recs.size(); ++i)
                QVERIFY(s.recs[i - 1].date < s.recs[i].date);
        }
    }

    // 5 to 8 fields, both paddings, index dates that lie, lower-case file
    // names and trailing garbage after the counted records.
    void handMadeLayouts_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<char>("periodicity");
        QTest::addColumn<char>("pad");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<int>("garbage");
        // The rows cover the four record widths, with seven fields once as daily and once as
        // intraday. Padding, letter case of the file names and trailing garbage are spread over
        // them rather than combined in full.
        QTest::newRow("5 fields, spaces") << 5 << 'D' << ' ' << false << 0;
        QTest::newRow("6 fields, NULs") << 6 << 'W' << '\0' << false << 0;
        QTest::newRow("7 fields, garbage") << 7 << 'D' << ' ' << false << 3;
        QTest::newRow("7 fields intraday") << 7 << 'I' << '\0' << true << 0;
        QTest::newRow("8 fields, lower case") << 8 << 'I' << ' ' << true << 1;
    }
    void handMadeLayouts()
    {
        QFETCH(int, fields);
        QFETCH(char, periodicity);
        QFETCH(char, pad);
        QFETCH(bool, lowerCase);
        QFETCH(int, garbage);
        QTemporaryDir dir;
        const bool intraday = periodicity == 'I';
        // Columns in file order; values chosen so each column is recognisable.
        std::vector<std::vector<float>> rows;
        for (int i = 0; i < 3; ++i) {
            // Prices are multiples of a quarter, which float32 holds exactly, so a wrong result
            // points to a wrong column and not to rounding. The checks use the middle row, i = 1:
            // date 1240103, time 93100, open 11.25, high 12.5, low 10.75, close 11.5, volume 1001.
            const float date = float(1240102 + i), time = 93000.0f + float(i) * 100;
            const float o = 10.25f + float(i), h = 11.5f + float(i), l = 9.75f + float(i), c = 10.5f + float(i);
            const float v = 1000.0f + float(i), oi = 77.0f;
            // Follows the column order that the reader must assume for the field count. Getting it
            // wrong would hand, say, a high out as the open, and the differing values would show
            // it.
            switch (fields) {
            case 5: rows.push_back({date, h, l, c, v}); break;
            case 6: rows.push_back({date, o, h, l, c, v}); break;
            case 7: rows.push_back(intraday ? std::vector<float>{date, time, o, h, l, c, v}
                                            : std::vector<float>{date, o, h, l, c, v, oi}); break;
            default: rows.push_back({date, time, o, h, l, c, v, oi}); break;
            }
        }
        const QString master = lowerCase ? "master" : "MASTER", data = lowerCase ? "f7.dat" : "F7.DAT";
        // The index entry carries dates from 2011, so the dates of 2024 expected below can only
        // come from the data file.
        QVERIFY(writeBytes(dir.filePath(master), masterFile({{7, fields, periodicity, "Some Name", "SYM.X", pad}})));
        QVERIFY(writeBytes(dir.filePath(data), dataFile(fields, rows, garbage)));

        const auto secs = readFolder(path(dir));
        QCOMPARE(secs.size(), size_t(1));
        const Sec& s = secs[0];
        QCOMPARE(s.symbol, std::string("SYM.X"));
        QCOMPARE(s.name, std::string("Some Name"));
        // Expected in capitals even where the file on disk is f7.dat: the reported name does not
        // follow the spelling in the folder.
        QCOMPARE(s.file, std::string("F7.DAT"));
        // Three in each row, although some files have further records behind them: the count in
        // the header decides, not the file size.
        QCOMPARE(s.count, 3);
        QCOMPARE(s.first, 20240102);
        QCOMPARE(s.last, 20240104);
        QCOMPARE(s.recs.size(), size_t(3));
        const Rec& r = s.recs[1];
        QCOMPARE(r.date, 20240103);
        QCOMPARE(r.time, (intraday || fields == 8) ? 93100 : 0);
        // Five fields have no open, and a missing column reads as 0.
        QCOMPARE(r.open, fields == 5 ? 0.0 : 11.25);
        QCOMPARE(r.high, 12.5);
        QCOMPARE(r.low, 10.75);
        QCOMPARE(r.close, 11.5);
        QCOMPARE(r.volume, 1001.0);
        // Stored with eight fields and with seven daily ones; intraday files of seven fields use
        // the place for the time.
        QCOMPARE(r.oi, (fields == 8 || (fields == 7 && !intraday)) ? 77.0 : 0.0);
    }

    // ReadRecords gives what the cursor gives, record for record, whatever
    // the cursor's position and however the security became current;
    // ListSecurities gives what the listing getters give.
    void bulkReadMatchesCursor_data()
    {
        // An empty folder stands for the hand-made one, which can't be named here because its
        // temporary directory is created in the test itself.
        QTest::addColumn<QString>("folder");
        QTest::newRow("every layout, hand-made") << QString();
        for (const char* f : {"equis_small", "intraday_master_only", "inconsistent_index"})
            QTest::newRow(f) << fixture(f);
    }
    void bulkReadMatchesCursor()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        if (folder.isEmpty()) {
            folder = dir.path();
            makeEveryLayoutFolder(folder);
            // A failed QVERIFY inside the helper ends only the helper, so the test has to stop
            // itself.
            if (QTest::currentTestFailed())
                return;
        } else {
            // The rows carry full paths, while the macro takes a path relative to the fixtures
            // folder.
            QUILLON_REQUIRE_FIXTURE(QDir(quillon::test::fixturesFolder()).relativeFilePath(folder));
        }
        // Two readers on the same folder reach a security in two ways: lister walks with
        // MoveNextSecurity, selector looks up the symbol. Their results must agree.
        SecurityReader lister, selector;
        lister.OpenFolder(folder.toStdString());
        selector.OpenFolder(folder.toStdString());
        const std::vector<metastock::SecuritySummary> listed = lister.ListSecurities();
        // A folder may list a symbol more than once. Such entries are left out of the lookups by
        // symbol below, which could return another entry's records.
        std::map<std::string, int> symbols;
        for (const auto& s : listed)
            ++symbols[s.symbol];
        size_t records = 0, unreadable = 0;
        for (size_t i = 0; i < listed.size(); ++i) {
            lister.MoveNextSecurity();
            const metastock::SecuritySummary got{lister.GetSymbol(), lister.GetSecurityName(),
                                                 lister.GetFileName(), lister.GetPeriodicity(),
                                                 lister.GetFirstDate(), lister.GetLastDate(),
                                                 lister.GetRecordCount(), lister.GetFields()};
            // Compares the walk with the list position by position, so the order of the securities
            // is checked as well as their contents.
            QVERIFY2(listed[i] == got, listed[i].symbol.c_str());
            std::vector<metastock::Record> bulk;
            try {
                bulk = lister.ReadRecords();   // reached by MoveNextSecurity
            } catch (const Error&) {
                // Fails as selecting does, and the security stays current.
                ++unreadable;
                QVERIFY_THROWS_EXCEPTION(Error, selector.SelectSecurity(listed[i].symbol));
                QCOMPARE(lister.GetSymbol(), listed[i].symbol);
                continue;
            }
            // Reading in bulk must not use up the cursor: as many records are left as were just
            // returned.
            QCOMPARE(lister.RecordsLeft(), int32_t(bulk.size()));
            if (symbols[listed[i].symbol] != 1)
                continue;   // selecting by symbol finds the first of them
            selector.SelectSecurity(listed[i].symbol);
            QVERIFY(selector.ReadRecords() == bulk);
            // Moves the cursor one record on to show that its position has no effect on a bulk
            // read. A security without records has nothing to move to and skips this.
            if (selector.RecordsLeft() >= 1) {
                selector.MoveNextRecord();
                QVERIFY(selector.ReadRecords() == bulk);   // all of them, the cursor stays
                QCOMPARE(selector.RecordsLeft(), int32_t(bulk.size()) - 1);
                // Closing and selecting again puts the cursor back before the first record;
                // otherwise cursorRecords would miss the one already passed.
                selector.CloseSecurity();
                selector.SelectSecurity(listed[i].symbol);
            }
            const std::vector<metastock::Record> cursor = cursorRecords(selector);
            QCOMPARE(cursor.size(), bulk.size());
            for (size_t k = 0; k < bulk.size(); ++k) {
                QVERIFY2(cursor[k] == bulk[k], qPrintable(QStringLiteral("%1 record %2")
                                                             .arg(QString::fromStdString(listed[i].symbol))
                                                             .arg(k)));
                QCOMPARE(bulk[k].fields, listed[i].fields);
                // Pairs compare by date and then by time, so 16:00 on the 2nd stays before 9:30 on
                // the 3rd although its time is larger. Equal pairs are allowed.
                if (k > 0)
                    QVERIFY(std::pair(bulk[k - 1].date, bulk[k - 1].time) <= std::pair(bulk[k].date, bulk[k].time));
            }
            records += bulk.size();
            // The listing does not depend on what is selected.
            QVERIFY(selector.ListSecurities() == listed);
        }
        // The loop moved once for each listed security, so none may be left over.
        QCOMPARE(lister.SecuritiesLeft(), 0);
        // Keeps the test from passing on a folder where no record was compared at all.
        QVERIFY(records > 0);
        if (QTest::currentDataTag() == QByteArray("every layout, hand-made")) {
            QCOMPARE(listed.size(), size_t(7));
            // The one is GONE, whose data file does not exist.
            QCOMPARE(unreadable, size_t(1));
            // The mask has as many bits set as the record has columns: five in 0x1f, seven in
            // 0xbf, eight in 0xff. In 0xbf the missing one is open interest, as the Has() check
            // below confirms.
            QCOMPARE(listed[0].fields, uint8_t(0x1f));
            QCOMPARE(listed[3].fields, uint8_t(0xbf));
            QCOMPARE(listed[4].fields, uint8_t(0xff));
            QVERIFY(!listed[3].Has(metastock::kFieldOpenInterest));
            QVERIFY(!listed[0].Has(metastock::kFieldOpen));
            QCOMPARE(listed[1].firstDate, 20240112);   // the listing shows the file as stored
        }
        // A reader that has opened nothing must throw here, not return an empty list that looks
        // like an empty folder.
        QVERIFY_THROWS_EXCEPTION(Error, SecurityReader().ListSecurities());
        // ListIndex: the same securities from the index alone, without
        // dates and counts.
        std::vector<metastock::SecuritySummary> indexOnly = listed;
        // Clears what ListIndex leaves at 0; the remaining members, the field mask among them,
        // must equal those of the full listing.
        for (auto& s : indexOnly)
            s.firstDate = s.lastDate = s.recordCount = 0;
        QVERIFY(selector.ListIndex() == indexOnly);
        QVERIFY_THROWS_EXCEPTION(Error, SecurityReader().ListIndex());
        lister.CloseSecurity();
        // CloseSecurity leaves no security current, even though lister had walked to the last one.
        QVERIFY_THROWS_EXCEPTION(Error, lister.ReadRecords());
    }

    // A folder large enough for the listing's threads, with data files of
    // every kind the listing meets: small, over 4 KB, cut short of their
    // count, missing, and a folder in a data file's place. The listing gives
    // what the getters give security by security, and the stored floats are
    // the records' values.
    void largeFolderListsAsTheGetters()
    {
        QTemporaryDir dir, other;
        const std::string folder = dir.path().toStdString(), big = other.path().toStdString();
        folderbytes::WriteFolder(folder, 1300, 3);
        folderbytes::WriteFolder(big, 1, 400);
        QVERIFY(QFile::remove(dir.filePath("F5.DAT")));
        QVERIFY(QFile::copy(other.filePath("F1.DAT"), dir.filePath("F5.DAT")));
        QVERIFY(QFile::remove(dir.filePath("F6.DAT")));
        QVERIFY(QFile::copy(other.filePath("F1.DAT"), dir.filePath("F6.DAT")));
        QVERIFY(::truncate(dir.filePath("F6.DAT").toLocal8Bit().constData(), 300 * 28) == 0);
        QVERIFY(QFile::resize(dir.filePath("F7.DAT"), 3 * 28));
        QVERIFY(QFile::remove(dir.filePath("F9.DAT")));
        QVERIFY(QFile::remove(dir.filePath("F300.MWD")));
        QVERIFY(QDir(dir.path()).mkdir("F300.MWD"));

        SecurityReader reader;
        reader.OpenFolder(folder);
        const std::vector<metastock::SecuritySummary> listed = reader.ListSecurities();
        QCOMPARE(listed.size(), size_t(1300));
        QCOMPARE(listed[4].recordCount, 400);
        std::vector<metastock::StoredRecord> stored;
        for (size_t i = 0; i < listed.size(); ++i) {
            reader.MoveNextSecurity();
            const metastock::SecuritySummary got{reader.GetSymbol(), reader.GetSecurityName(),
                                                 reader.GetFileName(), reader.GetPeriodicity(),
                                                 reader.GetFirstDate(), reader.GetLastDate(),
                                                 reader.GetRecordCount(), reader.GetFields()};
            QVERIFY2(listed[i] == got, listed[i].symbol.c_str());
            if (i != 4 && i != 1000)
                continue;
            const std::vector<metastock::Record> records = reader.ReadRecords();
            reader.ReadStoredRecords(stored);
            QCOMPARE(stored.size(), records.size());
            for (size_t k = 0; k < records.size(); ++k) {
                QCOMPARE(stored[k].date, records[k].date);
                QCOMPARE(metastock::ShortestDecimal(stored[k].close), records[k].close);
                QCOMPARE(metastock::ShortestDecimal(stored[k].volume), records[k].volume);
            }
            reader.ReadStoredRecords(stored, 398, 10);
            QCOMPARE(stored.size(), i == 4 ? size_t(2) : size_t(0));
        }
        for (const size_t damaged : {5, 6, 8, 299})
            QCOMPARE(listed[damaged].recordCount, 0);
    }

    void recordsComeInDateOrder()
    {
        QTemporaryDir dir;
        QVERIFY(writeBytes(dir.filePath("MASTER"), masterFile({{1, 7, 'D', "N", "S"}})));
        // The second column is the open, which here numbers the records by date. Stored as 3, 1,
        // 2, they must come out as 1, 2, 3, each value still beside its own date; the missing
        // columns are zeros.
        QVERIFY(writeBytes(dir.filePath("F1.DAT"),
                           dataFile(7, {{1240105, 3}, {1240102, 1}, {1240103, 2}})));
        const auto secs = readFolder(path(dir));
        QCOMPARE(secs[0].recs.size(), size_t(3));
        QCOMPARE(secs[0].recs[0].date, 20240102);
        QCOMPARE(secs[0].recs[0].open, 1.0);
        QCOMPARE(secs[0].recs[2].date, 20240105);
        QCOMPARE(secs[0].recs[2].open, 3.0);
    }

    void selectAndCallErrors()
    {
        QTemporaryDir dir;
        makeValidFolder(dir.path());
        SecurityReader r;
        QVERIFY_THROWS_EXCEPTION(Error, r.GetSymbol());   // nothing open
        // Asking how many are left is allowed with nothing open and gives 0, unlike the getters,
        // which throw.
        QCOMPARE(r.SecuritiesLeft(), 0);
        r.OpenFolder(path(dir));
        r.SelectSecurity("AAA");
        QCOMPARE(r.RecordsLeft(), 2);
        // Selecting puts the cursor before the first record, so there is no date to return yet.
        QVERIFY_THROWS_EXCEPTION(Error, r.GetDate());     // before MoveNextRecord
        try {
            r.SelectSecurity("NOPE");
            QFAIL("selecting an unknown symbol must fail");
        } catch (const Error& e) {
            QCOMPARE(std::string(e.what()), "The security NOPE is not in the folder " + path(dir) + ".");
        }
        // The failed select also drops AAA, which was current before. Otherwise a caller that
        // ignored the error would go on reading the wrong security.
        QCOMPARE(r.RecordsLeft(), 0);                     // none current
        QVERIFY_THROWS_EXCEPTION(Error, r.GetSymbol());
        QVERIFY_THROWS_EXCEPTION(Error, r.MoveNextRecord());
        r.SelectSecurityByName("Beta");
        QCOMPARE(r.GetSymbol(), std::string("BBB"));
        QCOMPARE(r.GetRecordCount(), 1);
        r.MoveNextRecord();
        // BBB has a single record, so the second move must throw and not stay on the last one.
        QVERIFY_THROWS_EXCEPTION(Error, r.MoveNextRecord());
        // CloseFolder then CloseSecurity is accepted.
        r.CloseFolder();
        r.CloseSecurity();
        QCOMPARE(r.SecuritiesLeft(), 0);
    }

    void twoReadersAtOnce()
    {
        QTemporaryDir dir;
        makeValidFolder(dir.path());
        SecurityReader a, b;
        a.OpenFolder(path(dir));
        b.OpenFolder(path(dir));
        a.SelectSecurity("AAA");
        b.SelectSecurity("AAA");
        // The moves are interleaved, with b going ahead of a. A cursor shared between the readers
        // would have been advanced too far by the end; separate ones both stand on the second
        // record, of 20240103.
        a.MoveNextRecord();
        b.MoveNextRecord();
        b.MoveNextRecord();
        a.MoveNextRecord();
        QCOMPARE(a.GetDate(), 20240103);
        QCOMPARE(b.GetDate(), 20240103);
        QCOMPARE(a.GetClose(), 2.0);
        QCOMPARE(b.GetVolume(), 200.0);
    }

    // A damaged folder gives a clear error (at OpenFolder, or for the one
    // security), never a crash; listing survives a security's bad data file.
    void damagedFolders_data()
    {
        QTest::addColumn<QString>("damage");
        // Damage to the index makes OpenFolder fail as a whole. Damage that concerns one security
        // lets the folder open and shows when that security is selected.
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<QString>("message");   // a part of the expected message
        QTest::newRow("no MASTER") << "no master" << true << "holds no MetaStock data (no MASTER file)";
        QTest::newRow("MASTER truncated") << "master short" << true << "MASTER";
        QTest::newRow("MASTER count beyond size") << "master count" << true << "claims 9 securities but holds 2";
        QTest::newRow("MASTER count over 255") << "master 300" << true << "more than 255";
        QTest::newRow("XMASTER count beyond size") << "xmaster count" << true << "XMASTER";
        QTest::newRow("data file missing") << "data missing" << false << "is missing from the folder";
        QTest::newRow("data count beyond size") << "data count" << false << "claims 40 records but holds 2";
        QTest::newRow("data file empty") << "data empty" << false << "shorter than its header";
        QTest::newRow("bad date value") << "bad date" << false << "holds no valid date";
        QTest::newRow("bad field count") << "fields 3" << false << "unknown record layout";
        QTest::newRow("no file number") << "file 0" << false << "no data file number";
    }
    void damagedFolders()
    {
        QFETCH(QString, damage);
        QFETCH(bool, openFails);
        QFETCH(QString, message);
        QTemporaryDir dir;
        makeValidFolder(dir.path());
        // F1.DAT belongs to AAA, so the damage hits the first security and BBB can show that the
        // rest still works.
        const QString m = dir.filePath("MASTER"), f1 = dir.filePath("F1.DAT");
        QByteArray master = fileBytes(m), data = fileBytes(f1);
        // The offsets follow the layouts: 53 is the start of the first MASTER entry, its file
        // number, and 53 + 4 its field count; 28 is the first record's date, after a header of
        // seven columns of four bytes. The bytes 29 00 (hex) are 41, so 40 records plus the
        // header, and 2c 01 is 300. In 1241399.5 neither month 13 nor day 99 exists.
        if (damage == "no master")
            QFile::remove(m);
        else if (damage == "master short")
            writeBytes(m, master.left(30));
        else if (damage == "master count")
            writeBytes(m, withBytes(master, 0, QByteArray("\x09", 1)));
        else if (damage == "master 300")
            writeBytes(m, withBytes(master, 0, QByteArray("\x2c\x01", 2)));
        else if (damage == "xmaster count") {
            // Opens with the four bytes that mark it as an XMASTER, then claims 5 securities in
            // byte 10, more than its 150 bytes hold. Being recognisable, it must make OpenFolder
            // fail, where a file of plain garbage is passed over.
            QByteArray x(150, 0);
            x.replace(0, 4, QByteArray("\x5d\xfe\x58\x4d", 4));
            x[10] = 5;
            writeBytes(dir.filePath("XMASTER"), x);
        } else if (damage == "data missing")
            QFile::remove(f1);
        else if (damage == "data count")
            writeBytes(f1, withBytes(data, 2, QByteArray("\x29\x00", 2)));
        else if (damage == "data empty")
            writeBytes(f1, QByteArray());
        else if (damage == "bad date")
            writeBytes(f1, withBytes(data, 28, mbf(1241399.5f)));
        else if (damage == "fields 3")
            writeBytes(m, withBytes(master, 53 + 4, QByteArray("\x03", 1)));
        else if (damage == "file 0")
            writeBytes(m, withBytes(master, 53, QByteArray("\x00", 1)));

        SecurityReader r;
        if (openFails) {
            try {
                r.OpenFolder(path(dir));
                QFAIL("OpenFolder must fail");
            } catch (const Error& e) {
                QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
                // The message has to name the folder too, so that a user with several knows which
                // one is meant.
                QVERIFY(QString::fromStdString(e.what()).contains(dir.path()));
            }
            // A failed open leaves the reader as if nothing were open, and the rest of the test
            // does not apply.
            QCOMPARE(r.SecuritiesLeft(), 0);
            return;
        }
        // The listing goes on; the damaged security reports no records.
        r.OpenFolder(path(dir));
        // The damaged security still counts, and it comes first in the walk, so the getters below
        // speak of AAA until the next move.
        QCOMPARE(r.SecuritiesLeft(), 2);
        r.MoveNextSecurity();
        QCOMPARE(r.GetRecordCount(), 0);
        QCOMPARE(r.GetFirstDate(), 0);
        QCOMPARE(r.GetLastDate(), 0);
        r.MoveNextSecurity();
        QCOMPARE(r.GetSymbol(), std::string("BBB"));
        QCOMPARE(r.GetRecordCount(), 1);
        // Selecting it fails clearly and leaves none current; the other reads.
        try {
            r.SelectSecurity("AAA");
            QFAIL("selecting the damaged security must fail");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(message), e.what());
        }
        // AAA did not become current, and BBB, reached by the walk before, is not current any more
        // either.
        QVERIFY_THROWS_EXCEPTION(Error, r.GetSymbol());
        r.SelectSecurity("BBB");
        QCOMPARE(readRecords(r).size(), size_t(1));
    }

    // Names that are no regular file: a FIFO (which would block a plain
    // open) or a link to an endless device. A clear error, at once.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("MASTER a FIFO") << "MASTER" << "fifo";
        QTest::newRow("MASTER a link to /dev/zero") << "MASTER" << "zero";
        QTest::newRow("MASTER a folder") << "MASTER" << "folder";
        QTest::newRow("EMASTER a link to /dev/zero") << "EMASTER" << "zero";
        QTest::newRow("data file a FIFO") << "F1.DAT" << "fifo";
        QTest::newRow("data file a link to /dev/zero") << "F1.DAT" << "zero";
    }
    void specialFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        makeValidFolder(dir.path());
        const QString target = dir.filePath(file);
        // Must succeed, which also shows that the writer did create this file; the special one
        // then takes over its name.
        QVERIFY(QFile::remove(target));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(target.toLocal8Bit().constData(), 0644), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", target));
        else
            QVERIFY(QDir().mkdir(target));
        const QString expected = "cannot be read (it is not a regular file)";
        SecurityReader r;
        // Of the names used here only data files begin with F. MASTER and EMASTER are read on
        // opening, so there the error must come from OpenFolder.
        if (!file.startsWith("F")) {
            try {
                r.OpenFolder(path(dir));
                QFAIL("OpenFolder must fail");
            } catch (const Error& e) {
                QVERIFY2(QString::fromStdString(e.what()).contains(expected), e.what());
            }
            return;
        }
        r.OpenFolder(path(dir));
        r.MoveNextSecurity();
        // The walk goes over AAA without an exception and reports no records. The error comes when
        // it is selected.
        QCOMPARE(r.GetRecordCount(), 0);
        try {
            r.SelectSecurity("AAA");
            QFAIL("selecting must fail");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(expected), e.what());
        }
        // The writer meets the same file when it loads a security for changes and must refuse it
        // too. The folder as such still opens.
        metastock::SecurityWriter w;
        w.OpenFolder(path(dir));
        try {
            w.SelectSecurity("AAA");
            QFAIL("selecting for changes must fail");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).contains("it is not a regular file"), e.what());
        }
        // One unreadable security must not keep the writer from working on another or from closing
        // the folder.
        w.SelectSecurity("BBB");
        w.CloseFolder();
    }

    void garbageXmasterIsPassedOverWhileMasterHasRoom()
    {
        QTemporaryDir dir;
        makeValidFolder(dir.path());
        // The text has none of the marks of an XMASTER. With two securities MASTER alone describes
        // the folder, so the broken file costs nothing.
        writeBytes(dir.filePath("XMASTER"), "broken file\n");
        QCOMPARE(readFolder(path(dir)).size(), size_t(2));
    }

    // Random damage to every file of a valid folder: only metastock::Error
    // may come out, and every call returns.
    void randomDamageNeverCrashes()
    {
        QTemporaryDir base;
        {
            // The inner block ends the writer's life before the snapshot is taken. CloseFolder is
            // not called, so the destructor has to complete the files.
            metastock::SecurityWriter w;
            w.OpenFolder(path(base));
            for (int i = 0; i < 3; ++i) {
                w.CreateSecurity("S" + std::to_string(i), "A rather long name number " + std::to_string(i), 1);
                // d runs from 1 to 20, so the dates are 20240101 to 20240120 and all exist.
                for (int d = 1; d <= 20; ++d)
                    w.AddRecord(20240100 + d, 0, d, d + 1, d - 0.5, d, 1000 * d, 0);
                w.CloseSecurity();
            }
        }
        const auto original = snapshot(base.path());
        // A fixed seed keeps the damage the same in each run, so a failure can be repeated.
        std::mt19937 rng(7);
        int errors = 0, fine = 0;
        for (int round = 0; round < 400; ++round) {
            QTemporaryDir dir;
            for (const auto& [name, bytes] : original) {
                QByteArray b = bytes;
                // Drawn for each file on its own: 0 leaves it as it is, 1 overwrites bytes
                // anywhere, 2 cuts it short, 3 changes a byte near the start. One round can thus
                // damage several files in different ways.
                const int kind = int(rng() % 4);
                if (kind == 1 && !b.isEmpty()) {
                    // Six draws that may hit the same place twice or write the value already
                    // there. The test for an empty file before it prevents a remainder by zero.
                    for (int k = 0; k < 6; ++k)
                        b[int(rng() % uint32_t(b.size()))] = char(rng());
                } else if (kind == 2) {
                    // The + 1 lets the file keep its full length in some cases and avoids a
                    // remainder by zero for an empty one.
                    b.truncate(int(rng() % uint32_t(b.size() + 1)));
                } else if (kind == 3 && b.size() > 4) {
                    b[int(rng() % 4)] = char(rng());   // the counters
                }
                writeBytes(dir.filePath(name), b);
            }
            // Only metastock::Error is caught. Another exception leaves the test function and
            // fails it, which is the point of the test.
            try {
                readFolder(path(dir));
                ++fine;
            } catch (const Error&) {
                ++errors;
            }
        }
        // Both counts must be above zero: without errors the damage had no effect, and without a
        // readable folder the rounds would show nothing beyond the error paths.
        QVERIFY(errors > 0);
        QVERIFY(fine > 0);
    }
};

QTEST_GUILESS_MAIN(TestReader)
#include "tst_metastock_reader.moc"
