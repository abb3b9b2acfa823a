#pragma once
// The price chart window: the stored records of one security as a line,
// bars or candles, with a price scale and grid on the right and date labels
// along the bottom. The records are read once, by LoadChart; every resize,
// style change, zoom and pan draws them again from memory.
//
// It opens on the most recent 250 records (all when there are fewer). The
// wheel and + / - zoom around the pointer, dragging and the arrow keys pan,
// Home / End show the start / end, a double-click or "Fit All" shows every
// record; the scroll bar below runs over the whole history. A crosshair
// follows the pointer, with the legend line of the record under it.
#include "common/ChartRecord.h"
#include "common/Outcome.h"
#include "view/ChartPainter.h"
#include "view/core/ChartScene.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QRadioButton;
class QScrollBar;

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

    // Clears the surface and draws ChartRecords in view in the selected style.
    void DrawChartSecurity();

    const QList<ChartRecord>& records() const { return ChartRecords; }
    chart::ChartStyle style() const;
    // What the surface shows now, and how it was laid out.
    const QImage& chartImage() const { return m_image; }
    const chart::ChartScene& scene() const { return m_scene; }
    const chart::ChartViewport& viewport() const { return m_view; }

    // Zoom by factor (below 1: fewer records) around x surface pixels; pan
    // by records; the first / last records; every record.
    void zoomAt(double x, double factor);
    void panBy(double records);
    void showStart();
    void showEnd();
    void fitAll();
    void setLogScale(bool on);
    void setVolumeShown(bool on);
    void setBlackAndWhite(bool on);
    bool logScale() const { return m_options.logScale; }
    bool volumeShown() const { return m_options.volume; }

    // The crosshair's place in surface pixels; none when the pointer is off
    // the plot.
    bool crosshairShown() const { return m_crosshairOn; }
    QPointF crosshair() const { return m_crosshair; }
    // The legend line: the record under the crosshair, else the last in view.
    QString legendText() const;

    // The tooltip text of the record nearest to x (surface pixels); empty
    // without records.
    QString recordTip(int x) const;
    // The chart as shown with a title line (name, symbol, the dates in
    // view), as Save Image and Copy Image give it.
    QImage titledImage() const;
    // Writes titledImage() as a PNG file; a failure names the file.
    Outcome<void> saveImage(const QString& path) const;
    void copyImage() const;

    QWidget* picChart = nullptr;
    QFrame* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;

    // The size it opens at: room for a year of daily records.
    QSize sizeHint() const override { return {960, 600}; }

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
    void setViewport(const chart::ChartViewport& view);
    void syncScrollBar();
    void setCrosshair(bool on, QPointF at);
    double plotWidth() const;
    void paintOverlay(class QPainter& p) const;
    void setSeries();

    QList<ChartRecord> ChartRecords;
    chart::ChartSeries m_series;   // ChartRecords as the drawing reads them
    chart::ChartSceneBuilder m_builder;
    mutable chart::ChartPainter m_painter;
    chart::ChartScene m_scene;
    chart::ChartOptions m_options;
    chart::ChartViewport m_view;
    bool m_viewSet = false;        // false until the first drawing with records
    QImage m_image;
    SecurityLoader* m_loader = nullptr;
    QScrollBar* m_scroll = nullptr;
    QAction* m_logAction = nullptr;
    QAction* m_volumeAction = nullptr;
    QAction* m_monoAction = nullptr;
    QList<QAction*> m_commands;    // the context menu, in order
    bool m_crosshairOn = false;
    QPointF m_crosshair;
};

} // namespace quillon
