#pragma once
// "NSE Indices Download": fills the index folder. With a download site set,
// its ready-made archive is fetched and unpacked; without one (the default)
// the folder is filled from the exchange's daily index closing files
// (NseIndexRun, download_core), a security per index, with the day being
// asked for, "day N of M", the records so far and a bar over the days; STOP
// ends a run at once, Close is there once it has ended.
#include "download/core/NseIndex.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quillon {

class frmNSEIndex : public QDialog {
    Q_OBJECT
public:
    explicit frmNSEIndex(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* txtFolder;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* cmdStop;
    QPushButton* cmdClose;
    QProgressBar* Progress;
    QLabel* lblProgress;
    QLabel* Label2;
    QListWidget* lstDownloader;

    const NseRunResult& lastResult() const { return result_; }
    bool isRunning() const { return busy_; }

    void Command1_Click();
    void Command2_Click();
    void cmdStop_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void downloadArchive(const QString& folder);
    void fillFromDailyFiles(const QString& folder);
    void setIdle();
    void runFinished(const NseRunResult& result);
    void archiveFinished(const NseIndexArchiveResult& result);
    void stopRun();

    NseIndexRun* run_;
    NseIndexArchiveDownload* archive_;
    bool closing_ = false;
    NseRunResult result_;
    bool busy_ = false;
};

} // namespace quillon
