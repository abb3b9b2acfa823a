#include "view/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace quillon::chart {

namespace {

// Label text height in twips (8 points).
constexpr double kFontTwips = 160;

const QList<QRect>& pixelRects(const QList<QRectF>& runs, const QTransform& twips, QList<QRect>& out)
{
    out.clear();
    out.reserve(runs.size());
    for (const QRectF& r : runs)
        out.append(twips.mapRect(r).toRect());
    return out;
}

} // namespace

ChartPainter::ChartPainter()
{
    font_.setStyleHint(QFont::SansSerif);
}

const QImage& ChartPainter::labelImage(const QString& text, double tpp)
{
    if (labelScale_ != tpp) {
        labels_.clear();
        labelScale_ = tpp;
        font_.setPixelSize(std::max(1, int(std::lround(kFontTwips / tpp))));
    }
    auto it = labels_.find(text);
    if (it != labels_.end())
        return *it;
    // The text with its top-left corner at the image's.
    const QFontMetrics metrics(font_);
    const QSize size(std::max(1, metrics.horizontalAdvance(text) + 2), std::max(1, metrics.height()));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font_);
    p.setPen(Qt::black);
    p.drawText(QPointF(0, metrics.ascent()), text);
    p.end();
    if (labels_.size() > 4096)
        labels_.clear();
    return *labels_.insert(text, image);
}

void ChartPainter::paint(QImage& image, const ChartScene& s, double tpp)
{
    image.fill(Qt::white);
    if (s.blank || image.isNull())
        return;
    QPainter p(&image);
    const QTransform twips = QTransform::fromScale(1.0 / tpp, 1.0 / tpp);
    p.setTransform(twips);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRects(s.axes);
    p.setBrush(QColor(230, 230, 230));
    p.drawRects(s.grid);
    // The series' runs cover whole pixels: drawn as the pixel rectangles
    // they stand for, which the painter fills fastest.
    p.resetTransform();
    p.setBrush(Qt::black);
    p.drawRects(pixelRects(s.blackRuns, twips, m_pixels));
    p.setBrush(Qt::white);
    p.drawRects(pixelRects(s.whiteRuns, twips, m_pixels));

    // Labels in whole pixels: the text stays as sharp as the font makes it.
    p.resetTransform();
    const auto draw = [&](const ChartLabel& label) {
        const QPointF at = twips.map(label.pos);
        p.drawImage(QPoint(int(std::floor(at.x())), int(std::floor(at.y()))), labelImage(label.text, tpp));
    };
    for (const ChartLabel& label : s.priceLabels)
        draw(label);
    for (const ChartLabel& label : s.dateLabels)
        draw(label);
}

} // namespace quillon::chart
