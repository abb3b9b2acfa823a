#include "view/frmChart.h"

#include "common/DateFormatter.h"
#include "common/Helpers.h"
#include "common/NumberText.h"
#include "common/Prompts.h"
#include "common/Regional.h"
#include "SecurityLoader.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QToolTip>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

namespace quillon {

namespace {

constexpr double kTwipsPerPixel = 15;   // at 96 dots per inch

// A price as "####0.00" writes it, read back: rounded to two decimals, a
// half away from zero, on the decimal the value stands for.
double roundPrice(double v)
{
    if (!std::isfinite(v))
        return v;
    char text[kNumberTextMax + 1];
    char* const end = WriteNumber(text, v);
    *end = '\0';
    const char* point = std::strchr(text, '.');
    if (!point || end - point <= 3)
        return v;
    const bool negative = text[0] == '-';
    const char* digits = negative ? text + 1 : text;
    if (point - digits > 15)
        return v;
    long long whole = 0;
    for (const char* p = digits; p < point; ++p)
        whole = whole * 10 + (*p - '0');
    long long cents = whole * 100 + (point[1] - '0') * 10 + (point[2] - '0');
    if (point[3] >= '5')
        ++cents;
    const double r = double(cents) / 100.0;
    return negative ? -r : r;
}

// Rounded to a whole number, halves to the even neighbour, kept within
// 64 bits.
int64_t roundVolume(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

} // namespace

// The drawing surface: shows the drawn image, the record under the pointer
// as a tooltip and the image commands in its context menu.
class ChartSurface : public QWidget {
public:
    explicit ChartSurface(frmChart* chart) : QWidget(chart), m_chart(chart)
    {
        setObjectName(QStringLiteral("picChart"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QImage& image = m_chart->m_image;
        if (image.isNull() || image.size() != size() * image.devicePixelRatio())
            p.fillRect(rect(), Qt::white);
        if (!image.isNull())
            p.drawImage(QPoint(0, 0), image);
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

    void contextMenuEvent(QContextMenuEvent* e) override { m_chart->showContextMenu(e->globalPos()); }

private:
    frmChart* m_chart;
};

frmChart::frmChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Chart"));
    setAttribute(Qt::WA_DeleteOnClose);
    picChart = new ChartSurface(this);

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
        connect(option, &QRadioButton::clicked, this, [this] { DrawChartSecurity(); });
    }
    Option1->setChecked(true);
    Frame1->adjustSize();
    Frame1->move(0, 0);
    m_loader = new SecurityLoader(this);
    connect(m_loader, &SecurityLoader::finished, this, &frmChart::loadEnded);
    resize(640, 420);
}

frmChart::~frmChart() = default;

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
        c.Dat = dates.text(r.date);
        c.DateNumber = r.date;
        c.OpenPrice = roundPrice(r.open);
        c.High = roundPrice(r.high);
        c.Low = roundPrice(r.low);
        c.ClosePrice = roundPrice(r.close);
        c.Volume = roundVolume(r.volume);
        ChartRecords.append(std::move(c));
    }
    m_series = chart::ChartSeries::fromRecords(ChartRecords);
    // A cancelled load draws nothing; a security without records draws
    // its empty chart.
    if (!result.cancelled && (result.status.has_value() || result.firstDate))
        DrawChartSecurity();
    emit loaded();
}

void frmChart::placeSurface()
{
    // The surface is the outer window less 350 x 600 twips; its top-left
    // corner stays where it is.
    QSize outer = frameGeometry().size();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        outer = sub->size();
    const int w = std::max(0, outer.width() - int(std::lround(350 / kTwipsPerPixel)));
    const int h = std::max(0, outer.height() - int(std::lround(600 / kTwipsPerPixel)));
    picChart->setGeometry(0, 0, w, h);
    Frame1->raise();
}

void frmChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSurface();
    DrawChartSecurity();
}

void frmChart::DrawChartSecurity()
{
    const qreal ratio = devicePixelRatioF();
    const double tpp = kTwipsPerPixel / ratio;
    const QSize pixels = picChart->size() * ratio;
    m_scene = m_builder.build(m_series, style(), pixels.width(), pixels.height(), tpp,
                              Regional::current().dateSeparator);
    if (m_image.size() != pixels)
        m_image = QImage(pixels.isEmpty() ? QSize(1, 1) : pixels, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_painter.paint(m_image, m_scene, tpp);
    picChart->update();
}

QString frmChart::recordTip(int x) const
{
    const int i = chart::recordAt(m_scene.geometry, x * kTwipsPerPixel);
    if (i < 0 || i >= ChartRecords.size() || m_scene.blank)
        return {};
    const ChartRecord& r = ChartRecords[i];
    return QStringLiteral("Date: %1\nOpen: %2\nHigh: %3\nLow: %4\nClose: %5\nVolume: %6")
        .arg(r.Dat, Regional::formatNumber(r.OpenPrice, 2), Regional::formatNumber(r.High, 2),
             Regional::formatNumber(r.Low, 2), Regional::formatNumber(r.ClosePrice, 2),
             QString::number(r.Volume));
}

bool frmChart::saveImage(const QString& path, QString* error) const
{
    if (m_image.save(path, "PNG"))
        return true;
    if (error)
        *error = QStringLiteral("Cannot save the image \"%1\".").arg(path);
    return false;
}

void frmChart::copyImage() const
{
    QApplication::clipboard()->setImage(m_image);
}

void frmChart::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    menu.addAction(QStringLiteral("Save Image…"), this, [this] { saveImageAs(); });
    menu.exec(globalPos);
}

void frmChart::saveImageAs()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"),
                                                cSymbol.trimmed() + QStringLiteral(".png"),
                                                QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    QString error;
    if (!saveImage(path, &error))
        prompts().message(this, error, MessageIcon::Exclamation, appTitle());
}

} // namespace quillon
