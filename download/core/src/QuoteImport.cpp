/*
 * Reads daily price quotes from CSV text and writes them into one security of a MetaStock folder.
 * The work is split in two: parsing turns a file, standard input or a string into rows, and the
 * caller then passes these rows to the import. Parsing stops at the first bad line, so a caller
 * gets the rows of the whole text or an error, never a part. The import reads what the security
 * already holds before it writes, because the record limit and the kept open interests depend on
 * it. Inner functions report refusals by throwing ImportError, which the public functions at the
 * end turn into a Failure.
 */
#include "download/core/QuoteImport.h"

#include "common/Csv.h"
#include "common/RecordImport.h"

#include <metastock/Error.h>
#include <metastock/Limits.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::quotes {

namespace {

// Closes the message of failures after which the security is as it was; left out when a newly
// created security could not be removed again.
constexpr const char* kNothingImported = "Nothing was imported.";

// A refusal with a message for the user, thrown inside this file and
// handed out as an Outcome's failure.
struct ImportError {
    std::string message;
};

// Only the ASCII letters change, whatever the locale is; other bytes, such as those of UTF-8 text,
// pass through as they are.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "yyyy-mm-dd" -> yyyymmdd, or nothing when the text is not a real date.
std::optional<int32_t> ParseIsoDate(std::string_view s)
{
    // The length is tested first, so that positions 4 and 7 exist when they are read.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    // Gives -1 at the first character that is not a digit. The range checks on year, month and day
    // below all refuse that value, so no separate error path is needed.
    auto number = [&](size_t pos, size_t len) -> int {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = number(0, 4);
    const int m = number(5, 2);
    const int d = number(8, 2);
    if (y < 0 || m < 1 || m > 12 || d < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is known to be 1 to 12 here, which keeps the index inside the table. February 2024
    // gives 28 + 1 = 29 days, February 2023 gives 28, so 2023-02-29 is refused.
    const int days = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    if (d > days)
        return std::nullopt;
    // 2024-02-29 becomes 20240000 + 200 + 29 = 20240229. These integers sort in date order, and
    // dividing by 10000 gives the year back.
    return y * 10000 + m * 100 + d;
}

// The whole field must be a number: "12.5x" or "1,5" is refused rather than cut short.
// std::from_chars ignores the locale and takes no leading plus sign, so one is stripped first. It
// does accept "inf" and "nan", which is why the result is tested for being finite.
std::optional<double> ParseNumber(std::string_view s)
{
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+'))
            return std::nullopt;   // "+-5" is no number
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    // The files hold 32-bit floats: refuse what cannot be stored.
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e38)
        return std::nullopt;
    return v;
}

// The file's bytes, no more than kMaxQuoteFileBytes. Folders and devices
// are refused; pipes and FIFOs are read to their end.
std::string ReadQuoteBytes(const std::string& path)
{
    // Built up front because three checks below throw it. Shifting by 20 bits turns bytes into
    // whole megabytes.
    const std::string tooLarge = "The file \"" + path + "\" is larger than " +
                                 std::to_string(kMaxQuoteFileBytes >> 20) +
                                 " MB, more than the 65,534 records a security can hold take.";
    std::string text;
    if (path == "-") {
        char buf[65536];
        // The last block is usually shorter than the buffer, which makes read() report failure
        // although bytes arrived. The gcount() test keeps that tail; the next read then delivers
        // nothing and ends the loop.
        while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
            text.append(buf, size_t(std::cin.gcount()));
            if (text.size() > kMaxQuoteFileBytes)
                throw ImportError{tooLarge};
        }
        if (std::cin.bad())
            throw ImportError{"Cannot read the standard input."};
        return text;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ImportError{"Cannot open the file \"" + path + "\" (" + std::strerror(errno) + ")."};
    // Closes the descriptor on every way out, including the throws below. The messages are built
    // before it runs, so close() cannot change the errno they report.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ImportError{"Cannot read the file \"" + path + "\" (" + std::strerror(errno) + ")."};
    if (S_ISDIR(st.st_mode))
        throw ImportError{"\"" + path + "\" is a folder, not a file of quotes."};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        throw ImportError{"\"" + path + "\" is a device, not a file of quotes."};
    // Refuses a large regular file before reading it. The size is no use for a pipe, and a file
    // can grow while it is read, so the loop below counts the bytes as well.
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxQuoteFileBytes)
        throw ImportError{tooLarge};
    std::vector<char> buf(65536);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // A signal interrupted the call before any data arrived; this is no error, so the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ImportError{"Cannot read the file \"" + path + "\" (" + std::strerror(errno) + ")."};
        if (n == 0)
            break;
        text.append(buf.data(), size_t(n));
        if (text.size() > kMaxQuoteFileBytes)
            throw ImportError{tooLarge};
    }
    return text;
}

