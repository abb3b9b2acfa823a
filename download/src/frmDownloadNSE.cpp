#include "download/frmDownloadNSE.h"

#include "common/Dates.h"
#include "DayRunProgress.h"

#include "actions/core/NseRunActions.h"

#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "common/Settings.h"
#include "common/ValuesFile.h"
#include "common/ui/CenterOnScreen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon {

frmDownloadNSE::frmDownloadNSE(QWidget* parent)
    : QDialog(parent), run_(new NseBhavcopyRun(this)), corporateActions_(new actions::NseRunActions(this))
{
    setObjectName(QStringLiteral("frmDownloadNSE"));
    setWindowTitle(QStringLiteral("NSE Downloader"));

    Label1 = new QLabel(QStringLiteral("Data Directory"), this);
    txtDownloadDir = new QLineEdit(this);
    txtDownloadDir->setObjectName(QStringLiteral("txtDownloadDir"));
    cmdDownloadDir = new QToolButton(this);
    cmdDownloadDir->setObjectName(QStringLiteral("cmdDownloadDir"));
    cmdDownloadDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdDownloadDir->setToolTip(QStringLiteral("Select Folder for Download"));
    cmdBeginDownload = new QPushButton(QStringLiteral("Begin Download"), this);
    cmdBeginDownload->setObjectName(QStringLiteral("cmdBeginDownload"));
    cmdStop = new QPushButton(QStringLiteral("STOP"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    lstDownloader = new QListWidget(this);
    lstDownloader->setObjectName(QStringLiteral("lstDownloader"));
    lstDownloader->setWordWrap(true);   // a corporate action's line is long
    Progress = makeDayRunBar(this);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setWordWrap(true);   // a long end line keeps the window's width
    chkAddNew = new QCheckBox(QStringLiteral("Add new listings"), this);
    chkAddNew->setObjectName(QStringLiteral("chkAddNew"));
    chkAddNew->setToolTip(QStringLiteral("Make a security for each symbol of the series %1 that a day file shows "
                                         "and the folder does not hold")
                              .arg(Settings::value(SettingKey::NseNewListingSeries)));
    chkAddNew->setChecked(Settings::value(SettingKey::NseAddNewListings).trimmed() == QLatin1String("1"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Label1);
    folderRow->addWidget(txtDownloadDir, 1);
    folderRow->addWidget(cmdDownloadDir);
    // STOP sits where "Begin Download" is.
    auto* startStop = new QStackedLayout;
    startStop->setStackingMode(QStackedLayout::StackAll);
    startStop->addWidget(cmdBeginDownload);
    startStop->addWidget(cmdStop);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(startStop);
    buttons->addWidget(chkAddNew);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(lstDownloader, 1);
    layout->addWidget(lblProgress);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    resize(480, 360);

    cmdStop->hide();
    cmdBeginDownload->setDefault(true);
    // Tab goes as the eye does: the folder row, the log, the buttons.
    QWidget::setTabOrder(cmdDownloadDir, lstDownloader);
    QWidget::setTabOrder(lstDownloader, cmdBeginDownload);
    QWidget::setTabOrder(cmdBeginDownload, cmdStop);
    QWidget::setTabOrder(cmdStop, chkAddNew);
    QWidget::setTabOrder(chkAddNew, cmdClose);

    connect(cmdDownloadDir, &QToolButton::clicked, this, &frmDownloadNSE::cmdDownloadDir_Click);
    connect(cmdBeginDownload, &QPushButton::clicked, this, &frmDownloadNSE::cmdBeginDownload_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmDownloadNSE::cmdStop_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(run_, &NseBhavcopyRun::dayStarted, this, [this](const QDate& day, int n, int m) {
        showDayStarted(Progress, lblProgress, day, n, m, run_->result().recordsWritten);
    });
    connect(chkAddNew, &QCheckBox::toggled, this, [](bool on) {
        Settings::setValue(SettingKey::NseAddNewListings, on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(run_, &NseBhavcopyRun::daySettled, this, [this](const NseDayReport& report) {
        for (const QString& change : report.changes)
            addLogLine(lstDownloader, DateText(dateNumber(report.day)) + QLatin1Char(' ') + change);
    });
    connect(run_, &NseBhavcopyRun::dayImported, this,
            [this](const QDate&, const QString& line) { addLogLine(lstDownloader, line); });
    connect(run_, &NseBhavcopyRun::dayPassed, this,
            [this](const QDate& day, const QString& text) { addDayPassed(lstDownloader, day, text); });
    connect(run_, &NseBhavcopyRun::finished, this, &frmDownloadNSE::runFinished);
    // Each day's corporate actions, applied at the end of the run, a line
    // per action in the log.
    run_->setExtension(corporateActions_);
    connect(run_, &NseBhavcopyRun::extensionLine, this, [this](const QString& line) { addLogLine(lstDownloader, line); });

    // Opening: the current data folder.
    txtDownloadDir->setText(Session::dataFolder());
}

void frmDownloadNSE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void frmDownloadNSE::cmdDownloadDir_Click()
{
    txtDownloadDir->setText(BrowseFolder(this, QStringLiteral("Select Folder for Download")));
    // The box is read back and trimmed, so the session gets the folder in the same form as the
    // begin click uses.
    Session::setDataFolder(txtDownloadDir->text().trimmed());
}

void frmDownloadNSE::cmdStop_Click()
{
    run_->stop();
}

void frmDownloadNSE::setRunning(bool running)
{
    cmdClose->setEnabled(!running);
    chkAddNew->setEnabled(!running);
    cmdBeginDownload->setVisible(!running);
    cmdStop->setVisible(running);
}

void frmDownloadNSE::cmdBeginDownload_Click()
{
    const QString folder = txtDownloadDir->text().trimmed();
    if (folder.isEmpty()) {
        prompts().message(this, QStringLiteral("Data Directory Field is Empty."), MessageIcon::None, appTitle());
        return;
    }
    if (run_->isRunning())
        return;
    if (!ValuesFile::read(folder).isValid()) {
        prompts().message(this, QStringLiteral("NO Metastock Data Files Found in the Selected Directory."),
                          MessageIcon::Information, appTitle());
        return;
    }
    setRunning(true);
    showConnecting(Progress, lblProgress, lstDownloader);
    run_->setAddNewListings(chkAddNew->isChecked());
    run_->start(folder);
}

void frmDownloadNSE::runFinished(const NseRunResult& result)
{
    // The dialog works from its own result_ from here on, not from the signal's argument, which
    // matters while a message box keeps events running.
    result_ = result;
    setRunning(false);
    const QString end = showRunEnd(Progress, lblProgress, lstDownloader, result_);
    // The log and the status line already hold the end by now; just the message box is left out
    // when the window is closing.
    if (closing_)
        return;
    switch (result_.outcome) {
    case NseRunResult::NotPrepared:
        prompts().message(this, result_.message, MessageIcon::Information, appTitle());
        break;
    // A refusal shows the run's own message, while a stopped run shows the end line.
    case NseRunResult::Refused:
        prompts().message(this, result_.message, MessageIcon::Exclamation, appTitle());
        break;
    case NseRunResult::Failed:
        // The end line is used when the result names the failed day; otherwise the reason follows
        // a general opening, as in "The download stopped: no connection".
        prompts().message(this,
                          result_.failedDay.isValid() ? end : QStringLiteral("The download stopped: ") + result_.message,
                          MessageIcon::Critical, appTitle());
        break;
    case NseRunResult::Stopped:
        prompts().message(this, end, MessageIcon::Information, appTitle());
        break;
    case NseRunResult::Completed:
        prompts().message(this, QStringLiteral("Download Completed."), MessageIcon::Information, appTitle());
        break;
    }
}

void frmDownloadNSE::closeEvent(QCloseEvent* event)
{
    // The close box ends a run at once, then closes.
    if (run_->isRunning()) {
        // The flag is raised before stop() because finished may be delivered during that call, and
        // lowered afterwards so that a later run in the same dialog reports normally.
        closing_ = true;
        run_->stop();
        closing_ = false;
    }
    QDialog::closeEvent(event);
}

// Esc arrives here without a close event, so the running download has to be ended here too. On the
// close box path QDialog calls this as well, and the isRunning() check then passes over a run that
// has ended.
void frmDownloadNSE::reject()
{
    if (run_->isRunning()) {
        closing_ = true;
        run_->stop();
        closing_ = false;
    }
    QDialog::reject();
}

} // namespace quillon
