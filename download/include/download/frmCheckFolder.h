#pragma once
// "Check Folder" (Tools): the gap report of a data folder against the NSE
// calendar (calendar/core/GapReport.h) as a table, one row a security
// (symbol, first and last stored day, records, sessions missing, the
// ranges), the folder gaps and the summary below it. Fill asks the NSE
// archive for the folder-gap sessions (NseBhavcopyRun::fill; values.dat
// does not move back) and checks the folder again when the run ends.
//
// The folder is read on a worker thread (the dates only); the window stays
// live meanwhile, and its buttons wait until the report is shown.
#include "calendar/core/GapReport.h"
#include "download/core/NseUpdate.h"

#include <QDialog>
#include <QFutureWatcher>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace quillon {

class frmCheckFolder : public QDialog {
    Q_OBJECT
public:
    explicit frmCheckFolder(QWidget* parent = nullptr);
    ~frmCheckFolder() override;

    QLineEdit* txtFolder;
    QPushButton* cmdCheck;
    QPushButton* cmdFill;
    QPushButton* cmdClose;
    QTableWidget* grdGaps;
    QListWidget* lstFolderGaps;
    QLabel* lblSummary;

    void cmdCheck_Click();
    void cmdFill_Click();

    bool isChecking() const { return watcher_.isRunning(); }
    bool isFilling() const { return run_->isRunning(); }
    const calendar::GapReport& report() const { return report_; }

private:
    void checked();
    void filled(const NseRunResult& result);
    void setBusy(bool busy);

    QFutureWatcher<Outcome<calendar::GapReport>> watcher_;
    calendar::GapReport report_;
    NseBhavcopyRun* run_;
    QString fillLine_;
};

} // namespace quillon
