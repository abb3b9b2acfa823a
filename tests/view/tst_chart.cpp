// The price chart: its scale, grid and labels, what it draws into an image,
// and the window's load from a data folder.
#include "ViewTestSupport.h"
#include "support/TestEnvironment.h"
#include "view/ChartPainter.h"
#include "view/ChartScene.h"
#include "view/frmChart.h"

#include <metastock/SecurityWriter.h>

#include <QImage>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace quillon;
using namespace quillon::chart;

namespace {

constexpr double kTpp = 15;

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

QStringList texts(const QList<ChartLabel>& labels)
{
    QStringList out;
    for (const ChartLabel& l : labels)
        out << l.text;
    return out;
}

struct Drawn {
    ChartScene scene;
    QImage image;
    bool black(int x, int y) const { return image.pixel(x, y) == qRgb(0, 0, 0); }
    bool white(int x, int y) const { return image.pixel(x, y) == qRgb(255, 255, 255); }
    int col(double twips) const { return int(std::floor(twips / kTpp)); }
    int row(double price) const { return int(std::floor(scene.geometry.y(price) / kTpp)); }
};

Drawn draw(const QList<ChartRecord>& records, ChartStyle style, int w = 400, int h = 300)
{
    Drawn d;
    ChartSceneBuilder builder;
    d.scene = builder.build(records, style, w, h, kTpp, QStringLiteral("/"));
    d.image = QImage(w, h, QImage::Format_RGB32);
    ChartPainter painter;
    painter.paint(d.image, d.scene, kTpp);
    return d;
}

void writeSecurity(const QString& folder, const std::string& symbol, int records, double volume)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity(symbol, symbol + " LTD", 1);
    QDate day(1900, 1, 1);
    for (int i = 0; i < records; ++i, day = day.addDays(1)) {
        const double p = 10 + (i % 50) * 0.25;
        w.AddRecord(day.year() * 10000 + day.month() * 100 + day.day(), 0, p, p + 1, p - 1, p + 0.5,
                    i == records - 1 ? volume : 100, 0);
    }
    w.CloseSecurity();
    w.CloseFolder();
}

} // namespace

class TestChart : public QObject {
    Q_OBJECT

private slots:
    void priceRangeAndLabels_data()
    {
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("low");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("gridLines");
        QTest::newRow("12.5 and 9.5") << 12.5 << 9.5 << QStringList{"9", "13"} << 4;
        QTest::newRow("0.2 to 0.8") << 0.8 << 0.2 << QStringList{"-1", "2"} << 3;
        QTest::newRow("every 25 units") << 79.6 << 20.4 << QStringList{"19", "44", "69", "81"} << 62;
    }
    void priceRangeAndLabels()
    {
        QFETCH(double, high);
        QFETCH(double, low);
        QFETCH(QStringList, labels);
        QFETCH(int, gridLines);
        const QList<ChartRecord> records{rec(20240102, low, high, low, high), rec(20240103, low, low, low, low)};
        const Drawn d = draw(records, ChartStyle::Line, 600, 1200);
        QCOMPARE(texts(d.scene.priceLabels), labels);
        QCOMPARE(d.scene.grid.size(), gridLines);
        QCOMPARE(d.scene.geometry.grid, 1.0);
    }

    void gridStep_data()
    {
        QTest::addColumn<double>("unitY");
        QTest::addColumn<double>("step");
        QTest::newRow("units wide apart") << 60.0 << 1.0;
        QTest::newRow("half the spacing") << 30.0 << 2.0;
        QTest::newRow("a pixel a unit") << 15.0 << 5.0;
        QTest::newRow("a tenth of a pixel") << 1.5 << 50.0;
        QTest::newRow("an index near 20,000") << 0.3 << 200.0;
    }
    void gridStep()
    {
        QFETCH(double, unitY);
        QFETCH(double, step);
        QCOMPARE(chart::gridStep(unitY, 4 * kTpp), step);
    }

