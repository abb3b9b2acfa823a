#pragma once
// The chart's raster: where records cover pixels, gathered into whole-pixel
// runs a painter fills in one call per colour.
//   - PixelGrid: a grid of colour numbers, each record's pixels over those
//     of the records before it (bars, candles, volume);
//   - LineStrokes: the pixels an aliased one-pixel line covers.
#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon::chart {

// floor() for the pixel arithmetic, without a library call; values beyond
// the int range (far off the surface) are clamped to it.
inline int floorInt(double v)
{
    if (!(v > -2e9))
        return -2000000000;
    if (v > 2e9)
        return 2000000000;
    const int i = int(v);
    return i - (v < double(i) ? 1 : 0);
}

class PixelGrid {
public:
    // A grid of w x h pixels over `cells` (kept by the caller between
    // grids, all 0 when handed in and when handed back by takeRuns).
    PixelGrid(std::vector<uint8_t>& cells, int w, int h);

    // Pixels (c, r0..r1) and (c0..c1, r) in colour number `color` (1 and
    // up; 0 is no pixel). Pixels off the grid are left out.
    void column(int c, int r0, int r1, uint8_t color);
    void row(int r, int c0, int c1, uint8_t color);

    // The runs of each colour number n into runs[n - 1], and the grid
    // cleared for the next one. A run that the column before has in the same
    // rows and colour widens that one's rectangle rather than making another.
    void takeRuns(std::vector<QList<QRect>*>& runs);

private:
    std::vector<uint8_t>& cells_;
    int w_, h_;
    std::vector<int> low_, high_;
    uint8_t* base_ = nullptr;
    int* lowAt_ = nullptr;
    int* highAt_ = nullptr;
};

// The grid's stores are in the header: they run once or more per record.
namespace raster_detail {

// Most runs are a few pixels long: stores of fixed size, which the
// compiler inlines, rather than a call.
inline void fill(uint8_t* at, uint8_t color, size_t n)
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

} // namespace raster_detail

[[gnu::always_inline]] inline void PixelGrid::column(int c, int r0, int r1, uint8_t color)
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
    raster_detail::fill(base_ + size_t(c) * size_t(h_) + size_t(r0), color, size_t(r1 - r0 + 1));
    low[c] = std::min(low[c], r0);
    high[c] = std::max(high[c], r1);
}

[[gnu::always_inline]] inline void PixelGrid::row(int r, int c0, int c1, uint8_t color)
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

// The strokes of a polyline as the pixels an aliased one-pixel line covers.
// A stroke within one pixel column joins the column's vertical run; a steep
// stroke (more rows than columns) gives for each row the pixel of the column
// it passes at that row's centre, gathered into one vertical run per column;
// a flat one gives for each column the pixel of its row, gathered into runs
// along the rows.
class LineStrokes {
public:
    explicit LineStrokes(QList<QRect>& runs) : runs_(runs) {}

    void stroke(double x0, double y0, double x1, double y1)
    {
        // Most strokes of a dense series stay in one column: they only
        // lengthen its run.
        const int c0 = floorInt(x0), c1 = floorInt(x1);
        if (c0 == c1 && open_ && column_ == c0) {
            const int r0 = floorInt(y0), r1 = floorInt(y1);
            low_ = std::min({low_, r0, r1});
            high_ = std::max({high_, r0, r1});
            return;
        }
        strokeAcross(x0, y0, x1, y1);
    }
    // Ends the open run; call once after the last stroke.
    void flush();

private:
    void strokeAcross(double x0, double y0, double x1, double y1);
    void across(int row, int from, int to);
    void extend(int column, int low, int high);

    QList<QRect>& runs_;
    bool open_ = false;
    int column_ = 0, low_ = 0, high_ = 0;
};

} // namespace quillon::chart
