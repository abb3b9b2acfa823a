#pragma once
// Paints a chart scene (view/ChartScene.h) onto an image: a painter scaled
// to twips draws the scene's batches as they are, one call a batch; the
// labels come from images of their texts made once and kept.
#include "view/ChartScene.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace quillon::chart {

class ChartPainter {
public:
    ChartPainter();

    // Clears image to white and draws the scene, twipsPerPixel twips to a
    // pixel of the image.
    void paint(QImage& image, const ChartScene& scene, double twipsPerPixel);

    // The label text's font.
    const QFont& font() const { return font_; }

private:
    const QImage& labelImage(const QString& text, double twipsPerPixel);

    QFont font_;
    double labelScale_ = 0;   // twips per pixel the kept images were made for
    QHash<QString, QImage> labels_;
    QList<QRect> m_pixels;
};

} // namespace quillon::chart
