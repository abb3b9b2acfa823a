#pragma once
// Values the screens hand to each other. Each is written by one screen and
// read by another after the writing (modal) screen has closed. Lists that the
// screens number from 1 are plain 0-based QLists here: entry 1 is at index 0.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace quillon {

// A price row in memory: fetched quotes and chart rows.
struct ChartRecord {
    QString Dat;            // the date as text
    int32_t DateNumber = 0; // the same date as yyyymmdd (0 when not known)
    double OpenPrice = 0;
    double High = 0;
    double Low = 0;
    double ClosePrice = 0;
    int64_t Volume = 0;
};

// The data folder last used anywhere in the application.
extern QString CurrentDataFolder;
// The symbol typed in the new-symbol dialog.
extern QString NewSymbolText;
// Symbols chosen in the symbol lookup.
extern QStringList SelectedSymbols;

} // namespace quillon
