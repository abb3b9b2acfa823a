#pragma once
// Running one of the asynchronous download runs to its end in a test: starts
// it and waits (in a local event loop, tests only) for `finished`.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace quillon::test {

// Starts run with args and returns once it sent `finished` (or after a
// minute, the run still going).
template <typename Run, typename... Args>
void startAndWait(Run& run, Args&&... args)
{
    QEventLoop loop;
    bool done = false;
    const auto c = QObject::connect(&run, &Run::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    run.start(std::forward<Args>(args)...);
    if (!done) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(c);
}

// startAndWait, then the run's result.
template <typename Run, typename... Args>
auto runToEnd(Run& run, Args&&... args)
{
    startAndWait(run, std::forward<Args>(args)...);
    return run.result();
}

// Waits until run sends `finished` (already started), at most timeoutMs.
template <typename Run>
bool waitFinished(Run& run, int timeoutMs = 60000)
{
    if (!run.isRunning())
        return true;
    QEventLoop loop;
    bool done = false;
    const auto c = QObject::connect(&run, &Run::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return done;
}

} // namespace quillon::test
