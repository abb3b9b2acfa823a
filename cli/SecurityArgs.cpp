#include "SecurityArgs.h"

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

} // namespace quillon::cli
