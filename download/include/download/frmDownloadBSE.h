#pragma once
// "BSE Downloader": brings a data folder up to date with BSE India's daily
// equity files. The run itself is BseUpdateRun (download_core); the screen
// shows it: the day being asked for, "day N of M" and the records stored so
// far over a bar across the days, a line per day stored, and at the end
// what came of it. STOP, Esc and the close box end a run at once.
#include "download/core/BseUpdate.h"

#include <QDialog>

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

    // The last run's result (for tests and the caller).
    const BseRunResult& lastResult() const { return result_; }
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
    void runFinished(const BseRunResult& result);
    void stopForClose();

    BseUpdateRun* run_;
    BseRunResult result_;
    bool closing_ = false;
};

} // namespace quillon
