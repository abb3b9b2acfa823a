/*
 * Turns price records into filled rectangles and placed labels, so that painting needs no
 * knowledge of prices. Records are copied into a series, a viewport picks a stretch of them in
 * fractional record positions, and build() lays out that stretch in device pixels. The panes and
 * the clamped view come first, then the price map, and the strokes last, since each rests on the
 * one before. Averages are worked out on the series beforehand; build() just reads them. The
 * builder's cells_ is lent to the pixel grid of each build.
 */
#include "view/core/ChartScene.h"

#include "common/Dates.h"
#include "ChartRaster.h"

#include "common/Regional.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon::chart {

namespace {

constexpr double kPriceStrip = 64;     // logical pixels right of the plot
constexpr double kMaxRecordWidth = 60; // logical pixels a record at most
constexpr double kLabelGap = 40;       // least rows between price labels
constexpr double kTopRoom = 30;        // rows above the prices: the style buttons and the legend

// The colours (0xRRGGBB).
constexpr uint32_t kBlack = 0x000000, kWhite = 0xffffff;
constexpr uint32_t kUp = 0x26a69a, kDown = 0xef5350;
constexpr uint32_t kVolumeUp = 0x9fd9d3, kVolumeDown = 0xf6b2b0, kVolumeMono = 0xa0a0a0;
constexpr uint32_t kLine = 0x1e53e5;
constexpr uint32_t kAverages[] = {0xff9800, 0x8e24aa, 0x6d4c41, 0x00897b};

// The record's date as the drawing reads it (yyyymmdd, 0 when it is no
// date): the number where the load kept it, else its text read under the
// regional settings.
int32_t recordDate(const ChartRecord& r)
{
    if (r.DateNumber != 0)
        return r.DateNumber;
    return dateNumber(Regional::parseDate(r.Dat));
}

} // namespace

// ---- series and viewport --------------------------------------------------

ChartSeries ChartSeries::fromRecords(const QList<ChartRecord>& records)
{
    // Fills three lists that share one index, so record i has its prices, date and date text at
    // position i. The averages stay empty until setAverages() runs on the filled series.
    ChartSeries series;
    series.points.reserve(size_t(records.size()));
    series.dates.reserve(size_t(records.size()));
    series.dateTexts.reserve(records.size());
    for (const ChartRecord& r : records) {
        series.points.push_back({r.OpenPrice, r.High, r.Low, r.ClosePrice, double(r.Volume)});
        series.dates.push_back(recordDate(r));
        series.dateTexts.append(r.Dat);
    }
    return series;
}

// Keeps a running sum, so the cost per record doesn't grow with the period. With period 3 and
// closes 10, 11, 12, 16, the third record gets 33 / 3 = 11; the fourth adds 16, drops 10 and gets
// 39 / 3 = 13. Periods below 2 are skipped, so there may be fewer averages than periods.
void ChartSeries::setAverages(const std::vector<int>& periods)
{
    averages.clear();
    for (int period : periods) {
        if (period < 2)
            continue;
        // As long as points, so one index serves both. NaN marks records before the first full
        // period; a period longer than the series leaves NaN throughout.
        Average a{period, std::vector<double>(points.size(), std::numeric_limits<double>::quiet_NaN())};
        double sum = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            sum += points[i].close;
            if (i >= size_t(period))
                sum -= points[i - size_t(period)].close;
            if (i + 1 >= size_t(period))
                a.values[i] = sum / period;
        }
        averages.push_back(std::move(a));
    }
}

// With 1000 records and 250 bars this gives span 250 and first 750. The clamping may widen the
// span when so few bars would make records too wide.
ChartViewport ChartViewport::latest(int count, double plotWidth, int bars)
{
    ChartViewport v;
    v.span = std::min(count, bars);
    v.first = count - v.span;
    return v.clamped(count, plotWidth);
}

ChartViewport ChartViewport::all(int count, double plotWidth)
{
    ChartViewport v;
    v.span = std::max(double(count), std::max(1.0, plotWidth / kMaxRecordWidth));
    return v.clamped(count, plotWidth);
}

