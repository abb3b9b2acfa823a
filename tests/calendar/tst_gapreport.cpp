// The gap report: on a folder written through the data library (a
// suspension, a late listing, a delisting before values.dat, a folder gap),
// on dates given directly (spans, limits, values.dat past every security),
// and quillon-cli gaps over the same folder.
#include "GapFolder.h"

#include "calendar/core/GapReport.h"
#include "calendar/core/NseCalendar.h"
#include "support/CliRun.h"
#include "support/TempSideFiles.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace quillon;
using quillon::test::CliResult;
using quillon::test::runCli;
using namespace quillon::calendar;

namespace {

// Keeps the order given and drops nothing, so the caller decides the order; the lists here run
// oldest first.
std::vector<int32_t> Dates(std::initializer_list<QDate> days)
{
    std::vector<int32_t> out;
    for (const QDate& d : days)
        out.push_back(gapfolder::Number(d));
    return out;
}

// Every session of the calendar from..to, as the data library gives dates.
std::vector<int32_t> AllSessions(const TradingCalendar& c, const QDate& from, const QDate& to)
{
    std::vector<int32_t> out;
    for (const QDate& d : c.sessions(from, to))
        out.push_back(gapfolder::Number(d));
    return out;
}

} // namespace

class TestGapReport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void folderReport();
    void repeatedSymbol();
    void limits_data();
    void limits();
    void valuesPastEverySecurity();
    void cliGaps();
    void cliUsage_data();
    void cliUsage();
    void bigFolderSpeed();

private:
    std::unique_ptr<test::TestEnvironment> m_env;
    // The default HolidayCache lives inside these side files, so the list cliGaps writes goes away
    // with them.
    std::unique_ptr<test::TempSideFiles> m_side;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The shipped table alone, copied anew in init. The command line loads its own calendar, so a
    // list written to the cache changes what runCli reports but not this member.
    TradingCalendar m_nse;
};

void TestGapReport::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    m_side = std::make_unique<test::TempSideFiles>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    m_nse = *nse;
}

void TestGapReport::cleanup()
{
    // Undone in the reverse of the order in init, so the environment outlasts whatever was set up
    // after it.
    m_dir.reset();
    m_side.reset();
    m_env.reset();
}

void TestGapReport::folderReport()
{
    QString error;
    QVERIFY2(gapfolder::Write(m_dir->path(), &error), qPrintable(error));
    const Outcome<GapReport> report = buildGapReport(m_dir->path(), m_nse);
    QVERIFY2(report, qPrintable(report.error()));
    QCOMPARE(report->valuesDate, QDate(2023, 3, 31));
    // The four daily securities, in the order they were created; the indexes below rely on that
    // order. WEEKLY is not among them but turns up under skipped.
    QCOMPARE(report->securities.size(), 4);
    // A range holds its first day, its last day and the number of sessions from one to the other,
    // both included. No security holds the 22nd, so it is charged to the folder and not to any
    // single security.
    QCOMPARE(report->folderGaps, (QList<SessionRange>{{QDate(2023, 3, 22), QDate(2023, 3, 22), 1}}));

    const SecurityGaps& infy = report->securities[0];
    QCOMPARE(infy.symbol, QStringLiteral("INFY"));
    QVERIFY(infy.complete());
    // March 2023 has 23 weekdays, less the holidays of the 7th and the 30th. The 22nd is one of
    // the 21, although INFY has no record of it: a folder gap counts as a session yet leaves the
    // security complete.
    QCOMPARE(infy.sessions, 21);
    QCOMPARE(infy.records, 21);   // 20 sessions and the Saturday
    QCOMPARE(infy.folderGapSessions, 1);
    const SecurityGaps& tata = report->securities[1];
    // The missing 6th, 8th and 9th join into one range because the 7th between them is a holiday.
    // The range covers four calendar days but counts 3 sessions.
    QCOMPARE(tata.gaps, (QList<SessionRange>{{QDate(2023, 3, 6), QDate(2023, 3, 9), 3}}));
    QCOMPARE(tata.missing, 3);
    QVERIFY(report->securities[2].complete());   // NEWCO: from its listing on
    // The 20th to the 24th make five and the 27th, 28th, 29th and 31st four more. Counting starts
    // at the first record, and the folder gap of the 22nd is included.
    QCOMPARE(report->securities[2].sessions, 9);
    // The last record is of Friday the 24th, but the span runs on to the date in values.dat. That
    // leaves the 27th, 28th, 29th and 31st missing, the 30th being a holiday.
    QCOMPARE(report->securities[3].gaps, (QList<SessionRange>{{QDate(2023, 3, 27), QDate(2023, 3, 31), 4}}));
    QCOMPARE(report->offCalendarDays, QList<QDate>{QDate(2023, 3, 25)});
    QCOMPARE(report->skipped, QStringList{QStringLiteral("WEEKLY: weekly, not checked")});
    QVERIFY(report->unreadable.isEmpty());

    // The order of the lines is checked too: gaps of single securities, folder gaps, off-calendar
    // days, securities passed over, then the summary. A range of one session prints one date and
    // the singular "session".
    const QStringList expected{
        QStringLiteral("TATAMOTORS: 2023-03-06\u20262023-03-09 (3 sessions)"),
        QStringLiteral("OLDCO: 2023-03-27\u20262023-03-31 (4 sessions)"),
        QStringLiteral("Folder gap: 2023-03-22 (1 session)"),
        QStringLiteral("Records of days the calendar has no session for: 2023-03-25"),
        QStringLiteral("Passed over: WEEKLY: weekly, not checked"),
        QStringLiteral("Checked 4 securities, sessions 2023-03-01 to 2023-03-31: 2 complete, 2 with gaps of "
                       "their own; 1 session missing folder-wide in 1 folder gap."),
    };
    QCOMPARE(gapReportLines(*report), expected);

    // A folder that is none fails with the reader's reason.
    const Outcome<GapReport> none = buildGapReport(m_dir->path() + QStringLiteral("/nothing"), m_nse);
    QVERIFY(!none);
    QVERIFY(!none.error().isEmpty());
}

