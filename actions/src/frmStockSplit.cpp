#include "actions/frmStockSplit.h"

#include "actions/core/ActionText.h"
#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Dates.h"
#include "common/Prompts.h"
#include "common/Session.h"
#include "securities/SecurityPicker.h"

#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Nine significant digits are enough to tell two floats apart. Larger values turn to exponent
// form: 120000 stays "120000", but 1234567890 becomes "1.23456789e+09".
QString number(double v)
{
    return QString::number(v, 'g', 9);
}

// A number (right-aligned, bold when changed) or a text.
void setCell(QTableWidget* table, int row, int column, const QString& text, bool changed = false, bool numeric = true)
{
    // The flags leave out ItemIsEditable, which makes the cell read-only. Column 0 stays
    // left-aligned even for numbers.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (column > 0 && numeric)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (changed) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    // The table takes ownership of the item and deletes the one it replaces. The row must exist by
    // now, so callers set the row count first.
    table->setItem(row, column, item);
}

// The folder given by the caller comes first, then the session's, then the current directory.
QString startIn(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QString session = Session::dataFolder();
    return session.isEmpty() ? QDir::currentPath() : session;
}

} // namespace

frmStockSplit::frmStockSplit(QWidget* parent, const QString& startFolder)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmStockSplit"));
    setWindowTitle(QStringLiteral("Adjust for Stock Split"));
    auto* outer = new QHBoxLayout(this);

    m_picker = new SecurityPicker(startIn(startFolder), "drvSplit", "dirSplit", "lstSplit", this);
    outer->addWidget(m_picker);

    auto* right = new QVBoxLayout;
    outer->addLayout(right, 1);
    auto* action = new QGroupBox(QStringLiteral("Action"), this);
    auto* form = new QGridLayout(action);
    m_security = new QLabel(QStringLiteral("(pick a security)"), action);
    m_security->setObjectName(QStringLiteral("lblSecurity"));
    m_exDate = new QDateEdit(QDate::currentDate(), action);
    m_exDate->setObjectName(QStringLiteral("dteExDate"));
    m_exDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_exDate->setCalendarPopup(true);
    m_ratio = new QLineEdit(action);
    m_ratio->setObjectName(QStringLiteral("txtRatio"));
    m_ratio->setPlaceholderText(QStringLiteral("1:1 bonus, split 10 to 2, consolidation 1 to 10, or a factor"));
    m_reading = new QLabel(action);
    m_reading->setObjectName(QStringLiteral("lblReading"));
    form->addWidget(new QLabel(QStringLiteral("Security"), action), 0, 0);
    form->addWidget(m_security, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Ex-date"), action), 1, 0);
    form->addWidget(m_exDate, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Ratio"), action), 2, 0);
    form->addWidget(m_ratio, 2, 1);
    form->addWidget(m_reading, 3, 1);
    right->addWidget(action);

    m_preview = new QTableWidget(0, 7, this);
    m_preview->setObjectName(QStringLiteral("tblPreview"));
    m_preview->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Open"), QStringLiteral("Close"),
                                          QStringLiteral("Volume"), QStringLiteral("Open after"),
                                          QStringLiteral("Close after"), QStringLiteral("Volume after")});
    m_preview->verticalHeader()->hide();
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    right->addWidget(m_preview, 2);   // the ten days around the ex-date, whole

    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_apply->setAutoDefault(false);
    m_apply->setEnabled(false);
    right->addWidget(m_apply, 0, Qt::AlignRight);

    auto* journalBox = new QGroupBox(QStringLiteral("Journal of the folder"), this);
    auto* journalLayout = new QVBoxLayout(journalBox);
    m_journal = new QTableWidget(0, 6, journalBox);
    m_journal->setObjectName(QStringLiteral("tblJournal"));
    m_journal->setHorizontalHeaderLabels({QStringLiteral("Entry"), QStringLiteral("Symbol"), QStringLiteral("Ex-date"),
                                          QStringLiteral("Factor"), QStringLiteral("State"), QStringLiteral("Source")});
    m_journal->verticalHeader()->hide();
    m_journal->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_journal->setSelectionMode(QAbstractItemView::SingleSelection);
    m_journal->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_journal->horizontalHeader()->setStretchLastSection(true);
    journalLayout->addWidget(m_journal);
    auto* buttons = new QHBoxLayout;
    m_undo = new QPushButton(QStringLiteral("&Undo"), journalBox);
    m_undo->setObjectName(QStringLiteral("cmdUndo"));
    m_undo->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Close"), journalBox);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setAutoDefault(false);
    buttons->addWidget(m_undo);
    buttons->addStretch(1);
    buttons->addWidget(close);
    journalLayout->addLayout(buttons);
    right->addWidget(journalBox, 1);

    connect(m_picker, &SecurityPicker::chosen, this, &frmStockSplit::chosen);
    connect(m_picker, &SecurityPicker::folderChanged, this, [this] {
        m_symbol.clear();
        m_security->setText(QStringLiteral("(pick a security)"));
        updatePreview();
        fillJournal();
    });
    connect(m_exDate, &QDateEdit::dateChanged, this, &frmStockSplit::updatePreview);
    connect(m_ratio, &QLineEdit::textChanged, this, &frmStockSplit::updatePreview);
    connect(m_apply, &QPushButton::clicked, this, &frmStockSplit::apply);
    connect(m_undo, &QPushButton::clicked, this, &frmStockSplit::undoCurrent);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    resize(1100, 680);
    m_picker->refill();
    fillJournal();
}

