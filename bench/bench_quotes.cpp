// The daily quote download's own costs, timed by hand:
//   import   a chart answer of 5,000 days read and written into a security
//            that already holds them (parsing included), median of 21 runs;
//   run      the overhead a security adds to a run against a local server
//            that answers at once (spacing 0): 200 securities, per security.
//   cmake --build build-bench --target bench_quotes && build-bench/bench/bench_quotes
#include "common/ChartRecord.h"
#include "common/Settings.h"
#include "download/core/QuoteRun.h"
#include "download/core/QuoteSetup.h"
#include "download/core/QuoteSources.h"
#include "support/LocalHttpServer.h"
#include "support/RunWait.h"
#include "support/TempSideFiles.h"
#include "support/TestSettings.h"

#include <metastock/SecurityWriter.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillon;

namespace {

// Builds a chart answer holding the given number of weekdays, starting at from or the first
// weekday after it. The span in calendar days is longer: 5,000 weekdays from Monday 1 January 1990
// take 1,000 weeks and end on 27 February 2009.
QByteArray ChartOf(const QDate& from, int days)
{
    QJsonArray t, o, h, l, c, v;
    const QTimeZone ny("America/New_York");
    int n = 0;
    for (QDate d = from; n < days; d = d.addDays(1)) {
        // Saturday is 6 and Sunday 7. The loop still moves to the next date, but n stays, so a
        // weekend does not use up one of the days asked for.
        if (d.dayOfWeek() > 5)
            continue;
        ++n;
        // The base cycles through 10.00 to 109.75 in quarter steps: n = 1 gives 10.25, n = 400 is
        // back at 10.00. The low, one below it, therefore stays positive.
        const double base = 10 + (n % 400) * 0.25;
        // The zone carries daylight saving, so 9:30 in New York is 14:30 UTC in winter and 13:30
        // in summer. All six arrays grow together here; a day's values are matched by their index.
        t.append(QDateTime(d, QTime(9, 30), ny).toSecsSinceEpoch());
        o.append(base);
        h.append(base + 1);
        l.append(base - 1);
        c.append(base + 0.5);
        v.append(1000000 + n);
    }
    QJsonObject quote{{"open", o}, {"high", h}, {"low", l}, {"close", c}, {"volume", v}};
    // BENCH_TZ changes the zone named in the answer, while the timestamps stay those of 9:30 in
    // New York.
    QJsonObject result{{"meta", QJsonObject{{"exchangeTimezoneName", qEnvironmentVariable("BENCH_TZ", "America/New_York")}}},
                       {"timestamp", t},
                       {"indicators", QJsonObject{{"quote", QJsonArray{quote}}}}};
    return QJsonDocument(QJsonObject{{"chart", QJsonObject{{"result", QJsonArray{result}}}}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::TempSettings settings;
    test::TempSideFiles side;
    QTemporaryDir dir;

    // Import: 5,000 days into a security that holds them already.
    const QByteArray body = ChartOf(QDate(1990, 1, 1), 5000);
    {
        // BIG starts without records. The untimed import below fills it, so the 21 timed ones all
        // find their dates stored already.
        metastock::SecurityWriter w;
        w.OpenFolder(dir.path().toStdString());
        w.CreateSecurity("BIG", "BIG", 1);
        w.CloseFolder();
    }
    QList<ChartRecord> rows;
    (void)quotes::ReadChartAnswer(body, QDate(2100, 1, 1), rows);
    (void)ImportQuoteRows(dir.path(), "BIG", rows);
    std::vector<double> parse, total;
    for (int k = 0; k < 21; ++k) {
        QElapsedTimer t;
        t.start();
        (void)quotes::ReadChartAnswer(body, QDate(2100, 1, 1), rows);
        // The timer is read here and runs on, so the total taken after the import includes this
        // reading time.
        const double p = t.nsecsElapsed() / 1e6;
        const Outcome<int> r = ImportQuoteRows(dir.path(), "BIG", rows);
        total.push_back(t.nsecsElapsed() / 1e6);
        parse.push_back(p);
        // The outcome is tested before it is dereferenced; a failed or short import ends the
        // program with 1 instead of adding a misleading time.
        if (!r || *r != 5000)
            return std::fprintf(stderr, "import failed\n"), 1;
    }
    std::vector<double> json;
    for (int k = 0; k < 21; ++k) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        json.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(json.begin(), json.end());
    // Of 21 sorted values, index 10 is the middle one, with ten on either side. The sort has to
    // come first.
    std::printf("of the reading, QJsonDocument::fromJson alone: median %.2f ms\n", json[10]);
    std::sort(parse.begin(), parse.end());
    std::sort(total.begin(), total.end());
    // The two lists are sorted apart, so their medians can come from different runs. After
    // sorting, back() is the slowest import.
    std::printf("import of 5,000 days (%lld bytes of JSON): median %.2f ms (of it reading %.2f ms), max %.2f ms\n",
                static_cast<long long>(body.size()), total[10], parse[10], total.back());

    // Run overhead: securities with one record, the server answering one day.
    test::LocalHttpServer server;
    const QString base = server.url(QString()).toString();
    // The hosts and the spacing are set before the run is created and started, which keeps its
    // requests on the local server.
    Settings::setValue(SettingKey::QuoteChartHost, base);
    Settings::setValue(SettingKey::QuoteCookieUrl, server.url("/cookie").toString());
    Settings::setValue(SettingKey::QuoteCrumbUrl, server.url("/crumb").toString());
    Settings::setValue(SettingKey::QuoteSpacingMs, "0");
    server.route("/cookie", test::HttpRoute::text(""));
    server.route("/crumb", test::HttpRoute::text("crumb"));
    // 1 March 2024 is a Friday, so the answer holds that very day and not a later one.
    const QByteArray one = ChartOf(QDate(2024, 3, 1), 1);
    QTemporaryDir many;
    QList<DownloadItem> items;
    {
        metastock::SecurityWriter w;
        w.OpenFolder(many.path().toStdString());
        for (int k = 0; k < 200; ++k) {
            const QString symbol = QString("S%1").arg(k);
            w.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
            // The stored record is of 1 February, the same date handed to ItemFor, and the
            // answer's day is 1 March: the run has one newer day to add to each security.
            w.AddRecord(20240201, 0, 1, 2, 0.5, 1.5, 10, 0);
            server.route("/v8/finance/chart/" + symbol, test::HttpRoute::text(one));
            items << quotes::ItemFor(symbol, many.path(), 20240201, QDate(2024, 3, 4));
        }
        // The writer is finished with the folder before the run starts on it.
        w.CloseFolder();
    }
    QuoteRun run;
    QElapsedTimer t;
    t.start();
    test::startAndWait(run, items);
    const double ms = t.nsecsElapsed() / 1e6;
    // Costs that occur once in a run are spread over the 200 securities: 100 ms in all prints as
    // 0.50 ms a security. The completed count shows how many the time really covers.
    std::printf("run of 200 securities against a local server: %.1f ms, %.2f ms a security (%d completed)\n", ms,
                ms / 200, int(run.CompletedCount));
    return 0;
}
