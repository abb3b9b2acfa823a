/*
 * Lets the user pick the securities to download. Checking a folder in ListView2 adds its
 * securities to ListView1 under a header row; unchecking one rebuilds that list from the folders
 * still checked. Download turns the rows into selected_, which the caller reads after the window
 * closes with Accepted. The folder list is read when the window is built and written back in
 * done(), whichever way it closes. Both lists report changes made by code as well as by the user,
 * so the code blocks their signals while it fills them, and busy_ keeps the check handlers from
 * running inside one another.
 */
#include "download/frmDownload.h"

#include "common/ui/Named.h"
#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/ui/CenterOnScreen.h"
#include "download/core/QuoteSetup.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace quillon {

namespace {

// The hourglass for the guard's life.
struct WaitCursor {
    // Override cursors stack up in Qt, so the destructor takes back exactly the one set here, on
    // any way out of the block.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

bool IsHeader(const QTreeWidgetItem* item)
{
    // A row is told apart by its Symbol column, which loadGroup() leaves empty for a folder's
    // header. A row that loses its symbol text would be treated as a header.
    return item->text(1).isEmpty();
}

} // namespace

frmDownload::frmDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("Downloader"));
    Label2 = Named(new QLabel(QStringLiteral("Folder")), "Label2");
    Text1 = Named(new QLineEdit, "Text1");
    Command1 = Named(new QToolButton, "Command1");
    Command2 = Named(new QToolButton, "Command2");
    Command3 = Named(new QToolButton, "Command3");
    Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Command1->setToolTip(QStringLiteral("Browse For Folder"));
    Command2->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    Command2->setToolTip(QStringLiteral("Add"));
    Command3->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    Command3->setToolTip(QStringLiteral("Remove"));
    Command6 = Named(new QPushButton(QStringLiteral("- All")), "Command6");
    ListView2 = Named(new QListWidget, "ListView2");
    ListView1 = Named(new QTreeWidget, "ListView1");
    ListView1->setHeaderLabels({QStringLiteral("Security"), QStringLiteral("Symbol"), QStringLiteral("Last Date")});
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnWidth(0, 220);
    Label1 = Named(new QLabel(QStringLiteral("No Securities Selected.")), "Label1");
    Command4 = Named(new QPushButton(QStringLiteral("Download")), "Command4");
    Command5 = Named(new QPushButton(QStringLiteral("Close")), "Command5");

    auto* grid = new QGridLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Label2);
    folderRow->addWidget(Text1, 1);
    folderRow->addWidget(Command1);
    folderRow->addWidget(Command2);
    folderRow->addWidget(Command3);
    folderRow->addWidget(Command6);
    grid->addLayout(folderRow, 0, 0, 1, 2);
    grid->addWidget(ListView2, 1, 0);
    grid->addWidget(ListView1, 1, 1);
    grid->setColumnStretch(1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(Command4);
    bottom->addWidget(Command5);
    grid->addLayout(bottom, 2, 0, 1, 2);
    resize(720, 420);

    // Enter in the Folder box adds the folder; no button is the default,
    // so it never reaches "- All" (which would empty both lists).
    for (QPushButton* b : {Command6, Command4, Command5})
        b->setAutoDefault(false);
    connect(Text1, &QLineEdit::returnPressed, this, &frmDownload::Command2_Click);
    connect(Command1, &QToolButton::clicked, this, &frmDownload::Command1_Click);
    connect(Command2, &QToolButton::clicked, this, &frmDownload::Command2_Click);
    connect(Command3, &QToolButton::clicked, this, &frmDownload::Command3_Click);
    connect(Command6, &QPushButton::clicked, this, &frmDownload::Command6_Click);
    connect(Command4, &QPushButton::clicked, this, &frmDownload::Command4_Click);
    // Close goes through reject(), which calls done(), so the folder list is saved here too.
    connect(Command5, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView2, &QListWidget::itemChanged, this, &frmDownload::ListView2_ItemCheck);
    connect(ListView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) {
                // The check box sits in column 0; changes to the other columns do not affect the
                // count.
                if (column == 0)
                    ListView1_ItemCheck(item);
            });
    // Comes after the connections, which is why Form_Load() has to block the signals of ListView2
    // while it fills it.
    Form_Load();
}

frmDownload::~frmDownload() = default;

void frmDownload::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