void TestGapReport::repeatedSymbol()
{
    // Two securities of one symbol (another program's folder): each is read
    // from its own place in the listing.
    const QDate mar1(2023, 3, 1), mar31(2023, 3, 31);
    try {
        metastock::SecurityWriter w;
        w.OpenFolder(m_dir->path().toStdString());
        // The two need different names while they are written and are made alike only afterwards.
        // DUPB alone lacks the 13th and 14th, so the gaps show whose data was read.
        for (const char* symbol : {"DUPA", "DUPB"}) {
            w.CreateSecurity(symbol, symbol, 1);
            for (const QDate& d : m_nse.sessions(mar1, mar31))
                if (!(symbol[3] == 'B' && (d.day() == 13 || d.day() == 14)))
                    gapfolder::Add(w, d);
            w.CloseSecurity();
        }
        w.CloseFolder();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    // Both index files carry the symbol, so both are changed. The new name is as long as the old
    // one, which keeps every other byte in its place.
    for (const char* name : {"/MASTER", "/EMASTER"}) {
        QFile index(m_dir->path() + QLatin1String(name));
        QVERIFY(index.open(QIODevice::ReadWrite));
        QByteArray bytes = index.readAll();
        QVERIFY(bytes.contains("DUPB"));
        bytes.replace("DUPB", "DUPA");
        // readAll leaves the position at the end, so without this the bytes would be appended
        // instead of written over the old ones. The file closes at the end of each pass, before
        // the report reads it.
        QVERIFY(index.seek(0));
        QCOMPARE(index.write(bytes), bytes.size());
    }

    const Outcome<GapReport> report = buildGapReport(m_dir->path(), m_nse);
    QVERIFY2(report, qPrintable(report.error()));
    QCOMPARE(report->securities.size(), 2);
    QCOMPARE(report->securities[0].symbol, QStringLiteral("DUPA"));
    QCOMPARE(report->securities[1].symbol, QStringLiteral("DUPA"));
    QVERIFY(report->securities[0].complete());
    // The first security still holds both days, so they are a gap of the second and not of the
    // folder. A lookup by symbol would give both entries the same dates, and one of these two
    // checks would fail.
    QCOMPARE(report->securities[1].gaps, (QList<SessionRange>{{QDate(2023, 3, 13), QDate(2023, 3, 14), 2}}));
}

void TestGapReport::limits_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("folderGapSessions");
    QTest::addColumn<int>("tataMissing");
    QTest::addColumn<QDate>("firstLooked");
    // An invalid QDate sets no limit on that side.
    QTest::newRow("whole") << QDate() << QDate() << 1 << 3 << QDate(2023, 3, 1);
    // The 6th now lies outside the span, which leaves the 8th and 9th missing.
    QTest::newRow("from inside the suspension") << QDate(2023, 3, 8) << QDate() << 1 << 2 << QDate(2023, 3, 8);
    QTest::newRow("to before the folder gap") << QDate() << QDate(2023, 3, 21) << 0 << 3 << QDate(2023, 3, 1);
    QTest::newRow("after the gaps") << QDate(2023, 3, 23) << QDate(2023, 3, 24) << 0 << 0 << QDate(2023, 3, 23);
}

