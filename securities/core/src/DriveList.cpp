/*
 * Gathers the places a folder list can start from and maps a path back to the entry holding it.
 * Both functions turn native separators into forward slashes before comparing.
 */
#include "securities/core/DriveList.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace quillon {

QStringList driveRoots()
{
    QStringList roots;
    auto add = [&roots](const QString& path) {
        const QString p = QDir::fromNativeSeparators(path);
        if (!p.isEmpty() && !roots.contains(p))
            roots << p;
    };
    for (const QFileInfo& drive : QDir::drives())
        add(drive.absoluteFilePath());
    QStringList volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            volumes << QDir::fromNativeSeparators(volume.rootPath());
    }
    // Sorted so that the order does not hang on how the system reports its volumes; add then drops
    // those already listed as drives.
    volumes.sort();
    for (const QString& v : volumes)
        add(v);
    return roots;
}

QString driveOf(const QString& path, const QStringList& roots)
{
    const QString p = QDir::fromNativeSeparators(path);
    QString best;
    for (const QString& root : roots) {
        // The slash keeps siblings apart: with roots / and /mnt/a, the path /mnt/ab does not start
        // with /mnt/a/ and falls to /.
        const QString withSlash = root.endsWith(u'/') ? root : root + u'/';
        const bool inside = p == root || p.startsWith(withSlash, Qt::CaseInsensitive)
                            || p.compare(root, Qt::CaseInsensitive) == 0;
        if (inside && root.size() > best.size())
            best = root;
    }
    if (best.isEmpty() && !roots.isEmpty())
        best = roots.first();
    return best;
}

} // namespace quillon
