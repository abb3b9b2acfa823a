#include "ChartRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillon::chart {

namespace {

// Most runs are a few pixels long: stores of fixed size, which the
// compiler inlines, rather than a call.
void fill(uint8_t* at, uint8_t color, size_t n)
{
    const uint64_t pattern = 0x0101010101010101ull * color;
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            std::memcpy(at + i, &pattern, 8);
        std::memcpy(at + n - 8, &pattern, 8);
    } else if (n >= 4) {
        std::memcpy(at, &pattern, 4);
        std::memcpy(at + n - 4, &pattern, 4);
    } else if (n >= 2) {
        std::memcpy(at, &pattern, 2);
        std::memcpy(at + n - 2, &pattern, 2);
    } else if (n == 1) {
        *at = color;
    }
}

} // namespace

PixelGrid::PixelGrid(std::vector<uint8_t>& cells, int w, int h)
    : cells_(cells), w_(std::max(w, 0)), h_(std::max(h, 0)), low_(size_t(w_), h_), high_(size_t(w_), -1)
{
    const size_t need = size_t(w_) * size_t(h_);
    if (cells_.size() != need)
        cells_.assign(need, 0);
    base_ = cells_.data();
    lowAt_ = low_.data();
    highAt_ = high_.data();
}

void PixelGrid::column(int c, int r0, int r1, uint8_t color)
{
    if (c < 0 || c >= w_)
        return;
    if (r0 > r1)
        std::swap(r0, r1);
    r0 = std::max(r0, 0);
    r1 = std::min(r1, h_ - 1);
    if (r0 > r1)
        return;
    // Locals: byte stores may alias any member, locals they cannot.
    int* const low = lowAt_;
    int* const high = highAt_;
    fill(base_ + size_t(c) * size_t(h_) + size_t(r0), color, size_t(r1 - r0 + 1));
    low[c] = std::min(low[c], r0);
    high[c] = std::max(high[c], r1);
}

void PixelGrid::row(int r, int c0, int c1, uint8_t color)
{
    if (r < 0 || r >= h_)
        return;
    if (c0 > c1)
        std::swap(c0, c1);
    uint8_t* const base = base_;
    int* const low = lowAt_;
    int* const high = highAt_;
    const size_t stride = size_t(h_);
    const int last = std::min(c1, w_ - 1);
    for (int c = std::max(c0, 0); c <= last; ++c) {
        base[size_t(c) * stride + size_t(r)] = color;
        low[c] = std::min(low[c], r);
        high[c] = std::max(high[c], r);
    }
}

void PixelGrid::takeRuns(std::vector<QList<QRect>*>& runs)
{
    struct Open {
        int r0, r1;
        uint8_t color;
        qsizetype index;   // in the colour's list
    };
    std::vector<Open> before, now;
    int previous = -2;
    for (int c = 0; c < w_; ++c) {
        const int lo = low_[size_t(c)], hi = high_[size_t(c)];
        if (lo > hi)
            continue;
        if (previous != c - 1)
            before.clear();
        previous = c;
        now.clear();
        size_t k = 0;   // walks `before`, sorted by rows as `now` is
        uint8_t* col = cells_.data() + size_t(c) * size_t(h_);
        int r = lo;
        while (r <= hi) {
            const uint8_t color = col[r];
            int end = r;
            while (end + 1 <= hi && col[end + 1] == color)
                ++end;
            if (color != 0 && color <= runs.size()) {
                QList<QRect>& list = *runs[color - 1];
                while (k < before.size() && before[k].r0 < r)
                    ++k;
                if (k < before.size() && before[k].r0 == r && before[k].r1 == end && before[k].color == color) {
                    QRect& rect = list[before[k].index];
                    rect.setWidth(rect.width() + 1);
                    now.push_back(before[k]);
                } else {
                    list.append(QRect(c, r, 1, end - r + 1));
                    now.push_back({r, end, color, list.size() - 1});
                }
            }
            r = end + 1;
        }
        std::memset(col + lo, 0, size_t(hi - lo + 1));
        std::swap(before, now);
    }
}

void LineStrokes::stroke(double x0, double y0, double x1, double y1)
{
    const int c0 = floorInt(x0), r0 = floorInt(y0), c1 = floorInt(x1), r1 = floorInt(y1);
    if (c0 == c1) {
        extend(c0, std::min(r0, r1), std::max(r0, r1));
        return;
    }
    const int dc = c1 - c0, dr = r1 - r0;
    if (std::abs(dr) <= std::abs(dc)) {
        // One pixel a column: the row the stroke passes at the column's
        // centre, in runs along each row.
        flush();
        const int stepC = dc > 0 ? 1 : -1;
        const double slope = double(dr) / double(dc);
        int runStart = c0, runRow = r0;
        for (int c = c0;; c += stepC) {
            const int r = r0 + floorInt((c - c0) * slope + 0.5);
            if (r != runRow) {
                across(runRow, runStart, c - stepC);
                runStart = c;
                runRow = r;
            }
            if (c == c1)
                break;
        }
        across(runRow, runStart, c1);
        return;
    }
    // Rows from r0 to r1; row r's pixel is in the column the stroke between
    // the two pixel centres passes at that row's centre.
    const int stepR = dr > 0 ? 1 : -1;
    const double slope = double(dc) / double(dr);
    for (int r = r0;; r += stepR) {
        const int c = c0 + floorInt((r - r0) * slope + 0.5);
        extend(c, r, r);
        if (r == r1)
            break;
    }
}

void LineStrokes::flush()
{
    if (open_)
        runs_.append(QRect(column_, low_, 1, high_ - low_ + 1));
    open_ = false;
}

void LineStrokes::across(int row, int from, int to)
{
    const int left = std::min(from, to), right = std::max(from, to);
    runs_.append(QRect(left, row, right - left + 1, 1));
}

void LineStrokes::extend(int column, int low, int high)
{
    if (open_ && column_ == column) {
        low_ = std::min(low_, low);
        high_ = std::max(high_, high);
        return;
    }
    flush();
    open_ = true;
    column_ = column;
    low_ = low;
    high_ = high;
}

} // namespace quillon::chart
