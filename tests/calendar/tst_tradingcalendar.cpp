// The trading calendar: the shipped NSE table day by day, the table and
// holiday-list parsers, the per-year cache, and the calendar made of both.
#include "calendar/core/BseCalendar.h"
#include "calendar/core/NseCalendar.h"
#include "calendar/core/TradingCalendar.h"
#include "support/TempSideFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace quillon;
using namespace quillon::calendar;

class TestTradingCalendar : public QObject {
    Q_OBJECT

private slots:
    void shippedTable_data();
    void shippedTable();
    void sessionsBetween();
    void bseTable_data();
    void bseTable();
    void askedDays();
    void tableErrors_data();
    void tableErrors();
    void holidayListFixture();
    void holidayListErrors_data();
    void holidayListErrors();
    void cacheRoundTrip();
    void listAddsToTable();
    void speed();
};

void TestTradingCalendar::shippedTable_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("special");
    const int session = int(DayKind::Session), weekend = int(DayKind::Weekend), holiday = int(DayKind::Holiday);
    QTest::newRow("plain weekday") << QDate(2023, 3, 6) << session << "" << false;
    QTest::newRow("saturday") << QDate(2023, 3, 4) << weekend << "" << false;
    QTest::newRow("sunday") << QDate(2023, 3, 5) << weekend << "" << false;
    QTest::newRow("republic day") << QDate(2023, 1, 26) << holiday << "Republic Day" << false;
    QTest::newRow("good friday 2008") << QDate(2008, 3, 21) << holiday << "Good Friday" << false;
    // A holiday may come without a name: the kind is still Holiday and the name is empty.
    QTest::newRow("unnamed holiday 1997") << QDate(1997, 10, 3) << holiday << "" << false;
    QTest::newRow("holi 2026") << QDate(2026, 3, 3) << holiday << "Holi" << false;
    // 1 November 2024 is a Friday, so the weekday rule alone would give a session too. The table's
    // entry shows in the name and in special.
    QTest::newRow("muhurat on a weekday") << QDate(2024, 11, 1) << session
                                          << "Diwali Laxmi Pujan" << true;
    QTest::newRow("muhurat on a sunday") << QDate(2023, 11, 12) << session
                                         << "Diwali Laxmi Pujan" << true;
    // 28 February 2015 is a Saturday, which the weekday rule alone would call a weekend; the
    // table's entry turns it into a session. The same holds for the other weekend rows marked
    // special.
    QTest::newRow("budget saturday 2015") << QDate(2015, 2, 28) << session << "Union Budget" << true;
    QTest::newRow("budget saturday 2020") << QDate(2020, 2, 1) << session << "Union Budget" << true;
    QTest::newRow("saturday 2024-01-20") << QDate(2024, 1, 20) << session << "Full session on a Saturday" << true;
    QTest::newRow("saturday 2024-03-02") << QDate(2024, 3, 2) << session
                                         << "Special session (switch to the disaster recovery site)" << true;
    QTest::newRow("budget sunday 2026") << QDate(2026, 2, 1) << session << "Union Budget" << true;
    QTest::newRow("late holiday 2024-01-22") << QDate(2024, 1, 22) << holiday
                                             << "Special holiday (declared in January 2024)" << false;
    QTest::newRow("late holiday 2024-11-20") << QDate(2024, 11, 20) << holiday
                                             << "Maharashtra Assembly Elections (declared in November 2024)" << false;
    QTest::newRow("late holiday 2026-01-15") << QDate(2026, 1, 15) << holiday
                                             << "Municipal Corporation Elections in Maharashtra (declared in January 2026)"
                                             << false;
    // Republic Day fell on a Thursday in 1995 and falls on a Tuesday in 2027. Both years lie
    // outside the table, so the day comes out as a plain session without a name, not as a holiday
    // or an error.
    QTest::newRow("before the table: weekday rule") << QDate(1995, 1, 26) << session << "" << false;
    QTest::newRow("after the table: weekday rule") << QDate(2027, 1, 26) << session << "" << false;
}

