// quillon-chart-png: draws a security's chart offscreen into a PNG file, the
// picture the chart window shows, for reports, cron jobs and the README.
//
//   quillon-chart-png FOLDER SYMBOL OUT.png [--style line|bar|candle]
//       [--size 1600x900] [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--all]
//       [--volume] [--log] [--mono] [--averages 50,200] [--scale 2]
//   quillon-chart-png --csv FILE NAME OUT.png [...]
//
// Without --from, --to or --all it shows the latest 250 records, as the
// window opens. --csv reads Date,Open,High,Low,Close[,...,Volume] lines
// (ISO dates, either order) instead of a data folder. --scale draws for a
// screen of that many pixels a point (labels and gaps grow with it).
#include "common/DateFormatter.h"
#include "common/SharedValues.h"
#include "view/ChartPainter.h"
#include "view/ChartScene.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace quillon;

namespace {

// Prints the reason and the synopsis to stderr and returns 2, so main can write "return
// usage(...)" on each bad argument. Failures after parsing return 1 instead, which lets a cron job
// tell a wrong command line from missing data or an unwritable file.
int usage(const char* why)
{
    std::fprintf(stderr,
                 "quillon-chart-png: %s\n"
                 "usage: quillon-chart-png FOLDER SYMBOL OUT.png [--style line|bar|candle] [--size WxH]\n"
                 "       [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--all] [--volume] [--log] [--mono]\n"
                 "       [--averages 50,200] [--scale 1..4]\n"
                 "       quillon-chart-png --csv FILE NAME OUT.png [...]\n",
                 why);
    return 2;
}

// Packs a date into one integer whose numeric order is date order: 2024-03-15 gives 20240000 + 300
// + 15 = 20240315. An invalid date gives 0, which both callers test as "did not parse".
int32_t dateNumber(const QDate& d)
{
    return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0;
}

// Besides the records it fills name with the security's trimmed name for the title. Errors thrown
// by the reader are not handled here; they pass up to the catch in main.
QList<ChartRecord> fromFolder(const QString& folder, const QString& symbol, QString& name)
{
    metastock::SecurityReader reader;
    reader.OpenFolder(folder.toStdString());
    reader.SelectSecurity(symbol.toStdString());
    name = QString::fromStdString(reader.GetSecurityName()).trimmed();
    const DateFormatter dates;
    QList<ChartRecord> out;
    for (const metastock::Record& r : reader.ReadRecords()) {
        ChartRecord c;
        c.DateNumber = r.date;
        c.Dat = dates.text(r.date);
        c.OpenPrice = r.open;
        c.High = r.high;
        c.Low = r.low;
        c.ClosePrice = r.close;
        c.Volume = int64_t(r.volume);
        out.append(c);
    }
    reader.CloseSecurity();
    reader.CloseFolder();
    return out;
}

// Returns an empty list when the file won't open or a required column is missing, so main reports
// both as "no records".
QList<ChartRecord> fromCsv(const QString& path)
{
    QFile file(path);
    QList<ChartRecord> out;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    const QStringList header = in.readLine().split(u',');
    // Columns are found by exact, case-sensitive header text, so their order is free and extra
    // ones are ignored. A missing column gives -1, which is tolerated only for Volume.
    const auto column = [&](const char* name) { return header.indexOf(QString::fromLatin1(name)); };
    const int date = column("Date"), open = column("Open"), high = column("High"), low = column("Low"),
              close = column("Close"), volume = column("Volume");
    if (date < 0 || open < 0 || high < 0 || low < 0 || close < 0)
        return out;
    const DateFormatter dates;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(u',');
        // The indexes come from the header, so a row with fewer fields could be read past its end;
        // blank lines drop out here too.
        if (f.size() < header.size())
            continue;
        ChartRecord c;
        c.DateNumber = dateNumber(QDate::fromString(f[date], Qt::ISODate));
        if (c.DateNumber == 0)
            continue;
        c.Dat = dates.text(c.DateNumber);
        c.OpenPrice = f[open].toDouble();
        c.High = f[high].toDouble();
        c.Low = f[low].toDouble();
        c.ClosePrice = f[close].toDouble();
        // Read as a double first, so 1.5e6 becomes 1500000; without a Volume column the record
        // gets 0.
        c.Volume = volume >= 0 ? int64_t(f[volume].toDouble()) : 0;
        out.append(c);
    }
    // Puts a newest-first file into ascending dates, which the binary searches in main depend on.
    // Rows sharing a date end up in no particular order.
    std::sort(out.begin(), out.end(),
              [](const ChartRecord& a, const ChartRecord& b) { return a.DateNumber < b.DateNumber; });
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Must run before the application object is built, since that is when Qt picks its platform
    // plugin. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The arguments as given: the application takes some (--style) for its own.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QGuiApplication app(argc, argv);
    const bool csv = !args.isEmpty() && args.front() == QLatin1String("--csv");
    // Dropping the flag leaves both forms with the same positions: source, symbol or name, output,
    // then options from index 3.
    if (csv)
        args.removeFirst();
    if (args.size() < 3)
        return usage("three arguments needed");
    const QString source = args[0], symbol = args[1], out = args[2];
    chart::ChartOptions options;
    QSize size(1600, 900);
    // These defaults lie outside all real dates, so they act as open ends, and comparing against
    // them later tells whether a range was asked for.
    int32_t from = 0, to = 99999999;
    bool all = false;
    std::vector<int> averages;
    for (int i = 3; i < args.size(); ++i) {
        const QString a = args[i];
        // Empty when the option is the last argument; the checks on style, size, dates and scale
        // then reject it.
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--style")) {
            if (value == QLatin1String("line"))
                options.style = chart::ChartStyle::Line;
            else if (value == QLatin1String("bar"))
                options.style = chart::ChartStyle::Bar;
            else if (value == QLatin1String("candle"))
                options.style = chart::ChartStyle::Candle;
            else
                return usage("--style takes line, bar or candle");
            ++i;
        } else if (a == QLatin1String("--size")) {
            const QStringList wh = value.split(u'x');
            // toInt gives 0 for text that is no number, so "ax900" fails the lower bound without a
            // separate check.
            if (wh.size() != 2 || wh[0].toInt() < 50 || wh[1].toInt() < 50 || wh[0].toInt() > 10000 || wh[1].toInt() > 10000)
                return usage("--size takes WIDTHxHEIGHT, 50 to 10000 each");
            size = QSize(wh[0].toInt(), wh[1].toInt());
            ++i;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            const int32_t d = dateNumber(QDate::fromString(value, Qt::ISODate));
            if (d == 0)
                return usage("--from and --to take YYYY-MM-DD");
            (a == QLatin1String("--from") ? from : to) = d;
            ++i;
        } else if (a == QLatin1String("--averages")) {
            for (const QString& p : value.split(u',', Qt::SkipEmptyParts))
                averages.push_back(p.toInt());
            ++i;
        } else if (a == QLatin1String("--scale")) {
            options.pixelRatio = value.toDouble();
            // Written as a negated range so that NaN, which fails both comparisons, is refused as
            // well.
            if (!(options.pixelRatio >= 1 && options.pixelRatio <= 4))
                return usage("--scale takes 1 to 4");
            ++i;
        } else if (a == QLatin1String("--all")) {
            all = true;
        } else if (a == QLatin1String("--volume")) {
            options.volume = true;
        } else if (a == QLatin1String("--log")) {
            options.logScale = true;
        } else if (a == QLatin1String("--mono")) {
            options.mono = true;
        } else {
            return usage(qPrintable(QStringLiteral("unknown option ") + a));
        }
    }

    QString name = symbol;
    QList<ChartRecord> records;
    try {
        // With --csv the name stays equal to the symbol, which keeps the title from showing it
        // twice.
        records = csv ? fromCsv(source) : fromFolder(source, symbol, name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon-chart-png: %s\n", e.what());
        return 1;
    }
    // From here on there is at least one record, which the clamps to n - 1 below need.
    if (records.isEmpty()) {
        std::fprintf(stderr, "quillon-chart-png: no records\n");
        return 1;
    }
    chart::ChartSeries series = chart::ChartSeries::fromRecords(records);
    series.setAverages(averages);
    const int n = series.count();
    const double plotW = chart::plotWidthFor(size.width(), options.pixelRatio);
    chart::ChartViewport view = chart::ChartViewport::latest(n, plotW);
    if (all) {
        // --all takes precedence over --from and --to.
        view = chart::ChartViewport::all(n, plotW);
    } else if (from != 0 || to != 99999999) {
        // Both ends are inclusive and need not be dates with a record. With 20240102, 20240103 and
        // 20240105, a range of 20240103 to 20240104 gives first at index 1 and last at index 2, so
        // a span of 1.
        const auto first = std::lower_bound(series.dates.begin(), series.dates.end(), from);
        const auto last = std::upper_bound(series.dates.begin(), series.dates.end(), to);
        // Equal when the range falls in a gap or outside the data; first lies beyond last when
        // --from is later than --to by at least one record.
        if (first >= last) {
            std::fprintf(stderr, "quillon-chart-png: no records between the dates\n");
            return 1;
        }
        view.first = double(first - series.dates.begin());
        view.span = double(last - first);
        view = view.clamped(n, plotW);
    }
    chart::ChartGeometry shown;
    shown.count = n;
    shown.view = view.clamped(n, plotW);
    const int firstIndex = std::clamp(int(shown.view.first), 0, n - 1);
    // Rounding up counts a partly visible record: first 100.5 and span 20 end at 120.5, so the
    // last index is 121 - 1 = 120. The clamp keeps a view reaching past the data within the date
    // texts.
    const int lastIndex = std::clamp(int(std::ceil(shown.view.first + shown.view.span)) - 1, 0, n - 1);
    QString title = name;
    if (name != symbol)
        title += QStringLiteral(" (%1)").arg(symbol);
    title += QStringLiteral("  %1 – %2").arg(series.dateTexts[firstIndex], series.dateTexts[lastIndex]);
    const QImage image = chart::renderChart(series, options, view, size, title);
    // The format is given explicitly, so the file is a PNG whatever extension the path has.
    if (!image.save(out, "PNG")) {
        std::fprintf(stderr, "quillon-chart-png: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
