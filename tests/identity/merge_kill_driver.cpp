// Merges NEWCO into OLDCO and undoes it, over and over, until killed:
//   identity_merge_kill_driver FOLDER
// Exits 1 with the message when a step fails.
#include "identity/core/Merge.h"
#include "support/KillLoop.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    using namespace quillon::identity;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    return quillon::test::repeatUntilKilled([&] {
        const quillon::Outcome<MergeDone> merged =
            mergeSecurities(folder, {QStringLiteral("OLDCO"), QStringLiteral("NEWCO"), QStringLiteral("NEWCO"),
                                     QStringLiteral("New Company Ltd"), QStringLiteral("kill test")});
        if (!merged)
            return merged.error();
        const quillon::Outcome<QString> undone = undoMerge(folder, merged->entry);
        return undone ? QString() : undone.error();
    });
}
