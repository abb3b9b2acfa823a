#pragma once
// "Download Progress": one daily quote download run over the items given
// with setItems(), started as the window opens; a line per security (a
// failed one with its reason), three counters, two progress bars and the
// running count in the caption. At the end a line under the list, and the
// message, say what came of it: "Completed: 12 securities brought up to
// date, 3 without data (connection refused).", "Nothing brought up to
// date: ...", "Stopped after 4 of 15 securities: ...". The run itself is
// QuoteRun (download_core).
#include "actions/core/QuoteRunActions.h"
#include "download/core/QuoteSetup.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace quillon {

class QuoteRun;

class frmDownloadProgress : public QDialog {
    Q_OBJECT
public:
    explicit frmDownloadProgress(QWidget* parent = nullptr);
    ~frmDownloadProgress() override;

    // The securities the run takes; before the window is shown.
    void setItems(const QList<DownloadItem>& items) { items_ = items; }

    QuoteRun& run() { return *run_; }
    bool isRunning() const { return running_; }
    // What came of the last run (the line shown in lblEnd at its end).
    QString endLine() const;

    QListWidget* lstDownloadComplete;
    QLabel *Label1, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
    QLabel* lblEnd;
    QProgressBar *PB, *PB1;
    QPushButton* Command1;

public slots:
    void Command1_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Form_Load();
    void runFinished();

    actions::QuoteRunActions splits_;
    QuoteRun* run_;
    bool started_ = false;
    bool running_ = false;
    bool closing_ = false;
    QList<DownloadItem> items_;
    QString symbol_;        // the security being handled
    QStringList failures_;  // the reason of each security without data
};

} // namespace quillon
