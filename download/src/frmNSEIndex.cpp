#include "download/frmNSEIndex.h"

#include "DayRunProgress.h"

#include "common/Clock.h"
#include "common/Dates.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Regional.h"
#include "common/Settings.h"
#include "common/ui/CenterOnScreen.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

namespace {
// Shared by the constructor and setIdle, so the button returns to the very caption it opened with.
const char* kStartCaption = "Start Download";
} // namespace

// Both workers are created up front as children of the dialog; which one is used is decided at the
// start click.
frmNSEIndex::frmNSEIndex(QWidget* parent)
    : QDialog(parent), run_(new NseIndexRun(this)), archive_(new NseIndexArchiveDownload(this))
{
    setObjectName(QStringLiteral("frmNSEIndex"));
    setWindowTitle(QStringLiteral("NSE Indices Download"));

    Label1 = new QLabel(QStringLiteral("NSE Index Data Folder"), this);
    txtFolder = new QLineEdit(this);
    txtFolder->setObjectName(QStringLiteral("txtFolder"));
    Command1 = new QPushButton(QStringLiteral("Select Folder"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QString::fromLatin1(kStartCaption), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    cmdStop = new QPushButton(QStringLiteral("STOP"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    // STOP has a place of its own beside the start button here, so it is shown and hidden while
    // the start button is merely disabled.
    cmdStop->hide();
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    Progress = makeDayRunBar(this);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setWordWrap(true);   // a long end line keeps the window's width
    Label2 = new QLabel(
        QStringLiteral("Use Separate folder for Index Data. No need to create symbols for Indices."), this);
    Label2->setWordWrap(true);
    lstDownloader = new QListWidget(this);
    lstDownloader->setObjectName(QStringLiteral("lstDownloader"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(txtFolder, 1);
    folderRow->addWidget(Command1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command2);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(folderRow);
    layout->addWidget(Label2);
    layout->addWidget(lstDownloader, 1);
    layout->addWidget(lblProgress);
    layout->addWidget(Progress);
    layout->addLayout(buttons);
    resize(440, 300);
    // Enter in the folder box starts the download (not the folder picker).
    Command2->setDefault(true);
    // Tab goes as the eye does: the folder row, the log, the buttons.
    QWidget::setTabOrder(Command1, lstDownloader);
    // The chain continues from the log, as each call places one widget directly after another;
    // reordering the calls would change the result.
    QWidget::setTabOrder(lstDownloader, Command2);
    QWidget::setTabOrder(Command2, cmdStop);
    QWidget::setTabOrder(cmdStop, cmdClose);

    connect(Command1, &QPushButton::clicked, this, &frmNSEIndex::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmNSEIndex::Command2_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmNSEIndex::cmdStop_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(run_, &NseIndexRun::dayStarted, this, [this](const QDate& day, int n, int m) {
        // The number of records so far is not part of the signal and is taken from the run's
        // result.
        showDayStarted(Progress, lblProgress, day, n, m, run_->result().recordsWritten);
    });
    connect(run_, &NseIndexRun::finished, this, &frmNSEIndex::runFinished);
    connect(archive_, &NseIndexArchiveDownload::finished, this, &frmNSEIndex::archiveFinished);
    connect(run_, &NseIndexRun::dayImported, this,
            [this](const QDate&, const QString& line) { addLogLine(lstDownloader, line); });
    connect(run_, &NseIndexRun::dayPassed, this,
            [this](const QDate& day, const QString& text) { addDayPassed(lstDownloader, day, text); });

    txtFolder->setText(Settings::value(SettingKey::IndexFolder));
}

void frmNSEIndex::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void frmNSEIndex::Command1_Click()
{
    txtFolder->setText(BrowseFolder(this, QStringLiteral("Select folder for Index Data")));
    // An empty box is not stored, so the setting keeps its former folder. The text is saved as it
    // stands and trimmed when a download starts.
    if (!txtFolder->text().trimmed().isEmpty())
        Settings::setValue(SettingKey::IndexFolder, txtFolder->text());
}

void frmNSEIndex::cmdStop_Click()
{
    stopRun();
}

// busy_ does not tell which of the two is at work, so both are told to stop. Either one's stop()
// must therefore cope with having nothing under way.
void frmNSEIndex::stopRun()
{
    run_->stop();
    archive_->stop();
}

// Undoes what downloadArchive and fillFromDailyFiles set before they start; a control locked there
// has to be released here.
void frmNSEIndex::setIdle()
{
    busy_ = false;
    Command2->setEnabled(true);
    Command2->setText(QString::fromLatin1(kStartCaption));
    cmdStop->hide();
    cmdClose->setEnabled(true);
}

void frmNSEIndex::Command2_Click()
{
    const QString folder = txtFolder->text().trimmed();
    if (folder.isEmpty()) {
        prompts().message(this, QStringLiteral("Folder Field Empty."), MessageIcon::Information, appTitle());
        // The picker opens straight after the message, but the download does not go on by itself:
        // the user has to press the start button again.
        Command1_Click();
        return;
    }
    if (busy_)
        return;
    const QUrl site = Settings::hostUrl(SettingKey::DownloadSiteHost);
    // The host is tested as well as the URL, because a QUrl can be valid and still have no host.
    if (site.isValid() && !site.host().isEmpty())
        downloadArchive(folder);
    else
        fillFromDailyFiles(folder);
}

void frmNSEIndex::downloadArchive(const QString& folder)
{
    // The busy state is complete before start(), so a failure reported from within the call can
    // still undo it through setIdle.
    busy_ = true;
    Command2->setEnabled(false);
    Command2->setText(QStringLiteral("Downloading...."));
    cmdStop->show();
    cmdClose->setEnabled(false);
    archive_->start(Settings::hostUrl(SettingKey::DownloadSiteHost), folder);
}

void frmNSEIndex::archiveFinished(const NseIndexArchiveResult& r)
{
    if (!r.ok) {
        // Released before the message, so the dialog is ready for another try as soon as the box
        // is gone.
        setIdle();
        if (!closing_)
            prompts().message(this, r.message, MessageIcon::Exclamation, appTitle());
        return;
    }
    busy_ = false;
    cmdStop->hide();
    cmdClose->setEnabled(true);
    // When the window is being shut, the closing code finishes the job itself, so neither the
    // message nor accept() is wanted.
    if (closing_)
        return;
    prompts().message(this, QStringLiteral("Download Complete."), MessageIcon::Information, appTitle());
    accept();
}

void frmNSEIndex::fillFromDailyFiles(const QString& folder)
{
    const std::optional<QDate> first = askFirstIndexDay(this, folder, Clock::today().addYears(-1));
    if (!first)
        return;
    busy_ = true;
    Command2->setEnabled(false);
    Command2->setText(QStringLiteral("Downloading...."));
    cmdStop->show();
    cmdClose->setEnabled(false);
    showConnecting(Progress, lblProgress, lstDownloader);
    run_->start(folder, *first);
}

void frmNSEIndex::runFinished(const NseRunResult& result)
{
    result_ = result;
    // The buttons are freed before any message opens, and also when the window is closing.
    setIdle();
    const QString end = showRunEnd(Progress, lblProgress, lstDownloader, result_);
    if (closing_)
        return;
    switch (result_.outcome) {
    case NseRunResult::Completed:
        prompts().message(this, QStringLiteral("Download Completed."), MessageIcon::Information, appTitle());
        break;
    case NseRunResult::Stopped:
        prompts().message(this, end, MessageIcon::Information, appTitle());
        break;
    // A run that could not be prepared and one that was refused look the same to the user: the
    // run's message with an exclamation mark.
    case NseRunResult::NotPrepared:
    case NseRunResult::Refused:
        prompts().message(this, result_.message, MessageIcon::Exclamation, appTitle());
        break;
    case NseRunResult::Failed:
        // The end line serves when the result holds a valid failed day; without one the bare
        // reason gets an opening of its own.
        prompts().message(this,
                          result_.failedDay.isValid() ? end : QStringLiteral("The download stopped: ") + result_.message,
                          MessageIcon::Critical, appTitle());
        break;
    }
}

void frmNSEIndex::closeEvent(QCloseEvent* event)
{
    // The close box ends a run at once, then closes.
    if (busy_) {
        // Raised around stopRun() so that whichever finished handler runs during it skips its
        // message; lowered again for the next download.
        closing_ = true;
        stopRun();
        closing_ = false;
    }
    QDialog::closeEvent(event);
}

void frmNSEIndex::reject()
{
    // Esc ends the download as the close box does. After a close event busy_ is already false if
    // the stop reported its end at once, and this block is skipped.
    if (busy_) {
        closing_ = true;
        stopRun();
        closing_ = false;
    }
    QDialog::reject();
}

} // namespace quillon
