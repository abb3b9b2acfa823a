#pragma once
// The download setup's logic: folders.txt, the dates of a selected row and
// the walk of the securities list that makes the selection a run takes.
// Dates are QDate or yyyymmdd numbers here; only the screen turns them into
// text.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillon {

// One security picked for a download run.
struct DownloadItem {
    QString Symbol;
    QString Folder;
    QDate NextDate;       // the first day the security lacks; invalid without records
    QDate LookbackDate;   // 35 days before its last date; invalid without records
};

} // namespace quillon

namespace quillon::quotes {

// folders.txt as read: every comma-separated field of every line is one
// folder (a quoted field keeps its commas). The user's file, else the one
// beside the program. Missing or unreadable: what was read (empty).
QStringList ReadFoldersFile(const QString& path);
QStringList ReadFolders();
// Written one trimmed path per line, CR LF; a path holding a comma or a
// double quote is quoted so it reads back whole. False when not written.
bool WriteFoldersFile(const QString& path, const QStringList& folders);
bool WriteFolders(const QStringList& folders);

// The day after the last date; but the last date itself when its month
// number is smaller than today's month number minus 1 (months only).
QDate NextDateFor(const QDate& lastDate, const QDate& today);
QDate LookbackDateFor(const QDate& lastDate);

// One row of the securities list as the setup shows it.
struct SetupRow {
    QString text;      // the folder path (a header) or the security's name
    QString symbol;    // empty for a header
    QString lastDate;  // as shown: DateText, "N/A" without records
    bool checked = false;
    int32_t lastDateNumber = 0; // yyyymmdd; 0 without records

    bool isHeader() const { return symbol.isEmpty(); }
};

// The rows of one folder: a checked header, then one row per security,
// checked unless its last date is today. False when the folder holds no
// MetaStock data (nothing is appended then).
bool LoadFolderRows(const QString& folder, const QDate& today, QList<SetupRow>& rows);

// Checked rows with a symbol, under the folder of the header above them.
QList<DownloadItem> SelectionFrom(const QList<SetupRow>& rows, const QDate& today);
// The item of one security (its last date yyyymmdd, 0 for none).
DownloadItem ItemFor(const QString& symbol, const QString& folder, int32_t lastDate, const QDate& today);

} // namespace quillon::quotes
