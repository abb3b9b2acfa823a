// A split the chart service reports, taken in by quillon-cli quotes-update:
// the whole history fetched again replaces the stored days (the service's
// values, not the stored ones divided), journaled so that undo gives them
// back byte for byte, and taken once.
#include "download/QuoteTestSupport.h"

#include "CliCommands.h"
#include "actions/core/Journal.h"
#include "common/Dates.h"
#include "support/TestEnvironment.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using namespace quillon;
using namespace quillon::test;
using namespace quotetest;

namespace {

std::vector<metastock::Record> records(const QString& folder, const char* symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol);
    return r.ReadRecords();
}

QList<Day> weekdays(const QDate& from, const QDate& to, double before, double after, const QDate& split)
{
    QList<Day> days;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (d.dayOfWeek() < 6)
            days << Full(d, d < split ? before : after, 1000);
    return days;
}

// The chart answer of the days with events.splits holding one split.
QByteArray withSplit(const QList<Day>& days, const QDate& date, int numerator, int denominator)
{
    QJsonObject doc = QJsonDocument::fromJson(ChartJson(days)).object();
    QJsonObject chart = doc["chart"].toObject();
    QJsonArray results = chart["result"].toArray();
    QJsonObject result = results[0].toObject();
    const qint64 stamp = QDateTime(date, QTime(9, 30), QTimeZone("America/New_York")).toSecsSinceEpoch();
    QJsonObject split{{"date", stamp}, {"numerator", numerator}, {"denominator", denominator},
                      {"splitRatio", QStringLiteral("%1:%2").arg(numerator).arg(denominator)}};
    result["events"] = QJsonObject{{"splits", QJsonObject{{QString::number(stamp), split}}}};
    results[0] = result;
    chart["result"] = results;
    doc["chart"] = chart;
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

} // namespace

class TestQuoteSplit : public QObject {
    Q_OBJECT
private slots:
    void splitFetchesTheHistoryAgain()
    {
        TestEnvironment env;   // today 2005-08-06
        LocalHttpServer server;
        QVERIFY(server.isListening());
        PointAt(server);
        ScriptSession(server);
        QTemporaryDir dir;
        {
            metastock::SecurityWriter w;
            w.OpenFolder(dir.path().toStdString());
            w.CreateSecurity("AA", "AA INC", 1);
            for (const Day& d : weekdays(QDate(2005, 6, 1), QDate(2005, 7, 29), 100.37, 100.37, QDate()))
                w.AddRecord(dateNumber(d.date), 0, *d.open, *d.high, *d.low, *d.close, *d.volume, 0);
            w.CloseFolder();
        }
        const std::vector<metastock::Record> before = records(dir.path(), "AA");
        // A 2:1 split on 1 August: the service sends every day before it
        // halved already (its own values, not the stored ones / 2).
        const QDate split(2005, 8, 1);
        server.route(ChartPath("AA"), HttpRoute::text(withSplit(weekdays(QDate(2005, 6, 1), QDate(2005, 8, 5), 50.21, 50.93, split),
                                                                 split, 2, 1)));
        std::ostringstream out, err;
        QCOMPARE(cli::Run({"quotes-update", dir.path().toStdString()}, out, err), 0);
        QCOMPARE(QString::fromStdString(out.str()),
                 QStringLiteral("Split 2:1 of AA on 2005-08-01: history fetched again, %1 records replaced (entry 1).\n"
                                "Download Complete : AA\n")
                     .arg(before.size()));
        const std::vector<metastock::Record> now = records(dir.path(), "AA");
        QCOMPARE(now.size(), before.size() + 5);
        for (const metastock::Record& r : now)
            QCOMPARE(float(r.close), float((r.date < 20050801 ? 50.21 : 50.93) + 0.5));
        const Outcome<actions::Journal> journal = actions::Journal::load(dir.path());
        QVERIFY(journal);
        QCOMPARE(journal->entries().size(), size_t(1));
        QCOMPARE(journal->entries()[0].factor, 2.0);
        QCOMPARE(journal->entries()[0].exDate, 20050801);
        QCOMPARE(journal->entries()[0].recordCount, int(before.size()));

        // Taken once: the next run stores its days without a second fetch.
        const auto chartAsks = [&] {
            int n = 0;
            for (const ReceivedRequest& r : server.requests())
                n += r.path == ChartPath("AA") ? 1 : 0;
            return n;
        };
        QCOMPARE(chartAsks(), 2);
        env.setToday(QDate(2005, 8, 9));
        std::ostringstream out2, err2;
        QCOMPARE(cli::Run({"quotes-update", dir.path().toStdString()}, out2, err2), 0);
        QCOMPARE(QString::fromStdString(out2.str()), QStringLiteral("Download Complete : AA\n"));
        QCOMPARE(chartAsks(), 3);

        // Undo gives the stored days back as they were, byte for byte.
        std::ostringstream out3, err3;
        QCOMPARE(cli::Run({"adjust-undo", dir.path().toStdString(), "1"}, out3, err3), 0);
        const std::vector<metastock::Record> undone = records(dir.path(), "AA");
        for (size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(undone[i].date, before[i].date);
            QCOMPARE(float(undone[i].close), float(before[i].close));
            QCOMPARE(float(undone[i].open), float(before[i].open));
            QCOMPARE(float(undone[i].volume), float(before[i].volume));
        }
    }
};

QTEST_GUILESS_MAIN(TestQuoteSplit)
#include "tst_quotesplit.moc"
