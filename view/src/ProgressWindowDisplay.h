#pragma once
// The data library's progress window behind the load's progress calls, for
// the datasheet's and the chart's loads.
// Its bar moves in at most about a thousand steps over the range: each
// move of a progress bar costs some microseconds (its text is laid out
// anew), which over 65,000 records would be most of the load. The steps
// add up to the same values, and Cancel is asked once per record.
#include "ProgressWindow.h"
#include "view/SecurityLoad.h"

#include <algorithm>
#include <cstdint>

namespace quillon {

class ProgressWindowDisplay final : public LoadProgress {
public:
    explicit ProgressWindowDisplay(QWidget* owner) : window_(owner) {}
    void Show() override { window_.Show(); }
    void Hide() override { window_.Hide(); }
    void SetTitle(const QString& title) override { window_.SetTitle(title); }
    void SetMessage(const QString& message) override { window_.SetMessage(message); }
    void SetRange(int32_t min, int32_t max) override
    {
        window_.SetRange(min, max);
        batch_ = std::max<int64_t>(1, (int64_t{max} - min) / kMoves);
        pending_ = 0;
    }
    void SetStep(int32_t step) override { step_ = step; }
    void StepIt() override
    {
        pending_ += step_;
        if (pending_ >= batch_ || pending_ <= -batch_) {
            window_.SetStep(static_cast<int32_t>(pending_));
            window_.StepIt();
            pending_ = 0;
        }
    }
    bool IsCancelled() override { return window_.IsCancelled(); }

private:
    static constexpr int64_t kMoves = 1000;
    metastock::ProgressWindow window_;
    int64_t step_ = 1;
    int64_t batch_ = 1;
    int64_t pending_ = 0;
};

} // namespace quillon
