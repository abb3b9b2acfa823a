#pragma once
// Paints a chart scene (view/ChartScene.h) onto an image, one fill call a
// batch; the labels come from images of their texts made once and kept.
// Over a painted image it draws what follows the pointer without painting
// the series again: the crosshair with its price and date tags, and the
// legend line.
#include "view/core/ChartScene.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;

namespace quillon::chart {

class ChartPainter {
public:
    ChartPainter();

    // Device pixels per logical pixel the labels are made for (1 unless the
    // screen's ratio is higher).
    void setPixelRatio(double ratio);
    double pixelRatio() const { return ratio_; }

    // Label widths and height in device pixels, for ChartOptions.
    TextWidth measure() const;
    double fontHeight() const;

    // Clears image to white and draws the scene.
    void paint(QImage& image, const ChartScene& scene);

    // The crosshair at pixel (x, y) of the plot: a vertical line through
    // the centre of the record there and a horizontal one at y, the price at
    // y in the price strip and the record's date in the date strip.
    void paintCrosshair(QPainter& p, const ChartScene& scene, const ChartSeries& series, QPointF at);
    // One line of text at the top of the plot from x pixels on, on a white
    // ground.
    void paintLegend(QPainter& p, const ChartScene& scene, double x, const QString& text);

    const QFont& font() const { return font_; }

private:
    const QImage& labelImage(const QString& text);

    QFont font_;
    double ratio_ = 1;
    QHash<QString, QImage> labels_;
};

// The legend line of record i: symbol, date, open, high, low, close, volume
// and the change from the close before in per cent.
QString legendText(const ChartSeries& series, int i, const QString& symbol);

// The legend as drawn in `room` pixels: one line when it fits, else broken
// between its fields (two blanks apart), as many fields a line as fit.
QStringList legendLines(const QString& text, const QFontMetricsF& metrics, double room);

// The whole picture offscreen: the records of `series` in view, with a
// title line at the top (empty: none). For saved images and reports.
QImage renderChart(const ChartSeries& series, const ChartOptions& options, const ChartViewport& view,
                   QSize size, const QString& title);

} // namespace quillon::chart
