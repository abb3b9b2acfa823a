#include "download/NseIndex.h"

#include "common/Clock.h"
#include "common/FileSave.h"
#include "common/SideFiles.h"
#include "download/CGUnzipFiles.h"
#include "download/HttpClient.h"
#include "download/IndexArchive.h"
#include "download/NseArchive.h"
#include "download/NseDayFile.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QDir>

#include <map>

namespace quillon {

namespace {

// The name an index is stored under: the writer keeps 45 characters.
QString storedName(const QString& name)
{
    return name.left(45).trimmed();
}

} // namespace

QString indexArchivePath()
{
    return SideFiles::downloadCache() + QStringLiteral("/index.zip");
}

NseIndexArchiveResult downloadIndexArchive(const QUrl& site, const QString& folder)
{
    NseIndexArchiveResult result;
    QUrl url = site;
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
                + QStringLiteral("/downloads/index.zip"));
    HttpClient client;
    HttpRequest request(url);
    request.timeout = std::chrono::milliseconds(60000);
    const HttpResult answer = client.fetch(request);
    if (!answer.success) {
        result.message = QStringLiteral("The index archive could not be downloaded: %1").arg(answer.errorText);
        return result;
    }
    const QString path = indexArchivePath();
    QString error;
    if (!saveWholeFile(path, answer.body, &error)) {
        result.message = QStringLiteral("The index archive could not be saved: %1").arg(error);
        return result;
    }
    const Outcome<IndexArchiveReport> unpacked = unpackIndexArchive(path, folder);
    if (!unpacked) {
        result.unzipCode = CGUnzipFiles::UnzipEntryRefused;
        result.message = QStringLiteral("The index archive could not be extracted: %1").arg(unpacked.error());
        return result;
    }
    result.message = unpacked->summary();
    result.ok = true;
    return result;
}

NseIndexRun::NseIndexRun(QObject* parent) : QObject(parent) {}

QDate NseIndexRun::newestRecord(const QString& folder)
{
    int32_t newest = 0;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.trimmed().toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            newest = std::max(newest, s.lastDate);
        reader.CloseFolder();
    } catch (const metastock::Error&) {
        return QDate();
    }
    if (newest == 0)
        return QDate();
    return QDate(newest / 10000, newest / 100 % 100, newest % 100);
}

std::string NseIndexRun::indexSymbol(const QString& name, const std::set<std::string>& taken)
{
    std::string base;
    for (QChar c : name.toUpper())
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            base += static_cast<char>(c.unicode());
    if (base.empty())
        base = "INDEX";
    base = base.substr(0, 14);
    if (!taken.count(base))
        return base;
    for (int n = 1;; ++n) {
        const std::string digit = std::to_string(n);
        const std::string candidate = base.substr(0, 14 - digit.size()) + digit;
        if (!taken.count(candidate))
            return candidate;
    }
}

NseRunResult NseIndexRun::run(const QString& folderText, const QDate& firstDay)
{
    NseRunResult result;
    const QString folder = folderText.trimmed();
    const QDate newest = newestRecord(folder);
    const QDate from = newest.isValid() ? newest.addDays(1) : firstDay;
    if (!from.isValid()) {
        result.outcome = NseRunResult::NotPrepared;
        result.message = QStringLiteral("The index folder holds no index data yet: give the first day.");
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.outcome = NseRunResult::Failed;
        result.message = QStringLiteral("The folder %1 could not be created.").arg(folder);
        return result;
    }

    // The folder's securities by name, and the symbols taken.
    std::map<QString, std::string> byName;
    std::set<std::string> symbols;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities()) {
            byName.emplace(QString::fromStdString(s.name), s.symbol);
            symbols.insert(s.symbol);
        }
    } catch (const metastock::Error&) {
        // No MetaStock files yet: the writer makes them.
    }

    running_ = true;
    HttpClient client;
    NseRequester requester(client);
    metastock::SecurityWriter writer;
    const QDate today = Clock::today();
    for (QDate day = from; day <= today; day = day.addDays(1)) {
        const QUrl url = nseIndexFileUrl(day);
        ++result.requests;
        const HttpResult answer = requester.fetch(url);
        if (!answer.success) {
            if (answer.status == 403) {
                result.outcome = NseRunResult::Refused;
                result.message = QStringLiteral("The NSE archive refused the request for %1 (HTTP 403).")
                                     .arg(url.toString());
                break;
            }
            continue;
        }
        QString why;
        const QByteArray bytes = nseDayFileBytes(answer.body, isZipAddress(url), &why);
        if (bytes.isEmpty())
            continue;
        const NseIndexFile file = parseNseIndexFile(bytes);
        if (!file.valid)
            continue;
        const int32_t date = day.year() * 10000 + day.month() * 100 + day.day();
        qint64 count = 0;
        try {
            writer.OpenFolder(folder.toStdString());
            for (const NseIndexRow& row : file.rows) {
                if (row.date != day)
                    continue; // another day's values, served under this day's name
                try {
                    // Names are stored up to 45 characters long.
                    const QString name = storedName(row.name);
                    auto known = byName.find(name);
                    if (known != byName.end()) {
                        writer.SelectSecurity(known->second);
                    } else {
                        const std::string symbol = indexSymbol(row.name, symbols);
                        writer.CreateSecurity(symbol, name.toStdString(), 1);
                        symbols.insert(symbol);
                        byName.emplace(name, symbol);
                    }
                    writer.AddRecord(date, 0, row.open, row.high, row.low, row.close, row.volume, 0);
                    writer.Flush();
                    writer.CloseSecurity();
                    ++count;
                } catch (const metastock::Error&) {
                    try {
                        writer.CloseSecurity();
                    } catch (const metastock::Error&) {
                    }
                }
            }
            writer.CloseFolder();
        } catch (const metastock::Error& e) {
            result.outcome = NseRunResult::Failed;
            result.message = QString::fromStdString(e.what());
            break;
        }
        if (count == 0)
            continue; // no values of this day
        result.records += count;
        result.recordsWritten += count;
        result.lastImported = day;
        ++result.daysImported;
        QString line = NseBhavcopyRun::logLine(day);
        if (file.namesReplaced > 0)
            line += QStringLiteral(" %1 index name%2 stored with replaced characters (no Windows-1252 form, "
                                   "or control characters).")
                        .arg(file.namesReplaced)
                        .arg(file.namesReplaced == 1 ? QString() : QStringLiteral("s"));
        emit dayImported(day, line);
        if (stopRequested_) {
            result.outcome = NseRunResult::Stopped;
            break;
        }
    }
    stopRequested_ = false;
    running_ = false;
    return result;
}

} // namespace quillon
