#include "CliCommands.h"
#include "DumpCsv.h"
#include "ExportCommand.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

namespace quillon::cli {

namespace {

// A failure with a message for the user; the command prints it and exits 1.
struct Failure {
    std::string message;
};

// Bad arguments; the command prints the message and the usage, and exits 2.
struct UsageError {
    std::string message;
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(Trim(line.substr(start)));
            break;
        }
        fields.push_back(Trim(line.substr(start, comma - start)));
        start = comma + 1;
    }
    for (auto& f : fields)
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
            f = f.substr(1, f.size() - 2);
    return fields;
}

bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "yyyy-mm-dd" -> yyyymmdd, or nothing when the text is not a real date.
std::optional<int32_t> ParseIsoDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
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
    if (y < 1000 || m < 1 || m > 12 || d < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int days = kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    if (d > days)
        return std::nullopt;
    return y * 10000 + m * 100 + d;
}

std::optional<double> ParseNumber(std::string_view s)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    // The files hold 32-bit floats: refuse what cannot be stored.
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e38)
        return std::nullopt;
    return v;
}

std::string DateArg(int32_t yyyymmdd)
{
    return std::to_string(yyyymmdd);
}

std::string PeriodicityText(int32_t periodicity)
{
    static constexpr std::string_view kLetters = "?DWMIQY";
    if (periodicity < 0 || periodicity >= static_cast<int32_t>(kLetters.size()))
        return "?";
    return std::string(1, kLetters[static_cast<size_t>(periodicity)]);
}

// Tabs and line breaks would break the one-line-per-security output.
std::string Field(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// ---- list -----------------------------------------------------------------

int List(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 1)
        throw UsageError{"list takes one argument: FOLDER"};
    metastock::SecurityReader reader;
    reader.OpenFolder(args[0]);
    for (const metastock::SecuritySummary& s : reader.ListSecurities())
        out << Field(s.symbol) << '\t' << Field(s.name) << '\t' << s.fileName << '\t'
            << PeriodicityText(s.periodicity) << '\t' << DateText(s.firstDate) << '\t'
            << DateText(s.lastDate) << '\t' << s.recordCount << '\n';
    reader.CloseFolder();
    return kExitOk;
}

// ---- dump -----------------------------------------------------------------

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty() || args.size() > 2)
        throw UsageError{"dump takes one or two arguments: FOLDER [SYMBOL]"};
    if (args.size() == 2) {
        metastock::SecurityReader reader;
        reader.OpenFolder(args[0]);
        reader.SelectSecurity(args[1]);
        DumpSecurityCsv(reader, out);
        return kExitOk;
    }
    const std::vector<std::string> failures = DumpFolderCsv(args[0], out, DumpThreads());
    for (const std::string& failure : failures)
        err << "quillon-cli: " << failure << " It is left out.\n";
    return failures.empty() ? kExitOk : kExitFailed;
}

// ---- import ---------------------------------------------------------------

struct Row {
    size_t line = 0;
    int32_t date = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0, openInterest = 0;
    bool hasOpenInterest = false;
};

struct StoredRecord {
    double open, high, low, close, volume, openInterest;
};

std::string ReadWholeFile(const std::string& path)
{
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{"Cannot open the file \"" + path + "\"."};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw Failure{"Cannot read the file \"" + path + "\"."};
    return std::move(text).str();
}

// Reads every row of a quote file, or fails naming the file and line of the
// first bad one.
std::vector<Row> ParseQuoteFile(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);

    enum Column { kDate, kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest, kColumns };
    std::array<int, kColumns> index{};
    index.fill(-1);
    size_t fieldCount = 0;
    bool haveLayout = false;

    std::vector<Row> rows;
    std::map<int32_t, size_t> lineOfDate;
    auto fail = [&](size_t line, const std::string& what) {
        return Failure{path + ":" + std::to_string(line) + ": " + what};
    };

    size_t lineNo = 0;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        ++lineNo;
        if (Trim(line).empty())
            continue;
        const auto fields = SplitFields(line);

        if (!haveLayout) {
            haveLayout = true;
            if (!ParseIsoDate(fields[0])) {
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
                    if (index[static_cast<size_t>(column)] >= 0)
                        throw fail(lineNo, "the column \"" + std::string(fields[i]) + "\" is named twice");
                    index[static_cast<size_t>(column)] = static_cast<int>(i);
                }
                for (auto [column, name] : {std::pair{kDate, "Date"}, {kOpen, "Open"}, {kHigh, "High"},
                                            {kLow, "Low"}, {kClose, "Close"}}) {
                    if (index[static_cast<size_t>(column)] < 0)
                        throw fail(lineNo, std::string("the header names no ") + name + " column");
                }
                fieldCount = fields.size();
                continue;
            }
            // No header: Date,Open,High,Low,Close,Volume.
            for (int c = kDate; c <= kVolume; ++c)
                index[static_cast<size_t>(c)] = c;
            fieldCount = 6;
        }

        if (fields.size() != fieldCount)
            throw fail(lineNo, "expected " + std::to_string(fieldCount) + " fields, found " +
                                   std::to_string(fields.size()));
        Row row;
        row.line = lineNo;
        const std::string_view dateField = fields[static_cast<size_t>(index[kDate])];
        const auto date = ParseIsoDate(dateField);
        if (!date)
            throw fail(lineNo, "\"" + std::string(dateField) + "\" is not a date (yyyy-mm-dd)");
        row.date = *date;
        const auto [known, inserted] = lineOfDate.emplace(row.date, lineNo);
        if (!inserted)
            throw fail(lineNo, "the date " + std::string(dateField) + " is also on line " +
                                   std::to_string(known->second));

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
            *targets[c] = *value;
        }
        row.hasOpenInterest = index[kOpenInterest] >= 0;
        rows.push_back(row);
    }
    return rows;
}

