// The byte-level pieces: MBF floats, the shortest-decimal rule, CYYMMDD
// dates and Windows-1252 text.
#include "Format.h"
#include "metastock/DateNumber.h"

#include <QtTest>

#include <bit>
#include <climits>
#include <cmath>
#include <random>

using namespace metastock::detail;

namespace {
// Takes the bytes in the order they stand in a file, so the tables can be written as a hex dump
// reads. The last byte lands in the top eight bits of the result, which is where MBF keeps its
// exponent.
uint32_t bytesLE(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    const uint8_t b[4] = {b0, b1, b2, b3};
    return get32(b);
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills a
// table, and its partner then runs once per row, taking the columns with QFETCH by the same names
// and types. A renamed column or a changed type must therefore be changed in both slots.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void mbf_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<uint>("stored");
        QTest::newRow("0") << 0.0f << uint(bytesLE(0, 0, 0, 0));
        QTest::newRow("1") << 1.0f << uint(bytesLE(0x00, 0x00, 0x00, 0x81));
        QTest::newRow("-1") << -1.0f << uint(bytesLE(0x00, 0x00, 0x80, 0x81));
        QTest::newRow("0.5") << 0.5f << uint(bytesLE(0x00, 0x00, 0x00, 0x80));
        // How a row is worked out: 10 is 1.25 * 2^3. The exponent byte is 3 + 129 = 0x84, the
        // leading 1 is implied, and the fraction .25 is 0x200000 in the low 23 bits, giving 00 00
        // 20 84. The sign is bit 23, just above the fraction, so -10 turns 0x20 into 0xa0.
        QTest::newRow("10") << 10.0f << uint(bytesLE(0x00, 0x00, 0x20, 0x84));
        QTest::newRow("-10") << -10.0f << uint(bytesLE(0x00, 0x00, 0xa0, 0x84));
        QTest::newRow("79.97") << 79.97f << uint(bytesLE(0xa4, 0xf0, 0x1f, 0x87));
        QTest::newRow("1308.62") << 1308.62f << uint(bytesLE(0xd7, 0x93, 0x23, 0x8b));
        QTest::newRow("90500") << 90500.0f << uint(bytesLE(0x00, 0xc2, 0x30, 0x91));
        QTest::newRow("970923") << 970923.0f << uint(bytesLE(0xb0, 0x0a, 0x6d, 0x94));
        QTest::newRow("1040101") << 1040101.0f << uint(bytesLE(0x50, 0xee, 0x7d, 0x94));
        QTest::newRow("1240101") << 1240101.0f << uint(bytesLE(0x28, 0x61, 0x17, 0x95));
    }
    void mbf()
    {
        QFETCH(float, value);
        QFETCH(uint, stored);
        QCOMPARE(mbfToFloat(stored), value);
        // A filler that matches no row, so a conversion that returns true without storing a result
        // fails the comparison below.
        uint32_t out = 0xdeadbeef;
        QVERIFY(floatToMbf(value, out));
        QCOMPARE(uint(out), stored);
    }

    void mbfSpecialValues()
    {
        // Starts as something other than 0, so the zero expected for -0 has to be written by the
        // call.
        uint32_t out = 1;
        QVERIFY(floatToMbf(-0.0f, out));
        QCOMPARE(out, 0u);                                      // -0 is written as four zero bytes
        QCOMPARE(mbfToFloat(bytesLE(0x12, 0x34, 0x56, 0x00)), 0.0f);   // exponent 0 reads as 0
        // Exponent 2 would mean 2^-127, below the smallest normal float32, 2^-126, and it reads as
        // 0.
        QCOMPARE(mbfToFloat(bytesLE(0x00, 0x00, 0x00, 0x02)), 0.0f);   // an old converter's zero
        QVERIFY(!doubleToMbf(std::nan(""), out));
        QVERIFY(!doubleToMbf(INFINITY, out));
        QVERIFY(!doubleToMbf(-INFINITY, out));
        // 2e38 still fits a float32, whose limit is about 3.4e38, but MBF ends just below 2^127,
        // about 1.701e38. The 1.7e38 further down is just inside that limit and must be accepted.
        QVERIFY(!doubleToMbf(2e38, out));                      // beyond MBF's range
        QVERIFY(!doubleToMbf(1e300, out));
        QVERIFY(doubleToMbf(1.7e38, out));
        QCOMPARE(double(mbfToFloat(out)), double(1.7e38f));
        // Every MBF exponent and sign round-trips through float32.
        for (uint32_t x = 3; x <= 255; ++x) {
            for (uint32_t s = 0; s <= 1; ++s) {
                // The fraction pattern leaves bit 23 clear, so it can't disturb the sign put there
                // by s. Comparing whole words then shows a lost bit in any of the three parts.
                const uint32_t m = (x << 24) | (s << 23) | 0x2a5a5a;
                QVERIFY(floatToMbf(mbfToFloat(m), out));
                QCOMPARE(out, m);
            }
        }
    }

