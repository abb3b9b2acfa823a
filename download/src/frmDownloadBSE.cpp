#include "download/frmDownloadBSE.h"

#include "download/core/NseIndex.h"

#include "DayRunProgress.h"

#include "common/Clock.h"
#include "common/Dates.h"
#include "common/Regional.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "common/ValuesFile.h"
#include "common/ui/CenterOnScreen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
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

namespace {

// Used directly for the log lines and passed as a function to endLine, so both write a day in the
// same form.
QString regional(const QDate& d)
{
    return DateText(dateNumber(d));
}

} // namespace

frmDownloadBSE::frmDownloadBSE(QWidget* parent) : QDialog(parent), run_(new BseUpdateRun(this))
{
    setObjectName(QStringLiteral("frmDownloadBSE"));
    setWindowTitle(QStringLiteral("BSE Downloader"));
    build();
}

frmDownloadBSE::frmDownloadBSE(QWidget* parent, BseUpdateRun* run, const QString& name) : QDialog(parent), run_(run)
{
    run_->setParent(this);
    setObjectName(name);
    build();
}

void frmDownloadBSE::build()
{
    // The controls are made in the order Tab goes: down the window, the
    // buttons last.
    Label1 = new QLabel(QStringLiteral("Data Directory"), this);
    txtDownloadDir = new QLineEdit(this);
    txtDownloadDir->setObjectName(QStringLiteral("txtDownloadDir"));
    cmdDownloadDir = new QToolButton(this);
    cmdDownloadDir->setObjectName(QStringLiteral("cmdDownloadDir"));
    cmdDownloadDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdDownloadDir->setToolTip(QStringLiteral("Select Folder for Download"));
    chkCombined = new QCheckBox(QStringLiteral("Both exchanges in this folder (BSE only where NSE has no record)"), this);
    chkCombined->setObjectName(QStringLiteral("chkCombined"));
    lstDownloader = new QListWidget(this);
    lstDownloader->setObjectName(QStringLiteral("lstDownloader"));
    Progress = makeDayRunBar(this);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setWordWrap(true);
    cmdBeginDownload = new QPushButton(QStringLiteral("Begin Download"), this);
    cmdBeginDownload->setObjectName(QStringLiteral("cmdBeginDownload"));
    cmdStop = new QPushButton(QStringLiteral("STOP"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Label1);
    folderRow->addWidget(txtDownloadDir, 1);
    folderRow->addWidget(cmdDownloadDir);
    auto* startStop = new QStackedLayout; // STOP sits where "Begin Download" is
    startStop->setStackingMode(QStackedLayout::StackAll);
    startStop->addWidget(cmdBeginDownload);
    startStop->addWidget(cmdStop);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(startStop);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(chkCombined);
    layout->addWidget(lstDownloader, 1);
    layout->addWidget(lblProgress);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    resize(480, 360);

    cmdStop->hide();
    cmdBeginDownload->setDefault(true);

    connect(cmdDownloadDir, &QToolButton::clicked, this, &frmDownloadBSE::cmdDownloadDir_Click);
    connect(cmdBeginDownload, &QPushButton::clicked, this, &frmDownloadBSE::cmdBeginDownload_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmDownloadBSE::cmdStop_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(run_, &BseUpdateRun::dayStarted, this, [this](const QDate& day, int n, int m) {
        showDayStarted(Progress, lblProgress, day, n, m, int(run_->result().recordsWritten));
    });
    connect(run_, &BseUpdateRun::daySettled, this, [this](const BseDayReport& report) {
        addLogLine(lstDownloader, report.line(regional(report.day)));
    });
    connect(run_, &BseUpdateRun::dayPassed, this,
            [this](const QDate& day, const QString& text) { addDayPassed(lstDownloader, day, text); });
    connect(run_, &BseUpdateRun::finished, this, &frmDownloadBSE::runFinished);
    connect(txtDownloadDir, &QLineEdit::textChanged, this, &frmDownloadBSE::folderChanged);

    txtDownloadDir->setText(Session::dataFolder());
    folderChanged();
}

void frmDownloadBSE::folderChanged()
{
    const QString folder = txtDownloadDir->text().trimmed();
    chkCombined->setChecked(!folder.isEmpty() && isBseCombined(folder));
}

void frmDownloadBSE::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void frmDownloadBSE::cmdDownloadDir_Click()
{
    txtDownloadDir->setText(BrowseFolder(this, QStringLiteral("Select Folder for Download")));
    Session::setDataFolder(txtDownloadDir->text().trimmed());
}

void frmDownloadBSE::cmdStop_Click()
{
    // The buttons are not touched here; they change back when finished reaches runFinished.
    run_->stop();
}

// Close is disabled during a run, yet the window can still be shut by its close box or Esc, which
// is why closeEvent and reject handle a running download.
void frmDownloadBSE::setRunning(bool running)
{
    cmdClose->setEnabled(!running);
    cmdBeginDownload->setVisible(!running);
    cmdStop->setVisible(running);
}

void frmDownloadBSE::cmdBeginDownload_Click()
{
    const QString folder = txtDownloadDir->text().trimmed();
    if (folder.isEmpty()) {
        prompts().message(this, QStringLiteral("Data Directory Field is Empty."), MessageIcon::None, appTitle());
        return;
    }
    if (run_->isRunning())
        return;
    if (beginRun(folder))
        setRunning(true);
}

bool frmDownloadBSE::beginRun(const QString& folder)
{
    if (!ValuesFile::read(folder).isValid()) {
        prompts().message(this, QStringLiteral("NO Metastock Data Files Found in the Selected Directory."),
                          MessageIcon::Information, appTitle());
        return false;
    }
    if (chkCombined->isChecked() != isBseCombined(folder)) {
        const Outcome<void> changed = chkCombined->isChecked()
            ? markBseCombined(folder)
            : (QFile::remove(bseCombinedMarkFile(folder))
                   ? Outcome<void>(Success())
                   : Outcome<void>(Failure(QStringLiteral("Cannot remove the file \"%1\".").arg(bseCombinedMarkFile(folder)))));
        if (!changed) {
            prompts().message(this, changed.error(), MessageIcon::Critical, appTitle());
            return false;
        }
    }
    showConnecting(Progress, lblProgress, lstDownloader);
    run_->start(folder);
    return true;
}

void frmDownloadBSE::runFinished(const BseRunResult& result)
{
    result_ = result;
    setRunning(false);
    // The end is written to the window before closing_ is looked at, and the same text serves some
    // of the messages below.
    const QString end = showRunEnd(Progress, lblProgress, lstDownloader, result_.outcome == BseRunResult::Completed,
                                   result_.endLine(regional));
    if (closing_)
        return;
    switch (result_.outcome) {
    case BseRunResult::NotPrepared:
        prompts().message(this, result_.message, MessageIcon::Information, appTitle());
        break;
    case BseRunResult::Refused:
        prompts().message(this, end, MessageIcon::Exclamation, appTitle());
        break;
    case BseRunResult::Failed:
        // With a failed day the end line is shown. Without one, a message of "disk full" gives
        // "The download stopped: disk full"; the prefix belongs to that second branch alone.
        prompts().message(this,
                          result_.failedDay.isValid() ? end : QStringLiteral("The download stopped: ") + result_.message,
                          MessageIcon::Critical, appTitle());
        break;
    case BseRunResult::Stopped:
        prompts().message(this, end, MessageIcon::Information, appTitle());
        break;
    case BseRunResult::Completed:
        prompts().message(this, QStringLiteral("Download Completed."), MessageIcon::Information, appTitle());
        break;
    }
}

// closing_ is up just while stop() runs, so it silences a finished signal delivered inside that
// call and not one that arrives later.
void frmDownloadBSE::stopForClose()
{
    if (!run_->isRunning())
        return;
    closing_ = true;
    run_->stop();
    closing_ = false;
}

void frmDownloadBSE::closeEvent(QCloseEvent* event)
{
    stopForClose(); // the close box ends a run at once, then closes
    QDialog::closeEvent(event);
}

// Esc comes here directly, and QDialog's closeEvent also calls reject() on a visible dialog. Once
// the run has ended, the second stopForClose returns at its first check.
void frmDownloadBSE::reject()
{
    stopForClose();
    QDialog::reject();
}

frmBSEIndex::frmBSEIndex(QWidget* parent)
    : frmDownloadBSE(parent, new BseIndexRun, QStringLiteral("frmBSEIndex")), index_(static_cast<BseIndexRun*>(run()))
{
    setWindowTitle(QStringLiteral("BSE Indices Download"));
    Label1->setText(QStringLiteral("BSE Index Data Folder"));
    chkCombined->hide();
    lblProgress->setText(QStringLiteral("Use a separate folder for index data: a security is made for each index."));
}

bool frmBSEIndex::beginRun(const QString& folder)
{
    const std::optional<QDate> first = askFirstIndexDay(this, folder, Clock::today().addMonths(-1));
    if (!first)
        return false;
    showConnecting(Progress, lblProgress, lstDownloader);
    index_->start(folder, *first);
    return true;
}

} // namespace quillon
