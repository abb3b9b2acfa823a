#pragma once
// Runs one of the download runs (NseBhavcopyRun, NseIndexRun, QuoteRun,
// NseIndexArchiveDownload) in the application's event loop until it sends
// `finished`: the same runs the screens drive, with QCoreApplication::exec()
// in place of a window.
#include <QCoreApplication>
#include <QObject>

#include <utility>

namespace quillon::cli {

template <typename Run, typename Start>
void RunToEnd(Run& run, Start&& start)
{
    // Queued: exit() takes effect only once exec() runs, and the runs send
    // `finished` after start() returned.
    const QMetaObject::Connection done =
        QObject::connect(&run, &Run::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                         Qt::QueuedConnection);
    std::forward<Start>(start)();
    QCoreApplication::exec();
    QObject::disconnect(done);
}

} // namespace quillon::cli