// Brings any view into the allowed range. The span runs from the widest permitted record to the
// whole history, and first is then set to suit it. Five records in a 960 pixel plot need a span of
// at least 960 / 60 = 16, so first becomes 5 - 16 = -11 and the empty room lies on the left.
ChartViewport ChartViewport::clamped(int count, double plotWidth) const
{
    ChartViewport v = *this;
    if (count <= 0)
        return {0, 1};
    const double least = std::max(1.0, plotWidth / kMaxRecordWidth), most = std::max<double>(count, least);
    // Written as a negation so that a NaN span is replaced too.
    if (!(v.span >= least))
        v.span = least;
    if (v.span > most)
        v.span = most;
    // std::clamp would hand a NaN straight through, so it is replaced before the limits are
    // applied.
    if (!std::isfinite(v.first))
        v.first = 0;
    if (v.span >= count)
        v.first = count - v.span;   // all in view, at the right
    else
        v.first = std::clamp(v.first, 0.0, count - v.span);
    return v;
}

// Keeps the record position under x where it is. With first 100, span 200 and x a quarter across,
// the position is 150; factor 0.5 gives span 100 and first 150 - 25 = 125, which again puts 150 a
// quarter across. The ends of the history can still shift it, through clamped().
ChartViewport ChartViewport::zoomed(double factor, double x, int count, double plotWidth) const
{
    if (!(plotWidth > 0) || !(factor > 0))
        return clamped(count, plotWidth);
    const double at = std::clamp(x / plotWidth, 0.0, 1.0);
    const double place = first + at * span;
    ChartViewport v;
    v.span = span * factor;
    const double least = std::max(1.0, plotWidth / kMaxRecordWidth);
    // Limited before first is derived from it. Were that left to clamped(), first would belong to
    // another span and the view would slide at the zoom limits.
    v.span = std::clamp(v.span, least, std::max<double>(count, least));
    v.first = place - at * v.span;
    return v.clamped(count, plotWidth);
}

// Positive records move the view to later ones, fractions included; clamped() stops it at either
// end.
ChartViewport ChartViewport::panned(double records, int count, double plotWidth) const
{
    ChartViewport v = *this;
    v.first += records;
    return v.clamped(count, plotWidth);
}

int ChartGeometry::recordAt(double px) const
{
    if (count <= 0 || !(recordWidth() > 0))
        return -1;
    const double i = std::floor(view.first + px / recordWidth());
    return int(std::clamp(i, 0.0, double(count - 1)));
}

double plotWidthFor(int widthPx, double pixelRatio)
{
    // At ratio 1.5 the strip takes 96 pixels, so 960 leaves 864. A window narrower than the strip
    // still gets a plot of 1, which keeps divisions by the width valid.
    return std::max(1.0, widthPx - std::round(kPriceStrip * pixelRatio));
}

// ---- the scene ------------------------------------------------------------

