/*
 * Turns marked grid cells and polyline strokes into rectangles, appended to lists the caller owns.
 * The grid's stores note the touched rows of each column, and takeRuns scans and clears just those
 * rows. Strokes keep at most one vertical run open; it reaches the list when another column or a
 * flat stroke follows, or through the closing flush().
 */
#include "ChartRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillon::chart {


// Pixel (c, r) lies at c * h_ + r, so a vertical run is contiguous in memory. Starting low_ at h_
// and high_ at -1 marks a column as untouched, which takeRuns sees as lo > hi.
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
                // Rows 10 to 14 in colour 1 in columns 3 and 4 become one rectangle of width 2.
                // The entry is carried on with its list index, so column 5 can widen it again; an
                // index stays valid when the list grows.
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

void LineStrokes::strokeAcross(double x0, double y0, double x1, double y1)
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
        // From (0, 0) to (4, 2) the slope is 0.5 and the rows are 0, 1, 1, 2, 2, which makes three
        // runs: column 0, columns 1 to 2 and columns 3 to 4.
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
    // The run becomes the span from the lowest to the highest row seen, so rows between two calls
    // for the same column are covered too.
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
