// The plain export of the command line's front (export/text): the dates it
// writes are the regional date text's under the C locale's settings, and
// those settings are the ones the convert window's export takes from the
// C locale.
#include "common/DateFormatter.h"
#include "common/Regional.h"
#include "export/core/CsvExport.h"
#include "export/core/CsvRecordFormat.h"
#include "export/text/CsvFiles.h"
#include "export/text/FolderExport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;

class TestExportFront : public QObject {
    Q_OBJECT

private slots:
    void cLocaleSettings()
    {
        const RegionalSettings c = Regional::fromLocale(QLocale::c());
        QCOMPARE(c.dateSeparator, QStringLiteral("/"));
        QCOMPARE(exporter::FourDigitYears(c.shortDatePattern), QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(c.decimalSeparator, QChar(u'.'));
    }

    // Every kind of date: real ones of each width, no date, days that are
    // not real, years of one to five digits and two-digit years read as
    // 19xx or 20xx, numbers that round into the next month or year, and
    // negative ones.
    void dates()
    {
        const DateFormatter regional(QStringLiteral("/"), QStringLiteral("dd/MM/yyyy"));
        std::vector<int32_t> dates = {0,        20240105, 19991231, 10000101, 99991231, 20240229,
                                      20230229, 20230100, 20231301, 20230132, 20230199, 20231250,
                                      20239951, 99999999, 100000101, 214748364, 9990101, 5000101,
                                      50101,    990101,   290228,   290229,   300101,   1,
                                      -1,       -20240105, -50,     150,     2147483647, -2147483647};
        for (int32_t year : {0, 5, 10, 29, 30, 99, 100, 999, 1000, 1600, 1900, 2000, 9999, 10000})
            for (int32_t md : {101, 229, 1231, 1300, 32, 1199, 1250, 50, 0})
                dates.push_back(year * 10000 + md);
        for (const int32_t date : dates) {
            char text[64];
            const qsizetype n = regional.write(date, text, sizeof text);
            char plain[32];
            char* const end = exporter::WriteCLocaleDate(plain, date);
            QCOMPARE(QByteArray(plain, end - plain), QByteArray(text, n));
        }
    }

    void safeFileNames()
    {
        for (const char* symbol : {"INFY.NS", "A/B", "../X", "..", "", "a\\b:c*d?\"<>|\t", "\x7f.", "Ä/é"})
            QCOMPARE(QString::fromStdString(exporter::SafeFileName(std::string_view(symbol))),
                     exporter::SafeFileName(QString::fromUtf8(symbol)));
    }

    void pathsInFolder()
    {
        QCOMPARE(exporter::PathInFolder("/tmp/out", "data.csv"), std::string("/tmp/out/data.csv"));
        QCOMPARE(exporter::PathInFolder("/tmp/out/", "data.csv"), std::string("/tmp/out/data.csv"));
        QCOMPARE(exporter::PathInFolder("/", "data.csv"), std::string("/data.csv"));
        QCOMPARE(exporter::PathInFolder("out//", "A.csv"), std::string("out/A.csv"));
    }

    // A file whose name is new, and one whose name another program takes
    // while it is written: each ends whole under its name, nothing else is
    // left in the folder, and the file that came meanwhile is replaced with
    // its permissions kept.
    void filesWithNewNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString();
        const exporter::OutputFolder into(folder);
        QStringList names;
        for (int i = 0; i < 10; ++i) {   // past the run's first files: the folder's listing answers
            const std::string name = "N" + std::to_string(i) + ".csv";
            exporter::OutputFile file(into, name);
            file.append(name);
            file.commit();
            names << QString::fromStdString(name);
        }
        {
            exporter::OutputFile fresh(into, "NEW.csv");
            fresh.append("new\r\n");
            exporter::OutputFile taken(into, "TAKEN.csv");
            taken.append("ours\r\n");
            QFile other(dir.filePath("TAKEN.csv"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("theirs");
            other.close();
            QVERIFY(other.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            fresh.commit();
            taken.commit();
            exporter::OutputFile dropped(into, "DROPPED.csv");
            dropped.append("never\r\n");
        }
        names << "NEW.csv" << "TAKEN.csv";
        names.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        QFile fresh(dir.filePath("NEW.csv")), taken(dir.filePath("TAKEN.csv"));
        QVERIFY(fresh.open(QIODevice::ReadOnly) && taken.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), QByteArray("new\r\n"));
        QCOMPARE(taken.readAll(), QByteArray("ours\r\n"));
        QCOMPARE(taken.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestExportFront)
#include "tst_export_front.moc"
