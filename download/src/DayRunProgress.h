#pragma once
// What the exchange run windows (the day files, the index closes) show of a
// day-by-day run: the bar, the line above it and the log of days; and the
// first day an index window asks for an empty folder.
#include "download/core/NseUpdate.h"

#include <QDate>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;
class QProgressBar;
class QWidget;

namespace quillon {

// The bar, named "Progress", empty (0 of 1), without text.
QProgressBar* makeDayRunBar(QWidget* parent);

// Day n of m is being asked for: the bar at n - 1 of m, and the line
// "Asking for 05/01/2024: day 3 of 9, 1,234 records stored so far".
void showDayStarted(QProgressBar* bar, QLabel* line, const QDate& day, int n, int m, int recordsWritten);

// A run starts: the log emptied, "Connecting...", the bar empty.
void showConnecting(QProgressBar* bar, QLabel* line, QListWidget* log);

// A run ended: its end line (dates as the regional short date) shown and
// returned; the bar full when the run completed; the log's last line kept
// in view.
QString showRunEnd(QProgressBar* bar, QLabel* line, QListWidget* log, const NseRunResult& result);
// The same for any run: its end line as given, the bar full when completed.
QString showRunEnd(QProgressBar* bar, QLabel* line, QListWidget* log, bool completed, const QString& end);

// Adds a line to the log and keeps it in view.
void addLogLine(QListWidget* log, const QString& text);

// A day of the span not asked for: "26/01/2023 holiday (Republic Day)".
void addDayPassed(QListWidget* log, const QDate& day, const QString& text);

// The first day of an index run into folder: an invalid date when the
// folder holds index data (the run goes on after its newest day); else the
// day the user types (proposed shown), asked through the prompts. No value
// when the user gave none, or a day that is no day of 1900 to 2099 up to
// today ("Invalid From Date" said).
std::optional<QDate> askFirstIndexDay(QWidget* parent, const QString& folder, const QDate& proposed);

} // namespace quillon
