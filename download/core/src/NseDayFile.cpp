/*
 * Parses the exchange's two daily CSV texts, share prices and index closings, into rows.
 * forEachLine hands out lines, splitLine cuts them into fields and column finds the wanted ones by
 * header name, so the column order may change. The first line that is not blank has to be the
 * header; without the needed columns the file stays invalid and carries an error. A bad row after
 * that is counted and left out, and the rest is still read. Fields are views that hold only until
 * the next splitLine call, so what a row keeps is copied.
 */
#include "download/core/NseDayFile.h"

#include "common/Windows1252.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quillon {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits one CSV line into fields. Quoted fields keep their commas; a doubled
// quote inside one is a quote. Fields are views into line, or into scratch
// when they had to be unquoted.
void splitLine(std::string_view line, std::vector<std::string_view>& fields, std::vector<std::string>& scratch)
{
    fields.clear();
    scratch.clear();
    // Without a quote in the line, the fields are views straight into it and no text is copied.
    if (line.find('"') == std::string_view::npos) {
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            if (comma == std::string_view::npos) {
                // The text after the last comma is a field too, even when empty: "a,b," gives
                // three.
                fields.push_back(trim(line.substr(start)));
                return;
            }
            fields.push_back(trim(line.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    // Slow path: quotes.
    scratch.reserve(line.size() / 2 + 1); // views into scratch must stay put
    std::vector<std::string> texts;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // The quoted text "A ""B"", C" gives the one field A "B", C.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            texts.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    texts.push_back(std::move(field));
    scratch = std::move(texts);
    // The views are taken last, once scratch has its final strings: moving a short std::string can
    // move its characters as well.
    for (const std::string& t : scratch)
        fields.push_back(trim(t));
}

// The most a data file's single-precision field holds, with a margin.
constexpr double kLargestStored = 1.0e38;

enum class Field { Number, NotANumber, OutOfRange };

// Sorts a field into a usable number, no number, or one beyond the range. The whole field must
// parse, so "12abc" and "1,234" are NotANumber. v is to be used only when Number comes back.
Field classify(std::string_view s, double& v)
{
    if (s.empty())
        return Field::NotANumber;
    // std::from_chars does not take a leading plus sign.
    if (s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value that a double cannot hold, such as 1e400.
    if (ec == std::errc::result_out_of_range)
        return Field::OutOfRange;
    // from_chars also reads "inf" and "nan"; isfinite turns them away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return Field::NotANumber;
    if (std::fabs(v) >= kLargestStored)
        return Field::OutOfRange;
    return Field::Number;
}

std::optional<double> number(std::string_view s)
{
    double v = 0;
    if (classify(s, v) != Field::Number)
        return std::nullopt;
    return v;
}

// Reads one to four decimal digits, or gives -1. The limit of four keeps v at 9999 or below, so it
// cannot overflow.
int digits(std::string_view s)
{
    if (s.empty() || s.size() > 4)
        return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Gives 1 to 12 for a three-letter English month in either case; text of another length is read as
// digits, so "07" gives 7. A result of -1, or a number such as 13, makes the QDate built from it
// invalid.
int monthOf(std::string_view s)
{
    static constexpr const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (s.size() != 3)
        return digits(s);
    char up[3];
    for (int i = 0; i < 3; ++i)
        up[i] = (s[i] >= 'a' && s[i] <= 'z') ? char(s[i] - 'a' + 'A') : s[i];
    for (int m = 0; m < 12; ++m)
        if (up[0] == names[m][0] && up[1] == names[m][1] && up[2] == names[m][2])
            return m + 1;
    return -1;
}

// "23-MAR-2021", "2-JAN-1995", "2024-07-08", "01-01-2024".
QDate parseDate(std::string_view s)
{
    const size_t a = s.find('-');
    if (a == std::string_view::npos)
        return QDate();
    const size_t b = s.find('-', a + 1);
    if (b == std::string_view::npos)
        return QDate();
    const std::string_view p1 = s.substr(0, a), p2 = s.substr(a + 1, b - a - 1), p3 = s.substr(b + 1);
    // Four characters in front mean year first; otherwise the year has to be a last part of four
    // characters. "23-MAR-21" is therefore no date.
    if (p1.size() == 4)
        return QDate(digits(p1), digits(p2), digits(p3));
    if (p3.size() != 4)
        return QDate();
    return QDate(digits(p3), monthOf(p2), digits(p1));
}

// Calls visit for each line, without its line end, until visit returns false. A last line without
// a newline is still handed out; an empty text calls nothing.
template <typename Visit>
void forEachLine(const QByteArray& text, Visit visit)
{
    const std::string_view all(text.constData(), static_cast<size_t>(text.size()));
    size_t start = 0;
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3; // a UTF-8 byte-order mark
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!visit(line))
            return;
        start = end + 1;
    }
}

// The series a symbol's row is taken from, best first: EQ, then BE, BZ,
// SM, ST (an equity moved between them is the same instrument), then any
// other.
int seriesRank(std::string_view series)
{
    static constexpr std::string_view order[] = {"EQ", "BE", "BZ", "SM", "ST"};
    for (int i = 0; i < 5; ++i)
        if (series == order[i])
            return i;
    return 5;
}

// Index of the first header field equal to one of the names, ignoring ASCII case, or -1. Passing
// old and new names together lets one call serve both layouts.
int column(const std::vector<std::string_view>& header, std::initializer_list<std::string_view> names)
{
    for (size_t i = 0; i < header.size(); ++i)
        for (std::string_view n : names) {
            const std::string_view h = header[i];
            if (h.size() != n.size())
                continue;
            bool same = true;
            for (size_t k = 0; k < h.size() && same; ++k) {
                char x = h[k], y = n[k];
                if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
                if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
                same = x == y;
            }
            if (same)
                return static_cast<int>(i);
        }
    return -1;
}

} // namespace

bool looksLikeHtml(const QByteArray& body)
{
    // Only the first 512 bytes are looked at. Text that begins with '<' after blanks counts, so
    // XML is taken for HTML too.
    const QByteArray start = body.left(512).trimmed().toLower();
    return start.startsWith('<') || start.contains("<html") || start.contains("<!doctype");
}

namespace {

// The day file's rows; with day given, only the rows of that day.
struct ScanFacts {
    bool hasDateColumn = false;
    int rowsOfDay = 0; // rows that carry the day asked for
};

// day may be null: then the date of a row does not matter. With a day, only matching rows reach
// the price checks and the others are counted in passed. facts lets the caller tell apart the
// reasons for an empty result.
NseDayFile scanDayFile(const QByteArray& text, const QDate* day, NsePassedOver& passed, ScanFacts& facts)
{
    NseDayFile file;
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    int cSymbol = -1, cSeries = -1, cIsin = -1, cOpen = -1, cHigh = -1, cLow = -1, cClose = -1, cVolume = -1, cDate = -1;
    int needed = 0;
    bool header = true;
    std::unordered_map<std::string, std::pair<size_t, int>> seen; // symbol -> row, its series rank
    seen.reserve(4096);
    // A guess of 100 bytes a row; a wrong one costs only a reallocation or some memory.
    file.rows.reserve(static_cast<size_t>(text.size() / 100));

    forEachLine(text, [&](std::string_view line) {
        if (trim(line).empty())
            return true;
        splitLine(line, fields, scratch);
        if (header) {
            cSymbol = column(fields, {"SYMBOL", "TckrSymb"});
            cSeries = column(fields, {"SERIES", "SctySrs"});
            cIsin = column(fields, {"ISIN"});
            cOpen = column(fields, {"OPEN", "OpnPric"});
            cHigh = column(fields, {"HIGH", "HghPric"});
            cLow = column(fields, {"LOW", "LwPric"});
            cClose = column(fields, {"CLOSE", "ClsPric"});
            cVolume = column(fields, {"TOTTRDQTY", "TtlTradgVol"});
            cDate = column(fields, {"TIMESTAMP", "TradDt"});
            if (cSymbol < 0 || cOpen < 0 || cHigh < 0 || cLow < 0 || cClose < 0 || cVolume < 0) {
                file.error = QStringLiteral("no day file: the columns SYMBOL, OPEN, HIGH, LOW, CLOSE and "
                                            "TOTTRDQTY (or their newer names) are missing");
                return false;
            }
            facts.hasDateColumn = cDate >= 0;
            // The highest index used, plus one: if the wanted column furthest right is at 8, a row
            // needs at least 9 fields. A missing SERIES is -1 and so does not count. ISIN is left
            // out, so a row too short for it is kept, with the ISIN empty.
            needed = std::max({cSymbol, cSeries, cOpen, cHigh, cLow, cClose, cVolume, day ? cDate : 0}) + 1;
            header = false;
            file.valid = true;
            return true;
        }
        if (static_cast<int>(fields.size()) < needed) {
            ++passed.cutShort;
            return true;
        }
        const std::string_view symbol = fields[cSymbol];
        const std::string_view series = cSeries >= 0 ? fields[cSeries] : std::string_view();
        if (series == "W1")
            return true; // never taken, and no fault of the file
        if (symbol.empty()) {
            ++passed.cutShort;
            return true;
        }
        QDate rowDate;
        if (cDate >= 0 && cDate < static_cast<int>(fields.size()))
            rowDate = parseDate(fields[cDate]);
        // Without a date column rowDate stays invalid and differs from a valid day, so the rows
        // end up here; readNseDayFile has to check hasDateColumn first to name the real reason.
        if (day && rowDate != *day) {
            ++passed.otherDay;
            return true;
        }
        ++facts.rowsOfDay;
        double v[5] = {};
        const int at[5] = {cOpen, cHigh, cLow, cClose, cVolume};
        // The row is dropped at its first bad value, so it is counted once. Index 4 is the volume,
        // the one value that must not be negative.
        for (int k = 0; k < 5; ++k) {
            const Field f = classify(fields[at[k]], v[k]);
            if (f == Field::NotANumber) {
                ++passed.notANumber;
                return true;
            }
            if (f == Field::OutOfRange || (k == 4 && v[k] < 0)) {
                ++passed.outOfRange;
                return true;
            }
        }
        if (!file.tradingDate.isValid())
            file.tradingDate = rowDate;
        const int rank = seriesRank(series);
        const std::string_view isin =
            cIsin >= 0 && cIsin < static_cast<int>(fields.size()) ? fields[cIsin] : std::string_view();
        NseDayRow row{std::string(symbol), v[0], v[1], v[2], v[3], v[4], std::string(series), std::string(isin)};
        // One row per symbol. If a symbol comes as BE (rank 1) and then as EQ (rank 0), the EQ row
        // takes the BE row's place in the list; on equal ranks the first row stands. The key is
        // copied from row.symbol before row is moved.
        auto [it, inserted] = seen.try_emplace(row.symbol, file.rows.size(), rank);
        if (inserted) {
            file.rows.push_back(std::move(row));
        } else if (rank < it->second.second) {
            file.rows[it->second.first] = std::move(row);
            it->second.second = rank;
        }
        return true;
    });
    // header is still true when no line with text was found; missing columns have already set
    // their own error.
    if (header && file.error.isEmpty())
        file.error = QStringLiteral("no day file: the answer is empty");
    return file;
}

// The name as the data files can store it: a character without a
// Windows-1252 form becomes '?', a control character a blank.
QString storableName(const QString& name, bool& replaced)
{
    replaced = false;
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // A surrogate pair is one character in two units, so it gives one '?' and not two.
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += QLatin1Char('?');
            ++i;
            replaced = true;
            continue;
        }
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) {
            // Control characters (C0, DEL, C1 as such): a blank.
            out += QLatin1Char(' ');
            replaced = true;
            continue;
        }
        bool ok = true;
        toWindows1252(QStringView(&c, 1), &ok);
        if (!ok || c.isSurrogate() || c == QChar::ReplacementCharacter) {
            out += QLatin1Char('?');
            replaced = true;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

NseDayFile parseNseDayFile(const QByteArray& text)
{
    NsePassedOver passed;
    ScanFacts facts;
    return scanDayFile(text, nullptr, passed, facts);
}

QString NsePassedOver::text() const
{
    // Two bad numbers and one short row give "3 rows passed over (2 not a number, 1 cut short)";
    // kinds with a count of zero are not named.
    const int n = total();
    if (n == 0)
        return QString();
    QStringList why;
    auto add = [&why](int count, const char* what) {
        if (count > 0)
            why << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
    };
    add(notANumber, "not a number");
    add(outOfRange, "out of range");
    add(otherDay, "of another day");
    add(cutShort, "cut short");
    return QStringLiteral("%1 row%2 passed over (%3)")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"))
        .arg(why.join(QStringLiteral(", ")));
}

// Reads the day file for one day. It fails if the header is not usable, if there is no date
// column, or if dated rows exist but none is of this day. A file with a good header and no rows
// succeeds with an empty list.
Outcome<NseDay> readNseDayFile(const QByteArray& text, const QDate& day)
{
    const QString noFile = QStringLiteral("no file of %1: ").arg(day.toString(Qt::ISODate));
    NseDay result;
    result.day = day;
    ScanFacts facts;
    NseDayFile file = scanDayFile(text, &day, result.passedOver, facts);
    if (!file.valid)
        return Failure(noFile + file.error);
    if (!facts.hasDateColumn)
        return Failure(noFile + QStringLiteral("the date column (TIMESTAMP, TradDt) is missing"));
    if (facts.rowsOfDay == 0 && result.passedOver.otherDay > 0)
        return Failure(noFile + QStringLiteral("its rows are of another day"));
    result.rows = std::move(file.rows);
    return result;
}

NseIndexFile parseNseIndexFile(const QByteArray& text)
{
    NseIndexFile file;
    std::vector<std::string_view> fields;
    std::vector<std::string> scratch;
    int cName = -1, cDate = -1, cOpen = -1, cHigh = -1, cLow = -1, cClose = -1, cVolume = -1;
    bool header = true;
    forEachLine(text, [&](std::string_view line) {
        if (trim(line).empty())
            return true;
        splitLine(line, fields, scratch);
        if (header) {
            cName = column(fields, {"Index Name"});
            cDate = column(fields, {"Index Date"});
            cOpen = column(fields, {"Open Index Value"});
            cHigh = column(fields, {"High Index Value"});
            cLow = column(fields, {"Low Index Value"});
            cClose = column(fields, {"Closing Index Value"});
            cVolume = column(fields, {"Volume"});
            if (cName < 0 || cDate < 0 || cClose < 0) {
                file.error = QStringLiteral("no index closing file: the columns Index Name, Index Date "
                                            "and Closing Index Value are missing");
                return false;
            }
            header = false;
            file.valid = true;
            return true;
        }
        const int n = static_cast<int>(fields.size());
        // Only name, date and closing value must be present; the other columns may be missing, in
        // the header or in a short row.
        if (n <= std::max({cName, cDate, cClose})) {
            ++file.passedOver;
            return true;
        }
        const auto close = number(fields[cClose]);
        const QDate date = parseDate(fields[cDate]);
        if (!close || !date.isValid() || fields[cName].empty()) {
            ++file.passedOver;
            return true;
        }
        // A value that is missing or no number takes the fallback: with a close of 100 and "-" for
        // the open, the row gets 100 as its open, and an unreadable volume becomes 0.
        auto value = [&](int c, double otherwise) {
            if (c < 0 || c >= n)
                return otherwise;
            return number(fields[c]).value_or(otherwise);
        };
        NseIndexRow row;
        row.name = storableName(QString::fromUtf8(fields[cName].data(), static_cast<qsizetype>(fields[cName].size())),
                                row.nameReplaced);
        // A name of nothing but control characters has turned into blanks by now.
        if (row.name.trimmed().isEmpty()) {
            ++file.passedOver;
            return true;
        }
        row.date = date;
        row.close = *close;
        row.open = value(cOpen, *close);
        row.high = value(cHigh, *close);
        row.low = value(cLow, *close);
        row.volume = value(cVolume, 0);
        if (row.volume < 0) {
            ++file.passedOver;
            return true;
        }
        // Counted only here, so names of rows passed over do not add to it.
        file.namesReplaced += row.nameReplaced ? 1 : 0;
        file.rows.push_back(std::move(row));
        return true;
    });
    if (header && file.error.isEmpty())
        file.error = QStringLiteral("no index closing file: the answer is empty");
    return file;
}

} // namespace quillon
