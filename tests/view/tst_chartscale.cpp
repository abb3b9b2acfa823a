// The chart's scales and layout without a window: price ticks at any
// magnitude, date labels by the calendar, the viewport's zoom and pan, and
// labels that never overprint one another.
#include "common/Dates.h"
#include "view/core/ChartScale.h"
#include "view/core/ChartScene.h"

#include "common/Regional.h"

#include <QDate>
#include <QTest>

#include <cmath>

using namespace quillon;
using namespace quillon::chart;

namespace {

// Trading days (Monday to Friday) from `from` on.
std::vector<int32_t> tradingDays(QDate from, int count)
{
    std::vector<int32_t> out;
    for (QDate d = from; int(out.size()) < count; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            out.push_back(quillon::dateNumber(d));
    return out;
}

// A series of `count` trading days whose prices run from low to high and
// back, each record a little range around its close.
ChartSeries wave(double low, double high, int count, QDate from = QDate(2000, 1, 3))
{
    ChartSeries s;
    s.dates = tradingDays(from, count);
    for (int i = 0; i < count; ++i) {
        const double f = count == 1 ? 0.5 : 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
        const double close = low + (high - low) * f;
        s.points.push_back({close, close, close, close, 1000.0 + i});
        s.dateTexts.append(QDate::fromString(QString::number(s.dates[size_t(i)]), QStringLiteral("yyyyMMdd"))
                               .toString(QStringLiteral("dd/MM/yyyy")));
    }
    // The extremes exactly at the ends of the range.
    if (count > 1) {
        s.points.front().low = low;
        s.points[size_t(count / 2)].high = high;
    }
    return s;
}

double width7(const QString& t)
{
    return 7.0 * t.size();
}

ChartOptions fixedWidth(ChartStyle style = ChartStyle::Line)
{
    ChartOptions o;
    o.style = style;
    o.measure = width7;
    o.fontHeight = 14;
    return o;
}

QStringList texts(const QList<ChartLabel>& labels)
{
    QStringList out;
    for (const ChartLabel& l : labels)
        out << l.text;
    return out;
}

} // namespace

class TestChartScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Regional::set({QStringLiteral("/"), QStringLiteral("dd/MM/yyyy"), u'.', u','});
    }

    // The scale over real shapes of price: the step, the labels at either
    // end and their decimals. Labels stay inside the range shown, at least
    // 40 pixels apart, never below 0.
    void priceScale_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("lastLabel");
        QTest::newRow("a penny stock, 0.012 to 0.019") << 0.012 << 0.019 << 300 << 0.001 << "0.012" << "0.019";
        QTest::newRow("AZK, 0.12 to 0.25") << 0.12 << 0.25 << 300 << 0.02 << "0.12" << "0.24";
        QTest::newRow("AWC, 0.83 to 8.61 over 6,817 days") << 0.83 << 8.61 << 6817 << 1.0 << "1" << "9";
        QTest::newRow("9.5 to 12.5") << 9.5 << 12.5 << 250 << 0.5 << "9.5" << "12.5";
        QTest::newRow("900 to 2,700") << 900.0 << 2700.0 << 2000 << 200.0 << "800" << "2800";
        QTest::newRow("an index, 24,000 to 26,500") << 24000.0 << 26500.0 << 1000 << 500.0 << "24,000"
                                                    << "26,500";
        QTest::newRow("a flat series") << 5.0 << 5.0 << 100 << 0.05 << "4.75" << "5.25";
        QTest::newRow("one record") << 0.043 << 0.043 << 1 << 0.0005 << "0.0410" << "0.0450";
    }
    void priceScale()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, records);
        QFETCH(double, step);
        QFETCH(QString, firstLabel);
        QFETCH(QString, lastLabel);
        ChartSceneBuilder builder;
        const ChartSeries series = wave(low, high, records);
        const ChartScene s = builder.build(series, fixedWidth(), ChartViewport::all(records, 800), 800, 500);
        QVERIFY(!s.blank);
        QCOMPARE(s.ticks.step, step);
        const QStringList labels = texts(s.priceLabels);
        QVERIFY2(labels.size() >= 3, qPrintable(labels.join(u' ')));
        QCOMPARE(labels.front(), firstLabel);
        QCOMPARE(labels.back(), lastLabel);
        const PriceMap& map = s.geometry.prices;
        QVERIFY(map.span.low >= 0);
        QVERIFY(map.span.low <= low && map.span.high >= high);
        for (size_t i = 0; i < s.ticks.values.size(); ++i) {
            const double v = s.ticks.values[i];
            QVERIFY(v >= map.span.low - 1e-12 && v <= map.span.high + 1e-12);
            if (i > 0)
                QVERIFY(map.y(s.ticks.values[i - 1]) - map.y(v) >= 40 - 1e-9);
        }
    }

    // Two prices 0.004 apart are two rows and two labels apart, not one.
    void subUnitPricesStayApart()
    {
        ChartSeries series = wave(0.043, 0.047, 60);
        ChartSceneBuilder builder;
        const ChartScene s = builder.build(series, fixedWidth(), ChartViewport::all(60, 800), 800, 500);
        QVERIFY(s.geometry.y(0.043) - s.geometry.y(0.047) > 100);
        QCOMPARE(s.ticks.decimals, 4);
        QVERIFY(texts(s.priceLabels).contains(QStringLiteral("0.0430")));
        QVERIFY(texts(s.priceLabels).contains(QStringLiteral("0.0470")));
        QCOMPARE(priceText(double(float(0.043))), QStringLiteral("0.043"));
        QCOMPARE(priceText(double(float(8.61))), QStringLiteral("8.61"));
        QCOMPARE(priceText(10.5), QStringLiteral("10.50"));
        QCOMPARE(priceText(25000, 0), QStringLiteral("25,000"));
        QCOMPARE(priceText(-0.5, 1), QStringLiteral("-0.5"));
        // Under a decimal comma.
        Regional::set({QStringLiteral("."), QStringLiteral("dd.MM.yyyy"), u',', u'.'});
        QCOMPARE(priceText(double(float(0.043))), QStringLiteral("0,043"));
        QCOMPARE(priceText(24500, 0), QStringLiteral("24.500"));
        QCOMPARE(volumeText(12500), QStringLiteral("12,5K"));
        Regional::set({QStringLiteral("/"), QStringLiteral("dd/MM/yyyy"), u'.', u','});
        QCOMPARE(volumeText(3200000), QStringLiteral("3.2M"));
        QCOMPARE(volumeText(950), QStringLiteral("950"));
    }

    // The log scale: a long history from 0.5 to 500 gets decade ticks, more
    // room for the low years than the linear scale gives them.
    void logScale()
    {
        const PriceMap linear = priceMap({0.5, 500}, 0, 440, false);
        const PriceMap log = priceMap({0.5, 500}, 0, 440, true);
        QVERIFY(log.log);
        QCOMPARE(log.price(log.y(3.7)), 3.7);
        QVERIFY(linear.y(1) - linear.y(10) < 10);
        QVERIFY(log.y(1) - log.y(10) > 100);
        const PriceTicks ticks = priceTicks(log, 40);
        QVERIFY(ticks.values.size() >= 3);
        for (double v : {1.0, 10.0, 100.0})
            QVERIFY(std::find(ticks.values.begin(), ticks.values.end(), v) != ticks.values.end());
        // A span reaching 0 stays linear.
        QVERIFY(!priceMap({0, 10}, 0, 440, true).log);
    }

    // The calendar level chosen by the pixels a day has.
    void dateLevel_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("level");
        QTest::newRow("20 days wide apart") << 20 << 1000 << int(DateLevel::Day);
        QTest::newRow("a quarter") << 65 << 800 << int(DateLevel::Week);
        QTest::newRow("a year") << 250 << 800 << int(DateLevel::Month);
        QTest::newRow("four years") << 1000 << 800 << int(DateLevel::Quarter);
        QTest::newRow("AWC's 27 years") << 6817 << 1600 << int(DateLevel::Year);
        QTest::newRow("27 years, narrow") << 6817 << 400 << int(DateLevel::Years5);
    }
    void dateLevel()
    {
        QFETCH(int, records);
        QFETCH(int, width);
        QFETCH(int, level);
        const std::vector<int32_t> dates = tradingDays(QDate(1998, 3, 2), records);
        const double perRecord = double(width) / records;
        const DateTicks t = dateTicks(dates, 0, records - 1, [&](int i) { return (i + 0.5) * perRecord; }, width,
                                      width7, 12, QString());
        QCOMPARE(int(t.level), level);
        QVERIFY(!t.ticks.empty());
    }

    // Boundaries and their texts: the year at the first label of a year,
    // the month's name at a month's first, else the day.
    void dateTexts()
    {
        const std::vector<int32_t> dates{20231228, 20231229, 20240102, 20240103, 20240201, 20240202};
        QCOMPARE(periodStarts(dates, 0, 5, DateLevel::Day), (std::vector<int>{1, 2, 3, 4, 5}));
        QCOMPARE(periodStarts(dates, 0, 5, DateLevel::Month), (std::vector<int>{2, 4}));
        QCOMPARE(periodStarts(dates, 0, 5, DateLevel::Year), (std::vector<int>{2}));
        QCOMPARE(periodStarts(dates, 0, 5, DateLevel::Week), (std::vector<int>{2, 4}));
        QCOMPARE(dateTickText(dates, 2, DateLevel::Day), QStringLiteral("2024"));
        QCOMPARE(dateTickText(dates, 3, DateLevel::Day), QStringLiteral("3"));
        QCOMPARE(dateTickText(dates, 4, DateLevel::Month), QLocale().standaloneMonthName(2, QLocale::ShortFormat));
        QCOMPARE(dateTickText(dates, 2, DateLevel::Week), QStringLiteral("2024"));
    }

    // No two labels overprint, on either axis, at any width and length; the
    // last record's date is always there, inside the strip.
    void labelsNeverOverlap_data()
    {
        QTest::addColumn<int>("records");
        for (int n : {1, 2, 30, 300, 6817, 65534})
            QTest::addRow("%d records", n) << n;
    }
    void labelsNeverOverlap()
    {
        QFETCH(int, records);
        const ChartSeries series = wave(0.83, 8.61, records, QDate(1950, 1, 2));
        ChartSceneBuilder builder;
        for (int width = 300; width <= 3000; width += 150) {
            for (const ChartViewport& view :
                 {ChartViewport::all(records, plotWidthFor(width, 1)), ChartViewport::latest(records, plotWidthFor(width, 1))}) {
                ChartOptions options = fixedWidth(ChartStyle::Candle);
                options.volume = width % 300 == 0;
                const ChartScene s = builder.build(series, options, view, width, 400);
                const QString where = QStringLiteral("%1 px, %2 in view").arg(width).arg(view.span);
                QVERIFY2(!s.dateLabels.isEmpty(), qPrintable(where));
                QCOMPARE(s.dateLabels.back().text, series.dateTexts.back());
                double right = -1e9;
                for (const ChartLabel& l : s.dateLabels) {
                    QVERIFY2(l.pos.x() >= right + 12 - 1e-9, qPrintable(where + QStringLiteral(": ") + l.text));
                    right = l.pos.x() + width7(l.text);
                    QVERIFY2(l.pos.x() >= 0 && right <= s.geometry.plotW + 1e-9, qPrintable(where));
                }
                QList<double> rows;
                for (const ChartLabel& l : s.priceLabels)
                    rows << l.pos.y();
                std::sort(rows.begin(), rows.end());
                for (qsizetype i = 1; i < rows.size(); ++i)
                    QVERIFY2(rows[i] - rows[i - 1] >= 14, qPrintable(where));
            }
        }
    }

    // Zoom keeps the record under the pointer where it is; a pan moves the
    // records by as many as asked; both stay inside the history.
    void zoomAndPanKeepTheRecord()
    {
        const int n = 5000;
        const double plotW = 1000;
        ChartViewport v = ChartViewport::latest(n, plotW);
        QCOMPARE(v.span, 250.0);
        QCOMPARE(v.first, 4750.0);
        ChartGeometry g;
        g.count = n;
        g.plotW = int(plotW);
        const auto recordAt = [&](const ChartViewport& view, double x) {
            g.view = view;
            return g.recordAt(x);
        };
        for (double x : {100.0, 500.0, 900.0}) {
            for (double factor : {0.5, 0.8, 1.25, 2.0}) {
                const ChartViewport zoomed = v.panned(-2000, n, plotW).zoomed(factor, x, n, plotW);
                QCOMPARE(recordAt(zoomed, x), recordAt(v.panned(-2000, n, plotW), x));
                QVERIFY(std::fabs(zoomed.span - 250 * factor) < 1e-9);
            }
        }
        QCOMPARE(recordAt(v.panned(-100, n, plotW), 500), recordAt(v, 500) - 100);
        // Never past the ends, never more than 60 pixels a record.
        QCOMPARE(v.panned(100, n, plotW).first, 4750.0);
        QCOMPARE(v.panned(-1e9, n, plotW).first, 0.0);
        QCOMPARE(v.zoomed(1e-6, 500, n, plotW).span, plotW / 60);
        QCOMPARE(v.zoomed(1e6, 500, n, plotW), (ChartViewport{0, double(n)}));
        // Few records fill the plot from the right.
        const ChartViewport few = ChartViewport::all(3, plotW);
        QCOMPARE(few.span, plotW / 60);
        QCOMPARE(few.first + few.span, 3.0);
    }

    // The candle body is about 70 % of the room a record has, at least a
    // pixel, and the open is drawn at its stored value.
    void candleWidthFollowsTheRoom_data()
    {
        QTest::addColumn<int>("inView");
        QTest::addColumn<int>("body");
        QTest::newRow("10 px a record") << 74 << 7;
        QTest::newRow("40 px a record") << 18 << 29;
        QTest::newRow("a pixel a record") << 736 << 1;
        QTest::newRow("3 px a record") << 245 << 2;
        QTest::newRow("4 px a record") << 184 << 3;
    }
    void candleWidthFollowsTheRoom()
    {
        QFETCH(int, inView);
        QFETCH(int, body);
        ChartSeries series = wave(10, 20, 1000);
        for (auto& p : series.points) {
            p.open = p.close - 1;   // rising: one body colour
            p.high = p.close + 2;
            p.low = p.open - 2;
        }
        ChartSceneBuilder builder;
        ChartOptions o = fixedWidth(ChartStyle::Candle);
        const ChartViewport view{1000.0 - inView, double(inView)};
        const ChartScene s = builder.build(series, o, view, 800, 500);
        QCOMPARE(s.geometry.plotW, 736);
        // The body: the run of pixels through the wick's column on the row
        // through its middle (a gap on either side, unless a record has a
        // single pixel column).
        const int i = 999;
        const ChartSeries::Point& p = series.points[size_t(i)];
        const int row = int(std::floor(s.geometry.y((p.open + p.close) / 2)));
        const int wick = int(std::floor(s.geometry.x(i)));
        const auto inked = [&](int c) {
            for (const QRect& r : s.layers.front().rects)
                if (r.contains(c, row))
                    return true;
            return false;
        };
        QVERIFY(inked(wick));
        int from = wick, to = wick;
        while (inked(from - 1) && wick - from < 100)
            --from;
        while (inked(to + 1) && to - wick < 100)
            ++to;
        if (body > 1)
            QCOMPARE(to - from + 1, body);
    }

    void noRecordsIsBlank()
    {
        ChartSceneBuilder builder;
        QVERIFY(builder.build(ChartSeries{}, fixedWidth(), {}, 400, 300).blank);
    }
};

QTEST_GUILESS_MAIN(TestChartScale)
#include "tst_chartscale.moc"
