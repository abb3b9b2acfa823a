/*
 * Answers questions about the securities in a folder through a metastock reader, mostly one the
 * caller supplies. Each query opens the folder, reads, and closes it again, on the error path too,
 * and exceptions come back as a Failure.
 */
#include "common/SecurityListing.h"

#include <exception>

namespace quillon {

namespace {

// Two separate tries, so that closing the folder is attempted even when closing the security
// throws.
void closeQuietly(metastock::SecurityReader& reader)
{
    try {
        reader.CloseSecurity();
    } catch (const std::exception&) {
    }
    try {
        reader.CloseFolder();
    } catch (const std::exception&) {
    }
}

} // namespace

Outcome<std::vector<metastock::SecuritySummary>> listSecurities(metastock::SecurityReader& reader,
                                                               const QString& folder)
{
    try {
        reader.OpenFolder(folder.trimmed().toStdString());
        std::vector<metastock::SecuritySummary> listed = reader.ListSecurities();
        // Inside the try, so a failed close makes the whole call fail although the list was read.
        reader.CloseFolder();
        return listed;
    } catch (const std::exception& e) {
        closeQuietly(reader);
        return Failure(QString::fromStdString(e.what()));
    }
}

Outcome<std::vector<metastock::SecuritySummary>> listIndex(metastock::SecurityReader& reader, const QString& folder)
{
    try {
        reader.OpenFolder(folder.trimmed().toStdString());
        std::vector<metastock::SecuritySummary> listed = reader.ListIndex();
        reader.CloseFolder();
        return listed;
    } catch (const std::exception& e) {
        closeQuietly(reader);
        return Failure(QString::fromStdString(e.what()));
    }
}

bool folderHasSecurities(const QString& folder)
{
    metastock::SecurityReader reader;
    const Outcome<std::vector<metastock::SecuritySummary>> listed = listIndex(reader, folder);
    // A folder that cannot be read gives false, just like an empty one.
    return listed && !listed->empty();
}

Outcome<QString> symbolOfName(metastock::SecurityReader& reader, const QString& folder, const QString& name)
{
    try {
        reader.OpenFolder(folder.trimmed().toStdString());
        reader.SelectSecurityByName(name.toStdString());
        // Fetched while the security is still selected. A failed close afterwards is ignored,
        // unlike in the listings above.
        const QString symbol = QString::fromStdString(reader.GetSymbol());
        closeQuietly(reader);
        return symbol;
    } catch (const std::exception& e) {
        closeQuietly(reader);
        return Failure(QString::fromStdString(e.what()));
    }
}

} // namespace quillon
