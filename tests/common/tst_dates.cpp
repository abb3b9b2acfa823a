// Dates and numbers under the regional settings: DateText, reading dates
// back, the month abbreviations and the locale fallback; the calendar and
// the yyyymmdd, QDate and ISO forms of common/Dates.h.
#include "common/Dates.h"
#include "common/Helpers.h"
#include "common/Regional.h"
#include "support/TestSettings.h"

#include <QLocale>
#include <QtTest>

using namespace quillon;
using quillon::test::RegionalGuard;
using quillon::test::regional;

// Each test runs once per row of the _data method of the same name. Where the result depends on
// the regional settings, the test installs the row's settings through a RegionalGuard first and
// only then calls the functions under test, which take no settings as arguments.
class DatesTest : public QObject {
    Q_OBJECT
private slots:
    void dateText_data();
    void dateText();
    void parseDate_data();
    void parseDate();
    void monthAbbreviation_data();
    void monthAbbreviation();
    void localeFallback_data();
    void localeFallback();
    void numbers_data();
    void numbers();
    void dateForms_data();
    void dateForms();
};

void DatesTest::dateText_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dd/MM/yyyy") << "/" << "dd/MM/yyyy" << 20050806 << "06/08/2005";
    QTest::newRow("M/d/yyyy") << "/" << "M/d/yyyy" << 20050806 << "8/6/2005";
    QTest::newRow("yyyy-MM-dd") << "-" << "yyyy-MM-dd" << 20050806 << "2005-08-06";
    QTest::newRow("dd.MM.yy") << "." << "dd.MM.yy" << 20050806 << "06.08.05";
    // The pattern asks for two year digits, yet the number carries four; the shortening to 05 must
    // not stop the date from being recognised on the way.
    QTest::newRow("dd/MM/yy four-digit year read back") << "/" << "dd/MM/yy" << 20050806
                                                        << "06/08/05";
    QTest::newRow("M/d/yy") << "/" << "M/d/yy" << 19991231 << "12/31/99";
    QTest::newRow("d.M.yyyy two-digit fields") << "." << "d.M.yyyy" << 20121225 << "25.12.2012";
    QTest::newRow("leap day") << "/" << "dd/MM/yyyy" << 20000229 << "29/02/2000";
    // Blanks after the separators and one at the end ("yyyy. MM. dd."): the
    // built text 2005.8.6 still reads back.
    QTest::newRow("yyyy. MM. dd.") << "." << "yyyy. MM. dd." << 20050806 << "2005. 08. 06.";
    // A separator right after the last field: the day is taken once.
    QTest::newRow("yyyy.MM.dd.") << "." << "yyyy.MM.dd." << 20050806 << "2005.08.06.";

    // Not a date: the built text comes back as it is.
    QTest::newRow("month 13") << "/" << "dd/MM/yyyy" << 20051306 << "6/13/2005";
    // The built text follows the pattern's field order but not its leading zeros, and keeps the
    // full year: 20050231 gives 2005-2-31 here, and 20051306 gives 6/13/2005 in the row above.
    QTest::newRow("31 February") << "-" << "yyyy-MM-dd" << 20050231 << "2005-2-31";

    // A separator the pattern lacks, or one the pattern starts with: the
    // date written with the pattern directly.
    QTest::newRow("no separator in pattern") << "/" << "yyyyMMdd" << 20050806 << "20050806";
    QTest::newRow("empty separator") << "" << "dd/MM/yyyy" << 20050806 << "06/08/2005";
    QTest::newRow("pattern starts with separator") << "/" << "/dd/MM/yyyy" << 20050806
                                                   << "/06/08/2005";
    // Unlike the month 13 row above, there is no separator to build a text with, so an impossible
    // date has nothing to come back as and N/A is expected.
    QTest::newRow("no separator, invalid") << "/" << "yyyyMMdd" << 20051306 << "N/A";

    // Zero stands for no date and must give N/A under each pattern, not a built text such as
    // 0/0/0. The last pattern covers the case where the separator is missing from it.
    for (const char* p : {"dd/MM/yyyy", "M/d/yy", "yyyy-MM-dd", "dd.MM.yy", "yyyyMMdd"}) {
        const QString pattern = QString::fromLatin1(p);
        // Takes the separator from the pattern itself. For yyyyMMdd the choice falls through to a
        // point, which that pattern does not contain.
        const QString sep = pattern.contains(u'/') ? "/" : pattern.contains(u'-') ? "-" : ".";
        QTest::newRow(qPrintable("0 under " + pattern)) << sep << pattern << 0 << "N/A";
    }
}

