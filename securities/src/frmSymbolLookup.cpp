#include "securities/frmSymbolLookup.h"

#include "common/Settings.h"
#include "common/SymbolList.h"
#include "common/ui/CenterOnScreen.h"
#include "securities/core/SymbolGroups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

frmSymbolLookup::frmSymbolLookup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSymbolLookup"));
    setWindowTitle(QStringLiteral("Symbol Lookup"));

    Label1 = new QLabel(QStringLiteral("Group"), this);
    cmbGroups = new QComboBox(this);
    cmbGroups->setObjectName(QStringLiteral("cmbGroups"));
    lstSymbolNames = new QListWidget(this);
    lstSymbolNames->setObjectName(QStringLiteral("lstSymbolNames"));
    lstSymbolNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Label2 = new QLabel(QStringLiteral("Symbol"), this);
    txtSymbol = new QLineEdit(this);
    txtSymbol->setObjectName(QStringLiteral("txtSymbol"));
    txtSymbol->setReadOnly(true);
    Command1 = new QPushButton(QStringLiteral("Select"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAutoDefault(false);
    Label3 = new QLabel(noticeText(), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(Label1);
    groupRow->addWidget(cmbGroups, 1);
    layout->addLayout(groupRow);
    layout->addWidget(lstSymbolNames, 1);
    auto* symbolRow = new QHBoxLayout;
    symbolRow->addWidget(Label2);
    symbolRow->addWidget(txtSymbol, 1);
    layout->addLayout(symbolRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    layout->addWidget(Label3);
    resize(420, 460);

    connect(cmbGroups, &QComboBox::currentIndexChanged, this, [this] { cmbGroups_Click(); });
    connect(lstSymbolNames, &QListWidget::currentRowChanged, this, [this] { lstSymbolNames_Click(); });
    connect(lstSymbolNames, &QListWidget::itemClicked, this, [this] { lstSymbolNames_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    Form_Load();
}

QString frmSymbolLookup::noticeText()
{
    const QString notice = QStringLiteral("This Symbol Lookup is not have complete list of symbols or all of "
                                          "them are not accurate.");
    // Without a support address the notice asks for no e-mail.
    const QString address = Settings::value(SettingKey::SupportEmail);
    if (address.isEmpty())
        return notice;
    return notice + QStringLiteral(" Please report missing or invalid symbols by e-mail to %1.").arg(address);
}

void frmSymbolLookup::Form_Load()
{
    // The first group added becomes current, which loads it (cmbGroups_Click).
    cmbGroups->addItems(groupRuns(SymbolEntries));
}

void frmSymbolLookup::cmbGroups_Click()
{
    QString group = cmbGroups->currentText();
    LoadSymbols(group);
}

void frmSymbolLookup::LoadSymbols(QString& strGroup)
{
    {
        const QSignalBlocker quiet(lstSymbolNames);
        lstSymbolNames->clear();
        GroupSymbols.clear();
        for (const SymbolEntry& e : groupMembers(SymbolEntries, strGroup)) {
            lstSymbolNames->addItem(e.Name);
            GroupSymbols << e.Symbol;
        }
        if (lstSymbolNames->count() > 0) {
            lstSymbolNames->setCurrentRow(0);
            lstSymbolNames->item(0)->setSelected(true);
        }
    }
    lstSymbolNames_Click();
}

void frmSymbolLookup::lstSymbolNames_Click()
{
    const int row = lstSymbolNames->currentRow();
    txtSymbol->setText(row >= 0 && row < GroupSymbols.size() ? GroupSymbols[row] : QString());
}

void frmSymbolLookup::Command1_Click()
{
    m_selectedSymbols.clear();
    for (int i = 0; i < lstSymbolNames->count(); ++i)
        if (lstSymbolNames->item(i)->isSelected())
            m_selectedSymbols << GroupSymbols.value(i);
    accept();
}

void frmSymbolLookup::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

} // namespace quillon
