#include "FaultSeam.h"

#include <cerrno>

namespace metastock::detail::faults {

int gActive = 0;
namespace {
int gNth = 0, gErr = 0, gCalls = 0;
}
void arm(int nth, int err)
{
    gNth = nth;
    gErr = err;
    gCalls = 0;
    gActive = 1;
}
void disarm()
{
    gActive = 0;
    gNth = gErr = 0;
}
int calls() { return gCalls; }
bool failSlow()
{
    if (++gCalls != gNth || gErr == 0)
        return false;
    errno = gErr;
    return true;
}

} // namespace metastock::detail::faults
