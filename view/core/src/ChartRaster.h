#pragma once
// The chart's raster: where records cover pixels, gathered into whole-pixel
// runs a painter fills in one call per colour.
//   - PixelGrid: a grid of colour numbers, each record's pixels over those
//     of the records before it (bars, candles, volume);
//   - LineStrokes: the pixels an aliased one-pixel line covers.
#include <QList>
#include <QRect>

#include <cstdint>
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

// The strokes of a polyline as the pixels an aliased one-pixel line covers.
// A stroke within one pixel column joins the column's vertical run; a steep
// stroke (more rows than columns) gives for each row the pixel of the column
// it passes at that row's centre, gathered into one vertical run per column;
// a flat one gives for each column the pixel of its row, gathered into runs
// along the rows.
class LineStrokes {
public:
    explicit LineStrokes(QList<QRect>& runs) : runs_(runs) {}

    void stroke(double x0, double y0, double x1, double y1);
    // Ends the open run; call once after the last stroke.
    void flush();

private:
    void across(int row, int from, int to);
    void extend(int column, int low, int high);

    QList<QRect>& runs_;
    bool open_ = false;
    int column_ = 0, low_ = 0, high_ = 0;
};

} // namespace quillon::chart