void DatesTest::dateText()
{
    QFETCH(QString, separator);
    QFETCH(QString, pattern);
    QFETCH(int, date);
    QFETCH(QString, expected);
    RegionalGuard guard(regional(separator, pattern));
    QCOMPARE(DateText(date), expected);
    // The settings must also read back exactly as given, even when the separator is empty or
    // absent from the pattern: DateText copes with the mismatch, the settings are not adjusted to
    // hide it.
    QCOMPARE(DateSeparator(), separator);
    QCOMPARE(ShortDatePattern(), pattern);
}

void DatesTest::parseDate_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    // Two-digit years turn over between 29 and 30: 00 to 29 belong to the 2000s and 30 to 99 to
    // the 1900s. This row and the next sit on either side of that edge.
    QTest::newRow("yy 29 -> 2029") << "dd/MM/yy" << "01/02/29" << QDate(2029, 2, 1);
    QTest::newRow("yy 30 -> 1930") << "dd/MM/yy" << "01/02/30" << QDate(1930, 2, 1);
    // The leap day also proves the century: 29 February exists in 2000 but not in 1900, so a wrong
    // choice would give an invalid date.
    QTest::newRow("yy 00 -> 2000") << "dd/MM/yy" << "29/02/00" << QDate(2000, 2, 29);
    QTest::newRow("yy 99 -> 1999") << "M/d/yy" << "12/31/99" << QDate(1999, 12, 31);
    // The pattern fixes the order of the fields, not their width. The year may have two or four
    // digits under either form, and day and month may drop or carry a leading zero.
    QTest::newRow("four-digit year under yy") << "dd/MM/yy" << "6/8/2005" << QDate(2005, 8, 6);
    QTest::newRow("two-digit year under yyyy") << "dd/MM/yyyy" << "6/8/05" << QDate(2005, 8, 6);
    QTest::newRow("no leading zeros") << "dd/MM/yyyy" << "6/8/2005" << QDate(2005, 8, 6);
    QTest::newRow("leading zeros under M/d") << "M/d/yyyy" << "08/06/2005" << QDate(2005, 8, 6);
    QTest::newRow("blanks around") << "yyyy-MM-dd" << " 2005-08-06 " << QDate(2005, 8, 6);
    // From here to the trailing junk row, text that does not fit as a whole must give an invalid
    // QDate, not a partly read one: 06/08/2005x is refused although it starts with a good date.
    QTest::newRow("wrong separator") << "dd/MM/yyyy" << "06.08.2005" << QDate();
    QTest::newRow("not a day") << "dd/MM/yyyy" << "31/02/2005" << QDate();
    QTest::newRow("empty") << "dd/MM/yyyy" << "" << QDate();
    QTest::newRow("words") << "dd/MM/yyyy" << "today" << QDate();
    QTest::newRow("three-digit year") << "dd/MM/yyyy" << "06/08/205" << QDate();
    QTest::newRow("trailing junk") << "dd/MM/yyyy" << "06/08/2005x" << QDate();
    // With nothing between the fields, only their widths can split the text: 2005, 08, 06.
    QTest::newRow("fields run together") << "yyyyMMdd" << "20050806" << QDate(2005, 8, 6);
    QTest::newRow("trailing separator left off") << "yyyy. MM. dd." << "2005.8.6"
                                                 << QDate(2005, 8, 6);
}

