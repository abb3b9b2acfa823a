#pragma once
// The price chart window: the stored records of one security as a line,
// bars or candles, with a price scale and grid on the right and date labels
// along the bottom. The records are read once, by LoadChart; every resize
// and style change draws them again from memory.
#include "common/ChartRecord.h"
#include "view/ChartPainter.h"
#include "view/ChartScene.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QRadioButton;

namespace quillon {

class SecurityLoader;
struct SecurityLoadResult;

class frmChart : public QWidget {
    Q_OBJECT
public:
    explicit frmChart(QWidget* parent = nullptr);
    ~frmChart() override;

    // The data folder and the security's symbol, set by LoadChart.
    QString cPath;
    QString cSymbol;

    // Starts reading every record of the security with the symbol in the
    // folder (both trimmed) on a worker thread, with the progress window,
    // and returns at once; the records are drawn when read, then loaded()
    // follows. Failures end the load silently: the window shows what was
    // read. Closing the window stops the load.
    void LoadChart(const QString& folder, const QString& symbol);
    bool isLoading() const;

    // Clears the surface and draws ChartRecords in the selected style.
    void DrawChartSecurity();

    const QList<ChartRecord>& records() const { return ChartRecords; }
    chart::ChartStyle style() const;
    // What the surface shows now, and how it was laid out.
    const QImage& chartImage() const { return m_image; }
    const chart::ChartScene& scene() const { return m_scene; }
    // The tooltip text of the record nearest to x (surface pixels); empty
    // without records.
    QString recordTip(int x) const;
    // Writes the chart as a PNG file; false with error set on failure.
    bool saveImage(const QString& path, QString* error = nullptr) const;
    void copyImage() const;

    QWidget* picChart = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ChartSurface;
    void loadEnded(const SecurityLoadResult& result);
    void showContextMenu(const QPoint& globalPos);
    void saveImageAs();
    void placeSurface();

    QList<ChartRecord> ChartRecords;
    chart::ChartSeries m_series;   // ChartRecords as the drawing reads them
    chart::ChartSceneBuilder m_builder;
    chart::ChartPainter m_painter;
    chart::ChartScene m_scene;
    QImage m_image;
    SecurityLoader* m_loader = nullptr;
};

} // namespace quillon
