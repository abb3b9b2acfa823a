#include "download/frmDownloadProgress.h"

#include "common/ui/Named.h"
#include "common/Prompts.h"
#include "common/ui/CenterOnScreen.h"
#include "download/core/QuoteRun.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace quillon {

frmDownloadProgress::frmDownloadProgress(QWidget* parent) : QDialog(parent), run_(new QuoteRun(this))
{
    setObjectName(QStringLiteral("frmDownloadProgress"));
    setWindowTitle(QStringLiteral("Download Progress"));
    lstDownloadComplete = Named(new QListWidget, "lstDownloadComplete");
    Label4 = Named(new QLabel(QStringLiteral("Completed ")), "Label4");
    Label5 = Named(new QLabel(QStringLiteral("Upto Date")), "Label5");
    Label6 = Named(new QLabel(QStringLiteral("No Data")), "Label6");
    Label7 = Named(new QLabel(QStringLiteral("0")), "Label7");
    Label8 = Named(new QLabel(QStringLiteral("0")), "Label8");
    Label9 = Named(new QLabel(QStringLiteral("0")), "Label9");
    Label1 = Named(new QLabel, "Label1");
    Label3 = Named(new QLabel, "Label3");
    PB = Named(new QProgressBar, "PB");
    PB1 = Named(new QProgressBar, "PB1");
    for (QProgressBar* bar : {PB, PB1}) {
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    Command1 = Named(new QPushButton(QStringLiteral("Cancel")), "Command1");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(Label3, 1, 0, 1, 4);
    grid->addWidget(PB, 2, 0, 1, 4);
    grid->addWidget(PB1, 3, 0, 1, 4);
    grid->addWidget(lstDownloadComplete, 4, 0, 1, 4);
    grid->addWidget(Label4, 5, 0);
    grid->addWidget(Label7, 5, 1);
    grid->addWidget(Label5, 6, 0);
    grid->addWidget(Label8, 6, 1);
    grid->addWidget(Label6, 7, 0);
    grid->addWidget(Label9, 7, 1);
    grid->addWidget(Command1, 7, 3);
    resize(420, 360);

    connect(Command1, &QPushButton::clicked, this, &frmDownloadProgress::Command1_Click);
    connect(run_, &QuoteRun::securityStarted, this, [this](int i, int n, const QString& symbol) {
        Label3->setText(symbol);
        PB->setValue(i);
        PB1->setValue(0);
        Q_UNUSED(n);
    });
    connect(run_, &QuoteRun::fetching, Label1, &QLabel::setText);
    connect(run_, &QuoteRun::recordProgress, this, [this](int value, int maximum) {
        if (maximum > 0 && PB1->maximum() != maximum)
            PB1->setMaximum(maximum);
        PB1->setValue(value);
    });
    connect(run_, &QuoteRun::lineAdded, this, [this](const QString& line) {
        lstDownloadComplete->addItem(line);
        lstDownloadComplete->scrollToBottom();
    });
    connect(run_, &QuoteRun::countersChanged, this, [this](int completed, int upToDate, int noData) {
        Label7->setText(QString::number(completed));
        Label8->setText(QString::number(upToDate));
        Label9->setText(QString::number(noData));
    });
    connect(run_, &QuoteRun::captionChanged, this, &QWidget::setWindowTitle);
    connect(run_, &QuoteRun::finished, this, &frmDownloadProgress::runFinished);
}

frmDownloadProgress::~frmDownloadProgress() = default;

void frmDownloadProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        // The window is on screen before the run begins.
        QTimer::singleShot(0, this, &frmDownloadProgress::Form_Load);
    }
}

void frmDownloadProgress::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

void frmDownloadProgress::Form_Load()
{
    CenterOnScreen(this);
    const QList<DownloadItem> items = items_;
    const int n = int(std::min<qsizetype>(items.size(), 32767));
    PB->setMaximum(std::max(n, 1));
    if (n == 0) {
        prompts().message(this, QStringLiteral("No Security Selected."), MessageIcon::Information,
                          QStringLiteral("Zodaz Odediz"));
        done(Rejected);
        return;
    }
    Label1->setText(QStringLiteral("Connecting..."));
    running_ = true;
    run_->start(items);
}

void frmDownloadProgress::runFinished()
{
    running_ = false;
    Command1->setText(QStringLiteral("&Close"));
    if (closing_)
        return;
    prompts().message(this, QStringLiteral("Download Completed."), MessageIcon::Information, QStringLiteral("Quillon"));
}

void frmDownloadProgress::Command1_Click()
{
    if (Command1->text() == QLatin1String("&Close")) {
        done(Accepted);
        return;
    }
    run_->cancel();
}

void frmDownloadProgress::closeEvent(QCloseEvent* event)
{
    // The close box ends a run at once (aborting the request in flight),
    // then closes.
    if (running_) {
        closing_ = true;
        run_->cancel();
        closing_ = false;
    }
    QDialog::closeEvent(event);
}

void frmDownloadProgress::reject()
{
    // Esc cancels a run first; once it has ended, it closes.
    if (running_) {
        run_->cancel();
        return;
    }
    QDialog::reject();
}

} // namespace quillon
