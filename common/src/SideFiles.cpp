/*
 * Works out where the program's side files are. Per-user files go under the folder given to
 * setRoot() or, without one, under the system's data and cache locations, and asking for those
 * folders creates them. Shipped files are looked for beside the program and then in the installed
 * data folder. The files belonging to a data folder are only named here, and that folder is not
 * created.
 */
#include "common/SideFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace quillon {

namespace {

// The folder name under the user's data and cache folders.
const QString ProgramFolderName = QStringLiteral("Quillon");

QString& root()
{
    static QString r;
    return r;
}

// The path comes back whether or not mkpath() could create the folder.
QString made(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

QString besideProgram(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// name beside the program, else in the installed data folder, the first
// of them that `found` accepts; beside the program when neither does.
template <typename Found>
QString shippedPath(const QString& name, Found found)
{
    const QString programFolder = besideProgram(name);
    QStringList candidates{programFolder};
#ifdef QUILLON_DATA_DIR
    candidates << QDir(QStringLiteral(QUILLON_DATA_DIR)).filePath(name);
#endif
    for (const QString& path : std::as_const(candidates))
        if (found(path))
            return path;
    return programFolder;
}

} // namespace

void SideFiles::setRoot(const QString& r)
{
    root() = r;
}

QString SideFiles::userFolder()
{
    if (!root().isEmpty())
        return made(root());
    return made(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
                ProgramFolderName);
}

QString SideFiles::downloadCache()
{
    // With the root "/tmp/t" the cache is "/tmp/t/cache", so a replaced root keeps the downloads
    // out of the user's real cache.
    if (!root().isEmpty())
        return made(root() + QStringLiteral("/cache"));
    return made(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
                ProgramFolderName);
}

QString SideFiles::foldersList()
{
    return QDir(userFolder()).filePath(QStringLiteral("folders.txt"));
}

QString SideFiles::foldersListToRead()
{
    const QString own = foldersList();
    if (QFileInfo(own).isFile())
        return own;
    // The list beside the program counts only while the user has none. When neither exists the
    // user's path is returned, so the caller gets a name for a file that is not there.
    const QString old = besideProgram(QStringLiteral("folders.txt"));
    return QFileInfo(old).isFile() ? old : own;
}

QString SideFiles::cookieFile()
{
    return QDir(userFolder()).filePath(QStringLiteral("cookies.txt"));
}

QString SideFiles::valuesFile(const QString& dataFolder)
{
    // An empty dataFolder gives a path relative to the current directory.
    return QDir(dataFolder.trimmed()).filePath(QStringLiteral("values.dat"));
}

QString SideFiles::pendingDays(const QString& dataFolder)
{
    return QDir(dataFolder.trimmed()).filePath(QStringLiteral("pendingDays.txt"));
}

QString SideFiles::symbolList()
{
    return shippedPath(QStringLiteral("symbols.csv"), [](const QString& path) { return QFileInfo(path).isFile(); });
}

QString SideFiles::guideFolder()
{
    return shippedPath(QStringLiteral("guide"), [](const QString& path) {
        // The folder counts only if it holds index.md, so an empty "guide" beside the program does
        // not hide the installed one.
        return QFileInfo(QDir(path).filePath(QStringLiteral("index.md"))).isFile();
    });
}

} // namespace quillon
