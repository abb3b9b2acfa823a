#pragma once
// yyyymmdd dates as DateText writes them, for the places that write one per
// record (the datasheet, the export, chart labels). The separator and the
// short date pattern are read once, when the formatter is made, and turned
// into a list of fields and fixed text; each date is then written with
// integer arithmetic and no parsing.
//
// The result is DateText's, character for character, under the settings the
// formatter was made with: the dates the prepared form covers (real dates of
// the years 1000-9999, under a pattern of d, dd, M, MM, yy, yyyy and
// characters other than letters, digits and quotes, where DateText's own
// walk gives the pattern's text) are written directly; every other date, and
// every date under another pattern, goes through DateTextWith.
#include "common/Dates.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace quillon {

namespace date_formatter_detail {

// "00" .. "99".
struct Pairs {
    char digits[200];
    constexpr Pairs() : digits()
    {
        for (int i = 0; i < 100; ++i) {
            digits[2 * i] = static_cast<char>('0' + i / 10);
            digits[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
inline constexpr Pairs kPairs;

inline void putPair(char* out, int value)
{
    std::memcpy(out, kPairs.digits + 2 * value, 2);
}

// n bytes (at most a few dozen) without a call for the usual lengths.
inline void copySmall(char* out, const char* from, size_t n)
{
    if (n >= 8 && n <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + n - 4, from + n - 4, 4);
    } else {
        std::memcpy(out, from, n);
    }
}

} // namespace date_formatter_detail

class DateFormatter {
public:
    // Under the regional settings in force now.
    DateFormatter();
    DateFormatter(const QString& separator, const QString& pattern);

    QString text(int32_t yyyymmdd) const;
    // Appends the text to out.
    void appendTo(QString& out, int32_t yyyymmdd) const;
    // Writes the text as UTF-8 into out, without a terminating NUL, when it
    // fits into capacity bytes, and returns its length either way (nothing
    // is written when it is larger than capacity). kBufferSize bytes hold
    // every date of the prepared form.
    qsizetype write(int32_t yyyymmdd, char* out, qsizetype capacity) const;
    static constexpr qsizetype kBufferSize = 64;

    // True when the pattern was turned into the prepared form (dates outside
    // it still go through DateTextWith).
    bool isPrepared() const { return prepared_; }
    // True when this date is written by the prepared form.
    bool covers(int32_t yyyymmdd) const;

private:
    // The pattern as steps: fields and runs of fixed text.
    enum Kind : uint8_t { Text, Day, Day2, Month, Month2, Year2, Year4 };
    struct Step {
        Kind kind;
        uint8_t start, length;  // Text: its characters in pattern_
    };
    // What the steps give for one class of dates (day and month of one or
    // two digits): the text with the fields' places left as they are, and
    // where each field's digits go: one or two digits of the day, the
    // month, the year's last two or its first two.
    enum Value : uint8_t { DayValue, MonthValue, YearLow, YearHigh };
    struct Poke {
        Value value;
        uint8_t width, at8, at16;
    };
    static constexpr int kMaxSteps = 12;
    static constexpr int kMaxPokes = 2 * kMaxSteps;
    static constexpr int kMaxLength = 48;  // UTF-16 units of one text
    struct Layout {
        bool ready = false;
        uint8_t length8 = 0, length16 = 0, pokes = 0;
        Poke poke[kMaxPokes] = {};
        char text8[kMaxLength * 3] = {};
        char16_t text16[kMaxLength] = {};
    };

    bool compile(Step* steps, int& count) const;
    bool lay(const Step* steps, int count, int dayDigits, int monthDigits, Layout& out) const;
    // The date's class when it is a real date of the years 1000-9999 whose
    // class is prepared; -1 otherwise.
    int fastClass(int32_t yyyymmdd, int (&values)[4]) const;
    static void emit16(const Layout& l, char16_t* out, const int (&values)[4]);
    qsizetype writeOther(int32_t yyyymmdd, char* out, qsizetype capacity) const;

    QString separator_;
    QString pattern_;
    bool prepared_ = false;
    Layout layout_[4];
};

inline int DateFormatter::fastClass(int32_t date, int (&values)[4]) const
{
    using namespace date_formatter_detail;
    if (date < 10000101 || date > 99991231 || !isRealDate(date))
        return -1;
    const int year = yearOf(date);
    const int month = monthOf(date);
    const int day = dayOf(date);
    const int c = (day >= 10 ? 2 : 0) | (month >= 10 ? 1 : 0);
    if (!layout_[c].ready)
        return -1;
    values[DayValue] = day;
    values[MonthValue] = month;
    values[YearHigh] = year / 100;
    values[YearLow] = year - values[YearHigh] * 100;
    return c;
}

inline qsizetype DateFormatter::write(int32_t date, char* out, qsizetype capacity) const
{
    using namespace date_formatter_detail;
    int values[4];
    const int c = fastClass(date, values);
    if (c < 0)
        return writeOther(date, out, capacity);
    const Layout& l = layout_[c];
    if (l.length8 <= capacity) {
        copySmall(out, l.text8, l.length8);
        for (int i = 0; i < l.pokes; ++i) {
            const Poke& p = l.poke[i];
            if (p.width == 2)
                putPair(out + p.at8, values[p.value]);
            else
                out[p.at8] = static_cast<char>('0' + values[p.value]);
        }
    }
    return l.length8;
}

} // namespace quillon