struct ImportArgs {
    std::string folder, symbol, file, name;
};

ImportArgs ParseImportArgs(const std::vector<std::string>& args)
{
    ImportArgs parsed;
    std::vector<std::string> positional;
    bool haveName = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--name") {
            if (i + 1 >= args.size())
                throw UsageError{"--name needs a value"};
            parsed.name = args[++i];
            haveName = true;
        } else if (a.rfind("--name=", 0) == 0) {
            parsed.name = a.substr(7);
            haveName = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            throw UsageError{"unknown option " + a};
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        throw UsageError{"import takes three arguments: FOLDER SYMBOL FILE [--name NAME]"};
    parsed.folder = positional[0];
    parsed.symbol = positional[1];
    parsed.file = positional[2];
    if (!haveName)
        parsed.name = parsed.symbol;
    return parsed;
}

// The records the security holds now, by date, so a failed import can put
// them back.
std::map<int32_t, StoredRecord> ReadStoredRecords(const std::string& folder, const std::string& symbol)
{
    std::map<int32_t, StoredRecord> stored;
    metastock::SecurityReader reader;
    reader.OpenFolder(folder);
    reader.SelectSecurity(symbol);
    while (reader.RecordsLeft() >= 1) {
        reader.MoveNextRecord();
        stored[reader.GetDate()] = {reader.GetOpen(), reader.GetHigh(), reader.GetLow(),
                                    reader.GetClose(), reader.GetVolume(), reader.GetOpenInterest()};
    }
    reader.CloseSecurity();
    reader.CloseFolder();
    return stored;
}

constexpr size_t kMaxRecords = 65534;

int Import(const std::vector<std::string>& args, std::ostream& out)
{
    const ImportArgs a = ParseImportArgs(args);
    const std::vector<Row> rows = ParseQuoteFile(a.file);

    metastock::SecurityWriter writer;
    writer.OpenFolder(a.folder);
    const bool existed = writer.SecurityExists(a.symbol);
    std::map<int32_t, StoredRecord> stored;
    if (existed)
        stored = ReadStoredRecords(a.folder, a.symbol);

    size_t total = stored.size();
    for (const Row& row : rows)
        if (!stored.count(row.date))
            ++total;
    if (total > kMaxRecords)
        throw Failure{"The security " + a.symbol + " would hold " + std::to_string(total) +
                      " records; a security holds at most " + std::to_string(kMaxRecords) + "."};

    if (existed)
        writer.SelectSecurity(a.symbol);
    else
        writer.CreateSecurity(a.symbol, a.name, 1);

    size_t added = 0;
    try {
        for (const Row& row : rows) {
            double openInterest = row.openInterest;
            if (!row.hasOpenInterest) {
                const auto old = stored.find(row.date);
                openInterest = old != stored.end() ? old->second.openInterest : 0.0;
            }
            try {
                writer.AddRecord(row.date, 0, row.open, row.high, row.low, row.close, row.volume,
                                 openInterest);
            } catch (const metastock::Error& e) {
                throw Failure{a.file + ":" + std::to_string(row.line) + ": " + e.what()};
            }
            ++added;
        }
        try {
            writer.Flush();
        } catch (const metastock::Error& e) {
            throw Failure{e.what()};
        }
    } catch (const Failure& failure) {
        // Put the security back as it was, so a failed import imports nothing.
        std::string message = failure.message;
        try {
            if (!existed) {
                writer.CloseSecurity();
                writer.DeleteSecurity(a.symbol);
            } else {
                for (size_t i = added; i-- > 0;) {
                    const Row& row = rows[i];
                    const auto old = stored.find(row.date);
                    if (old == stored.end())
                        writer.DeleteRecord(DateArg(row.date));
                    else
                        writer.AddRecord(row.date, 0, old->second.open, old->second.high,
                                         old->second.low, old->second.close, old->second.volume,
                                         old->second.openInterest);
                }
            }
            writer.CloseSecurity();
            writer.CloseFolder();
            message += "\nNothing was imported.";
        } catch (const metastock::Error& e) {
            message += "\nThe records imported before that line could not all be taken back: ";
            message += e.what();
        }
        throw Failure{message};
    }
    writer.CloseSecurity();
    writer.CloseFolder();
    out << "Imported " << rows.size() << " records into " << a.symbol
        << (existed ? "" : " (new security)") << ".\n";
    return kExitOk;
}

} // namespace

