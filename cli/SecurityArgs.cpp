#include "SecurityArgs.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillon::cli {

Outcome<void> CheckFolder(const std::string& folder)
{
    const QFileInfo info(ArgText(folder));
    if (info.isDir())
        return Success();
    return Failure(info.exists() ? QStringLiteral("\"%1\" is not a folder.").arg(ArgText(folder))
                                 : QStringLiteral("The folder \"%1\" does not exist.").arg(ArgText(folder)));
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