void DatesTest::parseDate()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const QString sep = pattern.contains(u'/') ? "/" : pattern.contains(u'-') ? "-" : ".";
    RegionalGuard guard(regional(sep, pattern));
    QCOMPARE(Regional::parseDate(text), expected);
    // A valid date must survive being written and read again. This holds for the yy patterns too
    // because the valid dates in the table lie between 1930 and 2029; 1 February 1930 is written
    // 01/02/30 and comes back as 1930.
    if (expected.isValid())
        QCOMPARE(Regional::parseDate(Regional::formatDate(expected)), expected);
}

void DatesTest::monthAbbreviation_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("expected");
    // Months outside 1 to 12 give an empty text; the rows 0, 13 and -1 probe just past both ends
    // and below zero.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "JAN";
    QTest::newRow("6") << 6 << "JUN";
    QTest::newRow("12") << 12 << "DEC";
    QTest::newRow("13") << 13 << "";
    QTest::newRow("-1") << -1 << "";
}

void DatesTest::monthAbbreviation()
{
    QFETCH(int, month);
    QFETCH(QString, expected);
    // Independent of the user's language.
    QLocale::setDefault(QLocale(QLocale::German));
    // December is abbreviated Dez in German, so an abbreviation taken from the default locale
    // would fail the row for 12.
    QCOMPARE(MonthAbbreviation(static_cast<int16_t>(month)), expected);
    // The default locale is shared by the whole process, so it is set to C again before the next
    // row or test runs.
    QLocale::setDefault(QLocale::c());
}

void DatesTest::localeFallback_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QChar>("decimal");

    // The fallback replaces the date pattern and its separator together. The decimal sign still
    // comes from the locale, which the Bulgarian row shows: dd/MM/yyyy beside a decimal comma.
    QTest::newRow("C: named month -> fallback") << QLocale::c() << "/" << "dd/MM/yyyy" << QChar('.');
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "/" << "M/d/yy"
                           << QChar('.');
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "." << "dd.MM.yy"
                           << QChar(',');
    QTest::newRow("bg_BG: quoted text -> fallback")
        << QLocale(QLocale::Bulgarian, QLocale::Bulgaria) << "/" << "dd/MM/yyyy" << QChar(',');
    QTest::newRow("ar_EG: direction marks dropped")
        << QLocale(QLocale::Arabic, QLocale::Egypt) << "/" << "d/M/yyyy" << QChar(0x066B);
    QTest::newRow("hu_HU: blanks and a trailing separator")
        << QLocale(QLocale::Hungarian, QLocale::Hungary) << "." << "yyyy. MM. dd." << QChar(',');
    QTest::newRow("sv_SE") << QLocale(QLocale::Swedish, QLocale::Sweden) << "-" << "yyyy-MM-dd"
                           << QChar(',');
}

void DatesTest::localeFallback()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, separator);
    QFETCH(QString, pattern);
    QFETCH(QChar, decimal);
    const RegionalSettings s = Regional::fromLocale(locale);
    QCOMPARE(s.shortDatePattern, pattern);
    QCOMPARE(s.dateSeparator, separator);
    QCOMPARE(s.decimalSeparator, decimal);
    // If both signs were the same, a text such as 1,234 could be read as 1234 or as 1.234.
    QVERIFY(s.groupSeparator != s.decimalSeparator);

    // Whatever the locale, the settings give readable, numeric dates.
    RegionalGuard guard(s);
    // For a yy pattern this passes through the two-digit year: under en_US the text is 8/6/05, and
    // 05 must come back as 2005.
    QCOMPARE(Regional::parseDate(DateText(20050806)), QDate(2005, 8, 6));
}

