/*
 * Lets the user pick a data folder, tick some of its securities and have them exported as CSV.
 * Choosing a data folder fills the list through exporter::ListSymbols; Convert then gathers both
 * folders, the merge choice and the ticked symbols into one ExportRequest for
 * exporter::ExportToCsv. Listing and exporting share one SecurityReader, which, like the progress
 * window, is made on first use and kept until this window is destroyed. During an export
 * ConvertProgress passes the callbacks on to the progress window, and a failure comes back as an
 * Outcome whose error is shown in a message box.
 */
#include "export/frmConvert.h"

#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/ui/CenterOnScreen.h"
#include "export/core/CsvExport.h"

#include "common/ui/ProgressWindow.h"
#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>

namespace quillon {

namespace {

QLabel* boldLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // font() gives no editable reference, so the font is copied, changed and set back.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* folderButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setFixedWidth(32);
    return button;
}

// Read-only, so the user can change a path only through the browse buttons, and a new data folder
// cannot be typed in without FillList being tried.
QLineEdit* folderBox(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    return box;
}

// The progress window's calls for each security converted.
class ConvertProgress : public exporter::ExportProgress {
public:
    // Only a reference is kept, so the window must outlive this object. In cmdConvert_Click the
    // hook is a local and the window belongs to m_progress.
    explicit ConvertProgress(ProgressWindow& window) : m_window(window) {}
    void securityStarted() override
    {
        m_window.Show();
        m_window.SetTitle(QStringLiteral("Converting Security"));
    }
    void recordCount(int32_t count) override { m_window.SetRange(0, count); }
    // One move of the bar for the batch: the same value as a step per
    // record, without a repaint per record.
    void recordsWritten(int32_t count) override
    {
        // For 250 records reported in batches of 200 and 50, the bar moves twice, to 200 and then
        // to 250, the top of the range set by recordCount.
        m_window.SetStep(count);
        m_window.StepIt();
    }
    void securityEnded() override { m_window.Hide(); }

private:
    ProgressWindow& m_window;
};

} // namespace

