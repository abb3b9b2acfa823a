#pragma once
// "BSE Downloader": brings a data folder up to date with BSE India's daily
// equity files. The run itself is BseUpdateRun (download_core); the screen
// shows it: the day being asked for, "day N of M" and the records stored so
// far over a bar across the days, a line per day stored, and at the end
// what came of it. STOP, Esc and the close box end a run at once.
//
// The tick box "Both exchanges in this folder" shows and sets the folder's
// combined mark (BseUpdate.h): ticked, a run stores BSE's rows only where
// the security has no record of the day (NSE's row stands).
//
// "BSE India Index" (frmBSEIndex) is the same window over BseIndexRun
// (BseIndex.h): the index folder needs no securities nor values.dat; an
// empty one asks from which day on.
#include "download/core/BseIndex.h"
#include "download/core/BseUpdate.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quillon {

class frmDownloadBSE : public QDialog {
    Q_OBJECT
public:
    explicit frmDownloadBSE(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* txtDownloadDir;
    QToolButton* cmdDownloadDir;
    QPushButton* cmdBeginDownload;
    QPushButton* cmdStop;
    QPushButton* cmdClose;
    QListWidget* lstDownloader;
    QProgressBar* Progress;
    QLabel* lblProgress;
    QCheckBox* chkCombined; // hidden in the index window

    // The last run's result (for tests and the caller).
    const BseRunResult& lastResult() const { return result_; }
    bool isRunning() const { return run_->isRunning(); }

    void cmdDownloadDir_Click();
    void cmdBeginDownload_Click();
    void cmdStop_Click();

protected:
    frmDownloadBSE(QWidget* parent, BseUpdateRun* run, const QString& name);
    // Starts the run on folder (trimmed, not empty); false when it did not
    // start (the user was told why, or cancelled).
    virtual bool beginRun(const QString& folder);
    BseUpdateRun* run() const { return run_; }

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void folderChanged();
    void setRunning(bool running);
    void runFinished(const BseRunResult& result);
    void stopForClose();

    BseUpdateRun* run_;
    BseRunResult result_;
    bool closing_ = false;
};

class frmBSEIndex : public frmDownloadBSE {
    Q_OBJECT
public:
    explicit frmBSEIndex(QWidget* parent = nullptr);

protected:
    bool beginRun(const QString& folder) override;

private:
    BseIndexRun* index_;
};

} // namespace quillon
