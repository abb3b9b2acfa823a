/*
 * Unpacks a ZIP archive of index files into a folder and reports the files written.
 * unpackIndexArchive first walks the entries with ZipReader and can refuse the archive before
 * anything touches the folder; only then does CGUnzipFiles extract it. The names in the report are
 * read back out of the message text CGUnzipFiles keeps, so extractedFiles depends on the wording
 * of that text.
 */
#include "download/core/IndexArchive.h"

#include "download/core/ArchivePaths.h"
#include "download/core/CGUnzipFiles.h"
#include "download/core/ZipReader.h"

#include <QSet>

namespace quillon {

namespace {

// The files the class reported writing, from its message.
QStringList extractedFiles(const QString& message)
{
    static const QLatin1String kInflating("inflating: ");
    QStringList out;
    for (const QString& line : message.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(kInflating);
        if (at >= 0)
            out << line.mid(at + kInflating.size()).trimmed();
    }
    return out;
}

} // namespace

QString IndexArchiveReport::summary() const
{
    if (extracted.isEmpty())
        return QStringLiteral("Nothing was extracted.");
    // With 15 names, 12 are listed and " and 3 more" follows; the count in front still says 15.
    const int shown = 12;
    QString names = QStringList(extracted.mid(0, shown)).join(QStringLiteral(", "));
    if (extracted.size() > shown)
        names += QStringLiteral(" and %1 more").arg(extracted.size() - shown);
    return QStringLiteral("Extracted %1 file%2: %3.")
        .arg(extracted.size())
        .arg(extracted.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(names);
}

Outcome<IndexArchiveReport> unpackIndexArchive(const QString& archivePath, const QString& folder)
{
    auto refused = [](const QString& why) {
        return Failure(QStringLiteral("%1; nothing was extracted.").arg(why));
    };
    {
        // The reader lives in its own block so that it is gone before CGUnzipFiles opens the same
        // path.
        ZipReader zip;
        if (const Outcome<void> opened = zip.openFile(archivePath); !opened)
            return refused(opened.error());
        if (zip.count() == 0)
            return refused(QStringLiteral("it holds no entry"));
        QSet<QString> seen;
        bool hasIndex = false;
        for (qint64 i = 0; i < zip.count(); ++i) {
            const Outcome<ZipEntryInfo> e = zip.entry(i);
            if (!e)
                return refused(e.error());
            const std::optional<QString> path = safeEntryPath(e->name);
            if (!path || path->isEmpty())
                continue; // the class refuses (or passes over) it, and says so
            // Upper case, so that Master and MASTER count as one name: on a file system that
            // ignores case the second would overwrite the first.
            const QString key = path->toUpper();
            if (seen.contains(key))
                return refused(QStringLiteral("it names %1 twice").arg(e->name));
            seen.insert(key);
            // The key is the whole path, so an index file inside a subfolder does not count, nor
            // does a directory or link of that name.
            if (!e->directory && !e->link
                && (key == QLatin1String("MASTER") || key == QLatin1String("EMASTER") || key == QLatin1String("XMASTER")))
                hasIndex = true;
        }
        if (!hasIndex)
            return refused(QStringLiteral("it holds no index file (MASTER, EMASTER or XMASTER)"));
    }
    CGUnzipFiles unzip;
    const int32_t code = unzip.Unzip(archivePath, folder);
    IndexArchiveReport report;
    report.extracted = extractedFiles(CGUnzipFiles::GetLastMessage());
    if (code != CGUnzipFiles::UnzipOk) {
        QStringList problems;
        for (const QString& line : CGUnzipFiles::GetLastMessage().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (!line.contains(QLatin1String("inflating: ")) && !line.contains(QLatin1String("creating: ")))
                problems << line.trimmed();
        // The last problem loses its full stops, since the format below adds one. The summary then
        // tells which files were written before the trouble.
        while (!problems.isEmpty() && problems.last().endsWith(QLatin1Char('.')))
            problems.last().chop(1);
        return Failure(QStringLiteral("%1. %2")
                           .arg(problems.join(QStringLiteral("; ")), report.summary()));
    }
    return report;
}

} // namespace quillon
