/*
 * Shows the price records of one security in a table under a header, and lets the user insert,
 * change and delete them. The caller sets path, Sec and Symbol and then calls Load, which starts
 * the loader; its finished signal leads through loadEnded to showResult, which fills the header
 * and the table model. Edits go to the stored security first, addressed by date, and reach the
 * table only after the write has succeeded: an insert loads everything again, while a change or a
 * delete touches a single row. Edits are refused while a load is running. Layout is calculated in
 * twips and converted to pixels at the end.
 */
#include "view/frmView.h"

#include "SecurityLoader.h"
#include "common/Dates.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/RecordImport.h"
#include "metastock/SecurityWriter.h"
#include "view/core/DatasheetLayout.h"
#include "view/core/RecordTableModel.h"
#include "view/core/RecordText.h"
#include "view/frmChange.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace quillon {

namespace {

const QString kCaption = QStringLiteral("Zodaz Odediz");
// A twip is 1/1440 inch, which makes 15 to a pixel at 96 pixels per inch: 640 pixels are 9600
// twips.
constexpr int kTwipsPerPixel = 15;

// Holds the one factory shared by all datasheet windows. As a local static it is created on first
// use and starts out empty, which Load checks for.
frmView::ProgressFactory& progressFactory()
{
    static frmView::ProgressFactory factory;
    return factory;
}

// How many rows the datasheet opens with room for.
constexpr int kOpeningRows = 25;

// Makes a read-only box; grey changes only its background, through the palette's Base color.
QLineEdit* headerBox(QWidget* parent, const char* name, bool grey)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    if (grey) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, QColor(192, 192, 192));
        box->setPalette(p);
    }
    return box;
}

QLabel* headerLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// Builds the header frame first, then model and table, then the loader. applyLayout runs last
// because it moves both the frame and the table.
frmView::frmView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmView"));
    setWindowTitle(QStringLiteral("Open View"));
    // The window deletes itself when closed, so whoever creates it with new need not delete it,
    // and must not rely on the pointer after closing.
    setAttribute(Qt::WA_DeleteOnClose);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    Text1 = headerBox(Frame1, "Text1", false);
    Text2 = headerBox(Frame1, "Text2", false);
    Text3 = headerBox(Frame1, "Text3", false);
    Text6 = headerBox(Frame1, "Text6", true);
    Text4 = headerBox(Frame1, "Text4", true);
    Text5 = headerBox(Frame1, "Text5", true);
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), Frame1);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    Command1 = button("Command1", "Close");
    Command5 = button("Command5", "Delete");
    Command6 = button("Command6", "Change");
    Command4 = button("Command4", "Insert");

    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(headerLabel(Frame1, "Label1", "Folder"), 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 5);
    grid->addWidget(headerLabel(Frame1, "Label2", "Name"), 1, 0);
    grid->addWidget(Text2, 1, 1, 1, 5);
    grid->addWidget(headerLabel(Frame1, "Label3", "Symbol"), 2, 0);
    grid->addWidget(Text3, 2, 1, 1, 5);
    grid->addWidget(headerLabel(Frame1, "Label4", "First Date"), 3, 0);
    grid->addWidget(Text6, 3, 1);
    grid->addWidget(headerLabel(Frame1, "Label5", "Last Date"), 3, 2);
    grid->addWidget(Text4, 3, 3);
    grid->addWidget(headerLabel(Frame1, "Label6", "Periodicity"), 3, 4);
    grid->addWidget(Text5, 3, 5);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {Command1, Command5, Command6, Command4})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 6, 4, 1);
    // The full width of the header: 600 pixels, or more if its contents ask for it. applyLayout
    // never makes the frame wider than this.
    m_frameWidth = qMax(600, Frame1->sizeHint().width());
    Frame1->setFixedHeight(Frame1->sizeHint().height());
    Frame1->resize(m_frameWidth, Frame1->height());

    m_model = new RecordTableModel(this);
    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(m_model);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: with a font 16 pixels high a row takes 20. openingSize
    // multiplies this same value.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->horizontalHeader()->setDefaultSectionSize(95);
    ListView1->horizontalHeader()->setStretchLastSection(false);

    connect(Command1, &QPushButton::clicked, this, &frmView::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &frmView::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmView::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frmView::Command6_Click);
    connect(ListView1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Command6_Click();
    });

    m_loader = new SecurityLoader(this);
    // Connected before any load can start, so the end of the first one is not missed.
    connect(m_loader, &SecurityLoader::finished, this, &frmView::loadEnded);

    resize(Frame1->width() + 20, 480);
    applyLayout();
}

frmView::~frmView() = default;

// Swaps the shared factory and returns the former one, so a caller can put it back later. Loads
// already running keep the progress object they were given.
frmView::ProgressFactory frmView::setProgressFactory(ProgressFactory factory)
{
    ProgressFactory previous = std::move(progressFactory());
    progressFactory() = std::move(factory);
    return previous;
}

