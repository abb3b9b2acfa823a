#include "view/ChartScene.h"

#include "common/Dates.h"
#include "common/Regional.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillon::chart {

namespace {

constexpr uint8_t kNone = 0, kBlack = 1, kWhite = 2;

// Nearest whole number, halves to the even one (the default rounding mode).
double wholeNearest(float v)
{
    return double(std::nearbyint(v));
}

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

// The record's date as the drawing reads it (yyyymmdd, 0 when it is no
// date): the number where the load kept it, else its text read under the
// regional settings.
int32_t recordDate(const ChartRecord& r)
{
    if (r.DateNumber != 0)
        return r.DateNumber;
    return dateNumber(Regional::parseDate(r.Dat));
}

// The pixel grid the bars and candles are laid out in: each record's
// pixels over those of the records before it.
class Cells {
public:
    Cells(std::vector<uint8_t>& cells, int w, int h)
        : cells_(cells), w_(w), h_(h), low_(size_t(w), h), high_(size_t(w), -1)
    {
        const size_t need = size_t(w) * size_t(h);
        if (cells_.size() != need)
            cells_.assign(need, kNone);
        base_ = cells_.data();
        lowAt_ = low_.data();
        highAt_ = high_.data();
    }

    void column(int c, int r0, int r1, uint8_t color)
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

    void row(int r, int c0, int c1, uint8_t color)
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

    // Hands out the runs (and clears the grid for the next build). A run
    // that the column before has in the same rows and colour widens that
    // one's rectangle rather than making another.
    void takeRuns(double tpp, QList<QRectF>& black, QList<QRectF>& white)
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
                if (color != kNone) {
                    QList<QRectF>& list = color == kBlack ? black : white;
                    while (k < before.size() && before[k].r0 < r)
                        ++k;
                    if (k < before.size() && before[k].r0 == r && before[k].r1 == end &&
                        before[k].color == color) {
                        QRectF& rect = list[before[k].index];
                        rect.setWidth(rect.width() + tpp);
                        now.push_back(before[k]);
                    } else {
                        list.append(QRectF(c * tpp, r * tpp, tpp, (end - r + 1) * tpp));
                        now.push_back({r, end, color, list.size() - 1});
                    }
                }
                r = end + 1;
            }
            std::memset(col + lo, kNone, size_t(hi - lo + 1));
            std::swap(before, now);
        }
    }

private:
    // Most runs are a few pixels long: stores of fixed size, which the
    // compiler inlines, rather than a call.
    static void fill(uint8_t* at, uint8_t color, size_t n)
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

    std::vector<uint8_t>& cells_;
    int w_, h_;
    std::vector<int> low_, high_;
    uint8_t* base_ = nullptr;
    int* lowAt_ = nullptr;
    int* highAt_ = nullptr;
};

// The line's strokes as the pixels an aliased one-pixel line covers. A
// stroke within one pixel column joins the column's vertical run; a steep
// stroke (more rows than columns) gives for each row the pixel of the column
// it passes at that row's centre, gathered into one vertical run per column;
// a flat one gives for each column the pixel of its row, gathered into runs
// along the rows.
class LineStrokes {
public:
    LineStrokes(double tpp, QList<QRectF>& runs) : tpp_(tpp), perTwip_(1 / tpp), runs_(runs)
    {
    }

    void stroke(double x0, double y0, double x1, double y1)
    {
        const int c0 = cell(x0), r0 = cell(y0), c1 = cell(x1), r1 = cell(y1);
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
        // Rows from r0 to r1; row r's pixel is in the column the stroke
        // between the two pixel centres passes at that row's centre.
        const int stepR = dr > 0 ? 1 : -1;
        const double slope = double(dc) / double(dr);
        for (int r = r0;; r += stepR) {
            const int c = c0 + floorInt((r - r0) * slope + 0.5);
            extend(c, r, r);
            if (r == r1)
                break;
        }
    }

    void flush()
    {
        if (open_)
            runs_.append(QRectF(column_ * tpp_, low_ * tpp_, tpp_, (high_ - low_ + 1) * tpp_));
        open_ = false;
    }

private:
    void across(int row, int from, int to)
    {
        const int left = std::min(from, to), right = std::max(from, to);
        runs_.append(QRectF(left * tpp_, row * tpp_, (right - left + 1) * tpp_, tpp_));
    }

