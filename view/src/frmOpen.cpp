/*
 * Lets the user pick a security from a folder and opens it as a datasheet or a chart, depending on
 * how the dialog was constructed. The Directory box feeds the list, a row of the list feeds the
 * read-only Security box, and Open works from the texts of those two boxes rather than from the
 * list. A folder must therefore be listed and a row taken over before Open can succeed. Listing
 * and the name lookup share one reader that is created on first use. Failures come back as
 * outcomes and are shown as messages while the dialog stays open.
 */
#include "view/frmOpen.h"

#include "common/SecurityListing.h"

#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "common/Settings.h"
#include "common/ui/CenterOnScreen.h"
#include "common/ui/ChildWindow.h"
#include "metastock/SecurityReader.h"
#include "view/frmChart.h"
#include "view/frmView.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace quillon {

namespace {

const QString kCaption = QStringLiteral("Zodaz Odediz");

// Qt reports the main Return key and the keypad Enter key as different codes, so both are tested.
bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

// Delegates with the datasheet choice, so a caller that names no kind gets tChart false.
frmOpen::frmOpen(QMdiArea* area, QWidget* parent) : frmOpen(OpenAs::Datasheet, area, parent)
{
}

// Builds the widgets, then hooks up filters and signals, and loads the first folder last, because
// Form_Load writes to Text2, ListView1 and Text1. The area may be null; Command1_Click then shows
// the result as a window of its own.
frmOpen::frmOpen(OpenAs as, QMdiArea* area, QWidget* parent)
    : QDialog(parent), tChart(as == OpenAs::Chart), m_area(area)
{
    setObjectName(QStringLiteral("frmOpen"));
    setWindowTitle(QStringLiteral("Open Security"));
    setModal(true);

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFrameShape(QFrame::StyledPanel);
    Label1 = new QLabel(QStringLiteral("Directory"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text2 = new QLineEdit(Frame2);
    Text2->setObjectName(QStringLiteral("Text2"));
    Command4 = new QToolButton(Frame2);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Command4->setToolTip(QStringLiteral("Browse"));
    Label2 = new QLabel(QStringLiteral("Security"), Frame2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    auto* boxes = new QGridLayout(Frame2);
    boxes->addWidget(Label1, 0, 0);
    boxes->addWidget(Text2, 0, 1);
    boxes->addWidget(Command4, 0, 2);
    boxes->addWidget(Label2, 1, 0);
    boxes->addWidget(Text1, 1, 1, 1, 2);

    Frame1 = new QGroupBox(QStringLiteral("Available Securities"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListView1 = new QTreeWidget(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("Security Name"), QStringLiteral("Symbol"),
                                QStringLiteral("File Name"), QStringLiteral("Last Date")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    // Rows stay in the order listSecurities returned them, so the first row added is also the
    // first one displayed.
    ListView1->setSortingEnabled(false);
    ListView1->setColumnWidth(0, 220);
    ListView1->setColumnWidth(1, 90);
    ListView1->setColumnWidth(2, 90);
    auto* list = new QVBoxLayout(Frame1);
    list->addWidget(ListView1);

    Command1 = new QPushButton(QStringLiteral("&Open"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    // Enter belongs to the Directory box and the list, never to a button.
    for (QPushButton* b : {Command1, Command2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addWidget(Frame1, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    // Both widgets send their events through eventFilter before handling them, which is how Enter
    // gets its own meaning in each.
    Text2->installEventFilter(this);
    ListView1->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &frmOpen::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmOpen::Command2_Click);
    connect(Command4, &QToolButton::clicked, this, &frmOpen::Command4_Click);
    // The lambdas drop the item and column of the signal; the handlers ask the list for its
    // selected row instead, so they can also be called directly.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1_Click(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1_DblClick(); });

    Form_Load();
}

frmOpen::~frmOpen() = default;

// Creates the reader on the first call and returns the same one afterwards. The reference is valid
// only as long as this dialog lives.
metastock::SecurityReader& frmOpen::reader()
{
    if (!m_reader)
        m_reader = std::make_unique<metastock::SecurityReader>();
    return *m_reader;
}

// Starts from the session's data folder, or from the program's own folder when the session has
// none or only blanks.
void frmOpen::Form_Load()
{
    if (const QString folder = Session::dataFolder(); !folder.trimmed().isEmpty())
        Text2->setText(folder);
    else
        Text2->setText(QCoreApplication::applicationDirPath());
    // A folder that cannot be listed is passed over without a message here, since the user has not
    // asked for anything yet; the list simply stays empty.
    if (fillList())
        ListView1_Click();
}

// Lists the folder named in Text2 and replaces the rows. The old rows are cleared only after the
// listing has succeeded, so a failure leaves the list as it was and hands the error to the caller.
// A folder with no securities counts as success and gives an empty list.
Outcome<void> frmOpen::fillList()
{
    const Outcome<std::vector<metastock::SecuritySummary>> securities = listSecurities(reader(), Text2->text());
    if (!securities)
        return Failure(securities.error());
    ListView1->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(securities->size()));
    for (const metastock::SecuritySummary& s : *securities) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, QString::fromStdString(s.name));
        row->setText(1, QString::fromStdString(s.symbol));
        row->setText(2, QString::fromStdString(s.fileName));
        row->setText(3, DateText(s.lastDate));
        rows.append(row);
    }
    // The tree takes ownership of the rows here, and deletes them at the next clear().
    ListView1->addTopLevelItems(rows);
    if (!rows.isEmpty())
        ListView1->setCurrentItem(rows.first());
    return Success();
}

// Copies the name of the selected row to Text1, falling back to the current row when nothing is
// selected. With neither, as in an empty list, Text1 keeps its text.
void frmOpen::ListView1_Click()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    QTreeWidgetItem* row = selected.isEmpty() ? ListView1->currentItem() : selected.first();
    if (row)
        Text1->setText(row->text(0).trimmed());
}

// Takes the row over before opening, because Command1_Click reads the name from Text1 and not from
// the list.
void frmOpen::ListView1_DblClick()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    QTreeWidgetItem* row = selected.isEmpty() ? ListView1->currentItem() : selected.first();
    if (!row)
        return;
    Text1->setText(row->text(0).trimmed());
    Command1_Click();
}

// Runs when Enter is pressed in the Directory box. On failure the box is emptied and focused for
// another try, while the list keeps its earlier rows.
void frmOpen::directoryEnter()
{
    if (const Outcome<void> filled = fillList(); filled) {
        // The row shown selected is the one Open takes.
        ListView1_Click();
    } else {
        prompts().message(this, filled.error(), MessageIcon::Information, kCaption);
        Text2->clear();
        Text2->setFocus();
    }
}

// Cancelling the folder prompt gives an empty choice; Text2 then keeps its text and that folder is
// listed again.
void frmOpen::Command4_Click()
{
    const QString remembered = Text2->text().trimmed();
    const QString chosen = BrowseFolder(this, QStringLiteral("Browse For Folder"));
    if (!chosen.isEmpty())
        Text2->setText(chosen);
    if (const Outcome<void> filled = fillList(); filled) {
        // The session learns of the folder only once it has been listed, so one that failed is not
        // stored.
        Session::setDataFolder(Text2->text());
    } else {
        prompts().message(this, filled.error(), MessageIcon::Information, kCaption);
        // Puts back the folder that was there before browsing; the list still shows its earlier
        // rows, because fillList failed before clearing them.
        Text2->setText(remembered);
        Text2->setFocus();
    }
}

// Checks the name, finds its symbol, then opens the window. Every early return comes before
// hide(), so after a failed check the dialog is still on screen with its boxes intact.
void frmOpen::Command1_Click()
{
    const QString security = Text1->text().trimmed();
    if (security.isEmpty()) {
        prompts().message(this, QStringLiteral("No Security Selected."), MessageIcon::Information, appTitle());
        return;
    }
    const QString folder = Text2->text().trimmed();
    const Outcome<QString> found = symbolOfName(reader(), folder, security);
    if (!found) {
        prompts().message(this, found.error(), MessageIcon::Information, kCaption);
        return;
    }
    const QString symbol = *found;
    hide();

    // Shown at once, at a useful size; the records fill it as they are read
    // (the open dialog's reader is closed meanwhile, the window reads with
    // its own).
    QWidget* opened = nullptr;
    QMdiSubWindow* frame = nullptr;
    if (!tChart) {
        auto* view = new frmView;
        // Load() reads these three members, so they have to be set before it is called.
        view->path = folder;
        view->Sec = security;
        view->Symbol = symbol;
        view->setWindowTitle(QStringLiteral("DataSheet of ") + security);
        opened = view;
        if (m_area)
            frame = addChildWindow(m_area, view, SettingKey::DatasheetSize, view->openingSize());
        view->Load();
    } else {
        auto* chart = new frmChart;
        chart->setWindowTitle(QStringLiteral("Chart of ") + security);
        opened = chart;
        if (m_area) {
            // About two thirds of the area each way.
            const QSize room = m_area->isVisible() ? m_area->viewport()->size() : QSize(960, 640);
            // With a visible area of 1200 x 900 the chart opens at 800 x 600. The fallback of 960
            // x 640, used while the area is not visible, gives 640 x 427 after rounding.
            frame = addChildWindow(m_area, chart, SettingKey::ChartSize, room * 2 / 3);
        }
        chart->LoadChart(folder, symbol);
    }

    // hide() only took the dialog off the screen; this sets the result to Accepted. The new window
    // is shown after that, once the modal dialog is finished.
    accept();
    m_lastOpened = opened;
    // Inside an area the surrounding frame is what must be shown; without one the widget is its
    // own top-level window.
    if (frame)
        frame->show();
    else
        opened->show();
}

void frmOpen::Command2_Click()
{
    reject();
}

// Enter in the Directory box lists the folder, and Enter in the list opens the row. Both return
// true, so the key goes no further and neither the widget nor the dialog acts on it as well. Other
// keys in the list are handled on release: the filter runs before the list does, so at key press
// the old row would still be selected.
bool frmOpen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key)) {
            if (watched == Text2) {
                directoryEnter();
                return true;
            }
            if (watched == ListView1) {
                ListView1_Click();
                Command1_Click();
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyRelease && watched == ListView1) {
        // After the key has moved the selection.
        if (!isEnter(static_cast<QKeyEvent*>(event)))
            ListView1_Click();
    }
    return QDialog::eventFilter(watched, event);
}

// Centers again after every size change, since a resize alone keeps the top left corner where it
// was.
void frmOpen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

} // namespace quillon