void TestGapReport::limits()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, folderGapSessions);
    QFETCH(int, tataMissing);
    QFETCH(QDate, firstLooked);
    const QDate mar1(2023, 3, 1), mar31(2023, 3, 31);
    std::vector<int32_t> tata = AllSessions(m_nse, mar1, mar31);
    // The 22nd is taken from both lists and so becomes a folder gap. INFY keeps the 6th, 8th and
    // 9th, so those count against TATAMOTORS alone.
    std::erase_if(tata, [](int32_t d) { return d == 20230306 || d == 20230308 || d == 20230309 || d == 20230322; });
    std::vector<int32_t> infy = AllSessions(m_nse, mar1, mar31);
    std::erase(infy, 20230322);
    const GapReport report = computeGaps({{"INFY", "", infy}, {"TATAMOTORS", "", tata}}, m_nse, mar31, {from, to});
    QCOMPARE(report.folderGapSessions(), folderGapSessions);
    QCOMPARE(report.securities[1].missing, tataMissing);
    QCOMPARE(report.from, firstLooked);
}

void TestGapReport::valuesPastEverySecurity()
{
    // values.dat says the folder was brought to Friday the 10th, but no
    // security holds the 9th or 10th: days never imported.
    const GapReport report = computeGaps(
        {{"A", "", Dates({QDate(2023, 3, 6), QDate(2023, 3, 8)})}, {"B", "", Dates({QDate(2023, 3, 8)})}}, m_nse,
        QDate(2023, 3, 10));
    QCOMPARE(report.folderGaps, (QList<SessionRange>{{QDate(2023, 3, 9), QDate(2023, 3, 10), 2}}));
    QVERIFY(report.securities[0].complete());   // the 7th is Holi
    // The 6th, 8th, 9th and 10th; the last two are folder gaps and do not make the security
    // incomplete.
    QCOMPARE(report.securities[0].sessions, 4);
    QCOMPARE(report.completeCount(), 2);
    // Without values.dat the span ends with the last stored day.
    const GapReport plain =
        computeGaps({{"A", "", Dates({QDate(2023, 3, 6), QDate(2023, 3, 8)})}}, m_nse, QDate());
    QVERIFY(!plain.hasFolderGaps());
    QCOMPARE(plain.to, QDate(2023, 3, 8));
    // Nothing to look at.
    const GapReport empty = computeGaps({}, m_nse, QDate(2023, 3, 10));
    QVERIFY(!empty.hasFolderGaps());
    // The date of values.dat can only end a span. With no records there is no start, and the
    // summary line below names no dates.
    QVERIFY(!empty.from.isValid());
    QCOMPARE(gapReportLines(empty).last(),
             QStringLiteral("Checked 0 securities: 0 complete, 0 with gaps of their own; no session missing folder-wide."));
}

