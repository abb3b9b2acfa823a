/*
 * Turns a laid-out ChartScene into pixels: paint draws the chart itself into an image, while
 * paintCrosshair and paintLegend draw over it through a painter the caller supplies. Coordinates
 * are those of the scene. The scene has to be built with measure() and fontHeight() of the painter
 * that later draws it, after setPixelRatio, so that the room kept for the texts fits them;
 * renderChart shows the whole sequence. legendText and legendLines make the legend's wording and
 * its line breaks.
 */
#include "view/ChartPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quillon::chart {

namespace {

constexpr double kFontPixels = 12;   // label text height, logical pixels

// The top byte is forced to 0xff: a colour held as 0x00RRGGBB would otherwise carry an alpha of 0.
QColor colorOf(uint32_t rgb)
{
    return QColor::fromRgb(QRgb(0xff000000u | rgb));
}

} // namespace

ChartPainter::ChartPainter()
{
    font_.setStyleHint(QFont::SansSerif);
    // Sizes the font even if ratio_ is 1 already: the early return in setPixelRatio also wants a
    // pixel size above 0, and a font sized in points reports -1.
    setPixelRatio(1);
}

void ChartPainter::setPixelRatio(double ratio)
{
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(ratio > 0))
        ratio = 1;
    if (ratio == ratio_ && font_.pixelSize() > 0)
        return;
    ratio_ = ratio;
    // A ratio of 1.5 gives 18 pixels. The lower bound keeps a tiny ratio from asking for size 0,
    // which QFont refuses.
    font_.setPixelSize(std::max(1, int(std::lround(kFontPixels * ratio))));
    // The cached label images were drawn with the old font size.
    labels_.clear();
}

TextWidth ChartPainter::measure() const
{
    const QFontMetricsF metrics(font_);
    // The metrics are captured by value, so the function keeps measuring with this font even if
    // the painter is resized later. The 2 extra pixels match those labelImage adds to its width.
    return [metrics](const QString& text) { return metrics.horizontalAdvance(text) + 2; };
}

double ChartPainter::fontHeight() const
{
    return QFontMetricsF(font_).height();
}

// Returns the label drawn once and kept by its text. The reference points into the cache, which a
// later call may clear, so it has to be used before the next label is asked for.
const QImage& ChartPainter::labelImage(const QString& text)
{
    auto it = labels_.find(text);
    if (it != labels_.end())
        return *it;
    // The text with its top-left corner at the image's.
    const QFontMetricsF metrics(font_);
    const QSize size(std::max(1, int(std::ceil(metrics.horizontalAdvance(text))) + 2),
                     std::max(1, int(std::ceil(metrics.height()))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font_);
    p.setPen(Qt::black);
    // drawText at a point takes the baseline; moving down by the ascent puts the top of the text
    // at the image's top edge.
    p.drawText(QPointF(0, metrics.ascent()), text);
    p.end();
    // Bounds the cache by dropping it whole; labels still in view are simply drawn again.
    if (labels_.size() > 4096)
        labels_.clear();
    return *labels_.insert(text, image);
}

void ChartPainter::paint(QImage& image, const ChartScene& s)
{
    image.fill(Qt::white);
    if (s.blank || image.isNull())
        return;
    QPainter p(&image);
    // Without a pen a rectangle covers just its own area; an outline would make it wider.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    p.drawRects(s.grid);
    for (const ChartLayer& layer : s.layers) {
        if (layer.rects.isEmpty())
            continue;
        p.setBrush(colorOf(layer.rgb));
        p.drawRects(layer.rects);
    }
    p.setBrush(Qt::black);
    p.drawRects(s.axes);

    // Labels in whole pixels: the text stays as sharp as the font makes it.
    const auto draw = [&](const ChartLabel& label) {
        p.drawImage(QPoint(int(std::floor(label.pos.x())), int(std::floor(label.pos.y()))), labelImage(label.text));
    };
    for (const ChartLabel& label : s.priceLabels)
        draw(label);
    for (const ChartLabel& label : s.dateLabels)
        draw(label);
}

void ChartPainter::paintCrosshair(QPainter& p, const ChartScene& s, const ChartSeries& series, QPointF at)
{
    const ChartGeometry& g = s.geometry;
    if (s.blank || at.x() < 0 || at.x() >= g.plotW || at.y() < 0 || at.y() >= g.plotH)
        return;
    const int i = g.recordAt(at.x());
    if (i < 0)
        return;
    // The vertical line snaps to the record found under the pointer, the horizontal one follows
    // the pointer itself. The half added below puts a line one pixel wide on the middle of its
    // pixel.
    const int x = int(std::floor(g.x(i)));
    const int y = int(std::floor(at.y()));
    p.save();
    QPen dashed(QColor(120, 120, 120), 1, Qt::DashLine);
    // Cosmetic: the line stays one pixel wide whatever scale the caller's painter has.
    dashed.setCosmetic(true);
    p.setPen(dashed);
    p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, g.plotH));
    p.drawLine(QPointF(0, y + 0.5), QPointF(g.plotW, y + 0.5));
    p.setFont(font_);
    const QFontMetricsF metrics(font_);
    const auto tag = [&](const QString& text, QPointF topLeft) {
        const QRectF box(topLeft, QSizeF(metrics.horizontalAdvance(text) + 8 * ratio_, metrics.height() + 2 * ratio_));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(box);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, text);
    };
    // The price at the pointer (prices only above the volume pane).
    if (y <= g.priceBottom) {
        const PriceTicks& t = s.ticks;
        const double price = g.prices.price(y + 0.5);
        // One decimal more than the axis, but at least two: ticks with 2 decimals give 3 here,
        // ticks with none give 2.
        tag(priceText(price, std::max(2, t.decimals + 1)), QPointF(g.plotW + 1, y - metrics.height() / 2));
    }
    if (i < series.dateTexts.size()) {
        const QString date = series.dateTexts[i];
        const double w = metrics.horizontalAdvance(date) + 8 * ratio_;
        tag(date, QPointF(labelLeft(x, w, g.plotW), g.plotH + 1));
    }
    p.restore();
}