void TestTradingCalendar::shippedTable()
{
    QFETCH(QDate, date);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, special);
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY2(nse, qPrintable(nse.error()));
    const DayInfo day = nse->day(date);
    QCOMPARE(int(day.kind), kind);
    QCOMPARE(day.name, name);
    QCOMPARE(day.special, special);
    // isSession must agree with the kind for special sessions as well, whatever the day of the
    // week.
    QCOMPARE(nse->isSession(date), kind == int(DayKind::Session));
    // These two flags have no column of their own; the expected value is taken from the name. A
    // new row whose name contains "declared in" is thereby expected to be a late holiday, and one
    // named exactly "Diwali Laxmi Pujan" to be a Muhurat session.
    QCOMPARE(day.lateHoliday, name.contains(QStringLiteral("declared in")));
    QCOMPARE(day.muhurat, name == QStringLiteral("Diwali Laxmi Pujan"));
}

void TestTradingCalendar::sessionsBetween()
{
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    // January 2024: 23 weekdays, less the 22nd and the 26th, plus Saturday the 20th.
    const QList<QDate> january = nse->sessions(QDate(2024, 1, 1), QDate(2024, 1, 31));
    QCOMPARE(january.size(), 22);
    QVERIFY(january.contains(QDate(2024, 1, 20)));
    QVERIFY(!january.contains(QDate(2024, 1, 22)));
    QVERIFY(std::is_sorted(january.begin(), january.end()));
    // A range that ends before it starts is empty and counts 0, not a negative number.
    QCOMPARE(nse->sessionCount(QDate(2024, 1, 31), QDate(2024, 1, 1)), 0);
    // Both ends belong to the range, so a single session day from itself to itself gives that one
    // day.
    QCOMPARE(nse->sessions(QDate(2023, 11, 12), QDate(2023, 11, 12)), QList<QDate>{QDate(2023, 11, 12)});
    // Around Diwali 2023: Friday 10th, Sunday 12th (Muhurat), Monday 13th;
    // Tuesday 14th is Balipratipada.
    QCOMPARE(nse->nextSession(QDate(2023, 11, 10)), QDate(2023, 11, 12));
    QCOMPARE(nse->nextSession(QDate(2023, 11, 13)), QDate(2023, 11, 15));
    // From Tuesday the 23rd back: the 22nd is a late holiday, the 21st a Sunday, and Saturday the
    // 20th a special session.
    QCOMPARE(nse->previousSession(QDate(2024, 1, 23)), QDate(2024, 1, 20));
    // From Monday the 29th back: the weekend of the 28th and 27th, then the holiday on Friday the
    // 26th, which leaves Thursday the 25th.
    QCOMPARE(nse->previousSession(QDate(2024, 1, 29)), QDate(2024, 1, 25));
    // The table covers what it says it does.
    QCOMPARE(nse->firstYear(), 1996);
    // Extending the table by a year moves this number, and also the 2027 row of shippedTable_data
    // and the 2027 days in listAddsToTable, which count on that year being outside the table.
    QCOMPARE(nse->lastYear(), 2026);
}

void TestTradingCalendar::bseTable_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("bseSession");
    QTest::addColumn<bool>("nseSession");
    QTest::addColumn<QString>("text");
    // BSE's own holidays, and an NSE holiday that trades at BSE.
    QTest::newRow("BSE only: 2004-01-01") << QDate(2004, 1, 1) << false << true << "holiday";
    QTest::newRow("NSE only: 2004-10-12") << QDate(2004, 10, 12) << true << false << "session";
    QTest::newRow("both: Christmas 2003") << QDate(2003, 12, 25) << false << false << "holiday (Christmas)";
    QTest::newRow("Muhurat on a Sunday") << QDate(2023, 11, 12) << true << true << "Muhurat session (Diwali Laxmi Pujan)";
    QTest::newRow("listed Muhurat weekday") << QDate(2014, 10, 23) << true << true
                                            << "Muhurat session (Diwali Laxmi Pujan)";
    QTest::newRow("Saturday session 2024") << QDate(2024, 1, 20) << true << true
                                           << "special session (Full session on a Saturday)";
    QTest::newRow("recent holiday") << QDate(2025, 3, 14) << false << false << "holiday (Holi)";
    QTest::newRow("after the table") << QDate(2027, 1, 26) << true << true << "session";
}

