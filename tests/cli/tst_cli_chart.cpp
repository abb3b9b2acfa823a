// quillon-cli chart: the chart window's picture drawn offscreen, run as a
// user runs it, and the picture read back.
#include <metastock/SecurityWriter.h>

#include <QDate>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    // Stays -1 when the process never starts or outlasts the wait, so a timeout can't pass for an
    // exit code of 0, 1 or 2.
    int code = -1;
    QString output;
};

Run cli(const QStringList& args)
{
    QProcess p;
    // Error text lands in the same output, so a check finds a message whichever stream it was
    // printed on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QUILLON_CLI), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// A penny stock: 400 days between 0.012 and 0.019.
void writePenny(const QString& folder)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    w.CreateSecurity("PNY", "PENNY LTD", 1);
    QDate day(2020, 1, 1);
    for (int i = 0; i < 400; ++i, day = day.addDays(1)) {
        // A sawtooth that climbs for 100 days and drops back: i = 0 gives 0.012, i = 99 gives
        // 0.019, i = 100 gives 0.012 again.
        const double p = 0.012 + 0.007 * (i % 100) / 99.0;
        // The date is packed as a number, so 1 January 2020 becomes 20200101.
        w.AddRecord(day.year() * 10000 + day.month() * 100 + day.day(), 0, p, p + 0.0005, p - 0.0005, p,
                    1000 + i, 0);
    }
    w.CloseSecurity();
    w.CloseFolder();
}

// Counts every pixel that isn't exactly white, faint antialiased ones included. The area must lie
// inside the image, since reading a pixel outside it gives no defined value.
int inked(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

} // namespace

class TestCliChart : public QObject {
    Q_OBJECT

private slots:
    void drawsEachStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("size");
        for (const char* style : {"line", "bar", "candle"})
            for (const char* size : {"800x500", "1920x1080"})
                QTest::addRow("%s %s", style, size) << style << size;
    }
    void drawsEachStyle()
    {
        QFETCH(QString, style);
        QFETCH(QString, size);
        QTemporaryDir dir;
        writePenny(dir.path());
        const QString png = dir.filePath(QStringLiteral("out.png"));
        const Run r = cli({QStringLiteral("chart"), dir.path(), QStringLiteral("PNY"), png, QStringLiteral("--style"),
                           style, QStringLiteral("--size"), size, QStringLiteral("--all"), QStringLiteral("--volume")});
        QVERIFY2(r.code == 0, qPrintable(r.output));
        const QImage image(png);
        const QStringList wh = size.split(u'x');
        // A picture that failed to load has size 0x0 and stops the test here, before any pixel is
        // read.
        QCOMPARE(image.size(), QSize(wh[0].toInt(), wh[1].toInt()));
        // The series in the plot's left and right halves, the title line,
        // the price strip's labels, white in between.
        const int w = image.width(), h = image.height();
        QVERIFY(inked(image, QRect(0, 40, w / 2 - 64, h / 2)) > 100);
        // Ends 70 pixels short of the right edge, so price labels can't count as series: at 800
        // wide it covers x from 400 to 729.
        QVERIFY(inked(image, QRect(w / 2, 40, w / 2 - 70, h / 2)) > 100);
        QVERIFY(inked(image, QRect(0, 0, 200, 18)) > 50);
        QVERIFY(inked(image, QRect(w - 60, 40, 55, h / 2)) > 50);
        // Under half the area may be inked, which catches a filled background that would satisfy
        // the minimum counts above.
        QVERIFY(inked(image, QRect(0, 40, w - 70, h - 80)) < (w - 70) * (h - 80) / 2);
    }

    // Bad arguments exit with 2; a sound request with nothing to draw exits with 1.
    void refusesWhatItCannotDraw()
    {
        QTemporaryDir dir;
        writePenny(dir.path());
        const QString png = dir.filePath(QStringLiteral("out.png"));
        QCOMPARE(cli({QStringLiteral("chart"), dir.path(), QStringLiteral("PNY"), png, QStringLiteral("--style"),
                      QStringLiteral("pie")})
                     .code,
                 2);
        QCOMPARE(cli({QStringLiteral("chart"), dir.path(), QStringLiteral("PNY")}).code, 2);
        QCOMPARE(cli({QStringLiteral("chart"), dir.path(), QStringLiteral("NONE"), png}).code, 1);
        // The records end on 3 February 2021, so this start date leaves none.
        const Run between = cli({QStringLiteral("chart"), dir.path(), QStringLiteral("PNY"), png,
                                 QStringLiteral("--from"), QStringLiteral("2030-01-01")});
        QCOMPARE(between.code, 1);
        QVERIFY2(between.output.contains(QStringLiteral("no records between")), qPrintable(between.output));
        // One check covers every refusal above that names the picture, as they share one path.
        QVERIFY(!QFile::exists(png));
    }
};

// No display is needed: QImage reads pixels without a GUI application, and the drawing happens in
// the child process.
QTEST_GUILESS_MAIN(TestCliChart)
#include "tst_cli_chart.moc"