// The records the security holds now, by date: open interests to keep and
// the count the import adds to.
std::map<int32_t, double> StoredOpenInterests(const std::string& folder, const std::string& symbol)
{
    // Every stored date gets an entry, whatever its open interest, because the caller uses the
    // size of the map as the number of records. A metastock::Error from the reader passes through
    // to importQuotes, which converts it.
    std::map<int32_t, double> stored;
    metastock::SecurityReader reader;
    reader.OpenFolder(folder);
    reader.SelectSecurity(symbol);
    for (const metastock::Record& r : reader.ReadRecords())
        stored[r.date] = r.openInterest;
    return stored;
}

// Callers append their own full stop, so a message that already ends in one does not get two. Only
// one is removed.
std::string WithoutStop(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The path serves only as the prefix of error messages, as in "quotes.csv:7: ...".
std::vector<QuoteRow> parseQuoteText(std::string_view rest, const std::string& path)
{
    enum Column { kDate, kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest, kColumns };
    // Maps each column to its field position, with -1 for a column the file lacks. A header
    // "Close,Date" sets index[kClose] to 0 and index[kDate] to 1.
    std::array<int, kColumns> index{};
    index.fill(-1);
    size_t fieldCount = 0;
    bool haveLayout = false;

    std::vector<QuoteRow> rows;
    std::map<int32_t, size_t> lineOfDate;
    auto fail = [&](size_t line, const std::string& what) {
        return ImportError{path + ":" + std::to_string(line) + ": " + what};
    };

    // One row a line (LF, CR LF or a lone CR), quoted fields unescaped; a
    // quote left open ends with its line, so a broken line is reported as
    // such instead of swallowing the lines after it.
    CsvFormat format;
    format.quotedLineEnds = false;
    CsvReader reader(QByteArray(rest.data(), qsizetype(rest.size())), format);
    QList<QByteArrayView> cells;
    std::vector<std::string_view> fields;
    size_t lineNo = 0;
    while (reader.readRow(cells)) {
        lineNo = size_t(reader.line());
        if (reader.flaw() != CsvReader::Flaw::None)
            throw fail(size_t(reader.flawLine()), reader.flaw() == CsvReader::Flaw::UnclosedQuote
                                                      ? "a quoted field is not closed"
                                                      : "text follows a closing quote");
        // The fields are views and not copies, so they are rebuilt for each row and any text that
        // outlives it is copied into a string.
        fields.clear();
        for (const QByteArrayView f : cells)
            fields.emplace_back(f.data(), size_t(f.size()));

        if (!haveLayout) {
            haveLayout = true;
            // A first line "2024-01-02,10,..." is data, while "Day,Open" is a header and fails
            // below for lack of a Date column, which tells the user more than a complaint about a
            // bad date.
            bool namesDate = false;
            for (const auto& f : fields)
                namesDate = namesDate || Lower(f) == "date";
            // A first line that names no Date column and starts with a
            // digit is a row (a file without a header), to be checked as one.
            const bool header = namesDate || fields[0].empty() || fields[0].front() < '0' || fields[0].front() > '9';
            if (header) {
                // A header line: find the columns by name.
                for (size_t i = 0; i < fields.size(); ++i) {
                    const std::string name = Lower(fields[i]);
                    int column = -1;
                    if (name == "date")
                        column = kDate;
                    else if (name == "open")
                        column = kOpen;
                    else if (name == "high")
                        column = kHigh;
                    else if (name == "low")
                        column = kLow;
                    else if (name == "close")
                        column = kClose;
                    else if (name == "volume")
                        column = kVolume;
                    else if (name == "openinterest" || name == "open interest")
                        column = kOpenInterest;
                    if (column < 0)
                        continue;   // Adj Close and other columns are not imported
                    // Names are compared in lower case, so "Open" and "open" in one header count
                    // as the same column and are refused.
                    if (index[static_cast<size_t>(column)] >= 0)
                        throw fail(lineNo, "the column \"" + std::string(fields[i]) + "\" is named twice");
                    index[static_cast<size_t>(column)] = static_cast<int>(i);
                }
                // Volume and open interest are optional; without them a row keeps the values a new
                // QuoteRow starts with.
                for (auto [column, name] : {std::pair{kDate, "Date"}, {kOpen, "Open"}, {kHigh, "High"},
                                            {kLow, "Low"}, {kClose, "Close"}}) {
                    if (index[static_cast<size_t>(column)] < 0)
                        throw fail(lineNo, std::string("the header names no ") + name + " column");
                }
                // Ignored columns count too: each data line must have as many fields as the
                // header.
                fieldCount = fields.size();
                continue;
            }
            // No header: Date,Open,High,Low,Close,Volume.
            for (int c = kDate; c <= kVolume; ++c)
                index[static_cast<size_t>(c)] = c;
            // The open interest index stays at -1 in this layout. There is no continue here, since
            // this first line is itself a row and must go through the checks below.
            fieldCount = 6;
        }

        // Must come before any field is picked by index: every index is below fieldCount, so equal
        // counts keep the accesses below in range.
        if (fields.size() != fieldCount)
            throw fail(lineNo, "expected " + std::to_string(fieldCount) + " fields, found " +
                                   std::to_string(fields.size()));
        QuoteRow row;
        row.line = lineNo;
        const std::string_view dateField = fields[static_cast<size_t>(index[kDate])];
        const auto date = ParseIsoDate(dateField);
        if (!date)
            throw fail(lineNo, "\"" + std::string(dateField) + "\" is not a date (yyyy-mm-dd)");
        if (*date / 10000 < metastock::kFirstYear || *date / 10000 > metastock::kLastYear)
            throw fail(lineNo, "the date " + std::string(dateField) + " is outside the years " +
                                   std::to_string(metastock::kFirstYear) + " to " +
                                   std::to_string(metastock::kLastYear) + ", which a MetaStock file can hold");
        row.date = *date;
        const auto [known, inserted] = lineOfDate.emplace(row.date, lineNo);
        if (!inserted)
            throw fail(lineNo, "the date " + std::string(dateField) + " is also on line " +
                                   std::to_string(known->second));

        // This table and the targets below are indexed by Column and must keep the order of the
        // enum. The date slot of targets is null and never used, as the loop starts at kOpen.
        static constexpr const char* kNames[] = {"Date", "Open", "High", "Low", "Close", "Volume",
                                                 "OpenInterest"};
        double* targets[] = {nullptr, &row.open, &row.high, &row.low, &row.close, &row.volume,
                             &row.openInterest};
        for (int c = kOpen; c < kColumns; ++c) {
            const int at = index[static_cast<size_t>(c)];
            if (at < 0)
                continue;
            const std::string_view field = fields[static_cast<size_t>(at)];
            const auto value = ParseNumber(field);
            if (!value)
                throw fail(lineNo, std::string(kNames[c]) + " \"" + std::string(field) +
                                       "\" is not a number that can be stored");
            // Volume alone has a sign rule; prices and open interest may be negative.
            if (c == kVolume && *value < 0)
                throw fail(lineNo, "Volume \"" + std::string(field) + "\" is negative");
            *targets[c] = *value;
        }
        // Depends on the layout and not on the value, so it is the same for all rows of a file.
        // The import uses it to tell a given 0 from a missing column.
        row.hasOpenInterest = index[kOpenInterest] >= 0;
        // Tested before the row is added, so a file with exactly the maximum passes and the next
        // row is refused.
        if (rows.size() >= size_t(metastock::kMaxRecordsPerSecurity))
            throw fail(lineNo, "more than " + std::to_string(metastock::kMaxRecordsPerSecurity) +
                                   " records, the most a security can hold");
        rows.push_back(row);
    }
    // Reached for empty input and for a header with nothing after it.
    if (rows.empty())
        throw ImportError{path + ": no records to import (the file holds no data lines)."};
    return rows;
}

QuoteImportReport importQuotes(const std::string& folder, const std::string& symbol, const std::string& name,
                               const std::vector<QuoteRow>& rows, const std::string& source)
{
    auto unchanged = [](const std::string& why) {
        return ImportError{WithoutStop(why) + ".\n" + kNothingImported};
    };
    if (rows.empty())
        throw unchanged(source + ": no records to import");

    WriterSession session;
    bool existed = false;
    std::map<int32_t, double> stored;
    if (auto opened = session.open(QString::fromStdString(folder)); !opened)
        throw unchanged(opened.error().toStdString());
    const QString symbolText = QString::fromStdString(symbol);
    // The public wrapper catches only ImportError, so errors of the MetaStock library are
    // converted here. For a new security the map stays empty.
    try {
        existed = session.hasSecurity(symbolText);
        if (existed)
            stored = StoredOpenInterests(folder, symbol);
    } catch (const metastock::Error& e) {
        throw unchanged(e.what());
    }

    // Rows on a stored date replace that record and add nothing. With 100 stored records and 10
    // rows, 4 of them on stored dates, the total is 106.
    size_t total = stored.size();
    for (const QuoteRow& row : rows)
        if (!stored.count(row.date))
            ++total;
    if (total > size_t(metastock::kMaxRecordsPerSecurity))
        throw unchanged("The security " + symbol + " would hold " + std::to_string(total) +
                        " records; a security holds at most " +
                        std::to_string(metastock::kMaxRecordsPerSecurity) + ".");

    std::vector<PriceRecord> records;
    records.reserve(rows.size());
    for (const QuoteRow& row : rows) {
        PriceRecord r;
        r.date = row.date;
        r.open = row.open;
        r.high = row.high;
        r.low = row.low;
        r.close = row.close;
        r.volume = row.volume;
        r.openInterest = row.openInterest;
        // A file without the column must not wipe stored values: a date that holds 1200 keeps
        // 1200, and a new date gets 0.
        if (!row.hasOpenInterest) {
            const auto old = stored.find(row.date);
            r.openInterest = old != stored.end() ? old->second : 0.0;
        }
        records.push_back(r);
    }

    // All or nothing: on failure what was done is undone without writing it
    // (discarded, and a security created for the import deleted again).
    const auto imported = importRecords(session, symbolText, records, CreateIfMissing::Yes, {},
                                        QString::fromStdString(name));
    if (!imported) {
        // Asked while the session is still open. A security that was absent before and is present
        // now means the undo could not delete it, so the message must not claim that nothing was
        // imported.
        const bool left = !existed && session.hasSecurity(symbolText);
        (void)session.close(); // only index dates of other securities that were behind already
        if (left)
            throw ImportError{WithoutStop(imported.error().toStdString()) + "."};
        throw unchanged(imported.error().toStdString());
    }

    QuoteImportReport report;
    report.created = !existed;
    // Counts new and replaced records alike.
    report.records = rows.size();
    // The records are already imported at this point, so a failure to close is reported as a
    // warning and the import still counts as a success.
    if (auto closed = session.close(); !closed) // the index dates
        report.warnings.push_back(closed.error().toStdString());
    return report;
}

} // namespace

// The path "-" reads standard input, and errors then begin with "-:" and the line number.
// Exceptions other than ImportError, such as std::bad_alloc, are not caught and reach the caller.
Outcome<std::vector<QuoteRow>> ParseQuoteFile(const std::string& path)
{
    try {
        return parseQuoteText(ReadQuoteBytes(path), path);
    } catch (const ImportError& e) {
        return Failure(QString::fromStdString(e.message));
    }
}

// Opens no file: the path only labels the error messages.
Outcome<std::vector<QuoteRow>> ParseQuoteText(std::string_view text, const std::string& path)
{
    try {
        return parseQuoteText(text, path);
    } catch (const ImportError& e) {
        return Failure(QString::fromStdString(e.message));
    }
}

// Expects rows with distinct dates, as the parse functions deliver them. The source appears only
// in the message for an empty list of rows.
Outcome<QuoteImportReport> ImportQuotes(const std::string& folder, const std::string& symbol,
                                        const std::string& name, const std::vector<QuoteRow>& rows,
                                        const std::string& source)
{
    try {
        return importQuotes(folder, symbol, name, rows, source);
    } catch (const ImportError& e) {
        return Failure(QString::fromStdString(e.message));
    }
}

} // namespace quillon::quotes
