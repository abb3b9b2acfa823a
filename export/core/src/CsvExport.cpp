#include "export/core/CsvExport.h"

#include "common/SecurityListing.h"

#include "export/text/CsvFiles.h"

#include <metastock/Error.h>
#include <metastock/Record.h>
#include <metastock/SecurityReader.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace quillon::exporter {

QString SafeFileName(const QString& symbol)
{
    return QString::fromStdString(SafeFileName(std::string_view(symbol.toStdString())));
}

namespace {

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

constexpr QByteArrayView kLineEnd("\r\n");

void writeLine(OutputFile& file, QByteArrayView line)
{
    file.append(std::string_view(line.data(), size_t(line.size())));
    file.append(std::string_view(kLineEnd.data(), size_t(kLineEnd.size())));
}

// The path as the system takes it, and back.
std::string systemPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString pathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

Outcome<ExportSummary> ExportToCsv(metastock::SecurityReader& reader, const ExportRequest& request,
                                   ExportProgress* progress)
{
    ExportSummary result;
    QString failure;   // empty while the run goes well
    const QString folder = request.folder.trimmed();
    const QDir destination(request.destination.trimmed());
    CsvRecordFormat format;
    QHash<QString, QString> nameOf;       // symbol -> file name in this run
    QSet<QString> namesTaken;
    bool inSecurity = false;
    try {
        // The files are made relative to the destination, opened once.
        const OutputFolder into(systemPath(destination.path()));
        std::unique_ptr<OutputFile> merged;
        if (request.merge)
            merged = std::make_unique<OutputFile>(into, systemPath(kMergedFileName));
        std::vector<metastock::Record> records;
        qint64 mergedRecords = 0;
        // The folder is opened once for the run, when the first security is
        // due (a run of no securities reads nothing).
        bool opened = false;
        for (const QString& symbol : request.symbols) {
            if (!opened) {
                reader.OpenFolder(folder.toStdString());
                opened = true;
            }
            if (progress)
                progress->securityStarted();
            inSecurity = true;
            reader.SelectSecurity(symbol.toStdString());
            const int32_t count = reader.GetRecordCount();
            if (progress)
                progress->recordCount(count);

            std::unique_ptr<OutputFile> own;
            OutputFile* out = merged.get();
            QByteArray prefix;
            if (merged) {
                writeLine(*merged, kMergedHeader);
                prefix = CsvRecordFormat::field(symbol) + ',';
            } else {
                QString name = nameOf.value(symbol);
                if (name.isEmpty()) {
                    // Two symbols that make the same file name keep apart.
                    const QString base = SafeFileName(symbol);
                    name = base;
                    for (int i = 2; namesTaken.contains(name); ++i)
                        name = base + QStringLiteral("~") + QString::number(i);
                    namesTaken.insert(name);
                    nameOf.insert(symbol, name);
                }
                own = std::make_unique<OutputFile>(into, systemPath(name + QStringLiteral(".csv")));
                out = own.get();
                writeLine(*out, kSecurityHeader);
            }
            reader.ReadRecords(records);
            constexpr size_t kStep = 4096;
            for (size_t at = 0; at < records.size(); at += kStep) {
                const size_t end = std::min(records.size(), at + kStep);
                const size_t line = size_t(CsvRecordFormat::lineRoom(prefix.size()));
                for (size_t i = at; i < end; ++i)
                    out->used(format.writeRecord(out->room(line), prefix, records[i]));
                out->flushIfFull();
                if (progress)
                    progress->recordsWritten(int32_t(end - at));
            }
            if (own) {
                own->commit();
                result.files.append(pathText(own->path()));
                result.records += qint64(records.size());
            } else {
                mergedRecords += qint64(records.size());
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
            result.files.append(pathText(merged->path()));
            result.records += mergedRecords;
        }
        // One wait for the disk for the whole run, not one a file.
        if (!result.files.isEmpty())
            SyncFolder(systemPath(destination.path()));
    } catch (const FileFailure& f) {
        failure = QString::fromStdString(f.message);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (!failure.isEmpty()) {
        if (inSecurity && progress)
            progress->securityEnded();
        try {
            if (!result.files.isEmpty())
                SyncFolder(systemPath(destination.path()));
        } catch (const FileFailure&) {
        }
        try {
            reader.CloseSecurity();
            reader.CloseFolder();
        } catch (const std::exception&) {
        }
        return Failure(failure);
    }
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