std::string UsageText()
{
    return R"(Usage: quillon-cli COMMAND ARGUMENTS

Commands:
  list FOLDER
      One line per security, tab-separated:
        symbol, name, file name, periodicity, first date, last date, records
      Periodicity is a letter: D daily, W weekly, M monthly, I intraday,
      Q quarterly, Y yearly, ? other. Dates are yyyy-mm-dd, taken from the
      data file; both are empty for a security without records.
  dump FOLDER SYMBOL
      The security's records as CSV with the header
        Date,Open,High,Low,Close,Volume,OpenInterest
      (Date,Time,... with Time hh:mm:ss for intraday securities). Dates are
      yyyy-mm-dd; numbers use a decimal point, in their shortest exact form.
      A field the security does not have is written as 0.
  dump FOLDER
      Every security of the folder, in listing order, as one CSV with the
      header
        Symbol,Date,Open,High,Low,Close,Volume,OpenInterest
      (Symbol,Date,Time,... when a security of the folder has times). A field
      a security does not have (open, open interest, time) is left empty, so
      an empty field and 0 stay apart. A security that cannot be read is left
      out with a message on stderr, and the exit status is 1. Uses up to 4 of
      the cores the process may run on.
  import FOLDER SYMBOL FILE [--name NAME]
      Adds the records of a CSV file to the security, replacing records of
      dates it already holds; creates the security (daily, named NAME or the
      symbol) when the folder has none of that symbol. FILE "-" reads stdin.
      With a header line, the columns are found by name: Date, Open, High,
      Low, Close, optional Volume and OpenInterest; others (Adj Close) are
      ignored. Without one, the columns are Date,Open,High,Low,Close,Volume.
      Dates are yyyy-mm-dd, in any order, each at most once. A bad line is
      reported with its line number and nothing is imported.
  export FOLDER DEST [--merge] [SYMBOL...]
      Writes the securities named (all of the folder when none is) as CSV
      files into the folder DEST, as the convert window does: one file per
      security, named after its symbol ("SYMBOL.csv", with characters a
      file name cannot hold made "_"), with the header
        Date,Open,High,Low,Close,Volume
      or with --merge one file "data.csv" that repeats the header
        Symbol,Date,Open,High,Low,Close,Volume
      before each security's records. Dates and numbers follow the regional
      settings (short date, decimal separator); Windows-1252 text, CR LF
      line ends. Stops at the first failure; the files completed stay.
  help, --help
      This text.

Exit status: 0 done, 1 failed (the message is on stderr), 2 bad usage.
)";
}

std::string DateText(int yyyymmdd)
{
    if (yyyymmdd == 0)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100,
                  yyyymmdd % 100);
    return buf;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << UsageText();
        return kExitUsage;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "help" || command == "--help" || command == "-h") {
            out << UsageText();
            return kExitOk;
        }
        if (command == "list")
            return List(rest, out);
        if (command == "dump")
            return Dump(rest, out, err);
        if (command == "import")
            return Import(rest, out);
        if (command == "export")
            return ExportCommand(rest, out, err, UsageText());
        throw UsageError{"unknown command \"" + command + "\""};
    } catch (const UsageError& e) {
        err << "quillon-cli: " << e.message << "\n\n" << UsageText();
        return kExitUsage;
    } catch (const Failure& e) {
        err << "quillon-cli: " << e.message << '\n';
        return kExitFailed;
    } catch (const metastock::Error& e) {
        err << "quillon-cli: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "quillon-cli: " << e.what() << '\n';
        return kExitFailed;
    }
}

int Run(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const int code = Run(args, out, err);
    out.flush();
    if (!out && code == kExitOk) {
        err << "quillon-cli: could not write the output.\n";
        return kExitFailed;
    }
    return code;
}

} // namespace quillon::cli
