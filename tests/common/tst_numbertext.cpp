// The shortest-decimal number text: fixed cases, and agreement with
// std::to_chars (the definition of "shortest") over many values of the
// shapes prices and volumes take.
#include "common/Numbers.h"
#include "support/Fixtures.h"

#include <metastock/Decimal.h>
#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDir>
#include <QTest>

#include <bit>
#include <cfloat>

#include <charconv>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

namespace {

// Gives the expected text: std::to_chars without a precision picks the fewest digits that read
// back to the same double, and the fixed format keeps exponents out, so 0.0001 does not become
// 1e-04.
std::string Reference(double value)
{
    // True for both zeros. Without it negative zero would come out as -0, while the number text is
    // expected to drop that sign.
    if (value == 0)
        return "0";
    char buf[quillon::kNumberTextMax];
    // No terminator is written, so the returned end pointer bounds the string.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr);
}

// The double the data library hands out for a stored float: the shortest
// decimal of the float, read back as a double.
double FromFloat(float f)
{
    // For 79.97f the buffer holds 79.97 and the result is the double 79.97. A plain conversion
    // would carry the float's rounding along and give 79.97000122070312.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void fixedCases_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("price") << 79.97 << "79.97";
        QTest::newRow("whole") << 1713.0 << "1713";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("negative") << -1.5 << "-1.5";
        QTest::newRow("large volume") << 123456790.0 << "123456790";
        QTest::newRow("huge") << 1e20 << "100000000000000000000";
        QTest::newRow("small") << 0.0001 << "0.0001";
        QTest::newRow("below one") << 0.5 << "0.5";
        QTest::newRow("negative below one") << -0.0625 << "-0.0625";
        QTest::newRow("float noise kept in a double") << double(79.97f) << "79.97000122070312";
        QTest::newRow("seventeen digits") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("2^53") << 9007199254740992.0 << "9007199254740992";
        // Even at this size no exponent is used: 37 zeros follow the decimal point before the
        // first digit.
        QTest::newRow("tiny") << 1.17549435e-38 << "0.0000000000000000000000000000000000000117549435";
    }
    void fixedCases()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(quillon::NumberText(value)), text);
        char buf[quillon::kNumberTextMax];
        // WriteNumber returns the position after its last character, so the difference is the
        // length. Both entry points must give the same text.
        QCOMPARE(QString::fromLatin1(buf, quillon::WriteNumber(buf, value) - buf), text);
    }

    void agreesWithToChars_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("floats of every exponent") << 0;
        QTest::newRow("cents") << 1;
        QTest::newRow("decimals of prices") << 2;
        QTest::newRow("any double") << 3;
        QTest::newRow("whole volumes") << 4;
    }
    void agreesWithToChars()
    {
        QFETCH(int, shape);
        // A fixed seed per shape makes a failure repeatable and gives each shape its own sequence.
        std::mt19937_64 rng(12345 + shape);
        for (int i = 0; i < 200000; ++i) {
            double v = 0;
            const uint64_t r = rng();
            switch (shape) {
            case 0: {
                // The low 32 bits are taken as a float's bit pattern, which reaches very small and
                // very large values alike. Infinities and NaN have no decimal text and are
                // skipped.
                uint32_t bits = uint32_t(r);
                float f;
                std::memcpy(&f, &bits, 4);
                if (!std::isfinite(f))
                    continue;
                v = FromFloat(f);
                break;
            }
            case 1: v = FromFloat(float(double(r % 10000000) / 100.0)); break;
            // The divisor runs from 1 to 10 to the power 7: 7997 with an exponent of 2 gives
            // 79.97.
            case 2: v = FromFloat(float(double(r % 100000000) / std::pow(10.0, double((r >> 60) % 8)))); break;
            case 3: std::memcpy(&v, &r, 8); if (!std::isfinite(v)) continue; break;
            default: v = FromFloat(float(r % 4000000000ull)); break;
            }
            // Flips the sign for about half of the values, zero included, which brings in negative
            // zero as well.
            if (r & (1ull << 40))
                v = -v;
            const std::string expected = Reference(v);
            const std::string got = quillon::NumberText(v);
            // Stops at the first mismatch. The value is shown with 17 significant digits, enough
            // to identify the exact double.
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                     .arg(v, 0, 'g', 17)
                                     .arg(QString::fromStdString(got), QString::fromStdString(expected))));
        }
    }

    // The one-pass text of a stored float against the text of its double,
    // the way the dump wrote it before: byte for byte, over the shapes of
    // stored values, every cents price up to 100,000 and 1 M random floats.
    void floatTextIsTheDoubleText_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("random bits") << 0;
        QTest::newRow("cents") << 1;
        QTest::newRow("four decimals") << 2;
        QTest::newRow("large volumes") << 3;
        QTest::newRow("subnormals") << 4;
        QTest::newRow("every cents price to 100,000") << 5;
        QTest::newRow("the format's limits") << 6;
    }
    void floatTextIsTheDoubleText()
    {
        QFETCH(int, shape);
        std::mt19937_64 rng(777 + shape);
        std::vector<float> values;
        for (int i = 0; i < 1000000 && shape <= 4; ++i) {
            const uint64_t r = rng();
            float f = 0;
            switch (shape) {
            case 0: f = std::bit_cast<float>(uint32_t(r)); break;
            case 1: f = float(double(r % 100000000) / 100.0); break;
            case 2: f = float(double(r % 100000000) / 10000.0); break;
            case 3: f = float(r % 100000000000ull); break;
            default: f = std::bit_cast<float>(uint32_t(r % 0x800000u)); break;
            }
            values.push_back((r >> 63) ? -f : f);
        }
        if (shape == 5)
            for (int c = 0; c <= 10000000; ++c)
                values.push_back(float(c / 100.0));
        if (shape == 6)
            values = {0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, 16777216.0f, 16777215.0f,
                      16777218.0f, 8388607.5f, 0.01f, 0.001f, 1e-8f, 1e-9f, 1.7014117e38f, 2.9387359e-39f, 1e15f};
        CompareWriters(values);
    }

    // Every value of the fixture folders.
    void floatTextOfTheFixtures()
    {
        QUILLON_REQUIRE_FIXTURE("metastock");
        const QDir root(quillon::test::fixturePath("metastock"));
        std::vector<float> values;
        for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            metastock::SecurityReader reader;
            reader.OpenFolder(root.filePath(name).toStdString());
            std::vector<metastock::StoredRecord> records;
            while (reader.SecuritiesLeft() > 0) {
                reader.MoveNextSecurity();
                try {
                    reader.ReadStoredRecords(records);
                } catch (const metastock::Error&) {
                    continue;
                }
                for (const auto& r : records)
                    values.insert(values.end(), {r.open, r.high, r.low, r.close, r.volume, r.openInterest});
            }
        }
        QVERIFY(values.size() > 100);
        CompareWriters(values);
    }

private:
    static void CompareWriters(const std::vector<float>& values)
    {
        int mismatches = 0;
        for (const float f : values) {
            if (!std::isfinite(f))
                continue;
            char a[quillon::kNumberTextMax], b[quillon::kNumberTextMax];
            const std::string_view one(a, size_t(quillon::WriteFloatNumber(a, f) - a));
            const std::string_view two(b, size_t(quillon::WriteNumber(b, metastock::ShortestDecimal(f)) - b));
            if (one != two && mismatches++ < 5)
                qWarning("%.9g: %.*s, not %.*s", double(f), int(one.size()), one.data(), int(two.size()), two.data());
        }
        QCOMPARE(mismatches, 0);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