void DatesTest::numbers_data()
{
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<QChar>("group");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("point") << QChar('.') << QChar(',') << "1234.5" << true << 1234.5;
    QTest::newRow("point, grouped") << QChar('.') << QChar(',') << "1,234.5" << true << 1234.5;
    QTest::newRow("comma") << QChar(',') << QChar('.') << "1234,5" << true << 1234.5;
    QTest::newRow("comma, grouped") << QChar(',') << QChar('.') << "1.234,5" << true << 1234.5;
    QTest::newRow("comma, space grouped") << QChar(',') << QChar(0xA0) << "1 234,5" << true
                                          << 1234.5;
    // The point is neither the decimal nor the group sign here, so the text is refused, not read
    // as 15. In the comma, grouped row above the point is the group sign and is accepted.
    QTest::newRow("point under comma") << QChar(',') << QChar(' ') << "1.5" << false << 0.0;
    QTest::newRow("negative") << QChar('.') << QChar(',') << "-0.25" << true << -0.25;
    QTest::newRow("empty") << QChar('.') << QChar(',') << "" << false << 0.0;
    QTest::newRow("letters") << QChar('.') << QChar(',') << "12a" << false << 0.0;
}

void DatesTest::numbers()
{
    QFETCH(QChar, decimal);
    QFETCH(QChar, group);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    RegionalGuard guard(regional("/", "dd/MM/yyyy", decimal, group));
    // Starts as the opposite of the expected flag, so a parseNumber that never sets it fails the
    // row.
    bool good = !ok;
    QCOMPARE(Regional::parseNumber(text, &good), value);
    QCOMPARE(good, ok);
    if (ok) {
        // Two decimals lose nothing for the accepted values, 1234.5 and -0.25, so the written text
        // must read back to the same number.
        const QString written = Regional::formatNumber(value, 2);
        QVERIFY2(written.contains(decimal), qPrintable(written));
        QCOMPARE(Regional::parseNumber(written, &good), value);
        QVERIFY(good);
    }
}

// One yyyymmdd number through every form: the calendar check, the QDate
// (invalid for what is no real date), back to the number, the ISO text and
// reading that text back.
void DatesTest::dateForms_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("iso");

    QTest::newRow("plain") << 20240105 << true << "2024-01-05";
    QTest::newRow("leap day of a leap year") << 20240229 << true << "2024-02-29";
    QTest::newRow("leap day of 2000") << 20000229 << true << "2000-02-29";
    // 1900 divides by 100 but not by 400 and has no leap day; 2000 in the row above divides by 400
    // and has one.
    QTest::newRow("no leap day in 1900") << 19000229 << false << "1900-02-29";
    QTest::newRow("no leap day in 2023") << 20230229 << false << "2023-02-29";
    QTest::newRow("31 April") << 20240431 << false << "2024-04-31";
    QTest::newRow("31 December") << 20241231 << true << "2024-12-31";
    QTest::newRow("month 13") << 20241301 << false << "2024-13-01";
    // The ISO text is made from the digits without a calendar check, so an impossible day still
    // appears in it. Only the number 0, in the next row, gives an empty text.
    QTest::newRow("day 0") << 20240100 << false << "2024-01-00";
    QTest::newRow("no date") << 0 << false << "";
}

void DatesTest::dateForms()
{
    QFETCH(int, number);
    QFETCH(bool, real);
    QFETCH(QString, iso);
    QCOMPARE(isRealDate(number), real);
    const QDate date = dateFromNumber(number);
    QCOMPARE(date.isValid(), real);
    // An invalid QDate turns into 0, so an impossible number does not survive the trip: 20230229
    // becomes an invalid date and then 0.
    QCOMPARE(dateNumber(date), real ? number : 0);
    QCOMPARE(QString::fromStdString(IsoDateText(number)), iso);
    // Reading checks the calendar although writing does not: 2023-02-29 must give an invalid date,
    // equal to the one made from the number.
    QCOMPARE(dateFromIsoText(iso), date);
}

QTEST_GUILESS_MAIN(DatesTest)
#include "tst_dates.moc"
