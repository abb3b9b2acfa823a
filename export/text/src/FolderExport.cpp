#include "export/text/FolderExport.h"

#include "common/CsvField.h"
#include "common/NumberTextCache.h"
#include "export/text/CsvFiles.h"

#include <metastock/DateNumber.h>
#include <metastock/Record.h>
#include <metastock/SecurityReader.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <set>

namespace quillon::exporter {

namespace {

bool namesCLocale(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return true;
    return (value[0] == 'C' && (value[1] == '\0' || value[1] == '.'));
}

char* putNumber(char* out, int value)
{
    const std::string text = std::to_string(value);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* putPair(char* out, int value)
{
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
}

char* putDate(char* out, int year, int month, int day)
{
    out = putPair(out, day);
    *out++ = '/';
    out = putPair(out, month);
    *out++ = '/';
    out = putPair(out, year / 100);
    return putPair(out, year % 100);
}

// n / divisor rounded to the nearest whole number (ties to even), as the
// regional date text takes the fields of a number that is no real date.
int roundedQuotient(int32_t n, int32_t divisor)
{
    return int(std::nearbyint(double(n) / divisor));
}

int digitsOf(int value)
{
    if (value < 0)
        return 0;   // a sign: not a field of digits
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

constexpr char kMergedHeader[] = "Symbol,Date,Open,High,Low,Close,Volume\r\n";
constexpr char kSecurityHeader[] = "Date,Open,High,Low,Close,Volume\r\n";
constexpr char kMergedFileName[] = "data.csv";
constexpr size_t kDateRoom = 32;

} // namespace

bool CLocaleInForce()
{
    return namesCLocale("LC_ALL") && namesCLocale("LC_TIME") && namesCLocale("LC_NUMERIC") &&
           namesCLocale("LANG");
}

char* WriteCLocaleDate(char* out, int32_t date)
{
    if (date >= 10000101 && date <= 99991231 && metastock::isDate(date)) {
        const metastock::DateParts p = metastock::splitDate(date);
        return putDate(out, p.year, p.month, p.day);
    }
    if (date == 0) {
        std::memcpy(out, "N/A", 3);
        return out + 3;
    }
    // The fields as numbers without leading zeros, read back under
    // dd/MM/yyyy: a two-digit year is 20xx (00-29) or 19xx (30-99), and a
    // real day so read is written under the pattern; anything else stays as
    // the fields gave it.
    const int day = date % 100;
    const int month = roundedQuotient(date, 100) % 100;
    const int year = roundedQuotient(date, 10000);
    if (digitsOf(day) > 0 && digitsOf(month) > 0 && digitsOf(year) == 2) {
        const int full = year < 30 ? 2000 + year : 1900 + year;
        if (metastock::isDate(full, month, day))
            return putDate(out, full, month, day);
    }
    out = putNumber(out, day);
    *out++ = '/';
    out = putNumber(out, month);
    *out++ = '/';
    return putNumber(out, year);
}

namespace {

// The lines under the C locale's settings.
class CLocaleLines : public RecordLines {
public:
    std::string symbolField(const std::string& symbol) override { return CsvFieldText(symbol, ',', false); }

    void writeLines(OutputFile& out, std::string_view prefix, const metastock::StoredRecord* begin,
                    const metastock::StoredRecord* end) override
    {
        const size_t line = prefix.size() + kDateRoom + 5 * (1 + kNumberTextMax) + 2;
        for (const metastock::StoredRecord* r = begin; r != end; ++r) {
            char* at = out.room(line);
            std::memcpy(at, prefix.data(), prefix.size());
            at = WriteCLocaleDate(at + prefix.size(), r->date);
            for (const float v : {r->open, r->high, r->low, r->close, r->volume}) {
                *at++ = ',';
                at = numbers_->Write(at, v);
            }
            *at++ = '\r';
            *at++ = '\n';
            out.used(at);
        }
    }

private:
    std::unique_ptr<NumberTextCache> numbers_ = std::make_unique<NumberTextCache>();
};

} // namespace

std::string ExportFolder(metastock::SecurityReader& reader, const FolderExportRequest& request)
{
    CLocaleLines lines;
    return ExportFolderWith(reader, request, lines).failure;
}

FolderExportResult ExportFolderWith(metastock::SecurityReader& reader, const FolderExportRequest& request,
                                    RecordLines& lines, RunProgress* progress)
{
    FolderExportResult result;
    std::vector<std::string>& files = result.files;
    std::string& failure = result.failure;
    const std::string& destination = request.destination;
    // The folder as the messages name it: one trailing '/' dropped.
    std::string folderPath = destination;
    if (folderPath.size() > 1 && folderPath.back() == '/')
        folderPath.pop_back();
    std::map<std::string, std::string> nameOf;   // symbol -> file name in this run
    std::set<std::string> namesTaken;
    bool inSecurity = false;
    try {
        const OutputFolder into(destination);
        std::unique_ptr<OutputFile> merged;
        if (request.merge)
            merged = std::make_unique<OutputFile>(into, kMergedFileName);
        std::vector<metastock::StoredRecord> records;
        int64_t mergedRecords = 0;
        // The folder is opened once for the run, when the first security is
        // due (a run of no securities reads nothing).
        bool opened = request.folderOpen;
        for (const std::string& symbol : request.symbols) {
            if (!opened) {
                reader.OpenFolder(request.folder);
                opened = true;
            }
            if (progress)
                progress->securityStarted();
            inSecurity = true;
            reader.SelectSecurity(symbol);
            if (progress)
                progress->recordCount(reader.GetRecordCount());
            std::unique_ptr<OutputFile> own;
            OutputFile* out = merged.get();
            std::string prefix;
            if (merged) {
                merged->append(kMergedHeader);
                prefix = lines.symbolField(symbol) + ',';
            } else {
                std::string& name = nameOf[symbol];
                if (name.empty()) {
                    // Two symbols that make the same file name keep apart.
                    const std::string base = SafeFileName(symbol);
                    name = base;
                    for (int i = 2; namesTaken.count(name); ++i)
                        name = base + "~" + std::to_string(i);
                    namesTaken.insert(name);
                }
                own = std::make_unique<OutputFile>(into, name + ".csv");
                out = own.get();
                out->append(kSecurityHeader);
            }
            reader.ReadStoredRecords(records);
            constexpr size_t kStep = 4096;
            for (size_t at = 0; at < records.size(); at += kStep) {
                const size_t end = std::min(records.size(), at + kStep);
                lines.writeLines(*out, prefix, records.data() + at, records.data() + end);
                out->flushIfFull();
                if (progress)
                    progress->recordsWritten(int32_t(end - at));
            }
            if (own) {
                own->commit();
                files.push_back(own->path());
                result.records += int64_t(records.size());
            } else {
                mergedRecords += int64_t(records.size());
            }
            reader.CloseSecurity();
            inSecurity = false;
            if (progress)
                progress->securityEnded();
        }
        if (opened)
            reader.CloseFolder();
        if (merged) {
            merged->commit();
            files.push_back(merged->path());
            result.records += mergedRecords;
        }
        // One wait for the disk for the whole run, not one a file.
        if (!files.empty())
            SyncFolder(folderPath);
    } catch (const FileFailure& f) {
        failure = f.message;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        if (inSecurity && progress)
            progress->securityEnded();
        try {
            if (!files.empty())
                SyncFolder(folderPath);
        } catch (const FileFailure&) {
        }
        try {
            reader.CloseSecurity();
            reader.CloseFolder();
        } catch (const std::exception&) {
        }
    }
    return result;
}

} // namespace quillon::exporter
