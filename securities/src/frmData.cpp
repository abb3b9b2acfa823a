#include "securities/frmData.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/Regional.h"
#include "common/ui/CenterOnScreen.h"
#include "securities/SecurityPicker.h"
#include "securities/UpperCaseValidator.h"
#include "securities/core/SecurityEditing.h"

#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

    picker = new SecurityPicker(QDir::currentPath(), "Drive2", "Dir2", "List2", Frame1);
    Drive2 = picker->drives();
    Dir2 = picker->folderTree();
    List2 = picker->list();
    folders = picker->folderLists();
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
    columns->addWidget(picker, 4);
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
    // What the last Delete did.
    lblDone = new QLabel(Frame1);
    lblDone->setObjectName(QStringLiteral("lblDone"));
    lblDone->setWordWrap(true);
    right->addWidget(lblDone);
    columns->addLayout(right, 2);
    resize(780, 380);

    dtDelete->setText(DateText(Clock::todayNumber()));
    connect(picker, &SecurityPicker::refilled, this,
            [this](int count) { Command3->setEnabled(count >= 1); });
    connect(picker, &SecurityPicker::chosen, this, &frmData::showSecurity);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnScreen(this);
}

frmData::~frmData() = default;

QString frmData::folder() const
{
    return picker->folder();
}

void frmData::FillList()
{
    picker->refill();
}

void frmData::List2_Click()
{
    picker->chooseCurrent();
}

void frmData::showSecurity(const SecurityInfo& info)
{
    Text3->setText(info.name);
    Text4->setText(info.symbol);
    dtDelete->setText(DateText(info.lastDate));
}

void frmData::Command3_Click()
{
    if (!Option1->isChecked() && !Option2->isChecked())
        return;
    const TrimSide side = Option1->isChecked() ? TrimSide::Before : TrimSide::After;
    const QDate date = Regional::parseDate(dtDelete->text());
    if (!date.isValid())
        return;   // nothing deleted, nothing shown
    if (!m_writer)
        m_writer = std::make_unique<metastock::SecurityWriter>();
    // A failure is passed over in silence: nothing has been deleted then.
    // What was deleted is said under the buttons.
    lblDone->clear();
    const Outcome<int32_t> done =
        trimRecords(picker->reader(), *m_writer, folder(), SecurityKey::Name, Text3->text(), date, side);
    if (done)
        lblDone->setText(deletedText(*done, side, date, Text4->text().trimmed()));
}

QString frmData::deletedText(int32_t records, TrimSide side, const QDate& date, const QString& symbol)
{
    // Grouped in threes with the regional separator ("5,575").
    QString count = QString::number(records < 0 ? -qint64(records) : qint64(records));
    for (qsizetype at = count.size() - 3; at > 0; at -= 3)
        count.insert(at, Regional::current().groupSeparator);
    if (records < 0)
        count.prepend(u'-');
    return QStringLiteral("Deleted %1 %2 %3 %4 from %5.")
        .arg(count, records == 1 ? QStringLiteral("record") : QStringLiteral("records"),
             side == TrimSide::Before ? QStringLiteral("before") : QStringLiteral("after"),
             Regional::formatDate(date), symbol);
}

} // namespace quillon
