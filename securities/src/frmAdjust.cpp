#include "securities/frmAdjust.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/ui/CenterOnScreen.h"
#include "securities/SecurityPicker.h"
#include "securities/UpperCaseValidator.h"
#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

frmAdjust::frmAdjust(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAdjust"));
    setWindowTitle(QStringLiteral("Adjust Security"));

    auto* outer = new QVBoxLayout(this);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    outer->addWidget(Frame1);

    picker = new SecurityPicker(QDir::currentPath(), "Drive1", "Dir1", "List1", Frame1);
    Drive1 = picker->drives();
    Dir1 = picker->folderTree();
    List1 = picker->list();
    folders = picker->folderLists();
    Label1 = new QLabel(QStringLiteral("Name"), Frame1);
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Label2 = new QLabel(QStringLiteral("Symbol"), Frame1);
    Text2 = new QLineEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setValidator(new UpperCaseValidator(Text2));
    Label3 = new QLabel(QStringLiteral("First Date"), Frame1);
    dtAdjust = new QLineEdit(Frame1);
    dtAdjust->setObjectName(QStringLiteral("dtAdjust"));
    Command1 = new QPushButton(QStringLiteral("&Change"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command5 = new QPushButton(QStringLiteral("&Delete Security"), Frame1);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command4 = new QPushButton(QStringLiteral("&Close"), Frame1);
    Command4->setObjectName(QStringLiteral("Command4"));
    for (QPushButton* b : {Command1, Command5, Command4})
        b->setAutoDefault(false);

    auto* columns = new QHBoxLayout(Frame1);
    columns->addWidget(picker, 4);
    auto* right = new QVBoxLayout;
    for (auto [label, box] : {std::pair{Label1, Text1}, {Label2, Text2}, {Label3, dtAdjust}}) {
        right->addWidget(label);
        right->addWidget(box);
    }
    right->addStretch(1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(Command1, 0, 0);
    buttons->addWidget(Command5, 0, 1);
    buttons->addWidget(Command4, 1, 1);
    right->addLayout(buttons);
    columns->addLayout(right, 2);
    resize(780, 380);

    dtAdjust->setText(DateText(Clock::todayNumber()));
    connect(picker, &SecurityPicker::refilled, this, &frmAdjust::listRefilled);
    connect(picker, &SecurityPicker::chosen, this, &frmAdjust::showSecurity);
    connect(picker, &SecurityPicker::folderChanged, this, [this] {
        // Nothing of another folder is chosen: its boxes go.
        Text1->clear();
        Text2->clear();
        LoadedSymbol.clear();
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command4, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnScreen(this);
}

frmAdjust::~frmAdjust() = default;

QString frmAdjust::folder() const
{
    return picker->folder();
}

void frmAdjust::FillList()
{
    picker->refill();
}

void frmAdjust::listRefilled(int count)
{
    const bool any = count >= 1;
    Command1->setEnabled(any);
    Command5->setEnabled(any);
}

void frmAdjust::List1_Click()
{
    picker->chooseCurrent();
}

void frmAdjust::showSecurity(const SecurityInfo& info)
{
    Text1->setText(info.name);
    Text2->setText(info.symbol);
    dtAdjust->setText(DateText(info.firstDate));
    LoadedSymbol = Text2->text().trimmed();
}

void frmAdjust::Command1_Click()
{
    if (!m_writer)
        m_writer = std::make_unique<metastock::SecurityWriter>();
    const Outcome<void> changed = changeSecurity(*m_writer, folder(), LoadedSymbol, Text1->text(), Text2->text());
    if (!changed) {
        prompts().message(this, changed.error(), MessageIcon::None, appTitle());
        return;
    }
    FillList();
}

void frmAdjust::Command5_Click()
{
    if (!m_writer)
        m_writer = std::make_unique<metastock::SecurityWriter>();
    if (!deleteSecurity(*m_writer, folder(), Text2->text()))
        return;
    FillList();
    m_writer.reset();
}

} // namespace quillon
