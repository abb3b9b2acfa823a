/*
 * Turns the arguments into one ExportRequest and hands it to ExportToCsv. The destination is
 * checked before the reader is used, and the same reader serves both the listing of symbols and
 * the export. Messages go to err, and out gets its one line only when the export has succeeded.
 */
#include "ExportCommand.h"

#include "SecurityArgs.h"

#include <export/core/CsvExport.h>
#include <metastock/SecurityReader.h>

#include <QDir>
#include <QFileInfo>

#include <ostream>

namespace quillon::cli {

int ExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    bool merge = false;
    // Turned off by the first "--"; from there on even "--merge" is a plain argument, so a symbol
    // may look like an option.
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--merge") {
            merge = true;
        } else if (options && a == "--") {
            options = false;
        } else if (options && IsOption(a)) {
            return UsageFailure(err, "export: unknown option \"" + a + "\"");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2)
        return UsageFailure(err, "export takes FOLDER DEST [--merge] [SYMBOL...]");
    exporter::ExportRequest request;
    request.folder = QString::fromStdString(positional[0]);
    request.destination = QString::fromStdString(positional[1]);
    request.merge = merge;
    const QFileInfo destination(request.destination.trimmed());
    // The folder must already exist, as it is not created here; spaces around the path are ignored
    // for this test.
    if (!destination.isDir()) {
        err << "quillon-cli: The destination folder \"" << positional[1] << "\" does not exist.\n";
        return kExitFailed;
    }
    metastock::SecurityReader reader;
    if (positional.size() > 2) {
        for (size_t i = 2; i < positional.size(); ++i)
            request.symbols.append(QString::fromStdString(positional[i]));
    } else {
        // With no symbol named, the request takes the symbols ListSymbols finds in the source
        // folder.
        const Outcome<QStringList> symbols = exporter::ListSymbols(reader, request.folder.trimmed());
        if (!symbols) {
            err << "quillon-cli: " << symbols.error().toStdString() << '\n';
            return kExitFailed;
        }
        request.symbols = *symbols;
    }
    const Outcome<exporter::ExportSummary> result = exporter::ExportToCsv(reader, request);
    if (!result) {
        err << "quillon-cli: " << result.error().toStdString() << '\n';
        return kExitFailed;
    }
    out << "Conversion Completed.\n";
    return kExitOk;
}

} // namespace quillon::cli