void frmDownload::Form_Load()
{
    CenterOnScreen(this);
    // Setting the first check state counts as a change and would otherwise run
    // ListView2_ItemCheck() for the folders as they are added.
    const QSignalBlocker block(ListView2);
    for (const QString& folder : quotes::ReadFolders()) {
        auto* item = new QListWidgetItem(folder, ListView2);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The common exit for Download, Close, Esc and the close box. The list is written as it stands, so
// folders removed in the window are gone from folders.txt even if nothing is downloaded.
void frmDownload::done(int result)
{
    QStringList folders;
    for (int k = 0; k < ListView2->count(); ++k)
        folders << ListView2->item(k)->text().trimmed();
    quotes::WriteFolders(folders); // a folders.txt that cannot be written is let go
    QDialog::done(result);
}

void frmDownload::Command1_Click()
{
    QString folder = BrowseFolder(this, QStringLiteral("Browse For Folder"));
    // Turns "C:\Data\" into "C:\Data", so that the same folder with and without the final
    // backslash is not listed twice after browsing.
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    Text1->setText(folder);
}

void frmDownload::Command2_Click()
{
    const QString t = Text1->text().trimmed();
    if (t.isEmpty())
        return;
    for (int k = 0; k < ListView2->count(); ++k) {
        // An exact comparison after trimming, in which upper and lower case differ.
        if (ListView2->item(k)->text().trimmed() == t) {
            prompts().message(this, QStringLiteral("Already Exists."), MessageIcon::Information,
                              QStringLiteral("Zodaz Odediz"));
            return;
        }
    }
    // A new folder starts unchecked and must not set off a rebuild of the securities list.
    const QSignalBlocker block(ListView2);
    auto* item = new QListWidgetItem(t, ListView2);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

void frmDownload::Command3_Click()
{
    QListWidgetItem* item = ListView2->currentItem();
    // A list can have a current item that is not selected; Remove acts only when the item is both.
    if (!item || !item->isSelected())
        return;
    // Deleting the item also takes it out of the list, so the count below is already the new one.
    delete item;
    if (ListView2->count() == 0)
        ListView1->clear();
}

void frmDownload::Command6_Click()
{
    ListView2->clear();
    ListView1->clear();
    Text1->setFocus();
}

bool frmDownload::loadGroup(const QString& folder)
{
    QList<quotes::SetupRow> rows;
    // Rows are added below those already there, so a caller that wants a fresh list clears it
    // first. On failure the list is left untouched.
    if (!quotes::LoadFolderRows(folder, Clock::today(), rows))
        return false;
    // Both the texts and the check state set below would otherwise report a change for the row
    // being built.
    const QSignalBlocker block(ListView1);
    for (const quotes::SetupRow& row : rows) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, row.text);
        if (!row.isHeader()) {
            item->setText(1, row.symbol);
            item->setText(2, row.lastDate);
            // The date is also kept as a number beside its text, so Command4_Click() need not
            // parse the text. A header has none and gives 0 there.
            item->setData(2, Qt::UserRole, row.lastDateNumber);
        } else {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            // A folder's path takes the whole row, not the Security column.
            item->setFirstColumnSpanned(true);
            item->setToolTip(0, row.text);
        }
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

int frmDownload::checkedCount() const
{
    int count = 0;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(k);
        // Headers have a check box too but are not securities: a checked folder with three checked
        // rows counts as 3, not 4.
        if (item->checkState(0) == Qt::Checked && !IsHeader(item))
            ++count;
    }
    return count;
}

// With a count of zero and zeroAsNumber false, the label keeps its text, so a caller that wants
// another wording sets it beforehand.
void frmDownload::showCount(bool zeroAsNumber)
{
    const int count = checkedCount();
    if (count >= 1)
        Label1->setText(QString::number(count) + QStringLiteral(" Securities Selected."));
    else if (zeroAsNumber)
        Label1->setText(QStringLiteral("0 Securities Selected."));
}

void frmDownload::ListView2_ItemCheck(QListWidgetItem* item)
{
    // The handler changes the lists and may open a message box, during which further changes can
    // arrive; these are ignored until it is done.
    if (busy_)
        return;
    busy_ = true;
    bool loaded = true;
    {
        // The inner block ends the hourglass before the message box below is shown.
        WaitCursor wait;
        if (item->checkState() == Qt::Checked) {
            loaded = loadGroup(item->text().trimmed());
        } else {
            // The whole list is built again from the folders still checked. Their rows return with
            // the checks that LoadFolderRows() gives, so boxes the user had changed by hand are
            // reset.
            ListView1->clear();
            for (int k = 0; k < ListView2->count(); ++k) {
                QListWidgetItem* other = ListView2->item(k);
                if (other->checkState() == Qt::Checked && !loadGroup(other->text().trimmed()) && other == item)
                    loaded = false;
            }
        }
    }
    if (!loaded) {
        prompts().message(this, QStringLiteral("No MetaStock Files Found."), MessageIcon::Information,
                          QStringLiteral("Quillon"));
        // A folder that could not be loaded leaves the list, and with it folders.txt once the
        // window closes.
        delete item;
        showCount(false);
        busy_ = false;
        return;
    }
    // Set first because showCount(false) does not touch the label at zero.
    Label1->setText(QStringLiteral("No Securities Selected."));
    showCount(false);
    busy_ = false;
}

void frmDownload::ListView1_ItemCheck(QTreeWidgetItem* item)
{
    if (busy_)
        return;
    busy_ = true;
    if (IsHeader(item)) {
        // Keeps the rows changed below from reporting one by one; the count is shown once at the
        // end. The blocker silences the widget, not its model, so the boxes are still redrawn.
        const QSignalBlocker block(ListView1);
        const Qt::CheckState state = item->checkState(0);
        // A header stands for the rows up to the next header. With headers at rows 0 and 4, a
        // click on row 0 sets rows 1 to 3, and a click on row 4 sets the rows from 5 to the end.
        for (int k = ListView1->indexOfTopLevelItem(item) + 1; k < ListView1->topLevelItemCount(); ++k) {
            QTreeWidgetItem* row = ListView1->topLevelItem(k);
            if (IsHeader(row))
                break;
            row->setCheckState(0, state);
        }
    }
    showCount(true);
    busy_ = false;
}

void frmDownload::Command4_Click()
{
    QList<quotes::SetupRow> rows;
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(k);
        // The values follow the field order of SetupRow: text, symbol, last date, checked, date
        // number. Headers and unchecked rows go along in list order, and SelectionFrom() makes the
        // choice.
        rows.append({item->text(0), item->text(1), item->text(2), item->checkState(0) == Qt::Checked,
                     item->data(2, Qt::UserRole).toInt()});
    }
    selected_ = quotes::SelectionFrom(rows, Clock::today());
    // An empty selection leaves the window open so that the user can check something.
    if (selected_.isEmpty()) {
        prompts().message(this, QStringLiteral("No Securities Selected."), MessageIcon::Information,
                          QStringLiteral("Zodaz Odediz"));
        return;
    }
    // Comes after selected_ is filled, since the caller reads it once the window has closed. It
    // also saves the folder list.
    done(Accepted);
}

} // namespace quillon