void TestTradingCalendar::bseTable()
{
    QFETCH(QDate, date);
    QFETCH(bool, bseSession);
    QFETCH(bool, nseSession);
    QFETCH(QString, text);
    const Outcome<TradingCalendar> bse = loadBseCalendar();
    QVERIFY2(bse, qPrintable(bse.error()));
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    QCOMPARE(bse->isSession(date), bseSession);
    QCOMPARE(nse->isSession(date), nseSession);
    QCOMPARE(dayText(bse->day(date)), text);
    QCOMPARE(bse->firstYear(), 1997);
    QCOMPARE(bse->lastYear(), 2026);
}

void TestTradingCalendar::askedDays()
{
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    // Late January 2024, long ago: the sessions alone (Saturday the 20th
    // included, the holidays of the 22nd and the 26th not).
    const QList<DayToAsk> old = daysToAsk(*nse, QDate(2024, 1, 19), QDate(2024, 1, 28), QDate(2026, 12, 18));
    QCOMPARE(old, (QList<DayToAsk>{{QDate(2024, 1, 19), true},
                                   {QDate(2024, 1, 20), true},
                                   {QDate(2024, 1, 23), true},
                                   {QDate(2024, 1, 24), true},
                                   {QDate(2024, 1, 25), true}}));
    // Within the last 60 days every weekend day is asked too; holidays never.
    const QDate today(2026, 12, 18);
    // Here the range ends on today itself, and it starts before the 60 days do, so one call shows
    // both rules at work.
    const QList<DayToAsk> recent = daysToAsk(*nse, QDate(2026, 10, 16), today, today);
    QVERIFY(recent.contains(DayToAsk{QDate(2026, 10, 23), true}));
    // This Saturday and the one checked next, 55 days before today, lie on either side of the
    // limit.
    QVERIFY(!recent.contains(DayToAsk{QDate(2026, 10, 17), false}));   // 62 days before
    QVERIFY(recent.contains(DayToAsk{QDate(2026, 10, 24), false}));
    QVERIFY(recent.contains(DayToAsk{QDate(2026, 12, 13), false}));
    QVERIFY(!recent.contains(DayToAsk{QDate(2026, 11, 10), true}));    // Balipratipada
    // contains compares the flag along with the date, so the holiday has to be looked for with
    // both values to show that it is not asked at all.
    QVERIFY(!recent.contains(DayToAsk{QDate(2026, 11, 10), false}));

    QCOMPARE(dayText(nse->day(QDate(2023, 1, 26))), QStringLiteral("holiday (Republic Day)"));
    QCOMPARE(dayText(nse->day(QDate(1997, 10, 3))), QStringLiteral("holiday"));
    QCOMPARE(dayText(nse->day(QDate(2023, 3, 4))), QStringLiteral("weekend"));
    QCOMPARE(dayText(nse->day(QDate(2023, 3, 6))), QStringLiteral("session"));
    // A special session is worded differently from a plain one, and a Muhurat session has its own
    // wording although it is special too. The name follows in brackets when there is one.
    QCOMPARE(dayText(nse->day(QDate(2020, 2, 1))), QStringLiteral("special session (Union Budget)"));
    QCOMPARE(dayText(nse->day(QDate(2023, 11, 12))),
             QStringLiteral("Muhurat session (Diwali Laxmi Pujan)"));
}

