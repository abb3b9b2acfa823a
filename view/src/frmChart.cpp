/*
 * Shows the price chart of one security and lets the user zoom, pan, restyle, copy and save it.
 * LoadChart starts a background load; loadEnded turns its records into m_series, and
 * DrawChartSecurity builds the scene and paints it into m_image. The surface only shows that image
 * and draws crosshair and legend over it, so moving the pointer rebuilds nothing. Wheel, drags,
 * keys and scroll bar all end in setViewport, which clamps the view and redraws. The pointer
 * counts in logical pixels and the scene in device pixels; devicePixelRatioF converts between
 * them.
 */
#include "view/frmChart.h"

#include "common/DateFormatter.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Regional.h"
#include "SecurityLoader.h"
#include "common/Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

namespace quillon {

namespace {

constexpr double kTwipsPerPixel = 15;   // at 96 dots per inch
constexpr double kZoomStep = 1.25;      // a wheel notch or a key press

// Rounded to a whole number, halves to the even neighbour, kept within
// 64 bits.
int64_t roundVolume(double v)
{
    // NaN and the infinities have no whole number to round to and count as 0.
    if (!std::isfinite(v))
        return 0;
    // nearbyint follows the rounding mode, by default half to even: 2.5 becomes 2 and 3.5 becomes
    // 4.
    const double r = std::nearbyint(v);
    // As a double this literal is 2 to the power of 63, the first value that no longer fits.
    // Converting it would be undefined, hence >= and not >.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

// The periods of the moving averages setting, "50,200".
std::vector<int> averagePeriods()
{
    std::vector<int> out;
    // Parts that are not whole numbers from 2 to 10000 are skipped without a message: "50,
    // x,1,200" gives 50 and 200. Order and duplicates stay as written.
    for (const QString& part : Settings::value(SettingKey::ChartAverages).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int period = part.trimmed().toInt(&ok);
        if (ok && period >= 2 && period <= 10000)
            out.push_back(period);
    }
    return out;
}

} // namespace

// The drawing surface: shows the drawn image with the crosshair and legend
// over it, the record under the pointer as a tooltip, and takes the wheel,
// drags and keys that zoom and pan.
class ChartSurface : public QWidget {
public:
    explicit ChartSurface(frmChart* chart) : QWidget(chart), m_chart(chart)
    {
        setObjectName(QStringLiteral("picChart"));
        // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
        // surface itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Delivers pointer moves with no button held, which the crosshair needs.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage& image = m_chart->m_image;
        // Until the next drawing the image may not match the surface's size, after a resize for
        // example. White then covers what the image leaves free.
        if (image.isNull() || image.size() != size() * image.devicePixelRatio())
            p.fillRect(rect(), Qt::white);
        if (!image.isNull())
            p.drawImage(QPoint(0, 0), image);
        m_chart->paintOverlay(p);
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QString tip = m_chart->recordTip(help->pos().x());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(e);
    }

    void wheelEvent(QWheelEvent* e) override
    {
        // A notch is 120; touchpads send parts of one.
        const double notches = e->angleDelta().y() / 120.0;
        // A purely sideways scroll has no vertical part; it is passed on to the parent.
        if (notches == 0) {
            e->ignore();
            return;
        }
        // One notch up gives 1 / 1.25 = 0.8, the same factor as Zoom In. As a power, two half
        // notches multiply to exactly one whole notch.
        m_chart->zoomAt(e->position().x(), std::pow(kZoomStep, -notches));
        e->accept();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_dragFrom = e->position().x();
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        QWidget::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_dragging && (e->buttons() & Qt::LeftButton)) {
            const double dx = e->position().x() - m_dragFrom;
            // The start moves along with the pointer, so each event pans only by the distance
            // since the last one.
            m_dragFrom = e->position().x();
            // Pixels per record: a plot 600 wide showing 100 records has 6. Dragging 30 pixels to
            // the right then pans by -5, towards earlier records, so the chart follows the hand.
            // The lower bound keeps a span of 0 out of the division.
            const double perRecord = m_chart->plotWidth() / std::max(1e-9, m_chart->m_view.span);
            m_chart->panBy(-dx / perRecord);
        }
        m_chart->setCrosshair(true, e->position());
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_dragging = false;
            setCursor(Qt::CrossCursor);
        }
        QWidget::mouseReleaseEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The base handler is not called: it would treat the double-click as another press and
        // start a drag.
        if (e->button() == Qt::LeftButton)
            m_chart->fitAll();
    }