void ChartPainter::paintLegend(QPainter& p, const ChartScene& s, double x, const QString& text)
{
    if (s.blank || text.isEmpty())
        return;
    p.save();
    p.setFont(font_);
    const QFontMetricsF metrics(font_);
    const QStringList lines = legendLines(text, metrics, s.geometry.plotW - x - 8 * ratio_);
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // At ratio 1, two lines of 15 pixels give a box from 4 to 38; the text runs from 6 to 36,
    // which leaves 2 above and below.
    const QRectF box(x, 4 * ratio_, widest + 8 * ratio_, metrics.height() * double(lines.size()) + 4 * ratio_);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRect(box.intersected(QRectF(0, 0, s.geometry.plotW, s.geometry.plotH)));
    p.setPen(Qt::black);
    p.setClipRect(QRectF(0, 0, s.geometry.plotW, s.geometry.plotH));
    for (qsizetype k = 0; k < lines.size(); ++k)
        p.drawText(QRectF(x + 4 * ratio_, 6 * ratio_ + metrics.height() * double(k), widest, metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
    p.restore();
}

// Breaks only at the double spaces that legendText puts between its fields. With room for 12 equal
// characters, "AB  O 1.00  H 2.00" becomes "AB  O 1.00" and "H 2.00". A single field wider than
// the room keeps a line of its own, uncut.
QStringList legendLines(const QString& text, const QFontMetricsF& metrics, double room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return {text};
    QStringList lines;
    QString line;
    for (const QString& field : text.split(QStringLiteral("  "))) {
        const QString longer = line.isEmpty() ? field : line + QStringLiteral("  ") + field;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > room) {
            lines << line;
            line = field;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

QString legendText(const ChartSeries& series, int i, const QString& symbol)
{
    if (i < 0 || i >= series.count())
        return {};
    const ChartSeries::Point& r = series.points[size_t(i)];
    QString text = symbol.isEmpty() ? QString() : symbol + QStringLiteral("  ");
    text += QStringLiteral("%1  O %2  H %3  L %4  C %5  V %6")
                .arg(series.dateTexts.value(i), priceText(r.open), priceText(r.high), priceText(r.low),
                     priceText(r.close), volumeText(r.volume));
    if (i > 0) {
        const double before = series.points[size_t(i - 1)].close;
        // A previous close of 0 has no percentage. From 50 to 51 the change is 2, shown with a
        // plus; only zero and rises get that sign here.
        if (before != 0) {
            const double change = (r.close - before) / before * 100;
            text += QStringLiteral("  %1%2 %").arg(change >= 0 ? QStringLiteral("+") : QString(),
                                                   priceText(change, 2));
        }
    }
    return text;
}

QImage renderChart(const ChartSeries& series, const ChartOptions& given, const ChartViewport& view, QSize size,
                   const QString& title)
{
    // An empty size becomes one pixel, since a painter cannot work on a null image.
    QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
    ChartPainter painter;
    painter.setPixelRatio(given.pixelRatio);
    ChartOptions options = given;
    options.measure = painter.measure();
    options.fontHeight = painter.fontHeight();
    ChartSceneBuilder builder;
    const ChartScene scene = builder.build(series, options, view, image.width(), image.height());
    painter.paint(image, scene);
    if (!title.isEmpty()) {
        QPainter p(&image);
        painter.paintLegend(p, scene, 0, title);
    }
    return image;
}

} // namespace quillon::chart