frmConvert::frmConvert(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConvert"));
    setWindowTitle(QStringLiteral("Convert To CSV File"));
    // Closing deletes the window, and m_reader and m_progress with it, so no pointer to it may be
    // used after a close.
    setAttribute(Qt::WA_DeleteOnClose);

    Label1 = boldLabel(QStringLiteral("Data Folder"), "Label1", this);
    txtDataFolder = folderBox("txtDataFolder", this);
    cmdFolder = folderButton("cmdFolder", this);
    Label2 = boldLabel(QStringLiteral("Destination"), "Label2", this);
    txtDestination = folderBox("txtDestination", this);
    cmdDestination = folderButton("cmdDestination", this);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    chkMerge = new QCheckBox(QStringLiteral("Merge Output to One Single CSV file"), this);
    chkMerge->setObjectName(QStringLiteral("chkMerge"));
    cmdConvert = new QPushButton(QStringLiteral("&Convert"), this);
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdSelectAll = new QPushButton(QStringLiteral("Select &All"), this);
    cmdSelectAll->setObjectName(QStringLiteral("cmdSelectAll"));
    cmdSelectNone = new QPushButton(QStringLiteral("Select N&one"), this);
    cmdSelectNone->setObjectName(QStringLiteral("cmdSelectNone"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtDataFolder, 0, 1);
    grid->addWidget(cmdFolder, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtDestination, 1, 1);
    grid->addWidget(cmdDestination, 1, 2);
    // Row 2, one row high and three columns wide. The row stretch set below gives the list all the
    // spare height.
    grid->addWidget(List1, 2, 0, 1, 3);
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(cmdSelectAll);
    ticks->addWidget(cmdSelectNone);
    ticks->addStretch();
    grid->addLayout(ticks, 3, 0, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkMerge);
    bottom->addStretch();
    bottom->addWidget(cmdConvert);
    bottom->addWidget(cmdClose);
    grid->addLayout(bottom, 4, 0, 1, 3);
    grid->setRowStretch(2, 1);
    // Tab goes as the eye does: the list, its two buttons, then the bottom row.
    QWidget::setTabOrder(List1, cmdSelectAll);
    QWidget::setTabOrder(cmdSelectAll, cmdSelectNone);
    QWidget::setTabOrder(cmdSelectNone, chkMerge);

    // The lambdas drop the checked flag that clicked sends, as the handlers take no arguments.
    connect(cmdFolder, &QPushButton::clicked, this, [this] { cmdFolder_Click(); });
    connect(cmdDestination, &QPushButton::clicked, this, [this] { cmdDestination_Click(); });
    connect(cmdConvert, &QPushButton::clicked, this, [this] { cmdConvert_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { tickAll(Qt::Checked); });
    connect(cmdSelectNone, &QPushButton::clicked, this, [this] { tickAll(Qt::Unchecked); });
    resize(460, 420);
}

// Defined here because the header only forward-declares SecurityReader and ProgressWindow, and
// unique_ptr needs the complete types to delete them.
frmConvert::~frmConvert() = default;

// m_reader is never reset, so the reference stays good for the life of the window.
metastock::SecurityReader& frmConvert::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<metastock::SecurityReader>();
    return *m_reader;
}

// The progress window is given this as its parent, yet m_progress owns it. Members are destroyed
// before the QWidget base, so it is gone before the base deletes its child widgets.
ProgressWindow& frmConvert::progress()
{
    if (!m_progress)
        m_progress = std::make_unique<ProgressWindow>(this);
    return *m_progress;
}

void frmConvert::cmdClose_Click()
{
    // In the main window the frame goes too, not only its contents.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

// Changes the ticks alone, so the current row and the selection stay. An empty list is left as it
// is.
void frmConvert::tickAll(Qt::CheckState state)
{
    for (int row = 0; row < List1->count(); ++row)
        List1->item(row)->setCheckState(state);
}

void frmConvert::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Inside a frame the frame is passed, since this widget's own position is relative to it. The
    // cast gives both branches one type, which the conditional needs.
    CenterOnScreen(sub ? static_cast<QWidget*>(sub) : this);
}

void frmConvert::cmdFolder_Click()
{
    // A blank answer empties the box but skips FillList, so the listed symbols stay;
    // cmdConvert_Click then asks for the folder again.
    txtDataFolder->setText(BrowseFolder(this, QStringLiteral("Select the Data Folder")));
    const QString folder = txtDataFolder->text().trimmed();
    if (!folder.isEmpty())
        FillList(folder);
}

void frmConvert::cmdDestination_Click()
{
    txtDestination->setText(BrowseFolder(this, QStringLiteral("Select the Destination Folder")));
}

void frmConvert::FillList(const QString& folder)
{
    const Outcome<QStringList> symbols = exporter::ListSymbols(reader(), folder);
    if (!symbols) {
        // The list stays as it was.
        prompts().message(this, symbols.error(), MessageIcon::Critical, appTitle());
        return;
    }
    // Reached only once the new symbols are in hand. clear() deletes the old items, so their ticks
    // are lost, even when the same folder is chosen again.
    List1->clear();
    for (const QString& symbol : *symbols) {
        // Passing List1 to the constructor already appends the item. The tick box shows only after
        // a check state is set, hence the explicit Unchecked.
        auto* item = new QListWidgetItem(symbol, List1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Wide enough for the longest symbol with its tick box.
    List1->setMinimumWidth(List1->sizeHintForColumn(0) + 2 * List1->frameWidth() + 24);
}

// Checks both folders, then runs the export within the click. A missing folder brings a message
// and its browse dialog and ends the click there, so the user has to press Convert again.
void frmConvert::cmdConvert_Click()
{
    if (txtDataFolder->text().trimmed().isEmpty()) {
        prompts().message(this, QStringLiteral("Data Folder is empty"), MessageIcon::Information, appTitle());
        cmdFolder_Click();
        return;
    }
    if (txtDestination->text().trimmed().isEmpty()) {
        prompts().message(this, QStringLiteral("Destination folder is empty"), MessageIcon::Information,
                          appTitle());
        cmdDestination_Click();
        return;
    }
    exporter::ExportRequest request;
    request.folder = txtDataFolder->text();
    request.destination = txtDestination->text();
    request.merge = chkMerge->isChecked();
    // Symbols go into the request in list order, whatever order they were ticked in: with A, B and
    // C listed, ticking C and then A gives A, C.
    const int rows = List1->count();
    for (int row = 0; row < rows; ++row)
        if (List1->item(row)->checkState() == Qt::Checked)
            request.symbols.append(List1->item(row)->text());

    // The controls stay as they are while the run goes on.
    setEnabled(false);
    ConvertProgress hook(progress());
    const Outcome<exporter::ExportSummary> result = exporter::ExportToCsv(reader(), request, &hook);
    // Comes before the result is looked at, so the window is usable again after a failure as well
    // as after a success.
    setEnabled(true);
    if (!result) {
        prompts().message(this, result.error(), MessageIcon::Critical, appTitle());
        return;
    }
    prompts().message(this, QStringLiteral("Conversion Completed."), MessageIcon::Information, appTitle());
}

} // namespace quillon
