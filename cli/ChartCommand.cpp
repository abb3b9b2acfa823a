#include "ChartCommand.h"

#include "SecurityArgs.h"

#include "common/DateFormatter.h"
#include "common/Dates.h"
#include "common/ChartRecord.h"
#include "view/ChartPainter.h"
#include "view/core/ChartScene.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

namespace quillon::cli {

namespace {

// The offscreen screen the painting needs, when no application runs yet.
std::unique_ptr<QGuiApplication> EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "quillon-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int ChartCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    (void)out;
    std::vector<std::string> positional;
    chart::ChartOptions options;
    int width = 1600, height = 900;
    int32_t from = 0, to = 99999999;
    bool all = false;
    std::vector<int> averages;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        if (OptionValue(args, i, "--style", value, missing)) {
            if (value == "line")
                options.style = chart::ChartStyle::Line;
            else if (value == "bar")
                options.style = chart::ChartStyle::Bar;
            else if (value == "candle")
                options.style = chart::ChartStyle::Candle;
            else
                return UsageFailure(err, "chart: --style takes line, bar or candle");
        } else if (OptionValue(args, i, "--size", value, missing)) {
            const QStringList wh = ArgText(value).split(u'x');
            const int w = wh.size() == 2 ? wh[0].toInt() : 0, h = wh.size() == 2 ? wh[1].toInt() : 0;
            if (missing || w < 100 || h < 100 || w > 10000 || h > 10000)
                return UsageFailure(err, "chart: --size takes WIDTHxHEIGHT, 100 to 10000 each");
            width = w;
            height = h;
        } else if (OptionValue(args, i, "--from", value, missing) || OptionValue(args, i, "--to", value, missing)) {
            const bool isFrom = args[i].rfind("--from", 0) == 0 || (i > 0 && args[i - 1] == "--from");
            const QDate d = IsoDate(value);
            if (!missing && !d.isValid())
                return UsageFailure(err, "chart: --from and --to take a date yyyy-mm-dd");
            (isFrom ? from : to) = missing ? 0 : dateNumber(d);
        } else if (OptionValue(args, i, "--averages", value, missing)) {
            for (const QString& p : ArgText(value).split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int period = p.trimmed().toInt(&ok);
                if (!ok || period < 2 || period > 10000)
                    return UsageFailure(err, "chart: --averages takes periods of 2 to 10000, such as 50,200");
                averages.push_back(period);
            }
        } else if (OptionValue(args, i, "--scale", value, missing)) {
            options.pixelRatio = ArgText(value).toDouble();
            if (missing || !(options.pixelRatio >= 1 && options.pixelRatio <= 4))
                return UsageFailure(err, "chart: --scale takes 1 to 4");
        } else if (args[i] == "--all") {
            all = true;
        } else if (args[i] == "--volume") {
            options.volume = true;
        } else if (args[i] == "--log") {
            options.logScale = true;
        } else if (args[i] == "--mono") {
            options.mono = true;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "chart: unknown option \"" + args[i] + "\"");
        } else {
            positional.push_back(args[i]);
        }
        if (missing)
            return UsageFailure(err, "chart: " + args[i] + " needs a value");   // args[i] is the option
    }
    if (positional.size() != 3)
        return UsageFailure(err, "chart takes FOLDER SYMBOL OUT.png");
    if (from > to)
        return UsageFailure(err, "chart: --from is after --to");

    const auto app = EnsureGuiApplication();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return JobFailure(err, QStringLiteral("chart draws with fonts and needs a process of its own."));

    const QString symbol = ArgText(positional[1]).trimmed();
    QString name;
    QList<ChartRecord> records;
    {
        metastock::SecurityReader reader;
        reader.OpenFolder(positional[0]);
        reader.SelectSecurity(StdText(symbol));
        name = QString::fromStdString(reader.GetSecurityName()).trimmed();
        const DateFormatter dates;
        for (const metastock::Record& r : reader.ReadRecords()) {
            ChartRecord c;
            c.DateNumber = r.date;
            c.Dat = dates.text(r.date);
            c.OpenPrice = r.open;
            c.High = r.high;
            c.Low = r.low;
            c.ClosePrice = r.close;
            c.Volume = std::isfinite(r.volume) ? int64_t(std::llround(std::clamp(r.volume, -9e18, 9e18))) : 0;
            records.append(std::move(c));
        }
        reader.CloseSecurity();
        reader.CloseFolder();
    }
    if (records.isEmpty())
        return JobFailure(err, QStringLiteral("The security %1 has no records to draw.").arg(symbol));

    chart::ChartSeries series = chart::ChartSeries::fromRecords(records);
    series.setAverages(averages);
    const int n = series.count();
    const double plotW = chart::plotWidthFor(width, options.pixelRatio);
    chart::ChartViewport view = chart::ChartViewport::latest(n, plotW);
    if (all) {
        view = chart::ChartViewport::all(n, plotW);
    } else if (from != 0 || to != 99999999) {
        const auto first = std::lower_bound(series.dates.begin(), series.dates.end(), from);
        const auto last = std::upper_bound(series.dates.begin(), series.dates.end(), to);
        if (first >= last)
            return JobFailure(err, QStringLiteral("The security %1 has no records between those dates.").arg(symbol));
        view = {double(first - series.dates.begin()), double(last - first)};
    }
    view = view.clamped(n, plotW);
    const int firstIndex = std::clamp(int(std::floor(view.first)), 0, n - 1);
    const int lastIndex = std::clamp(int(std::ceil(view.first + view.span)) - 1, 0, n - 1);
    QString title = name.isEmpty() ? symbol : name;
    if (!name.isEmpty() && name != symbol)
        title += QStringLiteral(" (%1)").arg(symbol);
    title += QStringLiteral("  %1 – %2").arg(series.dateTexts[firstIndex], series.dateTexts[lastIndex]);
    const QImage image = chart::renderChart(series, options, view, QSize(width, height), title);
    if (!image.save(ArgText(positional[2]), "PNG"))
        return JobFailure(err, QStringLiteral("Cannot write the image \"%1\".").arg(ArgText(positional[2])));
    return kExitOk;
}

} // namespace quillon::cli
