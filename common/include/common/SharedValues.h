#pragma once
// What the quote download still hands from screen to run. Each is written by
// one screen and read by another after the writing (modal) screen has
// closed. Lists that the screens number from 1 are plain 0-based QLists
// here: entry 1 is at index 0.
#include "common/ChartRecord.h"

#include <QList>
#include <QString>

namespace quillon {

// One security picked for a download run.
struct DownloadItem {
    QString Symbol;
    QString Folder;
    QString NextDate;       // the first day the security lacks, as date text
    QString LookbackDate;   // 35 days before its last date, as date text
};

// Securities chosen for a download run.
extern QList<DownloadItem> SelectedSecurities;
// Rows fetched from the quote service.
extern QList<ChartRecord> QuoteRows;

} // namespace quillon