    void extend(int column, int low, int high)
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

    int cell(double v) const { return floorInt(v * perTwip_); }

    double tpp_, perTwip_;
    QList<QRectF>& runs_;
    bool open_ = false;
    int column_ = 0, low_ = 0, high_ = 0;
};

} // namespace

PriceRange priceRange(const QList<ChartRecord>& records)
{
    PriceRange range;
    if (records.isEmpty())
        return range;
    float maxHigh = float(records.front().High);
    float minLow = float(records.front().Low);
    for (const ChartRecord& r : records) {
        if (r.High > double(maxHigh))
            maxHigh = float(r.High);
        if (r.Low < double(minLow))
            minLow = float(r.Low);
    }
    range.maxHigh = wholeNearest(maxHigh) + 1;
    range.minLow = wholeNearest(minLow) - 1;
    return range;
}

double gridStep(double unitY, double minSpacing)
{
    if (!(unitY > 0) || !std::isfinite(unitY))
        return 1;
    double step = 1;
    static constexpr double kFactors[] = {2, 5, 10};   // 1, 2, 5, 10, 20, 50, ...
    double decade = 1;
    int i = 0;
    while (step * unitY < minSpacing && step < 1e300) {
        step = decade * kFactors[i];
        if (++i == 3) {
            i = 0;
            decade *= 10;
            step = decade;
        }
    }
    return step;
}

namespace {

void appendNumber(QString& out, int v)
{
    if (v >= 10)
        out += QChar(u'0' + v / 10);
    out += QChar(u'0' + v % 10);
}

} // namespace

QString dayMonthYear(int32_t yyyymmdd, const QString& separator)
{
    if (!isRealDate(yyyymmdd))
        return {};
    QString out;
    out.reserve(8 + 2 * separator.size());
    appendNumber(out, yyyymmdd % 100);
    out += separator;
    appendNumber(out, yyyymmdd / 100 % 100);
    out += separator;
    out += QChar(u'0' + yyyymmdd / 100000 % 10);
    out += QChar(u'0' + yyyymmdd / 10000 % 10);
    return out;
}

QString monthYear(int32_t yyyymmdd, const QString& separator)
{
    if (!isRealDate(yyyymmdd))
        return {};
    QString out;
    out.reserve(5 + separator.size());
    appendNumber(out, yyyymmdd / 100 % 100);
    out += separator;
    out += QChar(u'0' + yyyymmdd / 100000 % 10);
    out += QChar(u'0' + yyyymmdd / 10000 % 10);
    return out;
}

ChartSeries ChartSeries::fromRecords(const QList<ChartRecord>& records)
{
    ChartSeries series;
    series.points.reserve(size_t(records.size()));
    for (const ChartRecord& r : records)
        series.points.push_back({r.OpenPrice, r.High, r.Low, r.ClosePrice, recordDate(r)});
    series.range = priceRange(records);
    if (!records.isEmpty())
        series.lastDat = records.back().Dat;
    return series;
}