ChartScene ChartSceneBuilder::build(const ChartSeries& series, const ChartOptions& options,
                                    ChartViewport view, int widthPx, int heightPx)
{
    ChartScene s;
    const int n = series.count();
    if (n == 0 || widthPx <= 0 || heightPx <= 0)
        return s;
    s.blank = false;
    // Without a usable ratio, font height or measure, plain estimates stand in, so labels can be
    // laid out with no font at hand.
    const double ratio = options.pixelRatio > 0 ? options.pixelRatio : 1;
    const double fontH = options.fontHeight > 0 ? options.fontHeight : 14 * ratio;
    const TextWidth measure = options.measure ? options.measure
                                              : TextWidth([ratio](const QString& t) { return 7 * ratio * t.size(); });

    ChartGeometry& g = s.geometry;
    g.count = n;
    g.width = widthPx;
    g.height = heightPx;
    g.plotW = int(plotWidthFor(widthPx, ratio));
    g.plotH = std::max(1, heightPx - int(std::round(fontH + 8 * ratio)));
    // Clamping depends on the plot width, so plotW is set first. The caller's view stays as it
    // was; the one really drawn goes out in the geometry.
    g.view = view.clamped(n, g.plotW);
    const double rw = g.recordWidth();
    // Records partly in view count: first 10.5 and span 4 end at 14.5, giving indexes 10 to 14.
    // The clamps matter when first is negative, as with a short history.
    g.firstIndex = std::clamp(int(std::floor(g.view.first)), 0, n - 1);
    g.lastIndex = std::clamp(int(std::ceil(g.view.first + g.view.span)) - 1, 0, n - 1);

    // The panes: prices above, volume (a fifth) below.
    bool volume = options.volume;
    // The volume scale follows the records in view. The pane is dropped unless the maximum is
    // above 0, because the bar heights divide by it.
    for (int i = g.firstIndex; volume && i <= g.lastIndex; ++i)
        g.volumeMax = std::max(g.volumeMax, series.points[size_t(i)].volume);
    volume = volume && g.volumeMax > 0;
    g.priceTop = std::min(int(std::round(kTopRoom * ratio)), g.plotH / 3);
    g.volumeBottom = g.volumeTop = g.plotH;
    g.priceBottom = g.plotH - int(std::round(4 * ratio));
    if (volume) {
        // For 500 plot rows at ratio 1 the volume pane starts at row 400 and prices end at 392.
        g.volumeTop = g.plotH - g.plotH / 5;
        g.priceBottom = g.volumeTop - int(std::round(8 * ratio));
    }
    // In a very low window the panes could meet; one row is kept so the price map has a height.
    g.priceBottom = std::max(g.priceBottom, g.priceTop + 1);

    // The price scale over the records in view.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (int i = g.firstIndex; i <= g.lastIndex; ++i) {
        const ChartSeries::Point& p = series.points[size_t(i)];
        // The close is counted along with low and high, so the line style fits the scale even
        // where a close lies outside them.
        lowest = std::min({lowest, p.low, p.close});
        highest = std::max({highest, p.high, p.close});
    }
    PriceSpan span = paddedSpan(lowest, highest);
    if (options.logScale && lowest > 0) {
        // The margin taken on the logarithms (5 % around a flat series).
        const double range = std::log(highest) - std::log(lowest);
        // Prices from 100 to 200 have a range of 0.693 and a pad of 0.042, which makes the span
        // about 95.9 to 208.5: the same number of rows above and below on a logarithmic scale.
        const double pad = range > 1e-9 ? range * 0.06 : 0.05;
        span = {lowest * std::exp(-pad), highest * std::exp(pad)};
    }
    g.prices = priceMap(span, g.priceTop, g.priceBottom, options.logScale);
    s.ticks = priceTicks(g.prices, kLabelGap * ratio);

    s.axes = {QRect(0, g.plotH, widthPx, 1), QRect(g.plotW, 0, 1, heightPx)};
    const double labelX = g.plotW + 4 * ratio;
    for (double v : s.ticks.values) {
        const int row = floorInt(g.y(v));
        s.grid.append(QRect(0, row, g.plotW, 1));
        // Without a step between ticks there is no common number of decimals, so the value decides
        // its own.
        const int decimals = s.ticks.step > 0 ? s.ticks.decimals : valueDecimals(v);
        s.priceLabels.append({QPointF(labelX, row - fontH / 2), priceText(v, decimals)});
    }

    // The dates: labels by the calendar, grid columns at them.
    const auto xOf = [&g](int i) { return g.x(i); };
    const QString lastText = series.dateTexts.isEmpty() ? QString() : series.dateTexts.back();
    const DateTicks dates = dateTicks(series.dates, g.firstIndex, g.lastIndex, xOf, g.plotW, measure,
                                      12 * ratio, lastText);
    s.dateLevel = dates.level;
    const double dateY = g.plotH + 4 * ratio;
    for (const DateTick& t : dates.ticks) {
        const double w = measure(t.text);
        s.dateLabels.append({QPointF(labelLeft(g.x(t.index), w, g.plotW), dateY), t.text});
        // The label marked last gets no grid column.
        if (!t.last)
            s.grid.append(QRect(floorInt(g.x(t.index)), 0, 1, g.plotH));
    }

    // The series.
    s.seriesClip = QRect(0, 0, g.plotW, g.plotH);
    const bool mono = options.mono;
    // Colour numbers start at 1 because 0 marks an empty column in the volume pass. Number k
    // belongs to s.layers[k - 1], so the enum and the layers must keep the same order.
    enum : uint8_t { kUpColor = 1, kDownColor, kWhiteColor, kVolUpColor, kVolDownColor, kColors = kVolDownColor };
    s.layers.resize(kColors);
    s.layers[kUpColor - 1].rgb = mono ? kBlack : kUp;
    s.layers[kDownColor - 1].rgb = mono ? kBlack : kDown;
    s.layers[kWhiteColor - 1].rgb = kWhite;
    s.layers[kVolUpColor - 1].rgb = mono ? kVolumeMono : kVolumeUp;
    s.layers[kVolDownColor - 1].rgb = mono ? kVolumeMono : kVolumeDown;

    PixelGrid cells(cells_, g.plotW, g.plotH);
    // The centre of record 0, often far left of the plot. With first 10 and records 8 pixels wide
    // it is -76, and record 10 lands at -76 + 80 = 4, the middle of its room.
    const double x0 = (0.5 - g.view.first) * rw;
    const auto xAt = [x0, rw](int i) { return x0 + i * rw; };
    // Pixel rows of prices; far-off rows held near the plot so strokes stay short.
    const double rowLimit = 2.0 * heightPx;
    // y(v) = rowAt - f(v) x rowsPer, f the identity or the logarithm.
    const PriceMap& map = g.prices;
    // Taken from the map and not from the option, so the strokes agree with the scale used for
    // ticks and labels.
    const bool log = map.log;
    const double f0 = log ? std::log(map.span.low) : map.span.low;
    const double f1 = log ? std::log(map.span.high) : map.span.high;
    // For a linear span of 90 to 110 over rows 430 up to 30, rowsPer is 20 and rowAt is 2230, so
    // price 100 falls on row 230, halfway.
    const double rowsPer = (map.bottom - map.top) / (f1 - f0);
    const double rowAt = map.bottom + f0 * rowsPer;
    const auto row = [&](double v) __attribute__((always_inline)) {
        // A value of 0 or less has no logarithm and is sent to the lower limit, below the plot.
        const double y = log ? (v > 0 ? rowAt - std::log(v) * rowsPer : rowLimit) : rowAt - v * rowsPer;
        return std::clamp(y, -rowLimit, rowLimit);
    };
    const auto rowInt = [&](double v) { return floorInt(row(v)); };
    // About 70 % of a record's room: `left` columns left of the wick and
    // `right` right of it (one more right of an even width).
    const int body = std::max(1, int(std::lround(0.7 * rw)));
    // Room of 12 pixels gives a body of 8: 3 columns left, the wick's own, and 4 right.
    const int left = (body - 1) / 2, right = body / 2;
    const double volumeRows = (g.volumeBottom - g.volumeTop) * 0.9;

    // One record past each end, so lines run on to the edges.
    const int from = std::max(0, g.firstIndex - 1), to = std::min(n - 1, g.lastIndex + 1);
    if (volume) {
        // Each pixel column shows the largest volume of the records on it,
        // in that record's colour: one bar a column however many records
        // share it.
        const double perVolume = volumeRows / g.volumeMax;
        std::vector<double> largest(size_t(g.plotW), 0);
        std::vector<uint8_t> colors(size_t(g.plotW), 0);
        for (int i = g.firstIndex; i <= g.lastIndex; ++i) {
            const ChartSeries::Point& p = series.points[size_t(i)];
            if (!(p.volume > 0))
                continue;
            const int c = floorInt(xAt(i));
            // A close equal to the open counts as up, as it does for the candles.
            const uint8_t color = p.close >= p.open ? kVolUpColor : kVolDownColor;
            // Bodies of records at the edges reach past the plot, so the columns are limited
            // before they index the two arrays. Of equal volumes on a column the later record
            // wins.
            for (int cc = std::max(c - left, 0); cc <= std::min(c + right, g.plotW - 1); ++cc)
                if (p.volume >= largest[size_t(cc)]) {
                    largest[size_t(cc)] = p.volume;
                    colors[size_t(cc)] = color;
                }
        }
        // Heights are rounded to the nearest row but are at least 1, so a tiny volume beside a
        // huge one still leaves a mark.
        for (int c = 0; c < g.plotW; ++c)
            if (colors[size_t(c)] != 0)
                cells.column(c, g.volumeBottom - std::max(1, floorInt(largest[size_t(c)] * perVolume + 0.5)),
                             g.volumeBottom - 1, colors[size_t(c)]);
    }

    if (options.style == ChartStyle::Line) {
        ChartLayer line{mono ? kBlack : kLine, {}};
        LineStrokes strokes(line.rects);
        // The first stroke starts and ends at the same point, so a lone record gives a stroke as
        // well.
        double prevX = xAt(from), prevY = row(series.points[size_t(from)].close);
        for (int i = from; i <= to; ++i) {
            const double x = xAt(i), y = row(series.points[size_t(i)].close);
            strokes.stroke(prevX, prevY, x, y);
            prevX = x;
            prevY = y;
        }
        // The strokes write into line.rects, so they are flushed before line is moved away.
        strokes.flush();
        s.drawnRecords = to - from + 1;
        std::vector<QList<QRect>*> runs;
        for (ChartLayer& layer : s.layers)
            runs.push_back(&layer.rects);
        // The pointers in runs lead into s.layers, so they are used up before the push_back below,
        // which may move the layers. It also puts the line after the volume layers.
        cells.takeRuns(runs);
        s.layers.push_back(std::move(line));
    } else {
        for (int i = g.firstIndex; i <= g.lastIndex; ++i) {
            const ChartSeries::Point& p = series.points[size_t(i)];
            const int c = floorInt(xAt(i));
            // Rows grow downwards, so a rising record's close row is the smaller one, or equal.
            const int open = rowInt(p.open), close = rowInt(p.close);
            const bool up = p.close >= p.open;
            const uint8_t color = up ? kUpColor : kDownColor;
            if (body == 1 && options.style == ChartStyle::Candle) {
                // A pixel wide: wick and body are one column of one colour
                // (a hollow body has no inside).
                cells.column(c, std::min({rowInt(p.high), open, close}), std::max({rowInt(p.low), open, close}),
                             color);
                continue;
            }
            cells.column(c, rowInt(p.high), rowInt(p.low), color);
            if (options.style == ChartStyle::Bar) {
                // The open is a tick to the left of the stem and the close one to the right; wide
                // records get a stem of two columns.
                cells.row(open, c - left, c, color);
                cells.row(close, c, c + right, color);
                if (rw >= 12 * ratio)
                    cells.column(c + 1, rowInt(p.high), rowInt(p.low), color);
            } else if (mono && up) {
                // Hollow: white inside an outline.
                for (int cc = c - left; cc <= c + right; ++cc)
                    cells.column(cc, open, close, kWhiteColor);
                // The outline follows the white fill, which would otherwise cover it; the fill
                // itself hides the wick inside the body.
                cells.column(c - left, open, close, color);
                cells.column(c + right, open, close, color);
                cells.row(open, c - left, c + right, color);
                cells.row(close, c - left, c + right, color);
            } else {
                for (int cc = c - left; cc <= c + right; ++cc)
                    cells.column(cc, open, close, color);
            }
        }
        s.drawnRecords = g.lastIndex - g.firstIndex + 1;
        std::vector<QList<QRect>*> runs;
        for (ChartLayer& layer : s.layers)
            runs.push_back(&layer.rects);
        cells.takeRuns(runs);
    }

    // Moving averages over the prices.
    for (size_t a = 0; a < series.averages.size(); ++a) {
        const std::vector<double>& values = series.averages[a].values;
        // Colours repeat after the fourth average, and in black and white all averages look alike.
        ChartLayer line{mono ? kBlack : kAverages[a % std::size(kAverages)], {}};
        LineStrokes strokes(line.rects);
        bool started = false;
        double prevX = 0, prevY = 0;
        for (int i = from; i <= to; ++i) {
            if (!std::isfinite(values[size_t(i)]))
                continue;
            const double x = xAt(i), y = row(values[size_t(i)]);
            // The first finite value only sets the starting point, so no stroke comes in from the
            // zero defaults.
            if (started)
                strokes.stroke(prevX, prevY, x, y);
            started = true;
            prevX = x;
            prevY = y;
        }
        strokes.flush();
        s.layers.push_back(std::move(line));
    }

    // The lines' runs kept inside the plot (the grid's runs are already).
    for (ChartLayer& layer : s.layers) {
        // The price scale ignores the averages, so their lines can leave the plot. Runs wholly
        // outside become empty here and are removed below.
        for (QRect& r : layer.rects)
            if (!s.seriesClip.contains(r))
                r = r.intersected(s.seriesClip);
        layer.rects.removeIf([](const QRect& r) { return r.isEmpty(); });
    }

    if (volume) {
        // At the middle of the gap left between the two panes.
        s.grid.append(QRect(0, g.volumeTop - int(std::round(4 * ratio)), g.plotW, 1));
        const double top = g.volumeBottom - volumeRows;
        const QPointF at(labelX, top - fontH / 2);
        // Price labels it would touch give way.
        s.priceLabels.removeIf([&](const ChartLabel& l) { return std::fabs(l.pos.y() - at.y()) < fontH + 2; });
        // Added after the removal, which would otherwise take this label out too, being at
        // distance 0 from itself.
        s.priceLabels.append({at, volumeText(g.volumeMax)});
    }
    return s;
}

} // namespace quillon::chart