void TestTradingCalendar::tableErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("no kind") << "# head\n2023-01-26\n" << "t.csv, line 2: the line is not DATE,KIND,DESCRIPTION.";
    QTest::newRow("bad date") << "2023-02-30,holiday,x\n" << "t.csv, line 1: \"2023-02-30\" is not a date (yyyy-mm-dd).";
    // Month and day need two digits each; 2023-2-3 is refused although it could be read as a date.
    QTest::newRow("short date") << "2023-2-3,holiday,\n" << "t.csv, line 1: \"2023-2-3\" is not a date (yyyy-mm-dd).";
    // The heading and the empty line are passed over but counted, which makes the faulty line the
    // third. The \r of a CR LF ending does not show up in the message.
    QTest::newRow("bad kind") << "date,kind,description\r\n\r\n2023-01-26,closed,\r\n"
                              << "t.csv, line 3: \"closed\" is no kind of day (holiday, late-holiday, muhurat, session).";
}

void TestTradingCalendar::tableErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const Outcome<TradingCalendar> parsed = TradingCalendar::fromTable(text, QStringLiteral("t.csv"));
    QVERIFY(!parsed);
    QCOMPARE(parsed.error(), error);

    // A description keeps its commas; CR LF lines read as LF ones.
    const Outcome<TradingCalendar> ok =
        TradingCalendar::fromTable(QStringLiteral("2023-03-07,holiday,Holi, Dhuleti\r\n"), QStringLiteral("t.csv"));
    QVERIFY(ok);
    // Only the first two commas separate fields; whatever follows the second is the description.
    QCOMPARE(ok->day(QDate(2023, 3, 7)).name, QStringLiteral("Holi, Dhuleti"));
}

void TestTradingCalendar::holidayListFixture()
{
    const QString path = QStringLiteral(QUILLON_FIXTURES "/nse/calendar/holiday_master_made_up.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("the shared fixture nse/calendar/holiday_master_made_up.json is not there");
    const QByteArray json = file.readAll();
    // Without a second argument the segment read is CM. The same text also holds FO rows, which
    // are read by naming that segment.
    const Outcome<QList<ExchangeHoliday>> cm = parseHolidayList(json);
    QVERIFY2(cm, qPrintable(cm.error()));
    QCOMPARE(cm->size(), 5);
    QCOMPARE(cm->first(), (ExchangeHoliday{QDate(2023, 1, 26), QStringLiteral("Republic Day")}));
    // The asterisk is part of the exchange's text and is kept in the name.
    QCOMPARE(cm->at(3), (ExchangeHoliday{QDate(2023, 11, 12), QStringLiteral("Diwali Laxmi Pujan*")}));
    const Outcome<QList<ExchangeHoliday>> fo = parseHolidayList(json, QStringLiteral("FO"));
    QVERIFY(fo);
    QCOMPARE(fo->size(), 1);

    // The list alone over the weekday rule: the Sunday holiday stays a
    // weekend, named; with the shipped table its Muhurat session wins.
    TradingCalendar listOnly;
    // This calendar starts empty, so only the weekday rule and the list decide. 12 November 2023
    // is a Sunday and stays a weekend, while 15 August 2023, a Tuesday, becomes a holiday.
    listOnly.add(holidayEntries(*cm));
    QCOMPARE(listOnly.day(QDate(2023, 11, 12)).kind, DayKind::Weekend);
    QCOMPARE(listOnly.day(QDate(2023, 11, 12)).name, QStringLiteral("Diwali Laxmi Pujan*"));
    QCOMPARE(listOnly.day(QDate(2023, 8, 15)).kind, DayKind::Holiday);
    // Not const like the others, because add changes the calendar in place.
    Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    nse->add(holidayEntries(*cm));
    const DayInfo muhurat = nse->day(QDate(2023, 11, 12));
    QVERIFY(muhurat.isSession());
    QVERIFY(muhurat.special && muhurat.muhurat);
    QCOMPARE(nse->day(QDate(2023, 10, 2)).name, QStringLiteral("Mahatma Gandhi Jayanti"));
}

void TestTradingCalendar::holidayListErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    QTest::newRow("html page") << QByteArray("<html>Access Denied</html>")
                               << "The holiday list is not the exchange's list (no JSON object).";
    // Valid JSON is not enough: the outermost value must be an object, so an array gets the same
    // message as a web page.
    QTest::newRow("array") << QByteArray("[]") << "The holiday list is not the exchange's list (no JSON object).";
    QTest::newRow("no CM") << QByteArray(R"({"FO":[]})") << "The holiday list has no rows for the segment CM.";
    // One bad row fails the whole list, even after a good one. Rows are counted from 1, so the
    // second row is named as row 2.
    QTest::newRow("bad date")
        << QByteArray(R"({"CM":[{"tradingDate":"26-Jan-2023"},{"tradingDate":"31-Feb-2023"}]})")
        << "The holiday list's CM row 2 has no date (\"31-Feb-2023\").";
    QTest::newRow("no date") << QByteArray(R"({"CM":[{"description":"x"}]})")
                             << "The holiday list's CM row 1 has no date (\"\").";
    // The list writes its dates as 26-Jan-2023; the yyyy-mm-dd form the table uses is refused
    // here.
    QTest::newRow("iso date") << QByteArray(R"({"CM":[{"tradingDate":"2023-01-26"}]})")
                              << "The holiday list's CM row 1 has no date (\"2023-01-26\").";
}

