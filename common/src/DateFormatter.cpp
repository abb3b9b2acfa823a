/*
 * Writes yyyymmdd dates quickly by copying a prepared text and putting the digits in, with the
 * result DateTextWith would give. The constructor turns the pattern into steps, lays them out once
 * for each of four classes of dates, and marks a layout ready only when sample dates come out the
 * same as from DateTextWith. Afterwards fastClass picks the layout for a date and splits the date
 * into values; where it gives a negative class, text and appendTo go the slow way through
 * DateTextWith.
 */
#include "common/DateFormatter.h"

#include "common/Regional.h"

#include <cstring>

namespace quillon {

namespace {

using namespace date_formatter_detail;

// Each value owns two neighbouring entries of the table: 7 takes entries 14 and 15.
inline void putPair(char16_t* out, int value)
{
    out[0] = static_cast<char16_t>(kPairs.digits[2 * value]);
    out[1] = static_cast<char16_t>(kPairs.digits[2 * value + 1]);
}

template <typename Char>
inline void putDigit(Char* out, int value)
{
    *out = static_cast<Char>('0' + value);
}

} // namespace

DateFormatter::DateFormatter()
    : DateFormatter(Regional::current().dateSeparator, Regional::current().shortDatePattern)
{
}

DateFormatter::DateFormatter(const QString& separator, const QString& pattern)
    : separator_(separator), pattern_(pattern)
{
    Step steps[kMaxSteps];
    int count = 0;
    if (!compile(steps, count))
        return;
    // Which classes of dates the layouts write as DateText does. For a
    // pattern of number fields DateText's result depends on the date only
    // through the number of digits of day and month (the years here have
    // four), so a few dates of each class settle it for the whole class.
    struct Probe {
        int day, month;
    };
    static constexpr Probe probes[4][3] = {
        {{3, 2}, {7, 8}, {1, 9}},        // day 1-9, month 1-9
        {{3, 10}, {8, 12}, {1, 11}},     // day 1-9, month 10-12
        {{13, 2}, {28, 8}, {31, 1}},     // day 10-31, month 1-9
        {{13, 10}, {28, 12}, {30, 11}},  // day 10-31, month 10-12
    };
    static constexpr int years[3] = {1964, 2057, 9998};
    // Bit 2 of c stands for a two-digit day and bit 1 for a two-digit month, in the order of the
    // rows of probes: 5 March is class 0, 5 November 1, 12 March 2 and 12 November 3.
    for (int c = 0; c < 4; ++c) {
        Layout& l = layout_[c];
        if (!lay(steps, count, (c & 2) ? 2 : 1, (c & 1) ? 2 : 1, l))
            continue;
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) {
            const Probe p = probes[c][i];
            const int32_t date = dateNumber(years[i], p.month, p.day);
            // emit16 uses a poke's Value as the index into this array, so the order matters. The
            // year is split in two pairs: 1964 gives 64, then 19.
            const int values[4] = {p.day, p.month, years[i] % 100, years[i] / 100};
            QString mine(l.length16, Qt::Uninitialized);
            emit16(l, reinterpret_cast<char16_t*>(mine.data()), values);
            same = mine == DateTextWith(date, separator_, pattern_);
        }
        l.ready = same;
        prepared_ = true;
    }
}

// The pattern as steps: the fields d, dd, M, MM, yy and yyyy, and runs of
// other characters that are no letter, digit or quote. Anything else leaves
// the formatter unprepared.
bool DateFormatter::compile(Step* steps, int& count) const
{
    const qsizetype n = pattern_.size();
    if (n > kMaxLength)
        return false;
    for (qsizetype i = 0; i < n;) {
        // Tested before the step is taken, so count never runs past the caller's array.
        if (count == kMaxSteps)
            return false;
        const QChar c = pattern_.at(i);
        Step& step = steps[count++];
        step.start = static_cast<uint8_t>(i);
        qsizetype run = 1;
        if (c.isLetter()) {
            while (i + run < n && pattern_.at(i + run) == c)
                ++run;
            // "dd.MM.yyyy" becomes five steps: Day2, Text, Month2, Text, Year4. Longer runs such
            // as "ddd" or "MMM" ask for names, which digits put into a fixed text cannot give, so
            // they are refused.
            if (c == u'd' && run <= 2)
                step.kind = run == 1 ? Day : Day2;
            else if (c == u'M' && run <= 2)
                step.kind = run == 1 ? Month : Month2;
            else if (c == u'y' && (run == 2 || run == 4))
                step.kind = run == 2 ? Year2 : Year4;
            else
                return false;
        } else {
            step.kind = Text;
            // Back to 0 because the loop tests the first character too; it may itself be a quote
            // or a digit.
            run = 0;
            while (i + run < n && !pattern_.at(i + run).isLetter()) {
                const QChar t = pattern_.at(i + run);
                // A quote starts literal text in a Qt pattern. Half of a surrogate pair could not
                // be encoded alone, and lay turns each UTF-16 unit into UTF-8 by itself.
                if (t == u'\'' || t.isDigit() || t.isSurrogate())
                    return false;
                ++run;
            }
        }
        step.length = static_cast<uint8_t>(run);
        i += run;
    }
    return true;
}

