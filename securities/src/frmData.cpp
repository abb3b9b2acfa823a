#include "securities/frmData.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/Regional.h"
#include "common/ui/CenterOnScreen.h"
#include "securities/DriveFolderLists.h"
#include "securities/UpperCaseValidator.h"
#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillon {

frmData::frmData(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("Delete Data"));

    auto* outer = new QVBoxLayout(this);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::Box);
    outer->addWidget(Frame1);

    Drive2 = new QComboBox(Frame1);
    Drive2->setObjectName(QStringLiteral("Drive2"));
    Dir2 = new QTreeView(Frame1);
    Dir2->setObjectName(QStringLiteral("Dir2"));
    List2 = new QListWidget(Frame1);
    List2->setObjectName(QStringLiteral("List2"));
    Label4 = new QLabel(QStringLiteral("Name"), Frame1);
    Text3 = new QLineEdit(Frame1);
    Text3->setObjectName(QStringLiteral("Text3"));
    Label5 = new QLabel(QStringLiteral("Symbol"), Frame1);
    Text4 = new QLineEdit(Frame1);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setValidator(new UpperCaseValidator(Text4));
    Option1 = new QRadioButton(QStringLiteral("Delete Before"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setChecked(true);
    Option2 = new QRadioButton(QStringLiteral("Delete After"), Frame1);
    Option2->setObjectName(QStringLiteral("Option2"));
    dtDelete = new QLineEdit(Frame1);
    dtDelete->setObjectName(QStringLiteral("dtDelete"));
    Command3 = new QPushButton(QStringLiteral("&Delete"), Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1 = new QPushButton(QStringLiteral("Close"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3->setAutoDefault(false);
    Command1->setAutoDefault(false);

    auto* columns = new QHBoxLayout(Frame1);
    auto* left = new QVBoxLayout;
    left->addWidget(Drive2);
    left->addWidget(Dir2, 1);
    columns->addLayout(left, 2);
    columns->addWidget(List2, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(Label4);
    right->addWidget(Text3);
    right->addWidget(Label5);
    right->addWidget(Text4);
    auto* options = new QHBoxLayout;
    options->addWidget(Option1);
    options->addWidget(Option2);
    right->addLayout(options);
    right->addWidget(dtDelete);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addWidget(Command1);
    right->addLayout(buttons);
    columns->addLayout(right, 2);
    resize(640, 360);

    dtDelete->setText(DateText(Clock::todayNumber()));
    folders = new DriveFolderLists(Drive2, Dir2, QDir::currentPath(), this);
    connect(folders, &DriveFolderLists::pathChanged, this, [this] { FillList(); });
    connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    connect(List2, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            List2_Click();
    });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnScreen(this);
}

frmData::~frmData() = default;

QString frmData::folder() const
{
    return folders->path();
}

void frmData::FillList()
{
    {
        const QSignalBlocker quiet(List2);
        List2->clear();
        if (!m_reader)
            m_reader = std::make_unique<metastock::SecurityReader>();
        List2->addItems(securityNames(*m_reader, folder()));
    }
    Command3->setEnabled(List2->count() >= 1);
}

void frmData::List2_Click()
{
    QListWidgetItem* item = List2->currentItem();
    if (!item)
        return;
    if (!m_reader)
        m_reader = std::make_unique<metastock::SecurityReader>();
    const Outcome<SecurityInfo> info = findSecurity(*m_reader, folder(), SecurityKey::Name, item->text());
    if (!info)
        return;
    Text3->setText(info->name);
    Text4->setText(info->symbol);
    dtDelete->setText(DateText(info->lastDate));
}

void frmData::Command3_Click()
{
    if (!Option1->isChecked() && !Option2->isChecked())
        return;
    const TrimSide side = Option1->isChecked() ? TrimSide::Before : TrimSide::After;
    const QDate date = Regional::parseDate(dtDelete->text());
    if (!date.isValid())
        return;   // nothing deleted, nothing shown
    if (!m_reader)
        m_reader = std::make_unique<metastock::SecurityReader>();
    if (!m_writer)
        m_writer = std::make_unique<metastock::SecurityWriter>();
    // A failure is passed over in silence: nothing has been deleted then.
    static_cast<void>(trimRecords(*m_reader, *m_writer, folder(), SecurityKey::Name, Text3->text(), date, side));
}

} // namespace quillon