    void leaveEvent(QEvent*) override { m_chart->setCrosshair(false, {}); }

    void keyPressEvent(QKeyEvent* e) override
    {
        const double span = m_chart->m_view.span;
        // Keys zoom around the pointer while it is over the surface, otherwise around the middle
        // of the plot.
        const double pointer = m_chart->m_crosshairOn ? m_chart->m_crosshair.x() : m_chart->plotWidth() / 2;
        switch (e->key()) {
        // A tenth of the view, but at least one record: 12 for a span of 120, 1 for a span of 5.
        case Qt::Key_Left: m_chart->panBy(-std::max(1.0, span / 10)); break;
        case Qt::Key_Right: m_chart->panBy(std::max(1.0, span / 10)); break;
        case Qt::Key_PageUp: m_chart->panBy(-span); break;
        case Qt::Key_PageDown: m_chart->panBy(span); break;
        case Qt::Key_Home: m_chart->showStart(); break;
        case Qt::Key_End: m_chart->showEnd(); break;
        // The equals key counts as plus, since on many keyboards plus is the same key with Shift.
        case Qt::Key_Plus:
        case Qt::Key_Equal: m_chart->zoomAt(pointer, 1 / kZoomStep); break;
        case Qt::Key_Minus: m_chart->zoomAt(pointer, kZoomStep); break;
        default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
    }

    void contextMenuEvent(QContextMenuEvent* e) override { m_chart->showContextMenu(e->globalPos()); }

private:
    frmChart* m_chart;
    double m_dragFrom = 0;
    bool m_dragging = false;
};

frmChart::frmChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Chart"));
    // Closing deletes the window and with it the loader, its child, whose destructor stops a
    // running load.
    setAttribute(Qt::WA_DeleteOnClose);
    picChart = new ChartSurface(this);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("hsbChart"));
    // Only the first record changes, the span stays. syncScrollBar blocks this signal while it
    // sets the bar, otherwise each drawing would come back here.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        chart::ChartViewport v = m_view;
        v.first = value;
        setViewport(v);
    });

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAutoFillBackground(true);
    QPalette white = Frame1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Frame1->setPalette(white);
    auto* row = new QHBoxLayout(Frame1);
    row->setContentsMargins(4, 2, 4, 2);
    Option1 = new QRadioButton(QStringLiteral("Line"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("Bar"), Frame1);
    Option3 = new QRadioButton(QStringLiteral("Candle"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2->setObjectName(QStringLiteral("Option2"));
    Option3->setObjectName(QStringLiteral("Option3"));
    for (QRadioButton* option : {Option1, Option2, Option3}) {
        row->addWidget(option);
        // clicked comes from the user only, so the setChecked below draws nothing while the window
        // is still being built.
        connect(option, &QRadioButton::clicked, this, [this] { DrawChartSecurity(); });
    }
    Option1->setChecked(true);
    Frame1->adjustSize();
    Frame1->move(0, 0);
    m_loader = new SecurityLoader(this);
    connect(m_loader, &SecurityLoader::finished, this, &frmChart::loadEnded);

    // The defaults differ: volume is shown unless the setting is "0", black and white is used only
    // when it is "1".
    m_options.volume = Settings::value(SettingKey::ChartVolume) != QLatin1String("0");
    m_options.mono = Settings::value(SettingKey::ChartBlackWhite) == QLatin1String("1");

    // The commands of the context menu, each with its key.
    const auto add = [this](const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        // The order of the add calls matters: the shortcut loop at the end of this constructor and
        // the separators in showContextMenu pick commands by their position in this list.
        m_commands.append(action);
        return action;
    };
    add(QStringLiteral("Zoom In"), QKeySequence(Qt::Key_Plus), [this] { zoomAt(plotWidth() / 2, 1 / kZoomStep); });
    add(QStringLiteral("Zoom Out"), QKeySequence(Qt::Key_Minus), [this] { zoomAt(plotWidth() / 2, kZoomStep); });
    add(QStringLiteral("Fit All"), QKeySequence(Qt::Key_F), [this] { fitAll(); });
    add(QStringLiteral("Show Start"), QKeySequence(Qt::Key_Home), [this] { showStart(); });
    add(QStringLiteral("Show End"), QKeySequence(Qt::Key_End), [this] { showEnd(); });
    m_logAction = add(QStringLiteral("Log Scale"), QKeySequence(Qt::Key_L), [this] { setLogScale(!logScale()); });
    m_volumeAction = add(QStringLiteral("Volume"), QKeySequence(Qt::Key_V), [this] { setVolumeShown(!volumeShown()); });
    m_monoAction = add(QStringLiteral("Black and White"), QKeySequence(Qt::Key_B),
                       [this] { setBlackAndWhite(!m_options.mono); });
    add(QStringLiteral("Copy Image"), QKeySequence::Copy, [this] { copyImage(); });
    add(QStringLiteral("Save Image…"), QKeySequence::Save, [this] { saveImageAs(); });
    for (QAction* a : {m_logAction, m_volumeAction, m_monoAction})
        a->setCheckable(true);
    // setChecked does not emit triggered, so the slots that would store the setting and redraw
    // stay quiet.
    m_volumeAction->setChecked(m_options.volume);
    m_monoAction->setChecked(m_options.mono);
    // Home, End, + and - reach the surface as keys (it pans and zooms
    // around the pointer); the actions serve the menu.
    for (qsizetype i : {0, 1, 3, 4})
        m_commands[i]->setShortcutContext(Qt::WidgetShortcut);
    resize(sizeHint());
}

frmChart::~frmChart() = default;

// Line is also the answer when no button is checked.
chart::ChartStyle frmChart::style() const
{
    if (Option2->isChecked())
        return chart::ChartStyle::Bar;
    if (Option3->isChecked())
        return chart::ChartStyle::Candle;
    return chart::ChartStyle::Line;
}

void frmChart::LoadChart(const QString& folder, const QString& symbol)
{
    cPath = folder;
    cSymbol = symbol;
    m_loader->start(cPath, cSymbol);
}

bool frmChart::isLoading() const
{
    return m_loader->isLoading();
}

void frmChart::loadEnded(const SecurityLoadResult& result)
{
    // A failure opens the window with what was read, without a word.
    const DateFormatter dates;
    ChartRecords.clear();
    ChartRecords.reserve(qsizetype(result.records.size()));
    for (const metastock::Record& r : result.records) {
        ChartRecord c;
        // Both forms are kept: the text for the tooltip, the number as it came from the record.
        c.Dat = dates.text(r.date);
        c.DateNumber = r.date;
        c.OpenPrice = r.open;
        c.High = r.high;
        c.Low = r.low;
        c.ClosePrice = r.close;
        c.Volume = roundVolume(r.volume);
        ChartRecords.append(std::move(c));
    }
    // Has to come before the drawing, which reads m_series and not ChartRecords.
    setSeries();
    // A cancelled load draws nothing; a security without records draws
    // its empty chart.
    if (!result.cancelled && (result.status.has_value() || result.firstDate))
        DrawChartSecurity();
    emit loaded();
}

void frmChart::setSeries()
{
    m_series = chart::ChartSeries::fromRecords(ChartRecords);
    // The periods are read from the settings here, not at each drawing; a redraw alone does not
    // pick up a changed setting.
    m_series.setAverages(averagePeriods());
    // Makes the next drawing choose a fresh view of the latest records instead of keeping the
    // range of the previous series.
    m_viewSet = false;
}

void frmChart::placeSurface()
{
    // The surface is the outer window less 350 x 600 twips; its top-left
    // corner stays where it is. The scroll bar runs along its foot.
    QSize outer = frameGeometry().size();
    // Inside the main window's area the outer window is the sub-window around this widget, whose
    // own geometry lacks the frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        outer = sub->size();
    // In a child window the frame takes most of those 600 twips: the
    // surface then gives up the scroll bar's height.
    const int barH = m_scroll->sizeHint().height();
    // 350 twips are 23 pixels and 600 are 40. An outer size of 800 x 600, with 570 pixels of inner
    // height and a bar of 17, gives a surface 777 wide and min(560, 553) = 553 high. The outer max
    // keeps tiny windows from going negative.
    const int w = std::max(0, outer.width() - int(std::lround(350 / kTwipsPerPixel)));
    const int h = std::max(0, std::min(outer.height() - int(std::lround(600 / kTwipsPerPixel)), height() - barH));
    picChart->setGeometry(0, 0, w, h);
    m_scroll->setGeometry(0, h, w, barH);
    Frame1->raise();
}

void frmChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed first, because the drawing takes its size from the surface.
    placeSurface();
    DrawChartSecurity();
}

double frmChart::plotWidth() const
{
    // In surface pixels, as the pointer gives them.
    const qreal ratio = devicePixelRatioF();
    // Computed in device pixels, like the scene's own plot width, and only then divided back, so
    // that pointer and scene agree on where the plot ends.
    return chart::plotWidthFor(int(std::lround(picChart->width() * ratio)), ratio) / ratio;
}

void frmChart::DrawChartSecurity()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = picChart->size() * ratio;
    const int n = m_series.count();
    const double plotW = chart::plotWidthFor(pixels.width(), ratio);
    // The first view waits until there are both records and a surface with an area; without them
    // the choice is left to a later drawing.
    if (!m_viewSet && n > 0 && !pixels.isEmpty()) {
        m_view = chart::ChartViewport::latest(n, plotW);
        m_viewSet = true;
    }
    // Clamped at each drawing, as the width of the plot or the number of records may have changed
    // since the view was set.
    m_view = m_view.clamped(n, plotW);
    // Comes before measure() and fontHeight(), which report on the font that this call sizes.
    m_painter.setPixelRatio(ratio);
    m_options.style = style();
    m_options.pixelRatio = ratio;
    m_options.measure = m_painter.measure();
    m_options.fontHeight = m_painter.fontHeight();
    m_scene = m_builder.build(m_series, m_options, m_view, pixels.width(), pixels.height());
    if (m_image.size() != pixels)
        m_image = QImage(pixels.isEmpty() ? QSize(1, 1) : pixels, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_painter.paint(m_image, m_scene);
    syncScrollBar();
    picChart->update();
}

void frmChart::syncScrollBar()
{
    // Without the block, setValue would report its rounded value to setViewport, which would snap
    // a view starting between two records to a whole one and draw again.
    const QSignalBlocker block(m_scroll);
    const int n = m_series.count();
    // 500 records with a span of 120 give a range of 0 to 380, a page of 120 and a step of 12.
    // When all records fit, the range is empty and the bar is disabled.
    const int page = int(std::lround(std::min<double>(m_view.span, n)));
    m_scroll->setRange(0, std::max(0, n - page));
    m_scroll->setPageStep(std::max(1, page));
    m_scroll->setSingleStep(std::max(1, page / 10));
    m_scroll->setValue(int(std::lround(std::max(0.0, m_view.first))));
    m_scroll->setEnabled(n > page);
}

void frmChart::setViewport(const chart::ChartViewport& view)
{
    const double plotW = chart::plotWidthFor(int(std::lround(picChart->width() * devicePixelRatioF())),
                                             devicePixelRatioF());
    const chart::ChartViewport v = view.clamped(m_series.count(), plotW);
    // Panning against either end is clamped to the same view and costs no redraw. A view not yet
    // chosen is drawn even if it is equal.
    if (v == m_view && m_viewSet)
        return;
    m_view = v;
    m_viewSet = true;
    DrawChartSecurity();
}

void frmChart::zoomAt(double x, double factor)
{
    const qreal ratio = devicePixelRatioF();
    const double plotW = plotWidth() * ratio;
    // x arrives in logical pixels; it and the plot width are both scaled to device pixels, as the
    // viewport needs them in one unit.
    setViewport(m_view.zoomed(factor, x * ratio, m_series.count(), plotW));
}

void frmChart::panBy(double records)
{
    setViewport(m_view.panned(records, m_series.count(), plotWidth() * devicePixelRatioF()));
}

void frmChart::showStart()
{
    chart::ChartViewport v = m_view;
    v.first = 0;
    setViewport(v);
}

void frmChart::showEnd()
{
    chart::ChartViewport v = m_view;
    // With 500 records and a span of 120 the view starts at 380. A span longer than the series
    // gives a negative start, which is left to the clamping in setViewport.
    v.first = m_series.count() - v.span;
    setViewport(v);
}

void frmChart::fitAll()
{
    setViewport(chart::ChartViewport::all(m_series.count(), plotWidth() * devicePixelRatioF()));
}

void frmChart::setLogScale(bool on)
{
    // Holds for this window only; volume and black and white are also written to the settings.
    m_options.logScale = on;
    m_logAction->setChecked(on);
    DrawChartSecurity();
}

void frmChart::setVolumeShown(bool on)
{
    m_options.volume = on;
    m_volumeAction->setChecked(on);
    Settings::setValue(SettingKey::ChartVolume, on ? QStringLiteral("1") : QStringLiteral("0"));
    DrawChartSecurity();
}

void frmChart::setBlackAndWhite(bool on)
{
    m_options.mono = on;
    m_monoAction->setChecked(on);
    Settings::setValue(SettingKey::ChartBlackWhite, on ? QStringLiteral("1") : QStringLiteral("0"));
    DrawChartSecurity();
}

void frmChart::setCrosshair(bool on, QPointF at)
{
    if (on == m_crosshairOn && at == m_crosshair)
        return;
    m_crosshairOn = on;
    m_crosshair = at;
    // Only the surface is repainted, over the image already drawn.
    picChart->update();
}

QString frmChart::legendText() const
{
    if (m_scene.blank)
        return {};
    const chart::ChartGeometry& g = m_scene.geometry;
    const qreal ratio = devicePixelRatioF();
    // The last record in view is described unless the pointer is over the plot; to the right of
    // it, over the price labels, the last one is used too.
    int i = g.lastIndex;
    if (m_crosshairOn && m_crosshair.x() * ratio < g.plotW)
        i = g.recordAt(m_crosshair.x() * ratio);
    return chart::legendText(m_series, i, cSymbol.trimmed());
}

void frmChart::paintOverlay(QPainter& p) const
{
    if (m_scene.blank)
        return;
    const qreal ratio = devicePixelRatioF();
    p.save();
    // Undoes the scale of the widget's painter, so that scene coordinates in device pixels can be
    // used as they are.
    p.scale(1 / ratio, 1 / ratio);
    if (m_crosshairOn)
        m_painter.paintCrosshair(p, m_scene, m_series, m_crosshair * ratio);
    // The legend starts 8 logical pixels to the right of the style buttons, which cover the corner
    // of the surface.
    m_painter.paintLegend(p, m_scene, (Frame1->geometry().right() + 8) * ratio, legendText());
    p.restore();
}

QString frmChart::recordTip(int x) const
{
    if (m_scene.blank)
        return {};
    const int i = m_scene.geometry.recordAt(x * devicePixelRatioF());
    // recordAt may find no record, and the scene may come from an earlier drawing than the current
    // records, so both ends are checked.
    if (i < 0 || i >= ChartRecords.size())
        return {};
    const ChartRecord& r = ChartRecords[i];
    return QStringLiteral("Date: %1\nOpen: %2\nHigh: %3\nLow: %4\nClose: %5\nVolume: %6")
        .arg(r.Dat, chart::priceText(r.OpenPrice), chart::priceText(r.High), chart::priceText(r.Low),
             chart::priceText(r.ClosePrice), QString::number(r.Volume));
}

QImage frmChart::titledImage() const
{
    // A copy, so that the title never gets into the image on the screen.
    QImage image = m_image.copy();
    // At ratio 1 a painter on the copy counts in image pixels, the unit of the scene.
    image.setDevicePixelRatio(1);
    if (m_scene.blank || image.isNull())
        return image;
    const chart::ChartGeometry& g = m_scene.geometry;
    QString name = windowTitle();
    // Drops the 9 characters of the prefix. A window "Chart of Wheat" with symbol W gets the title
    // "Wheat (W)" and then the first and last dates in view; a symbol equal to the name is not
    // repeated.
    if (name.startsWith(QLatin1String("Chart of ")))
        name = name.mid(9);
    QString title = name;
    const QString symbol = cSymbol.trimmed();
    if (!symbol.isEmpty() && symbol != name)
        title += QStringLiteral(" (%1)").arg(symbol);
    title += QStringLiteral("  %1 – %2").arg(m_series.dateTexts.value(g.firstIndex), m_series.dateTexts.value(g.lastIndex));
    QPainter p(&image);
    // Starts at the left edge: the style buttons are widgets and not part of the image.
    m_painter.paintLegend(p, m_scene, 0, title);
    return image;
}

Outcome<void> frmChart::saveImage(const QString& path) const
{
    // The format is given outright, so the file is a PNG whatever ending the path has.
    if (titledImage().save(path, "PNG"))
        return Success();
    return Failure(QStringLiteral("Cannot save the image \"%1\".").arg(path));
}

void frmChart::copyImage() const
{
    QApplication::clipboard()->setImage(titledImage());
}

void frmChart::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        // Separators go before Log Scale (5) and Copy Image (8). Adding or moving a command in the
        // constructor shifts these positions.
        if (i == 5 || i == 8)
            menu.addSeparator();
        menu.addAction(m_commands[i]);
    }
    menu.exec(globalPos);
}

void frmChart::saveImageAs()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"),
                                                cSymbol.trimmed() + QStringLiteral(".png"),
                                                QStringLiteral("PNG image (*.png)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // "chart" becomes "chart.png", while "chart.PNG" stays as typed.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    if (const Outcome<void> saved = saveImage(path); !saved)
        prompts().message(this, saved.error(), MessageIcon::Exclamation, appTitle());
}

} // namespace quillon