void TestGapReport::cliGaps()
{
    QString error;
    QVERIFY2(gapfolder::Write(m_dir->path(), &error), qPrintable(error));
    const CliResult all = runCli({"gaps", m_dir->path()});
    // Code 1 comes from the folder gap, not from the gaps of single securities: the run from the
    // 23rd on still lists OLDCO and returns 0.
    QCOMPARE(all.code, 1);
    QVERIFY(all.out.startsWith(QStringLiteral("TATAMOTORS: 2023-03-06\u20262023-03-09 (3 sessions)\n")));
    QVERIFY(all.out.contains(QStringLiteral("\nFolder gap: 2023-03-22 (1 session)\n")));
    QVERIFY(all.err.isEmpty());

    // An option takes its value either as the next argument or after an equals sign; one run
    // covers both.
    const CliResult later = runCli({"gaps", m_dir->path(), "--from", "2023-03-23", "--to=2023-03-31"});
    QCOMPARE(later.code, 0);
    QCOMPARE(later.out,
             QStringLiteral("OLDCO: 2023-03-27\u20262023-03-31 (4 sessions)\n"
                            "Records of days the calendar has no session for: 2023-03-25\n"
                            "Passed over: WEEKLY: weekly, not checked\n"
                            "Checked 4 securities, sessions 2023-03-23 to 2023-03-31: 3 complete, 1 with gaps of "
                            "their own; no session missing folder-wide.\n"));

    // A cached holiday list counts: declaring the 22nd a holiday closes the
    // folder gap.
    QVERIFY(HolidayCache().write(2023, {{QDate(2023, 3, 22), QStringLiteral("Gudi Padwa")}}));
    QCOMPARE(runCli({"gaps", m_dir->path()}).code, 0);

    const CliResult missing = runCli({"gaps", m_dir->path() + QStringLiteral("/nothing")});
    // A folder that cannot be read shares code 1 with a folder gap; the text on the error stream
    // tells the two apart.
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.err.startsWith(QStringLiteral("quillon-cli: ")));
    QVERIFY(runCli({"help"}).out.contains(QStringLiteral("  gaps FOLDER [--from DATE] [--to DATE]\n")));
}

void TestGapReport::cliUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no folder") << QStringList{"gaps"} << "gaps takes one argument";
    QTest::newRow("two folders") << QStringList{"gaps", "a", "b"} << "gaps takes one argument";
    QTest::newRow("bad date") << QStringList{"gaps", "a", "--from", "23-03-2023"} << "\"23-03-2023\" is not a date";
    QTest::newRow("no date") << QStringList{"gaps", "a", "--to"} << "--to needs a date";
    QTest::newRow("reversed") << QStringList{"gaps", "a", "--from", "2023-03-02", "--to", "2023-03-01"}
                              << "--to is before --from";
    QTest::newRow("unknown option") << QStringList{"gaps", "a", "--all"} << "unknown option --all";
}

// Wrong usage has a code of its own, 2, and prints nothing to the output stream. Only the start of
// the error text is compared, so more may follow the message.
void TestGapReport::cliUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliResult r = runCli(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("quillon-cli: ") + message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestGapReport::bigFolderSpeed()
{
    // The computation alone on 2,000 securities of 5,000 sessions each (the
    // folder read is measured by bench/gaps_speed.sh); the figure goes to
    // the log, the bound is generous.
    const std::vector<int32_t> sessions = AllSessions(m_nse, QDate(2006, 1, 1), QDate(2026, 12, 31));
    QVERIFY(sessions.size() >= 5000);
    const std::vector<int32_t> dates(sessions.end() - 5000, sessions.end());
    QList<SecurityDates> securities;
    for (int i = 0; i < 2000; ++i) {
        SecurityDates s{QStringLiteral("S%1").arg(i), QString(), dates};
        // Hits i = 7, 107 and so on to 1907, which makes 20 securities, each short of ten sessions
        // in a row. The other 1,980 hold those days, so no folder gap arises.
        if (i % 100 == 7)
            s.dates.erase(s.dates.begin() + 100, s.dates.begin() + 110);
        securities.push_back(std::move(s));
    }
    // Started after the lists are built, so that building them does not count.
    QElapsedTimer timer;
    timer.start();
    const GapReport report = computeGaps(securities, m_nse, QDate());
    const qint64 ms = timer.elapsed();
    qInfo("gap computation of 2,000 x 5,000 dates: %lld ms", qlonglong(ms));
    QCOMPARE(report.withGapsCount(), 20);
    QVERIFY(!report.hasFolderGaps());
    QVERIFY2(ms < 5000, "far slower than aimed at");
}

// The class has Q_OBJECT in a .cpp file, so the moc output must be included after it; without it
// the program does not link.
QTEST_GUILESS_MAIN(TestGapReport)
#include "tst_gapreport.moc"
