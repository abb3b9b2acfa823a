#include "download/frmDownloadProgress.h"

#include "common/ui/Named.h"
#include "common/Prompts.h"
#include "common/ui/CenterOnScreen.h"
#include "download/core/QuoteRun.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLocale>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace quillon {

namespace {

// The C locale keeps the digits the same whatever the user's region.
QString count(qsizetype n)
{
    return QLocale::c().toString(qint64(n));
}

// A failure's reason without the address it came from ("connection refused
// from http://host/path" is "connection refused"): the same reason reads
// the same for every security.
QString gist(const QString& why)
{
    // Zero is excluded along with "not found": a text that starts with the address part is kept
    // whole instead of becoming empty.
    const qsizetype from = why.lastIndexOf(QLatin1String(" from http"));
    QString text = from > 0 ? why.left(from) : why;
    // Inside a sentence: "Connection refused" reads "connection refused"
    // ("HTTP 500" stays).
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

// "(connection refused)", or the kinds by how often each came:
// "(2 connection refused, 1 no price rows in the answer)".
QString reasonsText(const QStringList& whys)
{
    // The two lists run in parallel: counts[k] belongs to kinds[k], so they must grow together.
    QStringList kinds;
    QList<int> counts;
    for (const QString& why : whys) {
        if (why.isEmpty())
            continue;   // a line without a reason
        const QString g = gist(why);
        const qsizetype k = kinds.indexOf(g);
        if (k < 0) {
            kinds << g;
            counts << 1;
        } else {
            ++counts[k];
        }
    }
    if (kinds.isEmpty())
        return QString();
    // A single kind needs no number, because the sentence has just given the count of securities
    // without data.
    if (kinds.size() == 1)
        return QStringLiteral(" (") + kinds.first() + QLatin1Char(')');
    // Positions are sorted rather than the reasons themselves, which would break the pairing with
    // counts.
    QList<qsizetype> order;
    for (qsizetype k = 0; k < kinds.size(); ++k)
        order << k;
    // The stable sort leaves equally frequent reasons in the order they first came. Counts of 1,
    // 3, 1, 2 give the order 1, 3, 0, 2; the first three are written and an ellipsis stands for
    // the last.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return counts[a] > counts[b]; });
    QStringList parts;
    for (qsizetype k : order.mid(0, 3))
        parts << count(counts[k]) + QLatin1Char(' ') + kinds[k];
    if (order.size() > 3)
        parts << QStringLiteral("\u2026");
    return QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

QString frmDownloadProgress::endLine() const
{
    const QuoteRun& run = *run_;
    const int handled = run.CompletedCount + run.UpToDateCount + run.NoDataCount;
    // The counts that are not nought; the first names its noun.
    QStringList parts;
    // With 3 completed, 0 up to date and 2 without data the parts read "3 securities brought up to
    // date" and "2 without data". The always flag lets a nought through.
    auto add = [&parts](int n, const char* what, bool always = false) {
        if (n == 0 && !always)
            return;
        parts << count(n) + (parts.isEmpty() ? (n == 1 ? QStringLiteral(" security ") : QStringLiteral(" securities "))
                                             : QStringLiteral(" "))
                     + QLatin1String(what);
    };
    const QString why = reasonsText(failures_);
    if (run.ranToEnd) {
        // When nothing was completed and some securities had no data, the failures lead the
        // sentence. The count is above nought here, so add() has put in a part and parts.last()
        // exists.
        if (run.CompletedCount == 0 && run.NoDataCount > 0) {
            add(run.NoDataCount, "without data");
            parts.last() += why;
            add(run.UpToDateCount, "already up to date");
            return QStringLiteral("Nothing brought up to date: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
        }
        // Forced in even at nought, so that a run with everything current still opens with "0
        // securities brought up to date" and the noun is named.
        add(run.CompletedCount, "brought up to date", true);
        add(run.UpToDateCount, "already up to date");
        add(run.NoDataCount, "without data");
        if (run.NoDataCount > 0)
            parts.last() += why;
        return QStringLiteral("Completed: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    // This return also ensures that the list after the colon below is not empty.
    if (handled == 0)
        return QStringLiteral("Stopped: no security was brought up to date.");
    // No noun: "after 4 of 15 securities" names it.
    auto addPlain = [&parts](int n, const char* what) {
        if (n > 0)
            parts << count(n) + QLatin1Char(' ') + QLatin1String(what);
    };
    addPlain(run.CompletedCount, "brought up to date");
    addPlain(run.UpToDateCount, "already up to date");
    addPlain(run.NoDataCount, "without data");
    if (run.NoDataCount > 0)
        parts.last() += why;
    // With 3 completed and 1 without data out of 15 this gives "Stopped after 4 of 15 securities:
    // 3 brought up to date, 1 without data", followed by the reasons if there are any.
    return QStringLiteral("Stopped after %1 of %2 securities: ").arg(count(handled), count(items_.size()))
        + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

frmDownloadProgress::frmDownloadProgress(QWidget* parent) : QDialog(parent), run_(new QuoteRun(this))
{
    setObjectName(QStringLiteral("frmDownloadProgress"));
    setWindowTitle(QStringLiteral("Download Progress"));
    // A split the service reports: the whole history fetched again.
    run_->setExtension(&splits_);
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
    // What came of the run, once it has ended.
    lblEnd = Named(new QLabel, "lblEnd");
    lblEnd->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 4);
    grid->addWidget(Label3, 1, 0, 1, 4);
    grid->addWidget(PB, 2, 0, 1, 4);
    grid->addWidget(PB1, 3, 0, 1, 4);
    grid->addWidget(lstDownloadComplete, 4, 0, 1, 4);
    grid->addWidget(lblEnd, 5, 0, 1, 4);
    grid->addWidget(Label4, 6, 0);
    grid->addWidget(Label7, 6, 1);
    grid->addWidget(Label5, 7, 0);
    grid->addWidget(Label8, 7, 1);
    grid->addWidget(Label6, 8, 0);
    grid->addWidget(Label9, 8, 1);
    grid->addWidget(Command1, 8, 3);
    resize(560, 400);   // room for a line with its reason

    connect(Command1, &QPushButton::clicked, this, &frmDownloadProgress::Command1_Click);
    connect(run_, &QuoteRun::securityStarted, this, [this](int i, int n, const QString& symbol) {
        symbol_ = symbol;
        // The symbol stands in Label1; here where the run is, over PB.
        Label3->setText(QStringLiteral("Security %1 of %2").arg(count(i), count(n)));
        PB->setValue(i);
        PB1->setValue(0);
    });
    connect(run_, &QuoteRun::fetching, Label1, &QLabel::setText);
    connect(run_, &QuoteRun::recordProgress, this, [this](int value, int maximum) {
        if (maximum > 0 && PB1->maximum() != maximum)
            PB1->setMaximum(maximum);
        PB1->setValue(value);
    });
    connect(run_, &QuoteRun::lineAdded, this, [this](const QString& line) {
        // A failed security's line ends in its reason: "... : SYM (why)".
        for (const QString& failed : {QStringLiteral("No Data Available : "), QStringLiteral("Import Failed : ")}) {
            const QString head = failed + symbol_ + QStringLiteral(" (");
            if (line.startsWith(head) && line.endsWith(QLatin1Char(')')))
                failures_ << line.mid(head.size(), line.size() - head.size() - 1);
            else if (line == failed + symbol_)
                failures_ << QString();
        }
        auto* item = new QListWidgetItem(line, lstDownloadComplete);
        item->setToolTip(line);   // a long reason in full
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
    // A dialog can be shown more than once; the flag lets just the first showing start the run.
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
    // At least 1, so that the empty case does not show a busy bar behind the message. The upper
    // cap concerns the bar; the run gets the whole list.
    PB->setMaximum(std::max(n, 1));
    if (n == 0) {
        prompts().message(this, QStringLiteral("No Security Selected."), MessageIcon::Information,
                          QStringLiteral("Zodaz Odediz"));
        done(Rejected);
        return;
    }
    Label1->setText(QStringLiteral("Connecting..."));
    failures_.clear();
    lblEnd->clear();
    // Set before start(), since a finish reported from inside that call would otherwise be
    // overwritten and leave the dialog marked as running.
    running_ = true;
    run_->start(items);
}

void frmDownloadProgress::runFinished()
{
    running_ = false;
    // The caption doubles as state: Command1_Click compares it to choose between closing and
    // cancelling, so the two texts must stay equal.
    Command1->setText(QStringLiteral("&Close"));
    const QString end = endLine();
    lblEnd->setText(end);
    if (closing_)
        return;
    // A run with securities left without data is no success.
    prompts().message(this, end, run_->NoDataCount > 0 ? MessageIcon::Exclamation : MessageIcon::Information,
                      QStringLiteral("Quillon"));
}

void frmDownloadProgress::Command1_Click()
{
    if (Command1->text() == QLatin1String("&Close")) {
        done(Accepted);
        return;
    }
    // Cancelling leaves the window open, so the end line and the list can still be read once
    // finished arrives.
    run_->cancel();
}

void frmDownloadProgress::closeEvent(QCloseEvent* event)
{
    // The close box ends a run at once (aborting the request in flight),
    // then closes.
    if (running_) {
        // QDialog::closeEvent calls reject() on a visible dialog, and reject() refuses to close
        // while running_ is set. Closing therefore depends on cancel() bringing runFinished before
        // it returns.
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