    // An index near 20,000: the grid keeps its lines 4 pixels apart, the
    // labels and the scale stay those of every unit.
    void gridOfAnIndex()
    {
        QList<ChartRecord> records;
        for (int i = 0; i < 200; ++i)
            records << rec(20240101 + i % 28, 19000 + i * 10, 19005 + i * 10, 18995 + i * 10, 19000 + i * 10);
        const Drawn d = draw(records, ChartStyle::Line, 800, 600);
        QVERIFY(d.scene.geometry.grid > 1);
        for (qsizetype i = 1; i < d.scene.grid.size(); ++i)
            QVERIFY(d.scene.grid[i - 1].top() - d.scene.grid[i].top() >= 4 * kTpp);
        QCOMPARE(d.scene.priceLabels.front().text, QStringLiteral("18994"));
        QCOMPARE(d.scene.priceLabels.size(), qsizetype((20996 - 18994) / 25 + 2));
    }

    void noRecordsIsBlank()
    {
        const Drawn d = draw({}, ChartStyle::Candle);
        QVERIFY(d.scene.blank);
        QImage white(d.image.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(d.image, white);
    }

    void axesAndLabels()
    {
        QList<ChartRecord> records;
        for (int i = 0; i < 61; ++i)
            records << rec(20240101 + i % 28 + (i / 28) * 100, 10, 11, 9, 10);
        const Drawn d = draw(records, ChartStyle::Bar);
        const int plotH = d.col(d.scene.geometry.plotH), plotW = d.col(d.scene.geometry.plotW);
        for (int x : {0, 100, 399})
            QVERIFY(d.black(x, plotH));
        for (int y : {0, 150, 299})
            QVERIFY(d.black(plotW, y));
        // First date, two month labels (records 30 and 60), the last date.
        QCOMPARE(texts(d.scene.dateLabels),
                 (QStringList{"1/1/24", "2/24", "3/24", QString::number(records.back().DateNumber)}));
        QCOMPARE(d.scene.dateLabels[1].pos.x(), d.scene.geometry.x(29));
    }

    // One record: stepX is a third of the plot, and the line is a short
    // stroke from x = 10 to its point.
    void oneRecordLine()
    {
        const Drawn d = draw({rec(20240102, 10, 12, 8, 11)}, ChartStyle::Line);
        QCOMPARE(d.scene.geometry.stepX, d.scene.geometry.plotW / 3);
        const int y = d.row(11);
        for (int x = 0; x <= d.col(d.scene.geometry.x(1)); ++x)
            QVERIFY2(d.black(x, y), qPrintable(QString::number(x)));
        QVERIFY(!d.black(d.col(d.scene.geometry.x(1)) + 2, y));
    }

    void lineEndPoints()
    {
        const QList<ChartRecord> records{rec(20240102, 10, 12, 8, 9), rec(20240103, 10, 12, 8, 11),
                                         rec(20240104, 10, 12, 8, 10)};
        const Drawn d = draw(records, ChartStyle::Line);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(d.black(d.col(d.scene.geometry.x(i)), d.row(records[i - 1].ClosePrice)));
        QVERIFY(!d.black(d.col(d.scene.geometry.x(3)) + 1, d.row(10)));
    }

    void candles()
    {
        // Falling (filled), rising (outlined), open equal to close (a dash).
        const QList<ChartRecord> records{rec(20240102, 14, 16, 8, 10), rec(20240103, 10, 16, 8, 14),
                                         rec(20240104, 12, 16, 8, 12)};
        const Drawn d = draw(records, ChartStyle::Candle, 300, 400);
        const auto& g = d.scene.geometry;
        const int mid = d.row(12);
        const int c1 = d.col(g.x(1)), c2 = d.col(g.x(2)), c3 = d.col(g.x(3));
        // Wicks above the bodies.
        QVERIFY(d.black(c1, d.row(15)));
        QVERIFY(d.black(c2, d.row(15)));
        // Filled: black through the body; outlined: white inside, black sides.
        QVERIFY(d.black(c1, mid));
        QVERIFY(d.white(c2, mid));
        QVERIFY(d.black(d.col(g.x(2) - 15), mid));
        QVERIFY(d.black(d.col(g.x(2) + 15), mid));
        // The dash: one row from x - 15 to x + 15, the wick around it.
        for (int x = d.col(g.x(3) - 15); x <= d.col(g.x(3) + 15); ++x)
            QVERIFY(d.black(x, mid));
        QVERIFY(d.white(d.col(g.x(3) - 15), mid - 1));
        QVERIFY(d.black(c3, mid - 1));
    }

    // Thousands of records a pixel column: every record's extremes still
    // show.
    void denseRecordsKeepEveryExtreme()
    {
        QList<ChartRecord> records;
        for (int i = 0; i < 65000; ++i)
            records << rec(20000101, 10, 11, 9, 10.5);
        records[40000].High = 30;
        records[40001].Low = 2;
        for (ChartStyle style : {ChartStyle::Bar, ChartStyle::Candle}) {
            const Drawn d = draw(records, style);
            const int c = d.col(d.scene.geometry.x(40001));
            QVERIFY(d.black(c, d.row(29)));
            QVERIFY(d.black(d.col(d.scene.geometry.x(40002)), d.row(3)));
            QCOMPARE(d.scene.drawnRecords, 65000);
        }
        records[50000].ClosePrice = 25;
        const Drawn line = draw(records, ChartStyle::Line);
        QVERIFY(line.black(line.col(line.scene.geometry.x(50001)), line.row(25)));
    }

    void tooltipAndStyleSwitch()
    {
        test::TestEnvironment env;
        frmChart w(nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("Chart"));
        QVERIFY(w.Option1->isChecked());
        QTemporaryDir dir;
        writeSecurity(dir.path(), "ABC", 40, 7);
        w.LoadChart(dir.path(), QStringLiteral(" ABC "));
        QVERIFY(test::waitLoaded(w));
        w.resize(700, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList labels = texts(w.scene().priceLabels);
        const double unitY = w.scene().geometry.unitY;
        w.Option3->click();
        QCOMPARE(w.style(), ChartStyle::Candle);
        QCOMPARE(texts(w.scene().priceLabels), labels);
        QCOMPARE(w.scene().geometry.unitY, unitY);
        QVERIFY(!w.scene().whiteRuns.isEmpty() || !w.scene().blackRuns.isEmpty());

        // The record under the pointer.
        const int x = int(w.scene().geometry.x(3) / 15);
        const QString tip = w.recordTip(x);
        QVERIFY2(tip.startsWith(QStringLiteral("Date: 03/01/1900\nOpen: 10.50\nHigh: 11.50\nLow: 9.50\n"
                                               "Close: 11.00\nVolume: 100")),
                 qPrintable(tip));

        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("c.png"));
        QVERIFY(w.saveImage(png));
        QCOMPARE(QImage(png).size(), w.chartImage().size());
    }

    // Every record of the format (beyond 32,767), and volumes past 32 bits.
    void loadsEveryRecordAndWideVolumes()
    {
        test::TestEnvironment env;
        QTemporaryDir dir;
        writeSecurity(dir.path(), "BIG", 40000, 6.0e9);
        frmChart w(nullptr);
        w.LoadChart(dir.path(), QStringLiteral("BIG"));
        QVERIFY(test::waitLoaded(w));
        QCOMPARE(w.records().size(), 40000);
        QCOMPARE(w.records().back().Volume, int64_t(6000000000));
        QCOMPARE(w.records().front().Dat, QStringLiteral("01/01/1900"));
        QCOMPARE(w.records()[1].OpenPrice, 10.25);
    }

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

QTEST_MAIN(TestChart)
#include "tst_chart.moc"
