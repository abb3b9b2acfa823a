#pragma once
// The price chart as things to draw: the plot, the price strip on its right
// and the date strip below, the grid, the labels and the series of one
// style, worked out from the records, the records in view and the surface
// size, without a window. Coordinates are device pixels from the surface's
// top-left corner, y growing downwards.
//
// The series come ready for batches: where several records fall on one pixel
// column they are merged into the pixels they cover, so the cost follows the
// surface, not the record count, and the picture is the one drawing every
// record in turn gives:
//   - bars, candles and volume are laid out in a pixel grid, each record
//     over the ones before it, and handed out as whole-pixel runs per
//     colour (`layers`);
//   - lines (the closes, the moving averages) as the pixels a one-pixel
//     line covers, in runs.
// Axis-parallel lines (axes, grid) are whole-pixel rows and columns too:
// filling rectangles is what a painter does fastest.
#include "common/ChartRecord.h"
#include "view/core/ChartScale.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillon::chart {

enum class ChartStyle { Line, Bar, Candle };

// The records as the drawing reads them, made once for many drawings.
struct ChartSeries {
    struct Point {
        double open, high, low, close, volume;
    };
    std::vector<Point> points;
    std::vector<int32_t> dates;   // yyyymmdd; 0 when the record's date cannot be read
    QList<QString> dateTexts;     // the records' date texts as the window shows them
    // Moving averages of the close: the period and one value a record (NaN
    // before the period is full).
    struct Average {
        int period;
        std::vector<double> values;
    };
    std::vector<Average> averages;

    int count() const { return int(points.size()); }
    static ChartSeries fromRecords(const QList<ChartRecord>& records);
    // Works out the averages of these periods (replacing any before).
    void setAverages(const std::vector<int>& periods);
};

// Which records are in view: `span` records across the plot's width, the
// plot's left edge at record `first` (both fractional). Record i's centre
// stands at (i - first + 0.5) x plotWidth / span.
struct ChartViewport {
    double first = 0;
    double span = 0;

    // The most recent `bars` records (all when there are fewer).
    static ChartViewport latest(int count, double plotWidth, int bars = 250);
    // Every record (at most 60 pixels a record).
    static ChartViewport all(int count, double plotWidth);
    // Kept within the records: no more than 60 pixels a record (records too
    // few to fill the plot so stand at its right), at most all records,
    // and never past either end.
    ChartViewport clamped(int count, double plotWidth) const;
    // Zoomed by `factor` (below 1 shows fewer records) around the place at
    // x pixels, which keeps the record it shows.
    ChartViewport zoomed(double factor, double x, int count, double plotWidth) const;
    // Moved by `records` (positive: later records come into view).
    ChartViewport panned(double records, int count, double plotWidth) const;

    bool operator==(const ChartViewport&) const = default;
};

struct ChartOptions {
    ChartStyle style = ChartStyle::Line;
    bool logScale = false;
    bool volume = false;          // the volume pane
    bool mono = false;            // black and white: up candles hollow, down filled
    double pixelRatio = 1;        // device pixels per logical pixel
    TextWidth measure;            // label widths in device pixels; null: 7 logical pixels a character
    double fontHeight = 0;        // label height in device pixels; 0: 14 logical pixels
};

// Text written with its top-left corner at pos.
struct ChartLabel {
    QPointF pos;
    QString text;
};

// Whole-pixel rectangles of one colour (0xRRGGBB).
struct ChartLayer {
    uint32_t rgb = 0;
    QList<QRect> rects;
};

struct ChartGeometry {
    int width = 0, height = 0;    // the surface
    int plotW = 0, plotH = 0;     // the plot area: the price strip right of it, the date strip below
    int priceTop = 0, priceBottom = 0;    // the price pane's rows
    int volumeTop = 0, volumeBottom = 0;  // the volume pane's rows (equal without one)
    PriceMap prices;
    double volumeMax = 0;         // the volume at the pane's top
    ChartViewport view;
    int count = 0;                // records
    int firstIndex = 0, lastIndex = -1;   // the records in view, from 0

    double recordWidth() const { return view.span > 0 ? plotW / view.span : 0; }
    // Record i's (from 0) centre.
    double x(int i) const { return (i - view.first + 0.5) * recordWidth(); }
    double y(double price) const { return prices.y(price); }
    // The record whose column holds x (clamped to the records); -1 without
    // records.
    int recordAt(double x) const;
};

struct ChartScene {
    bool blank = true;            // no records: nothing but the white surface
    ChartGeometry geometry;
    QList<QRect> axes;            // black
    QList<QRect> grid;            // RGB(230, 230, 230)
    QRect seriesClip;             // the series' runs all lie inside it
    std::vector<ChartLayer> layers;   // in drawing order
    QList<ChartLabel> priceLabels;    // the price strip, the volume pane's label last
    QList<ChartLabel> dateLabels;     // the date strip, the last record's date last
    PriceTicks ticks;
    DateLevel dateLevel = DateLevel::Year;
    int drawnRecords = 0;         // records laid out
};

// Builds scenes; keeps its pixel grid from one build to the next.
class ChartSceneBuilder {
public:
    ChartScene build(const ChartSeries& series, const ChartOptions& options, ChartViewport view,
                     int widthPx, int heightPx);

private:
    std::vector<uint8_t> cells_;
};

// The plot's width on a surface widthPx wide: less the price strip, 64
// logical pixels.
double plotWidthFor(int widthPx, double pixelRatio);

} // namespace quillon::chart