QString frmStockSplit::folder() const
{
    return m_picker->folder();
}

void frmStockSplit::chosen(const SecurityInfo& info)
{
    // Must be set before updatePreview() below, which reads the symbol from here.
    m_symbol = info.symbol;
    m_security->setText(QStringLiteral("%1 (%2), %3 records, %4 to %5")
                            .arg(info.symbol, info.name)
                            .arg(info.records)
                            .arg(QString::fromStdString(IsoDateText(info.firstDate)),
                                 QString::fromStdString(IsoDateText(info.lastDate))));
    updatePreview();
}

void frmStockSplit::updatePreview()
{
    // Starts from an empty table and a disabled button, so the early returns below leave nothing
    // to apply.
    m_preview->setRowCount(0);
    m_apply->setEnabled(false);
    const actions::ActionReading reading = actions::readTypedRatio(m_ratio->text());
    if (m_ratio->text().trimmed().isEmpty())
        m_reading->clear();
    else
        m_reading->setText(reading.what);
    // The reading has been shown by now, so a typed ratio gets its answer even before a security
    // is picked.
    if (m_symbol.isEmpty() || reading.verdict != actions::ActionVerdict::Apply)
        return;
    const actions::AdjustRequest request{folder(), m_symbol, dateNumber(m_exDate->date()), reading.factor};
    const Outcome<std::vector<actions::PreviewRow>> rows = actions::previewAdjustment(request);
    // The error goes into the label and not into a prompt, because this runs at each change of the
    // ratio text.
    if (!rows) {
        m_reading->setText(rows.error());
        return;
    }
    m_preview->setRowCount(static_cast<int>(rows->size()));
    m_preview->verticalHeader()->setDefaultSectionSize(m_preview->fontMetrics().height() + 6);
    bool any = false;
    bool exDateRow = false;
    for (int i = 0; i < m_preview->rowCount(); ++i) {
        const actions::PreviewRow& row = (*rows)[static_cast<size_t>(i)];
        // Decided by date, not by comparing values: records strictly before the ex-date are the
        // adjusted ones. With ex-date 20240311, the row of 20240308 is bold and that of 20240311
        // is not.
        const bool changed = row.stored.date < request.exDate;
        any = any || changed;
        setCell(m_preview, i, 0, QString::fromStdString(IsoDateText(row.stored.date)));
        setCell(m_preview, i, 1, number(row.stored.open));
        setCell(m_preview, i, 2, number(row.stored.close));
        setCell(m_preview, i, 3, number(row.stored.volume));
        setCell(m_preview, i, 4, number(row.adjusted.open), changed);
        setCell(m_preview, i, 5, number(row.adjusted.close), changed);
        setCell(m_preview, i, 6, number(row.adjusted.volume), changed);
        if (!changed && !exDateRow) {   // the ex-date, or the first day after it
            exDateRow = true;
            // Needs the cells set above, as item() gives null for an empty cell. The tint marks
            // the first unchanged row only, which is the boundary when the rows are in date order.
            for (int c = 0; c < m_preview->columnCount(); ++c)
                m_preview->item(i, c)->setBackground(palette().alternateBase());
        }
    }
    // An action the journal holds as done is not offered again.
    if (const Outcome<actions::Journal> journal = actions::Journal::load(folder()); journal) {
        // The pointer leads into the journal, which lives only as long as the outer if. Clearing
        // any keeps the button off although there are rows to adjust.
        if (const actions::JournalEntry* done = journal->applied(m_symbol, request.exDate, reading.factor)) {
            m_reading->setText(QStringLiteral("%1: applied already (entry %2)").arg(reading.what).arg(done->number));
            any = false;
        }
    }
    // Without a row before the ex-date there is nothing to adjust, and the button stays off.
    m_apply->setEnabled(any);
}

