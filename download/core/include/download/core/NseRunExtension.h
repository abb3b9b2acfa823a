#pragma once
// What another part of the program adds to the NSE bhavcopy run
// (NseBhavcopyRun) without the run knowing it: the run calls its extension
// once per day stored and once at its end. The adjustments attach one that
// reads each day's corporate actions and applies them to the folder at
// the end (actions/core/NseRunActions.h); download_core itself links
// nothing of that.
//
// Guarantees the run gives an extension:
// - runStarting comes when the run is started, before any request and
//   before the run takes the folder's writer.
// - dayStored comes after a day's file is stored and values.dat moved on,
//   with the run's own requester (its spacing and headers hold for what
//   the extension fetches). The run asks for its next day only once the
//   extension has called done, once; done may come at once or later.
// - The lines given to done and returned by runEnding go to the run's log
//   in order (the run's extensionLine signal), before `finished`.
// - A stop or a failure while the run waits on dayStored calls cancel();
//   done is not to be called after it (a late call is ignored).
// - runEnding comes at every end of a run that held the folder's writer,
//   whatever the outcome, with that writer session still open: the only
//   writer of the folder, which the extension writes through (and commits
//   each change it makes). The run closes the session after it.
// What the extension fails at is its own: a line in the log, never a
// failure of the day or the run.
#include <QDate>
#include <QStringList>

#include <functional>

namespace quillon {

class NseRequester;
class WriterSession;

class NseRunExtension {
public:
    using Done = std::function<void(const QStringList& lines)>;

    virtual ~NseRunExtension() = default;

    virtual void runStarting(const QString& folder) { (void)folder; }
    virtual void dayStored(const QDate& day, NseRequester& requester, Done done) = 0;
    virtual void cancel() = 0;
    virtual QStringList runEnding(WriterSession& session) = 0;
};

} // namespace quillon