void TestTradingCalendar::holidayListErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const Outcome<QList<ExchangeHoliday>> parsed = parseHolidayList(json);
    QVERIFY(!parsed);
    QCOMPARE(parsed.error(), error);
}

void TestTradingCalendar::cacheRoundTrip()
{
    test::TempSideFiles side;
    QVERIFY(side.isValid());
    const HolidayCache cache;
    QVERIFY(cache.folder().startsWith(side.path()));
    QCOMPARE(cache.years(), QList<int>{});
    // read has three results: an error, success with no value when the year has no file, and
    // success with the rows. A missing year is therefore no error, unlike the damaged one further
    // down.
    const Outcome<std::optional<QList<ExchangeHoliday>>> none = cache.read(2023);
    QVERIFY(none);
    QVERIFY(!none->has_value());

    const QList<ExchangeHoliday> rows{{QDate(2023, 12, 25), QStringLiteral("Christmas")},
                                      {QDate(2024, 1, 26), QStringLiteral("Republic Day")},
                                      {QDate(2024, 3, 8), QStringLiteral("Mahashivratri")}};
    // The rows are split by the year of their date, one file each, and the years written are
    // returned: one row goes to 2023 and the other two to 2024.
    const Outcome<QList<int>> written = cache.writeAll(rows);
    QVERIFY2(written, qPrintable(written.error()));
    QCOMPARE(*written, (QList<int>{2023, 2024}));
    QCOMPARE(cache.years(), (QList<int>{2023, 2024}));
    const Outcome<std::optional<QList<ExchangeHoliday>>> y2024 = cache.read(2024);
    QVERIFY(y2024 && y2024->has_value());
    // The first star opens the Outcome and the second the optional. mid(1) leaves out the row of
    // 2023, so what remains is what 2024 should hold.
    QCOMPARE(**y2024, rows.mid(1));
    // The cache is in the exchange's layout.
    QFile file(cache.fileOf(2023));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("\"tradingDate\": \"25-Dec-2023\""));
    // The rows passed in hold no weekday, so the cache works it out from the date; 25 December
    // 2023 is a Monday.
    QVERIFY(bytes.contains("\"weekDay\": \"Monday\""));
    file.close();

    // A damaged year is named and passed over; the table stands.
    QVERIFY(QFile::remove(cache.fileOf(2023)));
    QFile damaged(cache.fileOf(2023));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"CM\":[{\"tradingDate\":\"99-Dec-2023\"}]}");
    // Closed before the cache reads it, so that the bytes are in the file and no longer in the
    // buffer.
    damaged.close();
    const Outcome<std::optional<QList<ExchangeHoliday>>> bad = cache.read(2023);
    QVERIFY(!bad);
    QVERIFY(bad.error().contains(cache.fileOf(2023)));
    QStringList notes;
    // Loading still succeeds with a damaged year. The notes get one entry for 2023 and none for
    // 2024, whose file is intact.
    const Outcome<TradingCalendar> loaded = loadNseCalendar(cache, &notes);
    QVERIFY(loaded);
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes[0].endsWith(QStringLiteral("The shipped table stands for 2023.")));
    QCOMPARE(loaded->day(QDate(2024, 3, 8)).name, QStringLiteral("Mahashivratri"));
}

