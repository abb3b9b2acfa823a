#pragma once
// The loop of a kill test's driver: it says "started" on standard output
// (the test waits for that line before it kills), then runs step over and
// over until the process is killed. step returns an empty text, or the
// message of a step that failed: that message goes to standard error and the
// driver exits 1.
#include <QString>

#include <cstdio>

namespace quillon::test {

template <typename Step>
int repeatUntilKilled(Step step)
{
    std::puts("started");
    std::fflush(stdout);
    for (;;) {
        if (const QString failed = step(); !failed.isEmpty()) {
            std::fprintf(stderr, "%s\n", failed.toLocal8Bit().constData());
            return 1;
        }
    }
}

} // namespace quillon::test
