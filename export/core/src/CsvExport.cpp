#include "export/core/CsvExport.h"

#include "common/SecurityListing.h"

#include "export/text/CsvFiles.h"
#include "export/text/FolderExport.h"

#include <metastock/Decimal.h>
#include <metastock/Error.h>
#include <metastock/Record.h>
#include <metastock/SecurityReader.h>

#include <QDir>
#include <QFile>

#include <string>

namespace quillon::exporter {

QString SafeFileName(const QString& symbol)
{
    return QString::fromStdString(SafeFileName(std::string_view(symbol.toStdString())));
}

namespace {

// The path as the system takes it, and back.
std::string systemPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString pathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The lines of the regional settings, for the plain run.
class RegionalLines : public RecordLines {
public:
    std::string symbolField(const std::string& symbol) override
    {
        return CsvRecordFormat::field(QString::fromStdString(symbol)).toStdString();
    }

    void writeLines(OutputFile& out, std::string_view prefix, const metastock::StoredRecord* begin,
                    const metastock::StoredRecord* end) override
    {
        const QByteArray bytes(prefix.data(), qsizetype(prefix.size()));
        const size_t line = size_t(CsvRecordFormat::lineRoom(bytes.size()));
        metastock::Record r;
        for (const metastock::StoredRecord* s = begin; s != end; ++s) {
            // The values a Record holds (ReadRecords gives the same).
            r.date = s->date;
            r.open = metastock::ShortestDecimal(s->open);
            r.high = metastock::ShortestDecimal(s->high);
            r.low = metastock::ShortestDecimal(s->low);
            r.close = metastock::ShortestDecimal(s->close);
            r.volume = metastock::ShortestDecimal(s->volume);
            out.used(format_.writeRecord(out.room(line), bytes, r));
        }
    }

private:
    CsvRecordFormat format_;
};

} // namespace

Outcome<ExportSummary> ExportToCsv(metastock::SecurityReader& reader, const ExportRequest& request,
                                   ExportProgress* progress)
{
    FolderExportRequest plain;
    plain.folder = request.folder.trimmed().toStdString();
    plain.destination = systemPath(QDir(request.destination.trimmed()).path());
    plain.merge = request.merge;
    plain.symbols.reserve(size_t(request.symbols.size()));
    for (const QString& symbol : request.symbols)
        plain.symbols.push_back(symbol.toStdString());
    RegionalLines lines;
    const FolderExportResult done = ExportFolderWith(reader, plain, lines, progress);
    if (!done.failure.empty())
        return Failure(QString::fromStdString(done.failure));
    ExportSummary result;
    for (const std::string& file : done.files)
        result.files.append(pathText(file));
    result.records = done.records;
    return result;
}

Outcome<QStringList> ListSymbols(metastock::SecurityReader& reader, const QString& folder)
{
    // From the index alone: no data file is opened for a symbol.
    const Outcome<std::vector<metastock::SecuritySummary>> listed = listIndex(reader, folder);
    if (!listed)
        return Failure(listed.error());
    QStringList symbols;
    for (const metastock::SecuritySummary& s : *listed)
        symbols.append(QString::fromStdString(s.symbol));
    return symbols;
}

} // namespace quillon::exporter
