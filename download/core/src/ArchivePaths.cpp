/*
 * Tests paths from an archive before they are used below an extraction folder. safeEntryPath()
 * judges an entry's name as text and returns it cleaned, liesInside() compares two paths the
 * caller has already made canonical, and checkLinkTarget() tests a link target first as written,
 * then as the file system resolves it. None of them changes the disk.
 */
#include "download/core/ArchivePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quillon {

// nullopt means refused; an empty string means the folder itself. "a\.\b//c" gives "a/b/c", "./"
// gives "".
std::optional<QString> safeEntryPath(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return std::nullopt;
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

bool liesInside(const QString& canonicalPath, const QString& canonicalRoot)
{
    if (canonicalPath.isEmpty() || canonicalRoot.isEmpty())
        return false;
    // The closing slash keeps "/data/out2" from counting as inside "/data/out".
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(prefix);
}

Outcome<void> checkLinkTarget(const QString& canonicalRoot, const QString& relative, const QString& linkTo)
{
    auto refuse = [&](const QString& why) {
        return Failure(QStringLiteral("Refused (a link out of the folder): %1 -> %2 (%3)").arg(relative, linkTo, why));
    };
    if (linkTo.isEmpty())
        return refuse(QStringLiteral("an empty link"));
    if (QDir::isAbsolutePath(linkTo) || linkTo.startsWith(QLatin1Char('\\')) || linkTo.contains(QChar(0))
        || (linkTo.size() >= 2 && linkTo[1] == QLatin1Char(':')))
        return refuse(QStringLiteral("an absolute path"));
    // The target counts from the link's own folder: for "a/b" and "../../x" the cleaned text is
    // "../x", which is refused.
    const QString parent = QFileInfo(relative).path();
    const QString written = QDir::cleanPath(parent + QLatin1Char('/') + linkTo);
    if (written == QLatin1String("..") || written.startsWith(QLatin1String("../")))
        return refuse(QStringLiteral("it climbs out as written"));
    const QFileInfo where(canonicalRoot + QLatin1Char('/') + parent + QLatin1Char('/') + linkTo);
    // Empty when the path does not exist, so a target must be on the disk before its link.
    const QString real = where.canonicalFilePath();
    if (real.isEmpty())
        return refuse(QStringLiteral("it leads to nothing that exists"));
    if (!liesInside(real, canonicalRoot))
        return refuse(QStringLiteral("it leads to %1").arg(real));
    if (!QFileInfo(real).isFile())
        return refuse(QStringLiteral("it leads to a folder"));
    // The file the link would replace: a link to it would be a loop.
    const QString own = QFileInfo(canonicalRoot + QLatin1Char('/') + parent).canonicalFilePath() + QLatin1Char('/')
                        + QFileInfo(relative).fileName();
    // Only the parent is resolved in own, as the link itself may not exist yet.
    if (real == own)
        return refuse(QStringLiteral("it leads to itself"));
    return Success();
}

} // namespace quillon
