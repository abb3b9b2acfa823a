#pragma once
// "NSE Downloader": brings a data folder up to date with the NSE daily files.
// The run itself is NseBhavcopyRun (download_core); the screen shows it.
#include "download/NseUpdate.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace quillon {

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
    QTimer* Timer1;

    // The last run's result (for tests and the caller).
    const NseRunResult& lastResult() const { return result_; }

    void cmdDownloadDir_Click();
    void cmdBeginDownload_Click();
    void cmdStop_Click();
    void Timer1_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void setRunning(bool running);

    NseBhavcopyRun* run_;
    NseRunResult result_;
    int pulse_ = 0;
};

} // namespace quillon
