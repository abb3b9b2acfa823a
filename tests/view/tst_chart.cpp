// The price chart: what it draws into an image, and the window driven as a
// user drives it (the wheel, drags, keys, the crosshair), over records read
// from a data folder.
#include "common/Dates.h"
#include "ViewTestSupport.h"
#include "support/TestEnvironment.h"
#include "view/ChartPainter.h"
#include "view/core/ChartScene.h"
#include "view/frmChart.h"

#include <metastock/SecurityWriter.h>

#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace quillon;
using namespace quillon::chart;

namespace {

// Dat gets the bare number, such as "20240102", not a formatted date; the axis test compares date
// labels with that text.
ChartRecord rec(int32_t date, double open, double high, double low, double close, int64_t volume = 0)
{
    ChartRecord r;
    r.DateNumber = date;
    r.Dat = QString::number(date);
    r.OpenPrice = open;
    r.High = high;
    r.Low = low;
    r.ClosePrice = close;
    r.Volume = volume;
    return r;
}

// A scene together with the image painted from it. col and row round scene coordinates down to the
// pixel that holds them, so a test can probe the place where a record or price should be.
struct Drawn {
    ChartScene scene;
    QImage image;
    bool black(int x, int y) const { return image.pixel(x, y) == qRgb(0, 0, 0); }
    bool white(int x, int y) const { return image.pixel(x, y) == qRgb(255, 255, 255); }
    int col(int i) const { return int(std::floor(scene.geometry.x(i))); }
    int row(double price) const { return int(std::floor(scene.geometry.y(price))); }
};

// Every record in view, in black and white.
Drawn draw(const QList<ChartRecord>& records, ChartStyle style, int w = 400, int h = 300)
{
    // The text measure and font height come from the painter itself, so that the layout reserves
    // room for the font that is then drawn. The mono option lets the tests compare with exact
    // black and white pixels.
    Drawn d;
    ChartPainter painter;
    ChartOptions options;
    options.style = style;
    options.mono = true;
    options.measure = painter.measure();
    options.fontHeight = painter.fontHeight();
    ChartSceneBuilder builder;
    const ChartSeries series = ChartSeries::fromRecords(records);
    d.scene = builder.build(series, options, ChartViewport::all(int(records.size()), plotWidthFor(w, 1)), w, h);
    d.image = QImage(w, h, QImage::Format_RGB32);
    painter.paint(d.image, d.scene);
    return d;
}

// Writes one daily record per calendar day from 1 January 1900. The open climbs by a fortieth of
// base per record and starts again every 50 records: with base 10 it runs from 10 to 22.25 in
// steps of 0.25. High and low lie a tenth of base away, the close a twentieth above. The last
// record alone gets the given volume; the others have 100.
void writeSecurity(const QString& folder, const std::string& symbol, int records, double volume,
                   double base = 10)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol, symbol + " LTD", 1);
    QDate day(1900, 1, 1);
    for (int i = 0; i < records; ++i, day = day.addDays(1)) {
        const double p = base + (i % 50) * 0.25 * base / 10;
        w.AddRecord(quillon::dateNumber(day), 0, p, p + base / 10, p - base / 10,
                    p + base / 20, i == records - 1 ? volume : 100, 0);
    }
    w.CloseSecurity();
    w.CloseFolder();
}

