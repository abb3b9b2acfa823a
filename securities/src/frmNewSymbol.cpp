#include "securities/frmNewSymbol.h"

#include "common/ui/CenterOnScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

frmNewSymbol::frmNewSymbol(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewSymbol"));
    setWindowTitle(QStringLiteral("New Symbol"));
    Label1 = new QLabel(QStringLiteral("Enter Symbol Name"), this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    resize(300, 120);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

void frmNewSymbol::Command1_Click()
{
    m_symbolText = Text1->text().trimmed();
    accept();
}

void frmNewSymbol::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    CenterOnScreen(this);
}

} // namespace quillon
