#pragma once
// Reading one security for the datasheet: its header fields and its
// records, with a progress display that is stepped and asked for a cancel
// once per record.
#include "common/Outcome.h"
#include "metastock/Record.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <memory>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillon {

// What the load needs of a progress window (the data library's, or a
// test's).
class LoadProgress {
public:
    virtual ~LoadProgress() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetMessage(const QString& message) = 0;
    virtual void SetRange(int32_t min, int32_t max) = 0;
    virtual void SetStep(int32_t step) = 0;
    virtual void StepIt() = 0;
    virtual bool IsCancelled() = 0;
};

struct SecurityLoadResult {
    // Header fields, each set once it was read.
    std::optional<int32_t> firstDate;
    std::optional<int32_t> periodicity;
    // What the Last Date box shows: the header date once read, the last
    // record's date after a complete read.
    std::optional<int32_t> lastDateShown;
    // The records read, oldest first; after a cancel those read so far.
    std::vector<metastock::Record> records;
    bool cancelled = false;
    // Why the load failed, if it did (the datasheet reports it as "No Data
    // Found."). A security without records fails; a cancel is no failure.
    Outcome<void> status;

    bool ok() const { return status && !cancelled; }
};

// Loads the security of the symbol (both texts trimmed here) from the
// folder. stop, when given, is asked with the cancel and ends the load as a
// cancel does (a window closing meanwhile).
SecurityLoadResult LoadSecurity(const QString& folder, const QString& symbol, LoadProgress& progress,
                                const std::function<bool()>& stop = {});

// The same load on a worker thread (the global thread pool). The future
// reports the progress (range 0 to the record count, a value per record
// read) and ends with the one result. Setting *stop ends the load as a
// cancel does, keeping the records read so far; the result then says
// cancelled. script, when given, is called as the progress of the load
// on the worker thread as well (tests cancel at a chosen record with it).
// Nothing of the caller is touched from the worker: the caller may go
// away while the load runs.
QFuture<SecurityLoadResult> StartSecurityLoad(const QString& folder, const QString& symbol,
                                              std::shared_ptr<std::atomic_bool> stop,
                                              std::shared_ptr<LoadProgress> script = {});

} // namespace quillon
