#pragma once
// The CSV export: the records of chosen securities of one data folder as
// one file per security ("SYMBOL.csv") or one merged file ("data.csv"), in
// Windows-1252 with CR LF line ends.
//
//   per security   Date,Open,High,Low,Close,Volume
//   merged         Symbol,Date,Open,High,Low,Close,Volume   (again before
//                  the records of every security)
//
// The record lines are CsvRecordFormat's (export/CsvRecordFormat.h); the
// run, its files and their names are the plain export's
// (export/text/FolderExport.h, CsvFiles.h), which this wraps with the
// conversions between QString and UTF-8, as the command line's front runs
// it with the C locale's lines.
//
// Files are written whole through a temporary file: a run that fails leaves
// every file it completed, and of the file it was writing nothing (a file
// of that name from before stays as it was).
#include "common/Outcome.h"
#include "export/core/CsvRecordFormat.h"
#include "export/text/FolderExport.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace metastock {
class SecurityReader;
}

namespace quillon::exporter {

inline constexpr char kMergedHeader[] = "Symbol,Date,Open,High,Low,Close,Volume";
inline constexpr char kSecurityHeader[] = "Date,Open,High,Low,Close,Volume";
inline const QString kMergedFileName = QStringLiteral("data.csv");

// The file name (without ".csv") for a symbol: the symbol with every
// character a file system may refuse in a name ('/', '\', ':', '*', '?',
// '"', '<', '>', '|' and control characters) replaced by '_'; a name of
// nothing but dots (".", "..") or an empty one has each dot made '_' ("_"
// when empty). So no symbol names a file outside the destination folder.
QString SafeFileName(const QString& symbol);

// What a conversion reports as it goes (the plain run's calls): the convert
// window turns these into its progress window's calls.
using ExportProgress = RunProgress;

struct ExportRequest {
    QString folder;        // the data folder (trimmed here)
    QString destination;   // the destination folder (trimmed here)
    bool merge = false;
    QStringList symbols;   // the securities, in this order
};

// What a whole conversion wrote.
struct ExportSummary {
    QStringList files;     // the files completed, in order
    qint64 records = 0;    // record lines written to completed files
};

// Runs a conversion with the caller's reader (left with no folder open).
// Stops at the first failure: a folder that cannot be opened, a security
// that cannot be selected or read, a file that cannot be written. The
// files completed before a failure stay.
Outcome<ExportSummary> ExportToCsv(metastock::SecurityReader& reader, const ExportRequest& request,
                         ExportProgress* progress = nullptr);

// The symbols of the folder in the reader's order, exactly as it gives
// them; a failure when the folder cannot be opened or read.
Outcome<QStringList> ListSymbols(metastock::SecurityReader& reader, const QString& folder);

} // namespace quillon::exporter
