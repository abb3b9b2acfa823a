#pragma once
// The price chart as things to draw: the scale, the grid, the labels and the
// series of one style, worked out from the records and the surface size
// without a window. Coordinates are twips (1/1440 inch) from the surface's
// top-left corner, y growing downwards; a painter scaled by 1 / twipsPerPixel
// draws them as they are.
//
// The series come ready for batches: where several records fall on one pixel
// column they are merged into the pixels they cover, so the cost follows the
// surface, not the record count, and the picture is the one drawing every
// record in turn gives:
//   - bars and candles are laid out in a pixel grid, each record over the
//     ones before it, and handed out as whole-pixel runs of black and of
//     white (`blackRuns`, `whiteRuns`);
//   - the line's strokes are laid out as the pixels a one-pixel line
//     covers, in runs.
// Axis-parallel lines (axes, grid) are whole-pixel rows and columns too:
// filling rectangles is what a painter does fastest.
#include "common/ChartRecord.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillon::chart {

enum class ChartStyle { Line, Bar, Candle };

// The whole-number price range of the records: the highest high and the
// lowest low (held as 32-bit floats), each rounded to the nearest whole
// number (halves to the even one), then one added to the top and one taken
// from the bottom.
struct PriceRange {
    double minLow = 0;
    double maxHigh = 0;
};
PriceRange priceRange(const QList<ChartRecord>& records);

// The grid step in price units: 1, or the smallest of 2, 5, 10, 20, 50, ...
// that keeps grid lines at least minSpacing twips apart when one unit is
// unitY twips high.
double gridStep(double unitY, double minSpacing);

// Text written with its top-left corner at pos.
struct ChartLabel {
    QPointF pos;
    QString text;
};

struct ChartGeometry {
    double width = 0, height = 0;     // the surface
    double plotW = 0, plotH = 0;      // the plot area
    double stepX = 0;                 // twips from record to record
    double unitY = 0;                 // twips per price unit
    PriceRange range;
    double grid = 1;                  // grid step in price units
    int count = 0;                    // records

    double y(double price) const { return plotH - (price - range.minLow) * unitY; }
    // Record i (from 1) stands at x(i).
    double x(int i) const { return 10 + i * stepX; }
};

struct ChartScene {
    bool blank = true;                // no records: nothing but the white surface
    ChartGeometry geometry;
    QList<QRectF> axes;               // foreground
    QList<QRectF> grid;               // RGB(230, 230, 230)
    QList<ChartLabel> priceLabels;
    QList<ChartLabel> dateLabels;
    QList<QRectF> blackRuns;          // whole pixels in the foreground colour
    QList<QRectF> whiteRuns;          // whole pixels in white
    int drawnRecords = 0;             // records drawn before the drawing ended
};

// "d/m/yy" and "m/yy" with the given separator; empty for a date that is
// not a real one (the drawing ends there).
QString dayMonthYear(int32_t yyyymmdd, const QString& separator);
QString monthYear(int32_t yyyymmdd, const QString& separator);

// The records as the drawing reads them, made once for many drawings:
// prices and dates packed together, the price range worked out.
struct ChartSeries {
    struct Point {
        double open, high, low, close;
        int32_t date;   // yyyymmdd; 0 when the record's date cannot be read
    };
    std::vector<Point> points;
    PriceRange range;
    QString lastDat;    // the last record's date text

    static ChartSeries fromRecords(const QList<ChartRecord>& records);
};

// Builds scenes; keeps its pixel grid from one build to the next.
class ChartSceneBuilder {
public:
    // widthPx x heightPx pixels of twipsPerPixel twips each.
    ChartScene build(const ChartSeries& series, ChartStyle style, int widthPx, int heightPx,
                     double twipsPerPixel, const QString& dateSeparator);
    ChartScene build(const QList<ChartRecord>& records, ChartStyle style, int widthPx, int heightPx,
                     double twipsPerPixel, const QString& dateSeparator)
    {
        return build(ChartSeries::fromRecords(records), style, widthPx, heightPx, twipsPerPixel,
                     dateSeparator);
    }

private:
    std::vector<uint8_t> cells_;   // column-major, one byte a pixel: 0 none, 1 black, 2 white
};

// The record (index from 0) whose place is nearest to x; -1 without records.
int recordAt(const ChartGeometry& geometry, double x);

} // namespace quillon::chart
