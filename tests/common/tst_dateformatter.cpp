// The prepared date formatter writes exactly what DateText writes, under
// every kind of regional pattern, for real dates and for numbers that are
// no date.
#include "common/DateFormatter.h"
#include "common/Helpers.h"
#include "support/TestSettings.h"

#include <QDate>
#include <QtTest>

#include <climits>

using namespace quillon;
using quillon::test::RegionalGuard;
using quillon::test::regional;

namespace {

// Gathers yyyymmdd numbers in three groups: 1462 single days, the first and last days of the
// months of eight scattered years (192 numbers), and 25 odd ones. The odd ones mix near misses
// such as 10000100 (year 1000, January, day 0) and 100000101 (year 10000) with negatives and the
// limits of int.
QList<int32_t> sampleDates()
{
    QList<int32_t> dates;
    // Packs the fields into decimal digits: 5 January 2024 gives 20240000 + 100 + 5 = 20240105.
    auto number = [](QDate d) { return d.year() * 10000 + d.month() * 100 + d.day(); };
    // Every day of a few years around leap years and the turn of the century.
    for (int year : {1999, 2000, 2001, 2024})
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
            dates << number(d);
    // The first and last day of every month far out.
    for (int year : {1000, 1600, 1899, 1900, 2029, 2030, 2100, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            dates << number(QDate(year, month, 1));
            // The day before the next month's first is this month's last, whatever its length: 1
            // February 2100 steps to 1 March and back to the 28th.
            dates << number(QDate(year, month, 1).addMonths(1).addDays(-1));
        }
    }
    // Numbers that are no date, or dates outside 1000-9999.
    dates << 0 << 1 << 101 << 10101 << 50101 << 990101 << 291231 << 9991231 << 10000100
          << 100000101 << 20230229 << 20240230 << 20240431 << 20241301 << 20240001 << 20240100
          << 20240132 << 20240150 << 20240151 << 20240199 << 20249999 << -20240105 << -1
          << INT_MAX << INT_MIN;
    return dates;
}

} // namespace

class DateFormatterTest : public QObject {
    Q_OBJECT
private slots:
    void sameAsDateText_data();
    void sameAsDateText();
};

void DateFormatterTest::sameAsDateText_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("fast");  // ordinary dates go the prepared way

    QTest::newRow("dd/MM/yyyy") << "/" << "dd/MM/yyyy" << true;
    QTest::newRow("M/d/yyyy") << "/" << "M/d/yyyy" << true;
    QTest::newRow("M/d/yy") << "/" << "M/d/yy" << true;
    QTest::newRow("dd.MM.yy") << "." << "dd.MM.yy" << true;
    QTest::newRow("yyyy-MM-dd") << "-" << "yyyy-MM-dd" << true;
    QTest::newRow("d.M.yyyy") << "." << "d.M.yyyy" << true;
    QTest::newRow("yyyy.MM.dd. ends in its separator") << "." << "yyyy.MM.dd." << true;
    QTest::newRow("d.M.yy. ends in its separator") << "." << "d.M.yy." << true;
    QTest::newRow("yyyy. MM. dd. blanks") << "." << "yyyy. MM. dd." << true;
    QTest::newRow("yy. M. d. blanks") << "." << "yy. M. d." << true;
    QTest::newRow("no separator in the pattern") << "/" << "yyyyMMdd" << true;
    QTest::newRow("another separator than the pattern's") << "-" << "dd/MM/yyyy" << true;
    QTest::newRow("empty separator") << "" << "dd/MM/yyyy" << true;
    QTest::newRow("starts with its separator") << "/" << "/dd/MM/yyyy" << true;
    QTest::newRow("two-character separator") << ". " << "dd. MM. yyyy" << false;
    QTest::newRow("a field away from the separators") << "/" << "ddMM/yyyy" << false;
    QTest::newRow("a field twice") << "/" << "dd/MM/yyyy dd" << false;
    QTest::newRow("month name") << "/" << "d MMM yyyy" << false;
    QTest::newRow("quoted text") << "/" << "dd/MM/yyyy 'r.'" << false;
    QTest::newRow("one y") << "/" << "dd/MM/y" << false;
    // With its forty dashes this text is 48 characters long for 5 January 2024 and 50 for 31
    // December, as the fields grow; the next row stays at 49 for both.
    QTest::newRow("long fixed text") << "." << "d.M.yyyy" + QString(40, u'-') << false;
    QTest::newRow("too long") << "." << "dd.MM.yyyy" + QString(39, u'-') << false;
    // This separator is one character but three bytes in UTF-8, so a date takes 10 characters and
    // 14 bytes. A length counted in characters would fail here.
    QTest::newRow("non-ASCII separator") << QString(QChar(0x2215)) << "dd\u2215MM\u2215yyyy"
                                         << true;
}

void DateFormatterTest::sameAsDateText()
{
    QFETCH(QString, separator);
    QFETCH(QString, pattern);
    QFETCH(bool, fast);
    // The settings must be in place before the formatter is built: it gets no arguments, so the
    // pattern can reach it only through them.
    RegionalGuard guard(regional(separator, pattern));
    const DateFormatter f;

    // 5 January has one-digit fields, 31 December two-digit ones and 9 October one of each. A fast
    // row needs all three covered; a slow row passes as soon as one is not.
    QCOMPARE(f.covers(20240105) && f.covers(20241231) && f.covers(19991009), fast);
    char buffer[DateFormatter::kBufferSize];
    // Starts non-empty, so an appendTo that replaced the text instead of extending it would show.
    QString line = QStringLiteral("x");
    QString expectedLine = line;
    for (const int32_t date : sampleDates()) {
        const QString expected = DateText(date);
        QCOMPARE(f.text(date), expected);
        const qsizetype n = f.write(date, buffer, sizeof buffer);
        QCOMPARE(QString::fromUtf8(buffer, n), expected);
        f.appendTo(line, date);
        expectedLine += expected;
    }
    QCOMPARE(line, expectedLine);

    // A buffer too small: nothing written, the length needed returned.
    buffer[0] = '#';
    // The need is in UTF-8 bytes, the unit write returns, not in characters.
    const qsizetype need = DateText(20240105).toUtf8().size();
    // One byte short of the need. The buffer still holds the last sample's text, so the mark in
    // its first byte is what tells whether anything was written.
    QCOMPARE(f.write(20240105, buffer, need - 1), need);
    QCOMPARE(buffer[0], '#');
}

QTEST_GUILESS_MAIN(DateFormatterTest)
#include "tst_dateformatter.moc"