void TestTradingCalendar::listAddsToTable()
{
    // A holiday the table does not know (a year after it, a late one) comes
    // from the cached list; a list name replaces an empty table name.
    test::TempSideFiles side;
    // The cache finds its folder through the side files above, so they have to exist first,
    // although nothing else here uses them.
    const HolidayCache cache;
    QVERIFY(cache.write(2027, {{QDate(2027, 1, 26), QStringLiteral("Republic Day")}}));
    QVERIFY(cache.write(1997, {{QDate(1997, 10, 3), QStringLiteral("Dussehra")}}));
    // The notes argument may be left out.
    const Outcome<TradingCalendar> nse = loadNseCalendar(cache);
    QVERIFY(nse);
    QCOMPARE(nse->day(QDate(2027, 1, 26)).kind, DayKind::Holiday);
    QCOMPARE(nse->day(QDate(1997, 10, 3)).name, QStringLiteral("Dussehra"));
    // A Monday the list does not mention: a list for a year past the table adds its holidays and
    // leaves the weekday rule in force for the other days.
    QCOMPARE(nse->day(QDate(2027, 1, 25)).kind, DayKind::Session);
}

void TestTradingCalendar::speed()
{
    // Loading the table and listing 1994..2026: the measured figure goes to
    // the log; the bound is generous so a loaded machine does not fail it.
    QElapsedTimer timer;
    timer.start();
    const Outcome<TradingCalendar> nse = shippedNseCalendar();
    QVERIFY(nse);
    const QList<QDate> all = nse->sessions(QDate(1994, 1, 1), QDate(2026, 12, 31));
    // Nanoseconds to microseconds, so the bound of 100000 below is 100 ms. Loading the table and
    // listing the sessions are timed together.
    const qint64 us = timer.nsecsElapsed() / 1000;
    qInfo("table loaded and %lld sessions 1994-2026 listed in %lld us", qlonglong(all.size()), qlonglong(us));
    // 33 years at about 250 sessions each come to some 8,250.
    QVERIFY(all.size() > 8000);
    QVERIFY2(us < 100000, "far slower than the 5 ms aimed at");

    // A folder last updated on 2021-03-31, brought up to date on 2026-12-18:
    // the days an NSE update asks for, against every calendar day.
    const QDate today(2026, 12, 18);
    const int asked = int(daysToAsk(*nse, QDate(2021, 4, 1), today, today).size());
    // daysTo leaves out one end, so 1 is added to count both: 2087 + 1 = 2088 days.
    const int days = int(QDate(2021, 4, 1).daysTo(today) + 1);
    qInfo("a folder of 2021-03-31 on 2026-12-18: %d days asked for of %d", asked, days);
    // The sessions of those years and the weekend days of the last 60 days together. The bounds
    // leave room for a holiday more or less in the table.
    QVERIFY(asked > 1350 && asked < 1500);
}

// The guiless main sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestTradingCalendar)
#include "tst_tradingcalendar.moc"
