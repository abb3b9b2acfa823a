#include "SecurityArgs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillon::cli {

bool FolderExists(const std::string& folder, QString* problem)
{
    const QFileInfo info(ArgText(folder));
    if (info.isDir())
        return true;
    *problem = info.exists() ? QStringLiteral("\"%1\" is not a folder.").arg(ArgText(folder))
                             : QStringLiteral("The folder \"%1\" does not exist.").arg(ArgText(folder));
    return false;
}

std::unique_ptr<QCoreApplication> EnsureApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "quillon-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace quillon::cli