QSize frmView::openingSize() const
{
    // The outer size at which the table (the window less 130 x the frame's
    // height + 400 twips) shows every column and kOpeningRows rows.
    const QHeaderView* columns = ListView1->horizontalHeader();
    // Starts with what surrounds the columns: the table's border on both sides and the vertical
    // scroll bar, which is counted even if it is not showing.
    int tableWidth = ListView1->frameWidth() * 2 + ListView1->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_model->columnCount(); ++c)
        tableWidth += qMax(columns->sectionSize(c), columns->sectionSizeHint(c));
    // Border, column header, horizontal scroll bar and the rows: at 20 pixels a row, the 25 rows
    // alone take 500.
    const int tableHeight = ListView1->frameWidth() * 2 + columns->sizeHint().height()
                            + ListView1->horizontalScrollBar()->sizeHint().height()
                            + kOpeningRows * ListView1->verticalHeader()->defaultSectionSize();
    // Adding 14 before dividing by 15 rounds up: 130 twips become 9 pixels and, in the height, 400
    // twips become 27. Rounding down would leave the table a pixel short. The width is also kept
    // wide enough for the header frame.
    const int width = qMax(Frame1->width() + 20, tableWidth + (130 + kTwipsPerPixel - 1) / kTwipsPerPixel);
    const int height = Frame1->height() + (400 + kTwipsPerPixel - 1) / kTwipsPerPixel + tableHeight;
    return {width, height};
}

bool frmView::isLoading() const
{
    return m_loader->isLoading();
}

// Starts reading the security and returns; the records arrive later in loadEnded. A call during a
// running load does nothing.
void frmView::Load()
{
    if (m_loader->isLoading())
        return;
    m_model->clear();
    Text1->setText(path);
    Text2->setText(Sec);
    Text3->setText(Symbol);
    // The edit buttons stay disabled until loadEnded. Close is left out, so the window can be
    // closed during a load.
    for (QPushButton* b : {Command5, Command6, Command4})
        b->setEnabled(false);
    std::shared_ptr<LoadProgress> script;
    // window() is the top-level window around this one, so inside an MDI area the factory gets the
    // main window. Without a factory the loader receives a null pointer.
    if (progressFactory())
        script = progressFactory()(window());
    m_loader->start(path, Symbol, std::move(script));
}

// Enables the buttons however the load ended, since Insert can be used on an empty table too.
// loaded() is emitted after showResult, and so after any message has been answered.
void frmView::loadEnded(const SecurityLoadResult& result)
{
    for (QPushButton* b : {Command5, Command6, Command4})
        b->setEnabled(true);
    showResult(result);
    emit loaded();
}

// Header boxes change only for the values the result carries. Records are put in the table before
// the outcome is examined, so those read before a cancel or an error are shown as well.
void frmView::showResult(const SecurityLoadResult& result)
{
    if (result.firstDate)
        Text6->setText(DateText(*result.firstDate));
    if (result.periodicity)
        Text5->setText(PeriodicityText(*result.periodicity));
    if (result.lastDateShown)
        Text4->setText(DateText(*result.lastDateShown));
    m_model->setRecords(result.records);
    // Tested ahead of the status, so that a load the user cancelled is not reported as having no
    // data.
    if (result.cancelled)
        return;
    if (!result.status) {
        prompts().message(this, QStringLiteral("No Data Found."), MessageIcon::Exclamation, kCaption);
        return;
    }
    // Selects the last row; in an empty table this asks for row -1, which selectRow ignores.
    selectRow(m_model->rowCount() - 1);
}

// Inside an MDI area the parent is the subwindow frame, and closing only this widget would leave
// the frame's own closing out.
void frmView::Command1_Click()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

// Asks for a new record and adds it unless its date is taken. The security is identified by the
// header boxes, which Load filled, so the edit goes to the one on display.
void frmView::Command4_Click()
{
    if (isLoading())
        return;
    frmChange& dialog = frmChange::shared();
    if (!dialog.showNew(this))
        return;
    const int32_t date = dateNumber(dialog.Dat);
    bool exists = false;
    const Outcome<void> done = editSecurity(Text1->text(), Text3->text(), [&](metastock::SecurityWriter& w) {
        // The check and the addition use the same writer. The answer is kept in a variable outside
        // the callback, because the outcome tells only whether the edit failed, not that the date
        // was already there.
        exists = w.RecordExists(DateKey(date).toStdString());
        if (!exists)
            w.AddRecord(date, -1, dialog.OpenPrice, dialog.High, dialog.Low, dialog.ClosePrice, dialog.Volume, -1);
        return !exists;
    });
    if (!done) {
        prompts().message(this, done.error(), MessageIcon::Exclamation, appTitle());
        return;
    }
    if (exists) {
        prompts().message(this, QStringLiteral("Date Already Exist."), MessageIcon::Information, kCaption);
        return;
    }
    // Reads everything again instead of adding a row, which also brings the header dates up to
    // date.
    Load();
}

