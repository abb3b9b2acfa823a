// Adjusts a security and undoes it, over and over, until killed:
//   actions_kill_driver FOLDER SYMBOL EXDATE(yyyymmdd)
// Exits 1 with the message when a step fails.
#include "actions/core/Adjustment.h"
#include "support/KillLoop.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    using namespace quillon::actions;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString symbol = QString::fromLocal8Bit(argv[2]);
    const int32_t exDate = std::atoi(argv[3]);
    return quillon::test::repeatUntilKilled([&] {
        const quillon::Outcome<AdjustResult> applied =
            applyAdjustment({folder, symbol, exDate, 2.0, QStringLiteral("kill test")});
        if (!applied)
            return applied.error();
        const quillon::Outcome<void> undone = undoAdjustment(folder, applied->entry);
        return undone ? QString() : undone.error();
    });
}