ChartScene ChartSceneBuilder::build(const ChartSeries& series, ChartStyle style, int widthPx,
                                    int heightPx, double tpp, const QString& separator)
{
    ChartScene s;
    const auto& records = series.points;
    const int n = int(records.size());
    if (n == 0 || widthPx <= 0 || heightPx <= 0 || !(tpp > 0))
        return s;
    s.blank = false;
    ChartGeometry& g = s.geometry;
    g.count = n;
    g.width = widthPx * tpp;
    g.height = heightPx * tpp;
    g.range = series.range;
    g.plotW = g.width - 650;
    g.plotH = g.height - 500;

    // Axis-parallel lines are rows and columns of whole pixels; a line
    // stops before its end point.
    const auto rowOf = [&](double y) { return std::floor(y / tpp) * tpp; };
    const auto across = [&](double y, double x1) { return QRectF(0, rowOf(y), rowOf(x1), tpp); };
    s.axes = {across(g.plotH, g.width), QRectF(rowOf(g.plotW), 0, tpp, g.height)};
    g.stepX = g.plotW / (n + 2);
    g.unitY = g.plotH / (g.range.maxHigh - g.range.minLow);

    // The price levels run over whole prices held in 32-bit integers: a
    // range beyond them ends the drawing here.
    constexpr double kIntLimit = 2147483647.0;
    if (!(std::fabs(g.range.minLow) <= kIntLimit && std::fabs(g.range.maxHigh) <= kIntLimit))
        return s;

    // Labels at minLow, every 25th price above it and maxHigh.
    const double minLow = g.range.minLow, maxHigh = g.range.maxHigh;
    for (double p = minLow; p < maxHigh; p += 25)
        s.priceLabels.append({QPointF(g.plotW, g.y(p)), QString::number(qint64(p))});
    s.priceLabels.append({QPointF(g.plotW, g.y(maxHigh)), QString::number(qint64(maxHigh))});
    // Grid lines above minLow, at every unit or every g.grid-th where
    // whole units would stand closer than 4 pixels.
    g.grid = gridStep(g.unitY, 4 * tpp);
    for (double p = (std::floor(minLow / g.grid) + 1) * g.grid; p <= maxHigh; p += g.grid) {
        const double y = g.y(p);
        s.grid.append(across(y, g.plotW));
    }

    const QString first = dayMonthYear(records.front().date, separator);
    if (first.isEmpty())
        return s;   // a date that cannot be read ends the drawing
    s.dateLabels.append({QPointF(10, g.plotH), first});

    Cells cells(cells_, widthPx, heightPx);
    LineStrokes strokes(tpp, s.blackRuns);
    // Pixel rows and columns of prices and places: y(v) / tpp and x / tpp.
    const double perTwip = 1 / tpp;
    const double rowAtZero = (g.plotH + g.range.minLow * g.unitY) * perTwip;
    const double rowsPerUnit = g.unitY * perTwip;
    const auto row = [&](double v) { return floorInt(rowAtZero - v * rowsPerUnit); };
    const auto column = [&](double x) { return floorInt(x * perTwip); };
    double x = 10, prevX = 10, prevY = 0;
    int counter = 0;
    bool ended = false;
    for (int i = 1; i <= n && !ended; ++i) {
        const ChartSeries::Point& r = records[size_t(i - 1)];
        x += g.stepX;
        switch (style) {
        case ChartStyle::Line: {
            const double y = g.y(r.close);
            if (prevY == 0)
                prevY = y;
            strokes.stroke(prevX, prevY, x, y);
            prevY = y;
            break;
        }
        case ChartStyle::Bar: {
            const int c = column(x);
            cells.column(c, row(r.high), row(r.low), kBlack);
            const int open = row(r.open), close = row(r.close);
            cells.row(open, column(x - 50), c, kBlack);
            cells.row(close, c, column(x + 50), kBlack);
            break;
        }
        case ChartStyle::Candle: {
            const int c = column(x);
            cells.column(c, row(r.high), row(r.low), kBlack);
            const int open = row(r.open), close = row(r.close);
            const int left = column(x - 15), right = column(x + 15);
            if (r.open > r.close) {
                // The filled body covers the white stroke's pixels, which
                // is left out.
                for (int cc = left; cc <= right; ++cc)
                    cells.column(cc, open, close, kBlack);
            } else {
                cells.column(c, open, close, kWhite);
                cells.column(left, open, close, kBlack);
                cells.column(right, open, close, kBlack);
                cells.row(open, left, right, kBlack);
                cells.row(close, left, right, kBlack);
            }
            break;
        }
        }
        s.drawnRecords = i;
        if (++counter == 30) {
            counter = 0;
            const QString text = monthYear(r.date, separator);
            if (text.isEmpty())
                ended = true;   // as above: the drawing ends with this record
            else
                s.dateLabels.append({QPointF(prevX, g.plotH), text});
        }
        prevX = x;
    }
    strokes.flush();
    cells.takeRuns(tpp, s.blackRuns, s.whiteRuns);
    if (!ended)
        s.dateLabels.append({QPointF(x - 700, g.plotH), series.lastDat});
    return s;
}

int recordAt(const ChartGeometry& g, double x)
{
    if (g.count <= 0 || !(g.stepX > 0))
        return -1;
    const double i = std::round((x - 10) / g.stepX);
    return int(std::clamp(i, 1.0, double(g.count))) - 1;
}

} // namespace quillon::chart