bool frmStockSplit::apply()
{
    // Reads the controls again instead of relying on the preview. The check is repeated because
    // the method is public and can be called while the button is disabled.
    const actions::ActionReading reading = actions::readTypedRatio(m_ratio->text());
    if (m_symbol.isEmpty() || reading.verdict != actions::ActionVerdict::Apply) {
        prompts().message(this, QStringLiteral("Pick a security and give a ratio that adjusts prices."),
                          MessageIcon::Exclamation, windowTitle());
        return false;
    }
    actions::AdjustRequest request{folder(), m_symbol, dateNumber(m_exDate->date()), reading.factor};
    // Keeps the ratio as it was typed, next to the factor worked out from it.
    request.source = QStringLiteral("by hand: %1").arg(m_ratio->text().trimmed());
    const Outcome<actions::AdjustResult> result = actions::applyAdjustment(request);
    // Comes before the check of the result, so that the list shows what the journal holds after a
    // failed attempt too.
    fillJournal();
    if (!result) {
        prompts().message(this, result.error(), MessageIcon::Exclamation, windowTitle());
        return false;
    }
    // Reads the records again, so the table shows them as they are stored now.
    updatePreview();
    QString text = QStringLiteral("%1 is adjusted: %2 records before %3 (entry %4).")
                       .arg(m_symbol)
                       .arg(result->changed)
                       .arg(QString::fromStdString(IsoDateText(request.exDate)))
                       .arg(result->entry);
    // Makes a sentence of the warning: a text such as "prices still jump" would be added on a new
    // line as "Prices still jump."
    if (!result->warning.isEmpty())
        text += QLatin1Char('\n') + result->warning.left(1).toUpper() + result->warning.mid(1) + QLatin1Char('.');
    prompts().message(this, text, result->warning.isEmpty() ? MessageIcon::Information : MessageIcon::Exclamation,
                      windowTitle());
    return true;
}

bool frmStockSplit::undoCurrent()
{
    const int row = m_journal->currentRow();
    // currentRow() is -1 when no row is current, as after a refill of the list.
    if (row < 0 || !m_journal->item(row, 0)) {
        prompts().message(this, QStringLiteral("Choose a journal entry to undo."), MessageIcon::Exclamation, windowTitle());
        return false;
    }
    // The number comes from the cell because the list runs newest first: with three entries, row 0
    // shows the last one. It must be read before fillJournal() discards the rows.
    const int entry = m_journal->item(row, 0)->text().toInt();
    const Outcome<void> undone = actions::undoAdjustment(folder(), entry);
    // Both views are refreshed whether or not the undo worked, and before the prompt opens. Once
    // an entry is Undone, applied() no longer finds it, so the preview can offer the same action
    // again.
    fillJournal();
    updatePreview();
    if (!undone) {
        prompts().message(this, undone.error(), MessageIcon::Exclamation, windowTitle());
        return false;
    }
    return true;
}

void frmStockSplit::fillJournal()
{
    // Dropping the rows first means that a journal that fails to load leaves an empty list, not
    // the entries of an earlier folder.
    m_journal->setRowCount(0);
    const Outcome<actions::Journal> journal = actions::Journal::load(folder());
    if (!journal) {
        m_reading->setText(journal.error());
        return;
    }
    // A reference into the local journal, valid until the method returns.
    const auto& entries = journal->entries();
    m_journal->setRowCount(static_cast<int>(entries.size()));
    m_journal->verticalHeader()->setDefaultSectionSize(m_journal->fontMetrics().height() + 6);
    int row = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++row) {   // newest first
        // Must stay a plain number, as undoCurrent() turns this text back into the entry number.
        setCell(m_journal, row, 0, QString::number(it->number));
        setCell(m_journal, row, 1, it->symbol, false, false);
        setCell(m_journal, row, 2, QString::fromStdString(IsoDateText(it->exDate)));
        setCell(m_journal, row, 3, actions::factorText(it->factor));
        setCell(m_journal, row, 4, actions::stateText(it->state), false, false);
        setCell(m_journal, row, 5, it->source, false, false);
    }
    // Depends only on there being entries, not on their states; a refusal by undoAdjustment() is
    // shown as a prompt.
    m_undo->setEnabled(!entries.empty());
}

} // namespace quillon