// Sends a wheel event straight to the widget and returns once it is handled. One notch is an angle
// delta of 120; in the chart, positive notches zoom in and negative ones out.
void wheel(QWidget* w, QPoint at, int notches)
{
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Each slot is a separate test with its own records. The first ones paint through draw() without a
// window; the later ones open frmChart on a folder written by writeSecurity and wait for its load
// before looking at the scene.
class TestChart : public QObject {
    Q_OBJECT

private slots:
    // A legend wider than its room goes on in more lines, broken between
    // fields, each within the room; nothing of it is lost.
    void legendBreaksBetweenFields()
    {
        const QFontMetricsF metrics{QFont()};
        const QString text = QStringLiteral("ABC  27/09/1902  O 22.25  H 22.75  L 20.75  C 22.25  V 100  +1.00 %");
        QCOMPARE(legendLines(text, metrics, 100000), QStringList{text});
        // The room is exactly as wide as the first four fields, so a line that just fits must be
        // kept whole and the break must come before "L 20.75".
        const QString first = QStringLiteral("ABC  27/09/1902  O 22.25  H 22.75");
        const double room = metrics.horizontalAdvance(first);
        const QStringList lines = legendLines(text, metrics, room);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.first(), first);
        // Two spaces separate fields, while one space stands inside a field such as "O 22.25". The
        // separator is dropped at a break, so joining with it must give the full text again.
        QCOMPARE(lines.join(QStringLiteral("  ")), text);
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
    }

    void noRecordsIsBlank()
    {
        // With no records not even the axes are drawn: the whole image has to be white.
        const Drawn d = draw({}, ChartStyle::Candle);
        QVERIFY(d.scene.blank);
        QImage white(d.image.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(d.image, white);
    }

    // The axes along the price strip and the date strip, a grey grid line
    // at every price label.
    void axesAndGrid()
    {
        QList<ChartRecord> records;
        // Wrapping after 28 days keeps every date valid in any month: i = 60 gives 20240101 + 4 +
        // 200 = 20240305.
        for (int i = 0; i < 61; ++i)
            records << rec(20240101 + i % 28 + (i / 28) * 100, 10, 11, 9, 10);
        const Drawn d = draw(records, ChartStyle::Bar);
        const ChartGeometry& g = d.scene.geometry;
        // Row plotH is the price strip's lower edge and column plotW its right edge; both axes run
        // across the full image, beyond the point where they meet.
        for (int x : {0, 100, 399})
            QVERIFY(d.black(x, g.plotH));
        for (int y : {0, 150, 299})
            QVERIFY(d.black(g.plotW, y));
        QVERIFY(!d.scene.priceLabels.isEmpty());
        const Drawn line = draw(records, ChartStyle::Line);
        // More than half of the row must be grey, which leaves room for other things drawn over
        // the grid. Price 10 is excused because every close is 10, so the chart's own line covers
        // that row.
        for (double v : line.scene.ticks.values) {
            int grey = 0;
            for (int x = 0; x < g.plotW; ++x)
                grey += line.image.pixel(x, line.row(v)) == qRgb(230, 230, 230);
            QVERIFY(grey > g.plotW / 2 || v == 10);
        }
        QCOMPARE(d.scene.dateLabels.back().text, records.back().Dat);
    }

    void lineEndPoints()
    {
        const QList<ChartRecord> records{rec(20240102, 10, 12, 8, 9), rec(20240103, 10, 12, 8, 11),
                                         rec(20240104, 10, 12, 8, 10)};
        // Each close must be black at its own record's column, the first and last included.
        const Drawn d = draw(records, ChartStyle::Line);
        for (int i = 0; i < 3; ++i)
            QVERIFY(d.black(d.col(i), d.row(records[i].ClosePrice)));
        // The line stops at the last record: the pixel just right of it, at its close of 10, is
        // not black.
        QVERIFY(!d.black(d.col(2) + 1, d.row(10)));
    }

    // In black and white: falling filled, rising hollow, open equal to
    // close a dash as wide as the body.
    void candles()
    {
        // The first record falls from 14 to 10, the second rises from 10 to 14, the third opens
        // and closes at 12. All reach from 8 to 16, so price 15 meets only the wick and price 12
        // the middle of both bodies.
        const QList<ChartRecord> records{rec(20240102, 14, 16, 8, 10), rec(20240103, 10, 16, 8, 14),
                                         rec(20240104, 12, 16, 8, 12)};
        const Drawn d = draw(records, ChartStyle::Candle, 300, 400);
        const int mid = d.row(12);
        const int body = int(std::lround(0.7 * d.scene.geometry.recordWidth()));
        // An even body has its extra column on the right: a width of 12 gives 5 to the left, the
        // wick, and 6 to the right.
        const int left = (body - 1) / 2, right = body / 2;   // the body's columns about the wick
        // The body must be wide enough for its outline and its inside to be probed apart.
        QVERIFY(left >= 5);
        QVERIFY(d.black(d.col(0), d.row(15)));
        QVERIFY(d.black(d.col(1), d.row(15)));
        QVERIFY(d.black(d.col(0), mid));
        QVERIFY(d.black(d.col(0) - left, mid));
        QVERIFY(d.white(d.col(1), mid));
        QVERIFY(d.black(d.col(1) - left, mid));
        QVERIFY(d.black(d.col(1) + right, mid));
        for (int x = d.col(2) - left; x <= d.col(2) + right; ++x)
            QVERIFY(d.black(x, mid));
        // One row above the dash only the wick is black, so the dash is one row high there and not
        // a filled body.
        QVERIFY(d.white(d.col(2) - left, mid - 1));
        QVERIFY(d.black(d.col(2), mid - 1));
    }

    // Thousands of records a pixel column: every record's extremes still
    // show.
    void denseRecordsKeepEveryExtreme()
    {
        // 65,000 records in an image 400 pixels wide put more than 160 on each column, so a
        // painter that picked one record per column would lose the two spikes.
        QList<ChartRecord> records;
        for (int i = 0; i < 65000; ++i)
            records << rec(20000101, 10, 11, 9, 10.5);
        records[40000].High = 30;
        records[40001].Low = 2;
        for (ChartStyle style : {ChartStyle::Bar, ChartStyle::Candle}) {
            const Drawn d = draw(records, style);
            // The other records stay between 9 and 11, so only the changed ones can blacken prices
            // 29 and 3. The probes lie just inside the extremes of 30 and 2 to keep clear of
            // rounding at the tips.
            QVERIFY(d.black(d.col(40000), d.row(29)));
            QVERIFY(d.black(d.col(40001), d.row(3)));
            QCOMPARE(d.scene.drawnRecords, 65000);
        }
        // The line style draws closes, so it needs a spike of its own in the close.
        records[50000].ClosePrice = 25;
        const Drawn line = draw(records, ChartStyle::Line);
        QVERIFY(line.black(line.col(50000), line.row(25)));
    }

    // Opened as a user sees it: the latest 250 records, then the style
    // buttons, the tooltip, the legend and the saved image.
    void opensOnTheLatestRecords()
    {
        test::TestEnvironment env;
        frmChart w(nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("Chart"));
        QVERIFY(w.Option1->isChecked());
        QTemporaryDir dir;
        writeSecurity(dir.path(), "ABC", 1000, 7);
        // The blanks around the symbol are deliberate: the load must find ABC in spite of them.
        w.LoadChart(dir.path(), QStringLiteral(" ABC "));
        QVERIFY(test::waitLoaded(w));
        w.resize(900, 560);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.viewport().span, 250.0);
        QCOMPARE(w.scene().geometry.lastIndex, 999);
        QCOMPARE(w.scene().dateLabels.back().text, w.records().back().Dat);
        // Changing the style must not change the price scale, so the span is kept to compare after
        // the click.
        const PriceSpan span = w.scene().geometry.prices.span;
        w.Option3->click();
        QCOMPARE(w.style(), ChartStyle::Candle);
        QCOMPARE(w.scene().geometry.prices.span.low, span.low);
        QCOMPARE(w.scene().geometry.prices.span.high, span.high);

        // Record 997 is day 268 of 1902, 25 September. Its open is 10 + 47 * 0.25 = 21.75, since
        // 997 % 50 is 47; high and low are 1 away and the close is 0.5 above.
        const int x = int(w.scene().geometry.x(997));
        const QString tip = w.recordTip(x);
        QVERIFY2(tip.startsWith(QStringLiteral("Date: 25/09/1902\nOpen: 21.75\nHigh: 22.75\nLow: 20.75\n"
                                               "Close: 22.25\nVolume: 100")),
                 qPrintable(tip));
        // With no pointer over the chart the legend names the last record, 999: open 10 + 49 *
        // 0.25 = 22.25.
        QVERIFY2(w.legendText().startsWith(QStringLiteral("ABC  27/09/1902  O 22.25")), qPrintable(w.legendText()));

        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("c.png"));
        QVERIFY(w.saveImage(png));
        QCOMPARE(QImage(png).size(), w.chartImage().size());
        // With its title line over the top band: name, symbol, dates in view.
        QVERIFY(QImage(png).convertToFormat(QImage::Format_RGB32).copy(0, 0, 300, 20)
                != w.chartImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, 300, 20));
    }

    // The wheel zooms around the pointer, a drag and the arrow keys pan,
    // Home / End and a double-click jump; the scroll bar follows.
    void zoomAndPanByMouseAndKeys()
    {
        test::TestEnvironment env;
        frmChart w(nullptr);
        QTemporaryDir dir;
        writeSecurity(dir.path(), "ABC", 3000, 7);
        w.LoadChart(dir.path(), QStringLiteral("ABC"));
        QVERIFY(test::waitLoaded(w));
        w.resize(900, 560);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* surface = w.picChart;
        auto* scroll = w.findChild<QScrollBar*>(QStringLiteral("hsbChart"));
        QVERIFY(scroll);
        // The window opens on the latest records, which puts the scroll bar at its far end.
        QCOMPARE(scroll->value(), scroll->maximum());

        // Into the middle, then zoom: the record under the pointer stays.
        w.panBy(-1000);
        const QPoint at(300, 200);
        // After going back 1000 records there is data on both sides, so the zoom is not held by
        // either end and can keep its anchor.
        const int under = w.scene().geometry.recordAt(at.x());
        wheel(surface, at, 2);
        QVERIFY(w.viewport().span < 250);
        QCOMPARE(w.scene().geometry.recordAt(at.x()), under);
        // Four notches out after two in end beyond the opening span of 250, with the same record
        // still under the pointer.
        wheel(surface, at, -4);
        QVERIFY(w.viewport().span > 250);
        QCOMPARE(w.scene().geometry.recordAt(at.x()), under);

        // A drag to the right brings earlier records in.
        const double first = w.viewport().first;
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(400, 200));
        QTest::mouseMove(surface, QPoint(500, 200));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(500, 200));
        // A drag of 100 pixels moves the view by 100 divided by the width of one record, so the
        // record grabbed stays under the pointer.
        QCOMPARE(w.viewport().first, first - 100 / w.scene().geometry.recordWidth());
        QCOMPARE(scroll->value(), int(std::lround(w.viewport().first)));

        // The key events go to the chart surface, so it takes the focus first.
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_Home);
        QCOMPARE(w.viewport().first, 0.0);
        QCOMPARE(w.scene().geometry.firstIndex, 0);
        QTest::keyClick(surface, Qt::Key_Right);
        QVERIFY(w.viewport().first > 0);
        QTest::keyClick(surface, Qt::Key_End);
        QCOMPARE(w.scene().geometry.lastIndex, 2999);
        const double span = w.viewport().span;
        const double last = w.viewport().first;
        QTest::keyClick(surface, Qt::Key_PageUp);
        // A page is exactly the span in view, so Page Down afterwards returns to the same first
        // record.
        QCOMPARE(w.viewport().first, last - span);
        QTest::keyClick(surface, Qt::Key_PageDown);
        QCOMPARE(w.viewport().first, last);
        QTest::keyClick(surface, Qt::Key_Plus);
        QVERIFY(w.viewport().span < span);
        QTest::keyClick(surface, Qt::Key_Minus);
        // One step out undoes one step in, so the two keys must use reciprocal factors.
        QCOMPARE(w.viewport().span, span);
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(300, 200));
        // A double-click brings all 3000 records into view.
        QCOMPARE(w.viewport().span, 3000.0);
        QCOMPARE(w.scene().geometry.firstIndex, 0);
        QTest::keyClick(surface, Qt::Key_L);
        QVERIFY(w.logScale());
        QVERIFY(w.scene().geometry.prices.log);
        QTest::keyClick(surface, Qt::Key_V);
        QVERIFY(!w.volumeShown());
        // A hidden volume pane has no height: its top falls on the plot's lower edge.
        QCOMPARE(w.scene().geometry.volumeTop, w.scene().geometry.plotH);
        QTest::keyClick(surface, Qt::Key_V);
        QVERIFY(w.scene().geometry.volumeTop < w.scene().geometry.plotH);
        // F fits everything after a zoom.
        wheel(surface, at, 3);
        QVERIFY(w.viewport().span < 3000);
        QTest::keyClick(surface, Qt::Key_F);
        QCOMPARE(w.viewport().span, 3000.0);
    }

    // The crosshair follows the pointer without laying the chart out again;
    // the legend names the record under it.
    void crosshairAndLegend()
    {
        test::TestEnvironment env;
        frmChart w(nullptr);
        QTemporaryDir dir;
        writeSecurity(dir.path(), "XYZ", 300, 7);
        w.LoadChart(dir.path(), QStringLiteral("XYZ"));
        QVERIFY(test::waitLoaded(w));
        w.resize(900, 560);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Taken before the pointer moves, as the reference for both image checks below.
        const QImage before = w.chartImage();
        const int x = int(w.scene().geometry.x(120));
        // A plain move with no button held, so it is taken as pointing and not as a drag. It is
        // sent directly, which makes it independent of where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), w.picChart->mapToGlobal(QPointF(x, 200)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.picChart, &move);
        QVERIFY(w.crosshairShown());
        QCOMPARE(w.crosshair(), QPointF(x, 200));
        QVERIFY2(w.legendText().startsWith(QStringLiteral("XYZ  ") + w.records()[120].Dat), qPrintable(w.legendText()));
        QVERIFY(w.legendText().endsWith(QStringLiteral(" %")));
        // The chart image stays the same because the crosshair is laid over it only when the
        // surface is painted.
        QCOMPARE(w.chartImage(), before);
        // What the surface shows carries the crosshair's line.
        const QImage shown = w.picChart->grab().toImage();
        // Twenty pixels down the pointer's column are compared. Five changes are enough, so a
        // dashed line passes too, as does one that meets pixels of its own colour.
        int changed = 0;
        for (int y = 100; y < 120; ++y)
            changed += shown.pixel(x, y) != before.pixel(x, y);
        QVERIFY(changed >= 5);
    }

    // Sub-unit prices are drawn as stored, not in cents.
    void storedPrecisionIsDrawn()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        writeSecurity(dir.path(), "PNY", 100, 7, 0.043);
        frmChart w(nullptr);
        w.LoadChart(dir.path(), QStringLiteral("PNY"));
        QVERIFY(test::waitLoaded(w));
        // The second open is 0.043 + 0.25 * 0.0043 = 0.044075, which rounding to cents would turn
        // into 0.04. Both sides are narrowed to float, so only single precision is asked of the
        // stored price.
        QCOMPARE(float(w.records()[1].OpenPrice), float(0.043 + 0.25 * 0.0043));
        w.resize(800, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The first record opens at base itself, and the tip must show all three decimals.
        QVERIFY(w.recordTip(int(w.scene().geometry.x(0))).contains(QStringLiteral("Open: 0.043\n")));
    }

    // Every record of the format (beyond 32,767), and volumes past 32 bits.
    void loadsEveryRecordAndWideVolumes()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        // 6,000,000,000 exceeds the largest unsigned 32-bit value, 4,294,967,295. writeSecurity
        // puts it in the last record, hence the check on back().
        writeSecurity(dir.path(), "BIG", 40000, 6.0e9);
        frmChart w(nullptr);
        w.LoadChart(dir.path(), QStringLiteral("BIG"));
        QVERIFY(test::waitLoaded(w));
        QCOMPARE(w.records().size(), 40000);
        QCOMPARE(w.records().back().Volume, int64_t(6000000000));
        QCOMPARE(w.records().front().Dat, QStringLiteral("01/01/1900"));
        // The second open is one step above base: 10 + 0.25.
        QCOMPARE(w.records()[1].OpenPrice, 10.25);
    }

    // The folder is empty, so NONE cannot be found. The load must still come to an end, leaving no
    // records and showing the user no message.
    void loadFailureOpensEmpty()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        frmChart w(nullptr);
        w.LoadChart(dir.path(), QStringLiteral("NONE"));
        QVERIFY(test::waitLoaded(w));
        QVERIFY(w.records().isEmpty());
        QVERIFY(env.prompts.calls.isEmpty());
    }
};

// The window tests need a QApplication, which QTEST_MAIN creates before it runs the slots in the
// order of their declaration.
QTEST_MAIN(TestChart)
#include "tst_chart.moc"
