#include "export/core/CsvRecordFormat.h"

#include "common/Csv.h"
#include "common/DateFormatter.h"
#include "common/NumberText.h"
#include "common/Windows1252.h"

#include <metastock/Record.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillon::exporter {

namespace {

// Most text passes through unchanged; CsvWriter comes in just for bytes that its own test says
// need quotes.
QByteArray quoted(QByteArrayView bytes)
{
    if (!CsvWriter::needsQuotes(bytes, ','))
        return bytes.toByteArray();
    CsvWriter writer(',');
    writer.addField(bytes);
    return writer.take();
}

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Significant digits of a number in fixed notation.
int significantDigits(const char* begin, const char* end)
{
    int digits = 0;
    bool leading = true;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            continue;
        if (leading && *p == '0')
            continue;
        leading = false;
        ++digits;
    }
    // Zeros ending a whole number count as places, not as digits.
    if (!std::memchr(begin, '.', size_t(end - begin)))
        for (const char* p = end - 1; p >= begin && *p == '0' && digits > 0; --p)
            --digits;
    return digits;
}

// The shortest text of the value rounded to 15 significant digits (of the
// value itself when it has no more); returns its end.
char* writeGeneral(char* out, double value)
{
    char* end = WriteNumber(out, value);
    if (end - out > 15 && significantDigits(out, end) > 15) {
        char rounded[64];
        std::snprintf(rounded, sizeof rounded, "%.15g", value);
        end = WriteNumber(out, std::strtod(rounded, nullptr));
    }
    return end;
}

} // namespace

// Each run of "y" outside quotes, whatever its length, becomes one "yyyy": "d.M.yy 'yy'" gives
// "d.M.yyyy 'yy'". A doubled quote flips the state twice and so leaves it as it was.
QString FourDigitYears(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u'y') {
            out += c;
            ++i;
            continue;
        }
        while (i < pattern.size() && pattern[i] == u'y')
            ++i;
        out += QStringLiteral("yyyy");
    }
    return out;
}

struct CsvRecordFormat::Impl {
    DateFormatter dates;
    bool asciiDates = true;
    QByteArray decimal;    // the decimal separator in Windows-1252
    bool pointDecimal = true;
    // The separator is one byte that needs no quotes (numbers are then
    // written in place), or one that always does (',' most often).
    bool simpleDecimal = true;
    bool quotedDecimal = false;
    // Dates can hold a character that asks for quotes.
    bool datesMayNeedQuotes = false;

    // The number's field at out; returns its end.
    char* writeNumber(char* out, double value) const;

    // Recent numbers' fields (prices repeat from line to line), keyed by the
    // double's bits; all ones (a NaN) never comes from the reader.
    static constexpr int kBits = 15;
    // One cached field, stored as it appears in the line, with separator and quotes applied. That
    // holds because the separator never changes during the life of the object.
    struct Slot {
        uint64_t key = ~uint64_t(0);
        uint8_t length = 0;
        char text[23] = {};
    };
    // 4096 slots, one possible place per value; a value that lands on an occupied slot replaces
    // what was there.
    std::unique_ptr<Slot[]> cache{new Slot[1 << kBits]};

    Impl(const RegionalSettings& r) : dates(r.dateSeparator, FourDigitYears(r.shortDatePattern))
    {
        asciiDates = isAscii(r.dateSeparator) && isAscii(r.shortDatePattern);
        const QChar sep = r.decimalSeparator.isNull() ? QChar(u'.') : r.decimalSeparator;
        decimal = toWindows1252(QString(sep));
        pointDecimal = decimal == ".";
        // The separator is tested between two digits, as it will stand in a field: "1,5" needs
        // quotes, "1.5" does not.
        const QByteArray probe = QByteArray("1") + decimal + "5";
        simpleDecimal = decimal.size() == 1 && decimal != "\"";
        quotedDecimal = CsvWriter::needsQuotes(probe, ',');
        const QByteArray dateText = toWindows1252(r.dateSeparator + r.shortDatePattern);
        datesMayNeedQuotes = dateText.contains(',') || dateText.contains('"') || dateText.contains(' ') ||
                             dateText.contains('\t') || dateText.contains('\r') || dateText.contains('\n');
    }
};

char* CsvRecordFormat::Impl::writeNumber(char* out, double value) const
{
    char* end = writeGeneral(out, value);
    if (pointDecimal)
        return end;
    char* point = out;
    while (point < end && *point != '.')
        ++point;
    // A whole number has no point, so it goes out without quotes even when the separator is a
    // comma.
    if (point == end)
        return end;
    if (!simpleDecimal) {
        QByteArray text(out, end - out);
        text.replace(text.indexOf('.'), 1, decimal);
        text = quoted(text);
        std::memcpy(out, text.constData(), size_t(text.size()));
        return out + text.size();
    }
    *point = decimal[0];
    if (!quotedDecimal)
        return end;
    // With a comma, 1.5 is first "1,5" in bytes 0 to 2. The move shifts it to 1 to 3, the quotes
    // go to bytes 0 and 4, and the field ends 5 bytes after its start.
    std::memmove(out + 1, out, size_t(end - out));
    *out = '"';
    end[1] = '"';
    return end + 2;
}

