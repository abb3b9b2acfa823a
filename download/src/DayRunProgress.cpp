#include "DayRunProgress.h"

#include "common/Clock.h"
#include "common/Dates.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Regional.h"
#include "download/core/NseIndex.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>

#include <algorithm>

namespace quillon {

QProgressBar* makeDayRunBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("Progress"));
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void showDayStarted(QProgressBar* bar, QLabel* line, const QDate& day, int n, int m, int recordsWritten)
{
    // At least 1, since Qt shows a range of 0 to 0 as a moving busy bar.
    bar->setRange(0, std::max(m, 1));
    // Counts the days already done, so day 1 leaves the bar empty and the last day leaves it one
    // step short.
    bar->setValue(n - 1);
    line->setText(QStringLiteral("Asking for %1: day %2 of %3, %4 %5 stored so far")
                      .arg(DateText(dateNumber(day)), QLocale::c().toString(n), QLocale::c().toString(m),
                           QLocale::c().toString(recordsWritten),
                           recordsWritten == 1 ? QStringLiteral("record") : QStringLiteral("records")));
}

void showConnecting(QProgressBar* bar, QLabel* line, QListWidget* log)
{
    log->clear();
    line->setText(QStringLiteral("Connecting..."));
    bar->setRange(0, 1);
    bar->setValue(0);
}

QString showRunEnd(QProgressBar* bar, QLabel* line, QListWidget* log, bool completed, const QString& end)
{
    // A run that stopped or failed leaves the bar at the day it had reached.
    if (completed)
        bar->setValue(bar->maximum());
    line->setText(end);
    // The end line may take two lines: the last day stays in view (once
    // the window has made room for them).
    QMetaObject::invokeMethod(log, &QListWidget::scrollToBottom, Qt::QueuedConnection);
    return end;
}

QString showRunEnd(QProgressBar* bar, QLabel* line, QListWidget* log, const NseRunResult& result)
{
    return showRunEnd(bar, line, log, result.outcome == NseRunResult::Completed,
                      result.endLine([](const QDate& d) { return DateText(dateNumber(d)); }));
}

void addDayPassed(QListWidget* log, const QDate& day, const QString& text)
{
    addLogLine(log, DateText(dateNumber(day)) + QLatin1Char(' ') + text);
}

void addLogLine(QListWidget* log, const QString& text)
{
    log->addItem(text);
    log->setCurrentRow(log->count() - 1);
}

std::optional<QDate> askFirstIndexDay(QWidget* parent, const QString& folder, const QDate& proposed)
{
    if (NseIndexRun::newestRecord(folder).isValid())
        return QDate();
    // An empty folder: from which day on.
    bool ok = false;
    const QString answer = prompts().input(parent, QStringLiteral("The index folder holds no data yet. "
                                                                  "Download the index data from which day?"),
                                           appTitle(), DateText(dateNumber(proposed)), &ok);
    if (!ok || answer.trimmed().isEmpty())
        return std::nullopt;
    const QDate first = Regional::parseDate(answer.trimmed());
    if (!first.isValid() || first.year() < 1900 || first.year() > 2099 || first > Clock::today()) {
        prompts().message(parent, QStringLiteral("Invalid From Date"), MessageIcon::Exclamation, appTitle());
        return std::nullopt;
    }
    return first;
}

} // namespace quillon
