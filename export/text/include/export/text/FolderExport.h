#pragma once
// The CSV export in plain C++ (no Qt): the run (ExportFolderWith) that
// both the convert window's export (export/core/CsvExport.h, with the lines
// of its regional settings) and the quillon-cli program run, and the lines
// of the C locale (ExportFolder), with which the program writes the same
// files, byte for byte, as the convert window's export writes under the
// regional settings of the C locale (date dd/MM/yyyy with four-digit
// years, decimal point '.'), for securities whose symbols are ASCII.
//
//   per security   SYMBOL.csv (SafeFileName; "~2", "~3" ... when two
//                  symbols make one name): Date,Open,High,Low,Close,Volume
//   merged         data.csv: Symbol,Date,Open,High,Low,Close,Volume again
//                  before the records of every security
//
// Windows-1252 (ASCII here), CR LF line ends; numbers in the one-pass text
// of the stored float (WriteFloatNumber), which is the general number
// format's for every stored value. Files are written whole through a
// temporary name in the destination (CsvFiles.h) and the destination is
// synced once at the end. A failure stops the run: the files completed
// stay, the one being written leaves nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace metastock {
class SecurityReader;
struct StoredRecord;
}

namespace quillon::exporter {

class OutputFile;

// True when the process's locale settings (LC_ALL, LC_TIME, LC_NUMERIC,
// LANG) all name the C locale or are unset: the regional settings the
// convert window's export then uses are the ones FolderExport writes.
bool CLocaleInForce();

// The date as the export writes it under the C locale's settings ("N/A"
// for 0; a date that is no real day as the regional date text writes it);
// returns the end. `out` has 32 bytes free.
char* WriteCLocaleDate(char* out, int32_t yyyymmdd);

struct FolderExportRequest {
    std::string folder;        // the data folder (trimmed)
    std::string destination;   // the destination folder (trimmed)
    bool merge = false;
    std::vector<std::string> symbols;   // in this order (ExportFolder: all ASCII)
    // The reader has the folder open already (as it listed the symbols):
    // the run reads through it rather than opening the folder again.
    bool folderOpen = false;
};

// Runs the export with the caller's reader (left with no folder open);
// returns "" when it went well, else the message of the failure.
std::string ExportFolder(metastock::SecurityReader& reader, const FolderExportRequest& request);

// The run itself, for any form of the lines: the convert window's export
// (export_core) runs it with the lines of its regional settings and its
// progress window. The files, their names, the headers and the guarantees
// are the run's; the lines are the caller's.
class RecordLines {
public:
    virtual ~RecordLines() = default;
    // The merged file's symbol field (without its comma).
    virtual std::string symbolField(const std::string& symbol) = 0;
    // Appends one line (prefix first, CR LF last) for each record.
    virtual void writeLines(OutputFile& out, std::string_view prefix, const metastock::StoredRecord* begin,
                            const metastock::StoredRecord* end) = 0;
};

// What a run reports as it goes.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    virtual void securityStarted() {}                 // before the security is selected
    virtual void recordCount(int32_t /*count*/) {}    // once it is selected
    virtual void recordsWritten(int32_t /*count*/) {} // as its records are written
    virtual void securityEnded() {}                   // after it (also when it failed)
};

struct FolderExportResult {
    std::vector<std::string> files;   // the files completed, in order
    int64_t records = 0;              // record lines written to completed files
    std::string failure;              // "" when the run went well
};

FolderExportResult ExportFolderWith(metastock::SecurityReader& reader, const FolderExportRequest& request,
                                    RecordLines& lines, RunProgress* progress = nullptr);

} // namespace quillon::exporter
