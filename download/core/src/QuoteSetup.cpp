/*
 * Prepares the items of a download run from the securities found in the user's folders, and keeps
 * the list of those folders as CSV text. LoadFolderRows lays out a header row per folder with its
 * securities below it; SelectionFrom walks that same order and hands the checked ones to ItemFor,
 * which works out the dates from the last stored day.
 */
#include "download/core/QuoteSetup.h"

#include "common/Csv.h"
#include "common/FileSave.h"
#include "common/Helpers.h"
#include "common/SideFiles.h"

#include <metastock/SecurityReader.h>

#include <QFile>

#include <exception>

namespace quillon::quotes {

namespace {

// Splits the digits: 20240305 gives 2024, then 202403 % 100 = 3, then 5. Zero or less gives an
// invalid date, which callers take as no stored day.
QDate FromNumber(int32_t yyyymmdd)
{
    return yyyymmdd > 0 ? QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100) : QDate();
}

} // namespace

// Each field is a folder, not each line, so several on one line are read too. A file that cannot
// be opened gives an empty list.
QStringList ReadFoldersFile(const QString& path)
{
    QStringList folders;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return folders;
    CsvFormat format;
    format.quotedLineEnds = false;
    CsvReader reader(file.readAll(), format);
    QByteArrayView field;
    while (reader.readField(field)) {
        const QString text = QString::fromUtf8(field.toByteArray()).trimmed();
        if (!text.isEmpty())
            folders.append(text);
    }
    return folders;
}

QStringList ReadFolders()
{
    return ReadFoldersFile(SideFiles::foldersListToRead());
}

bool WriteFoldersFile(const QString& path, const QStringList& folders)
{
    QByteArray text;
    for (const QString& folder : folders) {
        QByteArray line = folder.trimmed().toUtf8();
        // Quoted with inner quotes doubled, so that ReadFoldersFile gets a folder with a comma
        // back as one field.
        if (line.contains(',') || line.contains('"'))
            line = '"' + line.replace("\"", "\"\"") + '"';
        text += line + "\r\n";
    }
    return saveWholeFile(path, text).has_value();
}

bool WriteFolders(const QStringList& folders)
{
    return WriteFoldersFile(SideFiles::foldersList(), folders);
}

QDate NextDateFor(const QDate& lastDate, const QDate& today)
{
    if (!lastDate.isValid())
        return QDate();
    if (lastDate.month() < today.month() - 1)
        return lastDate;
    return lastDate.addDays(1);
}

QDate LookbackDateFor(const QDate& lastDate)
{
    // The fetch overlaps days already stored: a last day of 2024-03-10 starts it at 2024-02-04.
    return lastDate.isValid() ? lastDate.addDays(-35) : QDate();
}

// Appends to rows, so calls for several folders build one list. Nothing is appended until the
// listing has succeeded, so false leaves rows as they were.
bool LoadFolderRows(const QString& folder, const QDate& today, QList<SetupRow>& rows)
{
    const QString path = folder.trimmed();
    std::vector<metastock::SecuritySummary> list;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(path.toStdString());
        list = reader.ListSecurities();
        reader.CloseFolder();
    } catch (const std::exception&) {
        return false;
    }
    // Must come before the securities: SelectionFrom takes the folder from the latest header above
    // a row.
    rows.append(SetupRow{path, QString(), QString(), true});
    const int32_t todayNumber = today.year() * 10000 + today.month() * 100 + today.day();
    for (const auto& s : list) {
        SetupRow row;
        row.text = QString::fromStdString(s.name);
        row.symbol = QString::fromStdString(s.symbol);
        row.lastDate = DateText(s.lastDate);
        row.lastDateNumber = s.lastDate;
        row.checked = s.lastDate != todayNumber;
        rows.append(row);
    }
    return true;
}

DownloadItem ItemFor(const QString& symbol, const QString& folder, int32_t lastDate, const QDate& today)
{
    DownloadItem item;
    item.Symbol = symbol.trimmed();
    item.Folder = folder.trimmed();
    const QDate last = FromNumber(lastDate);
    // Both dates are set or neither, the pair FirstFetchDate tests to choose between a short fetch
    // and a full one.
    if (last.isValid()) {
        item.LookbackDate = LookbackDateFor(last);
        item.NextDate = NextDateFor(last, today);
    }
    return item;
}

QList<DownloadItem> SelectionFrom(const QList<SetupRow>& rows, const QDate& today)
{
    QList<DownloadItem> items;
    QString folder;
    for (const SetupRow& row : rows) {
        if (row.isHeader()) {
            folder = row.text.trimmed();
            continue;
        }
        // The bound is the one QuoteRun::start applies, so a selection made here is never cut
        // there.
        if (!row.checked || items.size() >= 32767)
            continue;
        items.append(ItemFor(row.symbol, folder, row.lastDateNumber, today));
    }
    return items;
}

} // namespace quillon::quotes