// Builds the UTF-16 and UTF-8 forms side by side, with zeros where digits go and a poke for each
// number. "d.M.yyyy" with a one-digit day and a two-digit month gives "0.00.0000": the day at 0,
// the month at 2, the year's pairs at 5 and 7.
bool DateFormatter::lay(const Step* steps, int count, int dayDigits, int monthDigits,
                        Layout& l) const
{
    int at8 = 0, at16 = 0;
    for (int s = 0; s < count; ++s) {
        const Step& step = steps[s];
        if (step.kind == Text) {
            for (int k = 0; k < step.length; ++k) {
                if (at16 == kMaxLength)
                    return false;
                const char16_t u = pattern_.at(step.start + k).unicode();
                l.text16[at16++] = u;
                // The two positions drift apart on characters outside ASCII: U+00B7 is one UTF-16
                // unit but the two bytes C2 B7, so a poke needs an offset for each form.
                if (u < 0x80) {
                    l.text8[at8++] = static_cast<char>(u);
                } else if (u < 0x800) {
                    l.text8[at8++] = static_cast<char>(0xC0 | (u >> 6));
                    l.text8[at8++] = static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    l.text8[at8++] = static_cast<char>(0xE0 | (u >> 12));
                    l.text8[at8++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    l.text8[at8++] = static_cast<char>(0x80 | (u & 0x3F));
                }
            }
            continue;
        }
        int width = 2;
        if (step.kind == Day)
            width = dayDigits;
        else if (step.kind == Month)
            width = monthDigits;
        else if (step.kind == Year4)
            width = 4;
        if (at16 + width > kMaxLength)
            return false;
        // One offset serves both forms because a digit is one unit in either.
        auto poke = [&](Value v, int w, int offset) {
            l.poke[l.pokes++] = Poke{v, static_cast<uint8_t>(w), static_cast<uint8_t>(at8 + offset),
                                     static_cast<uint8_t>(at16 + offset)};
        };
        switch (step.kind) {
        case Day:
        case Day2: poke(DayValue, width, 0); break;
        case Month:
        case Month2: poke(MonthValue, width, 0); break;
        case Year2: poke(YearLow, 2, 0); break;
        default:
            // A four-digit year goes in as two pairs, so that no poke is wider than two digits:
            // 2057 puts 20 at offset 0 and 57 at offset 2.
            poke(YearHigh, 2, 0);
            poke(YearLow, 2, 2);
            break;
        }
        for (int k = 0; k < width; ++k) {
            l.text16[at16++] = u'0';
            l.text8[at8++] = '0';
        }
    }
    if (at8 > kBufferSize)
        return false;
    l.length8 = static_cast<uint8_t>(at8);
    l.length16 = static_cast<uint8_t>(at16);
    return true;
}

// out must have room for length16 units; no terminator is written. The copy fills every unit,
// which is why callers may pass uninitialised text.
void DateFormatter::emit16(const Layout& l, char16_t* out, const int (&values)[4])
{
    std::memcpy(out, l.text16, l.length16 * sizeof(char16_t));
    for (int i = 0; i < l.pokes; ++i) {
        const Poke& p = l.poke[i];
        if (p.width == 2)
            putPair(out + p.at16, values[p.value]);
        else
            putDigit(out + p.at16, values[p.value]);
    }
}

// Asks the same question as text and appendTo, so the answer tells which way they will go; the
// values are dropped.
bool DateFormatter::covers(int32_t date) const
{
    int values[4];
    return fastClass(date, values) >= 0;
}

QString DateFormatter::text(int32_t date) const
{
    int values[4];
    const int c = fastClass(date, values);
    if (c < 0)
        return DateTextWith(date, separator_, pattern_);
    const Layout& l = layout_[c];
    QString out(l.length16, Qt::Uninitialized);
    emit16(l, reinterpret_cast<char16_t*>(out.data()), values);
    return out;
}

void DateFormatter::appendTo(QString& out, int32_t date) const
{
    int values[4];
    const int c = fastClass(date, values);
    if (c < 0) {
        out += DateTextWith(date, separator_, pattern_);
        return;
    }
    const Layout& l = layout_[c];
    const qsizetype at = out.size();
    // The string grows before data() is taken, since growing may move its buffer.
    out.resize(at + l.length16);
    emit16(l, reinterpret_cast<char16_t*>(out.data() + at), values);
}

// Returns the size the UTF-8 text needs, whether or not it fitted. A result above capacity means
// that nothing was written to out; otherwise that many bytes were, without a terminating zero.
qsizetype DateFormatter::writeOther(int32_t date, char* out, qsizetype capacity) const
{
    const QByteArray text = DateTextWith(date, separator_, pattern_).toUtf8();
    if (text.size() <= capacity)
        std::memcpy(out, text.constData(), static_cast<size_t>(text.size()));
    return text.size();
}

} // namespace quillon