    void shortestDecimal_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("expected");
        // Plain widening of 79.97f gives about 79.9700012; the expected double is the one nearest
        // to the short decimal that names the same float.
        QTest::newRow("79.97") << 79.97f << 79.97;
        QTest::newRow("28.5818") << 28.5818f << 28.5818;
        QTest::newRow("8.585") << 8.585f << 8.585;
        QTest::newRow("0.01") << 0.01f << 0.01;
        QTest::newRow("-3.3") << -3.3f << -3.3;
        QTest::newRow("1713") << 1713.0f << 1713.0;
        // Floats near this value are 8 apart, so 123456790 would also lead back to the same float.
        // The exact value 123456792 is expected instead.
        QTest::newRow("123456789") << 123456789.0f << 123456792.0;   // written out in full
        QTest::newRow("1e9") << 1e9f << 1e9;
        QTest::newRow("1e-7") << 1e-7f << 1e-7;
        QTest::newRow("3e37") << 3e37f << 3e37;
    }
    void shortestDecimal()
    {
        QFETCH(float, value);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a relative difference of about 1e-12. Plain widening of 79.97f
        // is off by about 1.5e-8, so it would still be caught.
        QCOMPARE(shortestDouble(value), expected);
    }

    // The fast path must agree with to_chars/from_chars everywhere.
    void shortestDecimalMatchesReference()
    {
        // The fixed seed makes each run draw the same numbers, so a mismatch can be reproduced.
        std::mt19937 rng(12345);
        std::uniform_int_distribution<uint32_t> any;
        std::uniform_int_distribution<int> cents(0, 20000000);
        int mismatches = 0;
        auto check = [&](float f) {
            // Random bit patterns include NaN and the infinities, which have no decimal form to
            // compare.
            if (!std::isfinite(f))
                return;
            const double a = shortestDouble(f), b = shortestDoubleReference(f);
            // The counter goes up for each mismatch, but only the first five are printed. The
            // check on the total comes after the loops, since a QCOMPARE inside the lambda would
            // return from the lambda alone and not end the test.
            if (a != b && mismatches++ < 5)
                qWarning("mismatch for %.9g: %.17g vs %.17g", double(f), a, b);
        };
        for (int i = 0; i < 2000000; ++i) {
            check(std::bit_cast<float>(any(rng)));
            check(static_cast<float>(cents(rng) / 100.0));    // price-like values
            check(static_cast<float>(cents(rng) / 10000.0));
            check(static_cast<float>(cents(rng)) * 97.0f);    // large volumes
        }
        // Every float of [1, 2) and [8192, 16384): the densest decimal cases.
        for (uint32_t b = std::bit_cast<uint32_t>(1.0f); b < std::bit_cast<uint32_t>(2.0f); b += 7)
            check(std::bit_cast<float>(b));
        // Bit patterns of positive floats rise with their values, so counting integers walks the
        // range in order. The step of 7 visits about 1.2 million of its 2^23 patterns.
        for (uint32_t b = std::bit_cast<uint32_t>(8192.0f); b < std::bit_cast<uint32_t>(16384.0f); b += 7)
            check(std::bit_cast<float>(b));
        QCOMPARE(mismatches, 0);
    }

    void cyymmdd_data()
    {
        QTest::addColumn<int>("date");
        QTest::addColumn<float>("stored");
        QTest::newRow("1900-01-01") << 19000101 << 101.0f;
        QTest::newRow("1999-12-31") << 19991231 << 991231.0f;
        QTest::newRow("2000-01-01") << 20000101 << 1000101.0f;
        QTest::newRow("2004-01-01") << 20040101 << 1040101.0f;
        // The stored number is the date minus 19000000: 20240101 becomes 1240101. The difference
        // stays below 2^24, where float32 holds each whole number exactly, while the full date
        // lies above it.
        QTest::newRow("2024-01-01") << 20240101 << 1240101.0f;   // 20240100 in float32
        QTest::newRow("2024-02-29") << 20240229 << 1240229.0f;
        QTest::newRow("2099-12-31") << 20991231 << 1991231.0f;
        QTest::newRow("1850-06-15") << 18500615 << -499385.0f;  // before 1900: negative
    }
    void cyymmdd()
    {
        QFETCH(int, date);
        QFETCH(float, stored);
        int32_t out = 0;
        QVERIFY(cyymmddToDate(stored, out));
        QCOMPARE(out, date);
        // The 1850 row is checked for reading only; the way back is tested from 1900 on.
        if (date >= 19000101)
            QCOMPARE(dateToCyymmdd(date), stored);
    }

    void badDates()
    {
        int32_t out = 0;
        QVERIFY(!cyymmddToDate(1040101.5f, out));    // not whole
        QVERIFY(!cyymmddToDate(1041301.0f, out));    // month 13
        QVERIFY(!cyymmddToDate(1040100.0f, out));    // day 0
        QVERIFY(!cyymmddToDate(1e9f, out));
        QVERIFY(!cyymmddToDate(std::nanf(""), out));
        QVERIFY(isCalendarDate(20240229));
        QVERIFY(!isCalendarDate(20230229));
        QVERIFY(isCalendarDate(20000229));
        QVERIFY(!isCalendarDate(19000229));
        // A real day, yet refused: isCalendarDate also limits the years to 1900 through 2099, as
        // the next line shows for the other end.
        QVERIFY(!isCalendarDate(18991231));
        QVERIFY(!isCalendarDate(21000101));
        QVERIFY(!isCalendarDate(20240431));
        QVERIFY(parseDateText(" 20240105 ", out));
        QCOMPARE(out, 20240105);
        QVERIFY(!parseDateText("2024015", out));
        QVERIFY(!parseDateText("2024-1-5", out));
        QVERIFY(parseDateNumber("0", out));
        QCOMPARE(out, 0);
    }

    // Date numbers: built only from real days of the years 1 to 9999, so an
    // absurd year gives 0 instead of wrapping into another date.
    void dateNumbers_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        // The number is year * 10000 + month * 100 + day, so year 1 gives 10101. The storable
        // column is narrower than a non-zero number: 18991231 is a date, but not one that can be
        // stored.
        QTest::addColumn<int>("number");   // 0: no date
        QTest::addColumn<bool>("storable");
        QTest::newRow("2024-01-05") << 2024 << 1 << 5 << 20240105 << true;
        QTest::newRow("leap day") << 2024 << 2 << 29 << 20240229 << true;
        QTest::newRow("no leap day") << 2023 << 2 << 29 << 0 << false;
        QTest::newRow("2000 leap") << 2000 << 2 << 29 << 20000229 << true;
        QTest::newRow("1900 not leap") << 1900 << 2 << 29 << 0 << false;
        QTest::newRow("first storable") << 1900 << 1 << 1 << 19000101 << true;
        QTest::newRow("last storable") << 2099 << 12 << 31 << 20991231 << true;
        QTest::newRow("before 1900") << 1899 << 12 << 31 << 18991231 << false;
        QTest::newRow("after 2099") << 2100 << 1 << 1 << 21000101 << false;
        QTest::newRow("year 1") << 1 << 1 << 1 << 10101 << false;
        QTest::newRow("year 9999") << 9999 << 12 << 31 << 99991231 << false;
        QTest::newRow("year 0") << 0 << 1 << 1 << 0 << false;
        QTest::newRow("year 10000") << 10000 << 1 << 1 << 0 << false;
        // Multiplied out, this year would give 2300000101, above the 32-bit limit of 2147483647,
        // so the year has to be refused before the number is built.
        QTest::newRow("year 230000") << 230000 << 1 << 1 << 0 << false;
        QTest::newRow("year INT_MAX") << INT_MAX << 12 << 31 << 0 << false;
        QTest::newRow("year INT_MIN") << INT_MIN << 1 << 1 << 0 << false;
        QTest::newRow("month 13") << 2024 << 13 << 1 << 0 << false;
        QTest::newRow("month 0") << 2024 << 0 << 1 << 0 << false;
        QTest::newRow("day 0") << 2024 << 1 << 0 << 0 << false;
        QTest::newRow("April 31") << 2024 << 4 << 31 << 0 << false;
        QTest::newRow("day INT_MAX") << 2024 << 1 << INT_MAX << 0 << false;
    }
    void dateNumbers()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(int, number);
        QFETCH(bool, storable);
        QCOMPARE(metastock::dateNumber(year, month, day), number);
        QCOMPARE(metastock::isDate(number), number != 0);
        QCOMPARE(metastock::isStorableDate(number), storable);
        // The two range checks must agree on each row, including the rows whose number is 0.
        QCOMPARE(isCalendarDate(number), storable);
        // Only a real date can be split back into its parts. The second pair of parentheses keeps
        // the commas inside the braces from being taken as separators of macro arguments.
        if (number != 0)
            QVERIFY((metastock::splitDate(number) == metastock::DateParts{year, month, day}));
    }

    // Day arithmetic: every day of the years 1 to 9999 in turn, against
    // day-by-day counting; the ends give 0.
    void dateDays()
    {
        // These are checked while compiling, so the functions must stay constexpr. Day 0 is
        // 1970-01-01, and weekdays run from 1 for Monday to 7 for Sunday.
        static_assert(metastock::dayIndex(19700101) == 0);
        static_assert(metastock::dateFromDayIndex(0) == 19700101);
        static_assert(metastock::addDays(20240228, 2) == 20240301);
        static_assert(metastock::daysBetween(20231231, 20240101) == 1);
        static_assert(metastock::weekday(20240105) == 5);   // a Friday
        static_assert(metastock::weekday(19700101) == 4);
        static_assert(metastock::dateNumber(230000, 1, 1) == 0);
        int32_t expected = 10101;   // 0001-01-01
        int64_t index = metastock::dayIndex(expected);
        QCOMPARE(index, int64_t(-719162));
        int mismatches = 0, weekdayFaults = 0;
        int previousWeekday = metastock::weekday(expected);
        QCOMPARE(previousWeekday, 1);   // 0001-01-01 was a Monday
        for (int y = 1; y <= 9999; ++y)
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= metastock::daysInMonth(y, m); ++d) {
                    const int32_t n = metastock::dateNumber(y, m, d);
                    // Both directions are tested for each day, and a day adds at most 1 to the
                    // count. Counting here and comparing after the loops avoids millions of
                    // QCOMPARE calls.
                    mismatches += metastock::dayIndex(n) != index || metastock::dateFromDayIndex(index) != n;
                    const int wd = metastock::weekday(n);
                    // The next weekday is previous % 7 + 1, so 7 wraps to 1. The first day is a
                    // special case because previousWeekday already holds its own weekday, 1, and
                    // the formula would ask for 2.
                    weekdayFaults += wd != (index == -719162 ? 1 : previousWeekday % 7 + 1);
                    previousWeekday = wd;
                    ++index;
                }
        QCOMPARE(mismatches, 0);
        QCOMPARE(weekdayFaults, 0);
        // The last ++index left it one past 9999-12-31, the first index with no date.
        QCOMPARE(metastock::dateFromDayIndex(index), 0);          // after 9999-12-31
        QCOMPARE(metastock::dateFromDayIndex(-719163), 0);        // before 0001-01-01
        QCOMPARE(metastock::addDays(99991231, 1), 0);
        QCOMPARE(metastock::addDays(10101, -1), 0);
        // Adding this to a day index would overflow a signed 64-bit integer, which is undefined in
        // C++, so the bounds have to be tested without doing the sum first.
        QCOMPARE(metastock::addDays(20240105, INT64_MAX), 0);
        QCOMPARE(metastock::addDays(20240105, INT64_MIN), 0);
        QCOMPARE(metastock::addDays(20240230, 1), 0);             // no date to start from
        // The second number has seven digits and splits into year 202, month 40, day 10, which is
        // no date.
        QCOMPARE(metastock::daysBetween(20240105, 2024010), 0);
        QCOMPARE(metastock::weekday(20240230), 0);
    }

    // Every byte maps to one character and back; nothing is lost.
    void cp1252RoundTrip()
    {
        std::string all;
        // Byte 0 is left out, since NUL is refused on write. Byte b therefore stands at index b -
        // 1, and substr(0x1f) below begins at the space, 0x20.
        for (int b = 1; b < 256; ++b)
            all += static_cast<char>(b);
        const std::string utf8 = cp1252ToUtf8(all);
        // 0x81 has no character in Windows-1252 and maps to the control character of the same
        // number, which lets it come back as the same byte.
        QCOMPARE(cp1252ToUtf8("\x80\x9f\xe9\x81"), std::string("\u20ac\u0178\u00e9\u0081"));
        std::string back, bad;
        // Control characters are refused on write; check the rest.
        std::string printable = all.substr(0x1f);
        // The string now starts at 0x20, so this index is that of DEL, 0x7f, the one control
        // character below 0x80 still in it.
        printable.erase(printable.begin() + (0x7f - 0x20));
        QVERIFY(utf8ToCp1252(cp1252ToUtf8(printable), back, bad));
        QCOMPARE(back, printable);
        QVERIFY(utf8.size() > all.size());
        // Text from the files goes back whole, control characters included.
        QCOMPARE(utf8ToFileText(utf8), all);
    }

    void cp1252Refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CJK") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80");
        // U+0080 is refused because byte 0x80 already stands for the euro sign. Writing it as that
        // byte would turn it into another character when read back.
        QTest::newRow("C1 without a byte") << QByteArray("\xc2\x80");
        QTest::newRow("broken UTF-8") << QByteArray("A\xc3");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf");
        // The length is given because the constructor would otherwise stop at the NUL and leave
        // just "A", which is valid text.
        QTest::newRow("NUL") << QByteArray("A\0B", 3);
    }
    void cp1252Refusals()
    {
        QFETCH(QByteArray, text);
        std::string out, bad;
        QVERIFY(!utf8ToCp1252(std::string_view(text.constData(), size_t(text.size())), out, bad));
        QVERIFY(!bad.empty());
    }

    void textFields()
    {
        const uint8_t spaces[6] = {'A', 'B', ' ', ' ', ' ', ' '};
        const uint8_t nuls[6] = {'A', 'B', 0, 'x', 'y', 0};
        // Fills the field with no terminator, so the length passed in is the only thing that ends
        // the text.
        const uint8_t full[6] = {'A', 'B', 'C', 'D', 'E', 'F'};
        QCOMPARE(fieldText(spaces, 6), std::string_view("AB"));
        QCOMPARE(fieldText(nuls, 6), std::string_view("AB"));   // garbage after the NUL is dropped
        QCOMPARE(fieldText(full, 6), std::string_view("ABCDEF"));
    }

    void layouts()
    {
        Layout l;
        // Each set bit stands for one field of four bytes. This set holds seven, with the date at
        // 0, open at 4 and open interest last at 24.
        QVERIFY(layoutFromBitset(0x7f, l));
        QCOMPARE(int(l.fields), 7);
        QCOMPARE(int(l.offset[ColOpen]), 4);
        QCOMPARE(int(l.offset[ColOpenInt]), 24);
        QVERIFY(!l.has(ColTime));
        // Bit 7 is the time and bit 6 the open interest. Trading one for the other keeps seven
        // fields, but the time goes right after the date and moves the prices and volume up by
        // four bytes, so volume ends at 24.
        QVERIFY(layoutFromBitset(0xbf, l));
        QCOMPARE(int(l.offset[ColTime]), 4);
        QCOMPARE(int(l.offset[ColVolume]), 24);
        QVERIFY(!l.has(ColOpenInt));
        // Without bit 5 there is no open, and high moves up to offset 4. Offsets follow the column
        // order and not the bit order, so they can't be read off a bit's position.
        QVERIFY(layoutFromBitset(0x1f, l));
        QVERIFY(!l.has(ColOpen));
        QCOMPARE(int(l.offset[ColHigh]), 4);
        QVERIFY(!layoutFromBitset(0x7e, l));   // no date
        QVERIFY(!layoutFromBitset(0x0f, l));   // 4 fields
        // With seven fields the flag decides between the two layouts above: true gives the one
        // with a time. Nine fields can't be expressed in eight bits, and the answer is 0.
        QCOMPARE(int(bitsetForFields(7, true)), 0xbf);
        QCOMPARE(int(bitsetForFields(9, false)), 0);
    }
};

// Runs the tests without creating an application object, so a test that needs an event loop would
// need another main macro. The .moc include after it is required because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_APPLESS_MAIN(TestFormat)
#include "tst_metastock_format.moc"