// Deletes the selected record after a confirmation; with no selection it does nothing.
void frmView::Command5_Click()
{
    if (isLoading())
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The date is the key the record is deleted by, while the row number only serves the table.
    const int32_t date = m_model->record(row).date;
    const QString question =
        QStringLiteral("Are you sure to delete date : ") + m_model->cellText(row, RecordTableModel::DateColumn);
    if (prompts().message(this, question, MessageIcon::Question, kCaption, MessageButtons::YesNo)
        != MessageAnswer::Yes)
        return;
    const Outcome<void> done = editSecurity(Text1->text(), Text3->text(), [&](metastock::SecurityWriter& w) {
        w.DeleteRecord(DateKey(date).toStdString());
        return true;
    });
    if (!done) {
        // The record stays, in the folder and in the list.
        prompts().message(this, QStringLiteral("The record was not deleted: ") + done.error(),
                          MessageIcon::Exclamation, appTitle());
        return;
    }
    // Reached only after a successful write, so the table does not lose a record that is still
    // stored. The row number is still right, as nothing above changes the model.
    m_model->removeRecord(row);
    prompts().message(this, QStringLiteral("Record Deleted."), MessageIcon::Information, kCaption);
}

// Serves the Change button and a double click on the table. The double click does not depend on
// the button being enabled, so the loading check is needed here too.
void frmView::Command6_Click()
{
    if (isLoading())
        return;
    const int row = selectedRow();
    if (row < 0) {
        prompts().message(this, QStringLiteral("No record is selected."), MessageIcon::Exclamation, appTitle());
        return;
    }
    const int32_t rowDate = m_model->record(row).date;
    // Filled from the stored values, not from the shown text: Apply
    // without an edit writes back what was stored.
    frmChange& dialog = frmChange::shared();
    if (!dialog.showRecord(this, dateFromNumber(rowDate), m_model->record(row)))
        return;
    // Taken from the dialog rather than the row: if the date was altered there, the write goes to
    // the record of that other date.
    const int32_t date = dateNumber(dialog.Dat);
    const Outcome<void> done = editSecurity(Text1->text(), Text3->text(), [&](metastock::SecurityWriter& w) {
        w.ChangeRecord(DateKey(date).toStdString(), "-1", -1, dialog.OpenPrice, dialog.High, dialog.Low,
                       dialog.ClosePrice, dialog.Volume, -1);
        return true;
    });
    if (!done) {
        prompts().message(this, done.error(), MessageIcon::Exclamation, appTitle());
        return;
    }
    // The values went to the record of the dialog's date: that row shows
    // them (the selected one unless the date was altered).
    const int target = date == rowDate ? row : m_model->rowOfDate(date);
    // Updates the values in the model directly, so a change needs no new load.
    m_model->changeValues(target, dialog.OpenPrice, dialog.High, dialog.Low, dialog.ClosePrice, dialog.Volume);
}

// Returns the selected row, or -1 if there is none. Single selection makes the first entry the
// only one.
int frmView::selectedRow() const
{
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selects a row and scrolls to it; a number outside the table is ignored, so callers need not
// check for an empty one.
void frmView::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    ListView1->selectRow(row);
    // Makes the row current as well, so that the arrow keys move on from it.
    ListView1->setCurrentIndex(m_model->index(row, 0));
    ListView1->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtBottom);
}

void frmView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

// Sizes the header frame, then places frame and table by the rule in datasheetLayout. With a full
// width of 600 and a minimum of 450, a window 500 wide gets a frame of 500, one of 300 gets 450
// and one of 900 gets 600. The lower bound is capped at the full width because qBound needs its
// minimum not to exceed its maximum.
void frmView::applyLayout()
{
    // The window's outer size: its frame's inside the main window.
    const QWidget* outer = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const QSize windowSize = (outer == this ? frameGeometry().size() : outer->size()) * kTwipsPerPixel;
    // A window narrower than the frame (tiled, say) narrows its boxes, so
    // the buttons stay in view, down to what labels and buttons need.
    const int frameWidth = qBound(qMin(Frame1->minimumSizeHint().width(), m_frameWidth), width(), m_frameWidth);
    if (Frame1->width() != frameWidth)
        Frame1->resize(frameWidth, Frame1->height());
    // Uses the frame's size after the adjustment above, so the order of these steps matters.
    const DatasheetLayout layout = datasheetLayout(windowSize, Frame1->size() * kTwipsPerPixel);
    auto pixels = [](const QRect& r) {
        return QRect(r.x() / kTwipsPerPixel, r.y() / kTwipsPerPixel, r.width() / kTwipsPerPixel,
                     r.height() / kTwipsPerPixel);
    };
    const QRect frame = pixels(layout.frame);
    const QRect table = pixels(layout.table);
    // A window too small for the rule keeps what still fits.
    Frame1->move(qMax(0, frame.x()), 0);
    // The table starts right below the header, whatever top the rule gives. Negative sizes, which
    // the rule can give in a very small window, become zero.
    ListView1->setGeometry(table.x(), Frame1->height(), qMax(0, table.width()), qMax(0, table.height()));
}

} // namespace quillon