CsvRecordFormat::CsvRecordFormat(const RegionalSettings& regional) : d(new Impl(regional)) {}

CsvRecordFormat::~CsvRecordFormat()
{
    delete d;
}

QByteArray CsvRecordFormat::field(const QString& text)
{
    return quoted(toWindows1252(text));
}

QByteArray CsvRecordFormat::numberText(double value) const
{
    // The same size that lineRoom allows for one number.
    char text[2 * kNumberTextMax + 3];
    char* const end = writeGeneral(text, value);
    QByteArray out(text, end - text);
    if (!d->pointDecimal) {
        const qsizetype point = out.indexOf('.');
        if (point >= 0)
            out.replace(point, 1, d->decimal);
    }
    return out;
}

// An upper bound, not the exact length. The prefix counts as it is because it is already quoted;
// each of the five numbers has its comma, two quotes and doubled text, and the last 2 bytes are CR
// LF.
qsizetype CsvRecordFormat::lineRoom(qsizetype prefixSize)
{
    // A quoted field can be twice its text and two more.
    return prefixSize + 2 * DateFormatter::kBufferSize + 2 + 5 * (2 * qsizetype(kNumberTextMax) + 3) + 2;
}

// Grows the array to the upper bound, writes in place, then cuts it back to the real end.
void CsvRecordFormat::appendRecord(QByteArray& out, const QByteArray& prefix, const metastock::Record& r)
{
    const qsizetype at = out.size();
    out.resize(at + lineRoom(prefix.size()));
    char* const end = writeRecord(out.data() + at, prefix, r);
    out.resize(end - out.constData());
}

char* CsvRecordFormat::writeRecord(char* out, const QByteArray& prefix, const metastock::Record& r)
{
    std::memcpy(out, prefix.constData(), size_t(prefix.size()));
    out += prefix.size();
    // The date: straight into the line when it needs neither quotes nor
    // conversion.
    if (d->asciiDates && !d->datesMayNeedQuotes) {
        const qsizetype n = d->dates.write(r.date, out, DateFormatter::kBufferSize);
        // A length above the buffer size means the date did not fit; the slower path below then
        // writes over the same place.
        if (n <= DateFormatter::kBufferSize) {
            out += n;
            return writeNumbers(out, r);
        }
    }
    char date[DateFormatter::kBufferSize];
    const qsizetype n = d->dates.write(r.date, date, sizeof date);
    QByteArrayView dateBytes;
    QByteArray converted;
    // ASCII bytes are the same in UTF-8 and Windows-1252, so such a date needs no conversion.
    if (n <= qsizetype(sizeof date) && (d->asciiDates || isAscii(QString::fromUtf8(date, n)))) {
        dateBytes = QByteArrayView(date, n);
    } else {
        converted = toWindows1252(d->dates.text(r.date));
        // The cut keeps the date within the share of the line that lineRoom reserves, even when
        // quoting doubles it.
        if (converted.size() > DateFormatter::kBufferSize)
            converted.truncate(DateFormatter::kBufferSize);
        dateBytes = converted;
    }
    if (d->datesMayNeedQuotes && CsvWriter::needsQuotes(dateBytes, ',')) {
        const QByteArray q = quoted(dateBytes);
        std::memcpy(out, q.constData(), size_t(q.size()));
        out += q.size();
    } else {
        std::memcpy(out, dateBytes.data(), size_t(dateBytes.size()));
        out += dateBytes.size();
    }
    return writeNumbers(out, r);
}

char* CsvRecordFormat::writeNumbers(char* out, const metastock::Record& r)
{
    const double values[5] = {r.open, r.high, r.low, r.close, r.volume};
    for (const double v : values) {
        *out++ = ',';
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        // The multiplication spreads the bits and the shift keeps the top 12, giving an index from
        // 0 to 4095. Comparing the full bits afterwards tells apart values that share a slot, 0.0
        // and -0.0 included.
        Impl::Slot& slot = d->cache[size_t((bits * 0x9E3779B97F4A7C15ull) >> (64 - Impl::kBits))];
        if (slot.key == bits) {
            // Copies all 23 bytes even for a shorter field, so the free room must cover them. The
            // surplus is overwritten by what follows or lies beyond the returned end.
            std::memcpy(out, slot.text, sizeof slot.text);   // fixed size: inlined
            out += slot.length;
            continue;
        }
        char* const end = d->writeNumber(out, v);
        const size_t length = size_t(end - out);
        // A field longer than 23 bytes is written but not cached, and the slot keeps its former
        // value.
        if (length <= sizeof slot.text) {
            slot.key = bits;
            slot.length = uint8_t(length);
            std::memcpy(slot.text, out, length);
        }
        out = end;
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace quillon::exporter
