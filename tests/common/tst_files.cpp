// Whole-file saves and where the side files live.
#include "common/FileSave.h"
#include "common/SideFiles.h"
#include "support/FileBytes.h"
#include "support/TempSideFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using quillon::test::contents;
using quillon::test::put;

class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void saveReplacesWholeFile();
    void saveText();
    void saveFailures_data();
    void saveFailures();
    void userFolders();
    void foldersListFromBesideTheProgram();
    void valuesFile();
};

void FilesTest::saveReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("values.dat");
    const Outcome<void> saved = saveWholeFile(path, QByteArray("01/01/2004\r\n"));
    QVERIFY(saved);
    QCOMPARE(saved.error(), QString());
    QCOMPARE(contents(path), QByteArray("01/01/2004\r\n"));

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QVERIFY(saveWholeFile(path, QByteArray("02/02/2004\r\n")));
    QCOMPARE(contents(path), QByteArray("02/02/2004\r\n"));
    const QFile::Permissions modeBits(0x7077);  // owner, group, others
    QCOMPARE(QFile::permissions(path) & modeBits,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QVERIFY(saveWholeFile(path, QByteArray()));
    QCOMPARE(contents(path), QByteArray());
    // Nothing left behind but the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"values.dat"});
}

void FilesTest::saveText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("folders.txt");
    const QString text = QString::fromUtf8("/data/Soci\u00e9t\u00e9 \u20ac\r\n");
    QVERIFY(saveWholeTextFile(path, text, TextEncoding::Windows1252));
    QCOMPARE(contents(path), QByteArray("/data/Soci\xE9t\xE9 \x80\r\n"));
    QVERIFY(saveWholeTextFile(path, text, TextEncoding::Utf8));
    QCOMPARE(contents(path), text.toUtf8());

    // Text the code page cannot hold: refused, the old file kept.
    const Outcome<void> refused =
        saveWholeTextFile(path, QString::fromUtf8("/data/\u65e5\u672c"), TextEncoding::Windows1252);
    QVERIFY(!refused);
    const QString error = refused.error();
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.contains("Windows-1252"),
             qPrintable(error));
    QCOMPARE(contents(path), text.toUtf8());
}

void FilesTest::saveFailures_data()
{
    QTest::addColumn<QString>("name");  // under a fresh temporary folder
    QTest::newRow("folder missing") << "no such folder/values.dat";
    QTest::newRow("a folder in the way") << "folder";
}

void FilesTest::saveFailures()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(name);
    const Outcome<void> saved = saveWholeFile(path, QByteArray("x"));
    QVERIFY(!saved);
    const QString error = saved.error();
    // The message names the file and gives a reason after it.
    const QString start = "Cannot save the file \"" + QDir::toNativeSeparators(path) + "\": ";
    QVERIFY2(error.startsWith(start) && error.size() > start.size() + 3 && error.endsWith('.'),
             qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"folder"});
}

void FilesTest::userFolders()
{
    // The user's folders: one name under the generic locations, whatever the
    // application calls itself (the program and the command-line tool share
    // them).
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("something else");
    const QString data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quillon";
    QCOMPARE(SideFiles::userFolder(), data);
    QCOMPARE(SideFiles::foldersList(), data + "/folders.txt");
    QCOMPARE(SideFiles::cookieFile(), data + "/cookies.txt");
    QCOMPARE(SideFiles::downloadCache(),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Quillon");
    QCoreApplication::setApplicationName(appName);
    QVERIFY(QFileInfo(data).isDir());

    // Tests put them in a folder of their own.
    {
        test::TempSideFiles side;
        const QString root = side.path();
        QCOMPARE(SideFiles::foldersList(), root + "/folders.txt");
        QCOMPARE(SideFiles::cookieFile(), root + "/cookies.txt");
        QCOMPARE(SideFiles::downloadCache(), root + "/cache");
        QVERIFY(QFileInfo(root + "/cache").isDir());
    }
    QCOMPARE(SideFiles::userFolder(), data);
}

void FilesTest::foldersListFromBesideTheProgram()
{
    test::TempSideFiles side;
    const QString own = side.path() + "/folders.txt";
    const QString old = QCoreApplication::applicationDirPath() + "/folders.txt";
    QVERIFY2(!QFile::exists(old), "left over from an earlier run");

    // Neither: the user folder's (where it will be written).
    QCOMPARE(SideFiles::foldersListToRead(), own);
    // Only the one an older set-up kept beside the program: that one.
    put(old, "/data/old\r\n");
    QCOMPARE(SideFiles::foldersListToRead(), old);
    QCOMPARE(SideFiles::foldersList(), own);
    // Once written to the user folder, that one wins.
    put(own, "/data/new\r\n");
    QCOMPARE(SideFiles::foldersListToRead(), own);
    QFile::remove(old);
}

void FilesTest::valuesFile()
{
    QCOMPARE(SideFiles::valuesFile("  /data/nse  "), QString("/data/nse/values.dat"));
    QCOMPARE(SideFiles::valuesFile("/data/nse/"), QString("/data/nse/values.dat"));
}

QTEST_GUILESS_MAIN(FilesTest)
#include "tst_files.moc"
