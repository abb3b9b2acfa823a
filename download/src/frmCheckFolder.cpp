/*
 * Checks a data folder for missing trading sessions and can ask the exchange's archive for those
 * that no security holds. A check runs on a worker thread and comes back through watcher_ to
 * checked(), which fills the table, the gap list and the summary. A fill takes its days from the
 * report of the last check, runs in run_ and, when it ends, starts a new check. report_ and
 * fillLine_ link the two: the first decides whether filling is possible, the second carries the
 * fill's end line into the next summary.
 */
#include "download/frmCheckFolder.h"

#include "calendar/core/NseCalendar.h"
#include "common/Dates.h"
#include "common/Session.h"
#include "common/ui/CenterOnScreen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace quillon {

namespace {

// Runs on the worker thread, so it works from the folder text alone and touches no widget. Without
// a calendar there is nothing to compare with, and its error becomes the result. The notes are
// collected but not shown.
Outcome<calendar::GapReport> checkFolder(const QString& folder)
{
    QStringList notes;
    Outcome<calendar::TradingCalendar> cal = calendar::loadNseCalendar(calendar::HolidayCache(), &notes);
    if (!cal)
        return Failure(cal.error());
    return calendar::buildGapReport(folder, *cal);
}

QString dayText(const QDate& day)
{
    // A security without a valid date gets an empty cell.
    return day.isValid() ? DateText(dateNumber(day)) : QString();
}

QTableWidgetItem* cell(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    // Setting the flags outright leaves out editing. The table takes ownership of the item when it
    // is put in place with setItem().
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

frmCheckFolder::frmCheckFolder(QWidget* parent) : QDialog(parent), run_(new NseBhavcopyRun(this))
{
    setObjectName(QStringLiteral("frmCheckFolder"));
    setWindowTitle(QStringLiteral("Check Folder"));

    auto* label = new QLabel(QStringLiteral("Data Directory"), this);
    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    cmdCheck = new QPushButton(QStringLiteral("Check"), this);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    cmdFill = new QPushButton(QStringLiteral("Fill Folder Gaps"), this);
    cmdFill->setObjectName(QStringLiteral("cmdFill"));
    cmdFill->setToolTip(QStringLiteral("Ask the NSE archive for the sessions no security holds"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    grdGaps = new QTableWidget(0, 6, this);
    grdGaps->setObjectName(QStringLiteral("grdGaps"));
    grdGaps->setHorizontalHeaderLabels({QStringLiteral("Security"), QStringLiteral("First"), QStringLiteral("Last"),
                                        QStringLiteral("Records"), QStringLiteral("Sessions Missing"),
                                        QStringLiteral("Ranges")});
    grdGaps->horizontalHeader()->setStretchLastSection(true);
    grdGaps->verticalHeader()->hide();
    grdGaps->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdGaps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFolderGaps = new QListWidget(this);
    lstFolderGaps->setObjectName(QStringLiteral("lstFolderGaps"));
    lstFolderGaps->setMaximumHeight(90);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(label);
    folderRow->addWidget(txtFolder, 1);
    folderRow->addWidget(cmdCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdFill);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(grdGaps, 1);
    layout->addWidget(new QLabel(QStringLiteral("Folder gaps (sessions no security holds):"), this));
    layout->addWidget(lstFolderGaps);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);
    resize(720, 460);

    // Stays off until a check has found folder gaps; setBusy() turns it on.
    cmdFill->setEnabled(false);
    cmdCheck->setDefault(true);
    connect(cmdCheck, &QPushButton::clicked, this, &frmCheckFolder::cmdCheck_Click);
    connect(cmdFill, &QPushButton::clicked, this, &frmCheckFolder::cmdFill_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(&watcher_, &QFutureWatcher<Outcome<calendar::GapReport>>::finished, this, &frmCheckFolder::checked);
    connect(run_, &NseBhavcopyRun::finished, this, &frmCheckFolder::filled);
    connect(run_, &NseBhavcopyRun::dayStarted, this, [this](const QDate& day, int n, int m) {
        lblSummary->setText(QStringLiteral("Filling: %1, day %2 of %3").arg(dayText(day)).arg(n).arg(m));
    });

    txtFolder->setText(Session::dataFolder());
    CenterOnScreen(this);
}

frmCheckFolder::~frmCheckFolder()
{
    // Both kinds of work are brought to an end while the widgets and watcher_ still exist, since
    // their results are shown through them.
    run_->stop();
    watcher_.waitForFinished(); // reads dates only: short
}

void frmCheckFolder::setBusy(bool busy)
{
    cmdCheck->setEnabled(!busy);
    txtFolder->setEnabled(!busy);
    // Depends on report_, so report_ must hold its new value before setBusy(false) is called.
    cmdFill->setEnabled(!busy && report_.hasFolderGaps());
}

void frmCheckFolder::cmdCheck_Click()
{
    if (isChecking() || isFilling())
        return;
    const QString folder = txtFolder->text().trimmed();
    lblSummary->setText(QStringLiteral("Checking %1 …").arg(folder));
    // The old report goes at once, so its gaps cannot be filled while a new check runs. The table
    // keeps its old rows until checked() replaces them.
    report_ = calendar::GapReport();
    setBusy(true);
    // The task gets its own copy of the folder text.
    watcher_.setFuture(QtConcurrent::run(checkFolder, folder));
}

void frmCheckFolder::checked()
{
    // Does not block, as this slot runs on the watcher's finished signal.
    Outcome<calendar::GapReport> result = watcher_.result();
    grdGaps->setRowCount(0);
    lstFolderGaps->clear();
    if (!result) {
        // With an empty report and the lists already cleared, a failed check leaves no old gaps on
        // view and the fill button off.
        report_ = calendar::GapReport();
        lblSummary->setText(result.error());
        setBusy(false);
        return;
    }
    report_ = *result;
    const QLocale c = QLocale::c();
    // The rows must exist first: setItem() does not place an item in a row outside the table.
    grdGaps->setRowCount(int(report_.securities.size()));
    for (int row = 0; row < report_.securities.size(); ++row) {
        const calendar::SecurityGaps& s = report_.securities[row];
        QStringList ranges;
        for (const calendar::SessionRange& r : s.gaps)
            ranges << calendar::rangeText(r);
        grdGaps->setItem(row, 0, cell(s.symbol));
        grdGaps->setItem(row, 1, cell(dayText(s.first)));
        grdGaps->setItem(row, 2, cell(dayText(s.last)));
        grdGaps->setItem(row, 3, cell(c.toString(s.records), true));
        grdGaps->setItem(row, 4, cell(c.toString(s.missing), true));
        grdGaps->setItem(row, 5, cell(ranges.join(QStringLiteral(", "))));
    }
    grdGaps->resizeColumnsToContents();
    for (const calendar::SessionRange& r : report_.folderGaps)
        lstFolderGaps->addItem(calendar::rangeText(r));
    const QStringList lines = calendar::gapReportLines(report_);
    // The summary is the last of the report's lines; the others are not shown in this window.
    QString summary = lines.isEmpty() ? QString() : lines.last();
    // After a fill, its outcome stands above the fresh summary. It is then cleared, so a later
    // check by hand does not repeat it.
    if (!fillLine_.isEmpty())
        summary = fillLine_ + QLatin1Char('\n') + summary;
    fillLine_.clear();
    lblSummary->setText(summary);
    setBusy(false);
}

void frmCheckFolder::cmdFill_Click()
{
    if (isChecking() || isFilling() || !report_.hasFolderGaps())
        return;
    Outcome<calendar::TradingCalendar> cal = calendar::loadNseCalendar();
    if (!cal) {
        lblSummary->setText(cal.error());
        return;
    }
    QList<QDate> days;
    // Turns the ranges back into single days through the calendar, so a range from a Friday to the
    // next Monday does not ask for the weekend unless the calendar has a session there.
    for (const calendar::SessionRange& r : report_.folderGaps)
        days << cal->sessions(r.first, r.last);
    setBusy(true);
    cmdFill->setEnabled(false);
    // The days belong to the folder that was checked, so that folder is filled even if the text
    // box has been edited since.
    run_->fill(report_.folder.isEmpty() ? txtFolder->text().trimmed() : report_.folder, days);
}

void frmCheckFolder::filled(const NseRunResult& result)
{
    // A run that could not be prepared has a message instead of an end line. Either is kept in
    // fillLine_ for checked(), because the check started below overwrites the label.
    fillLine_ = result.outcome == NseRunResult::NotPrepared
        ? result.message
        : result.endLine([](const QDate& d) { return dayText(d); });
    // The controls are freed before the new check: cmdCheck_Click() returns early if the run still
    // counts as running, and the window would otherwise stay locked.
    setBusy(false);
    cmdCheck_Click(); // the report after the fill
}

} // namespace quillon
