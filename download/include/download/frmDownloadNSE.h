#pragma once
// "NSE Downloader": brings a data folder up to date with the NSE daily files.
// The run itself is NseBhavcopyRun (download_core); the screen shows it:
// the day being asked for, "day N of M" and the records stored so far over
// a bar across the days, a line per day stored, and at the end what came of
// it. STOP, Esc and the close box end a run at once. The day's corporate
// actions go with each day (actions/core/NseRunActions.h) and are applied
// at the end of the run, a line per action in the log. The renames, merges
// and new listings the run makes before a day are lines of the log too.
// "Add new listings" (the setting NseAddNewListings, kept when ticked or
// cleared) makes a security for each new listing the day files show.
#include "download/core/NseUpdate.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quillon {

namespace actions {
class NseRunActions;
}

class frmDownloadNSE : public QDialog {
    Q_OBJECT
public:
    explicit frmDownloadNSE(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* txtDownloadDir;
    QToolButton* cmdDownloadDir;
    QPushButton* cmdBeginDownload;
    QPushButton* cmdStop;
    QPushButton* cmdClose;
    QListWidget* lstDownloader;
    QProgressBar* Progress;
    QLabel* lblProgress;
    QCheckBox* chkAddNew;

    // The last run's result (for tests and the caller).
    const NseRunResult& lastResult() const { return result_; }
    bool isRunning() const { return run_->isRunning(); }

    void cmdDownloadDir_Click();
    void cmdBeginDownload_Click();
    void cmdStop_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void setRunning(bool running);
    void runFinished(const NseRunResult& result);

    NseBhavcopyRun* run_;
    actions::NseRunActions* corporateActions_;
    NseRunResult result_;
    bool closing_ = false;
};

} // namespace quillon
