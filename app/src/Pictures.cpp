/*
 * Paints icons at run time with QPainter instead of loading image files. Each drawing is a plain
 * function that takes a painter and works in 24-unit coordinates; render runs it once per pixel
 * size and gathers the results into one QIcon. The two public functions pick a drawing and build a
 * new icon on each call. QPixmap needs a QGuiApplication, so one must exist before either is
 * called.
 */
#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace quillon {

namespace {

using Drawing = std::function<void(QPainter&)>;

// Draws on a 24 x 24 grid at each of the icon's sizes.
QIcon render(const Drawing& draw)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap holds undefined pixels, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the grid to pixels, pen widths included: at size 48 the factor is 2, so a pen of 1
        // is 2 pixels wide.
        p.scale(size / 24.0, size / 24.0);
        draw(p);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QColor outline(60, 60, 60);

void page(QPainter& p)
{
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(14, 2.5);
    path.lineTo(19, 7.5);
    path.lineTo(19, 21.5);
    path.lineTo(5, 21.5);
    path.closeSubpath();
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
}

void newSymbol(QPainter& p)
{
    page(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 150, 50));
    p.drawEllipse(QPointF(16.5, 17.5), 6, 6);
    // Flat caps end the strokes exactly at 14 and 21; the default square caps would add one unit
    // at each end.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(16.5, 14), QPointF(16.5, 21));
    p.drawLine(QPointF(13, 17.5), QPointF(20, 17.5));
}

void datasheet(QPainter& p)
{
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 4.5, 19, 15));
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(2.5, 4.5, 19, 4));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (double y : {12.5, 16.5})
        p.drawLine(QPointF(3, y), QPointF(21, y));
    for (double x : {8.5, 15.0})
        p.drawLine(QPointF(x, 9), QPointF(x, 19));
}

void chart(QPainter& p)
{
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 19, 19));
    // two candles and a line
    p.setPen(QPen(QColor(0, 120, 0), 1));
    p.drawLine(QPointF(7.5, 7), QPointF(7.5, 18));
    p.setBrush(QColor(0, 160, 0));
    // Painted after the wick, so the body hides its middle part.
    p.drawRect(QRectF(6, 10, 3, 5));
    p.setPen(QPen(QColor(180, 0, 0), 1));
    p.drawLine(QPointF(14.5, 5), QPointF(14.5, 15));
    p.setBrush(QColor(220, 40, 40));
    p.drawRect(QRectF(13, 7, 3, 5));
    p.setPen(QPen(QColor(30, 70, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4, 19), QPointF(10, 16), QPointF(15, 18), QPointF(20, 12)}));
}

void download(QPainter& p)
{
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(3.5, 16.5, 17, 5));
    QPainterPath arrow;
    arrow.moveTo(9, 2);
    arrow.lineTo(15, 2);
    arrow.lineTo(15, 9);
    arrow.lineTo(19, 9);
    arrow.lineTo(12, 17);
    arrow.lineTo(5, 9);
    arrow.lineTo(9, 9);
    arrow.closeSubpath();
    p.setBrush(QColor(40, 110, 210));
    // The arrow comes after the box, so its tip at y 17 covers the box's top edge at 16.5.
    p.drawPath(arrow);
}

void help(QPainter& p)
{
    p.setPen(QPen(QColor(20, 60, 150), 1));
    p.setBrush(QColor(50, 110, 210));
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QFont font;
    font.setBold(true);
    // The size is in grid units and scales with the painter: 30 pixels at size 48.
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
}

// Buttons 4 and 6 run nothing; their pictures are a plain groove that sets
// the groups of buttons apart.
void blank(QPainter& p)
{
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawLine(QPointF(11.5, 3), QPointF(11.5, 21));
    p.setPen(QPen(QColor(255, 255, 255), 1));
    p.drawLine(QPointF(12.5, 3), QPointF(12.5, 21));
}

} // namespace

QIcon toolbarPicture(int index)
{
    switch (index) {
    case 1: return render(newSymbol);
    case 2: return render(datasheet);
    case 3: return render(chart);
    case 5: return render(download);
    case 7: return render(help);
    // 4, 6 and any index outside 1 to 7 end here.
    default: return render(blank);
    }
}

QIcon applicationPicture()
{
    return render(chart);
}

} // namespace quillon
