/*
 * Reads the price records of one security from a data folder, on the calling thread or on a
 * worker. LoadSecurity() does the reading and reports to a progress object, which it also asks
 * about cancelling. StartSecurityLoad() runs it through QtConcurrent with a progress object that
 * feeds the future and passes the calls on to an optional script. Standard exceptions and
 * cancelling come back inside the result.
 */
#include "view/core/SecurityLoad.h"

#include "metastock/Error.h"
#include "metastock/SecurityReader.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace quillon {

SecurityLoadResult LoadSecurity(const QString& folder, const QString& symbol, LoadProgress& progress,
                                const std::function<bool()>& stop)
{
    SecurityLoadResult result;
    try {
        // Local to the try block, so an exception destroys the reader before the handler builds
        // the result's status.
        metastock::SecurityReader reader;
        progress.Show();
        reader.OpenFolder(folder.trimmed().toStdString());
        reader.SelectSecurity(symbol.trimmed().toStdString());

        const int32_t count = reader.GetRecordCount();
        progress.SetRange(0, count);
        progress.SetStep(1);
        progress.SetMessage(QStringLiteral("Read Security data..."));
        progress.SetTitle(QStringLiteral("Progress...."));

        result.firstDate = reader.GetFirstDate();
        result.periodicity = reader.GetPeriodicity();
        // Holds for an empty or cancelled load; only a complete one moves it on to the last
        // record's date.
        result.lastDateShown = result.firstDate;
        reader.SetReadOption(2);

        // One bulk read; the rows then count as added one by one, each
        // stepping the progress and giving Cancel its turn.
        reader.ReadRecords(result.records);
        const size_t total = result.records.size();
        for (size_t i = 0; i < total; ++i) {
            progress.StepIt();
            if (progress.IsCancelled() || (stop && stop())) {
                progress.Hide();
                // Keeps the rows already counted: cancelling at i = 9 follows ten steps and leaves
                // ten records.
                result.records.resize(i + 1);
                result.cancelled = true;
                reader.CloseSecurity();
                reader.CloseFolder();
                return result;
            }
        }
        if (total > 0)
            result.lastDateShown = result.records.back().date;
        reader.CloseSecurity();
        reader.CloseFolder();
        if (total == 0)
            result.status = Failure(QStringLiteral("The security has no records."));
    } catch (const std::exception& e) {
        // The fields filled before the exception stay in the result beside the failure.
        result.status = Failure(QString::fromStdString(e.what()));
    }
    return result;
}

namespace {

// The worker's progress: passes the range and the count read to the
// future, and the cancel from the stop flag (or the script).
class WorkerProgress final : public LoadProgress {
public:
    // Keeps references to the promise and the flag, so both must outlive this object.
    WorkerProgress(QPromise<SecurityLoadResult>& promise, const std::atomic_bool& stop, LoadProgress* script)
        : promise_(promise), stop_(stop), script_(script)
    {
    }
    void Show() override { forward(&LoadProgress::Show); }
    void Hide() override { forward(&LoadProgress::Hide); }
    void SetTitle(const QString& title) override
    {
        if (script_)
            script_->SetTitle(title);
    }
    void SetMessage(const QString& message) override
    {
        if (script_)
            script_->SetMessage(message);
    }
    void SetRange(int32_t min, int32_t max) override
    {
        // Counting starts at the range's lower end, so the values sent to the future lie within
        // the range.
        value_ = min;
        promise_.setProgressRange(min, max);
        if (script_)
            script_->SetRange(min, max);
    }
    void SetStep(int32_t step) override
    {
        step_ = step;
        if (script_)
            script_->SetStep(step);
    }
    void StepIt() override
    {
        value_ += step_;
        // The future passes on at most some tens of values a second.
        promise_.setProgressValue(value_);
        if (script_)
            script_->StepIt();
    }
    bool IsCancelled() override
    {
        // The script is asked first on every call, even when the flag is already set. Relaxed
        // order is enough because the flag carries no other data with it.
        const bool scripted = script_ && script_->IsCancelled();
        return scripted || stop_.load(std::memory_order_relaxed);
    }

private:
    void forward(void (LoadProgress::*call)())
    {
        if (script_)
            (script_->*call)();
    }

    QPromise<SecurityLoadResult>& promise_;
    const std::atomic_bool& stop_;
    LoadProgress* script_;
    int32_t value_ = 0;
    int32_t step_ = 1;
};

} // namespace

QFuture<SecurityLoadResult> StartSecurityLoad(const QString& folder, const QString& symbol,
                                              std::shared_ptr<std::atomic_bool> stop,
                                              std::shared_ptr<LoadProgress> script)
{
    // A missing flag is replaced by one that stays false, so the worker can dereference it
    // unconditionally.
    if (!stop)
        stop = std::make_shared<std::atomic_bool>(false);
    // The strings are copied and the shared pointers held by the task, so the caller may return or
    // drop its own before the load ends.
    return QtConcurrent::run(
        [folder, symbol, stop = std::move(stop), script = std::move(script)](
            QPromise<SecurityLoadResult>& promise) {
            WorkerProgress progress(promise, *stop, script.get());
            // A cancelled load adds its result too, so the future's owner still gets the rows kept
            // and the cancelled mark.
            promise.addResult(LoadSecurity(folder, symbol, progress));
        });
}

} // namespace quillon
