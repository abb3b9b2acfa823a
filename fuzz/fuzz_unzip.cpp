// Fuzz target: an archive extracted by CGUnzipFiles into a fresh folder.
// Nothing may land outside it: the folder around it keeps only the archive
// and the target, and no link inside leads out of the target (or to
// nothing).
#include "FuzzSupport.h"

#include "download/core/CGUnzipFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    QTemporaryDir outer(QDir::tempPath() + QStringLiteral("/quillon-fuzz-unzip-XXXXXX"));
    fuzzsupport::check(outer.isValid(), "no temporary folder");
    const QString archive = outer.path() + QStringLiteral("/in.zip");
    const QString target = outer.path() + QStringLiteral("/target");
    {
        QFile f(archive);
        fuzzsupport::check(f.open(QIODevice::WriteOnly), "cannot write the archive");
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    fuzzsupport::check(QDir().mkpath(target), "cannot make the target");
    quillon::CGUnzipFiles unzip;
    (void)unzip.Unzip(archive, target);

    const QStringList around = QDir(outer.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                          | QDir::NoDotAndDotDot);
    fuzzsupport::check(around == (QStringList{QStringLiteral("in.zip"), QStringLiteral("target")}),
                       "something landed beside the target");
    const QString root = QFileInfo(target).canonicalFilePath();
    for (const QString& path : fuzzsupport::everything(target)) {
        const QFileInfo f(path);
        const QString real = f.canonicalFilePath();
        fuzzsupport::check(!real.isEmpty(), "a dangling link");
        fuzzsupport::check(real == root || real.startsWith(root + QLatin1Char('/')), "a path leading out of the target");
        if (f.isSymLink())
            fuzzsupport::check(QFileInfo(real).isFile(), "a link to a folder");
    }
    return 0;
}
