/*
 * Asks for the date, prices and volume of one record in a modal dialog, of which shared() keeps
 * one instance. Each show function hands the dialog to its owner's window, resets it with
 * Form_Load, fills the boxes if there are values, and then blocks in exec. Apply checks the texts
 * and copies them into the public result fields. A caller reads those only when the show function
 * returned true, as a closed dialog leaves older values in them.
 */
#include "view/frmChange.h"

#include "common/Clock.h"
#include "common/Helpers.h"
#include "common/Prompts.h"
#include "common/Regional.h"
#include "common/ui/CenterOnScreen.h"
#include "view/core/RecordText.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace quillon {

namespace {

const QString kCaption = QStringLiteral("Zodaz Odediz");

// A QPointer, because the dialog's parent window may delete the dialog; the pointer then turns
// null by itself and shared() can tell.
QPointer<frmChange>& sharedDialog()
{
    static QPointer<frmChange> dialog;
    return dialog;
}

// Runs while the application object goes down. If a parent has already deleted the dialog, this
// deletes null, which does nothing.
void deleteSharedDialog()
{
    delete sharedDialog().data();
}

} // namespace

frmChange::frmChange(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChange"));
    setWindowTitle(QStringLiteral("Change Record"));
    setModal(true);

    DTPicker1 = new QDateEdit(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    auto box = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(80);
        return edit;
    };
    Text2 = box("Text2");
    Text3 = box("Text3");
    Text4 = box("Text4");
    Text5 = box("Text5");
    Text6 = box("Text6");
    Command1 = new QPushButton(QStringLiteral("&Apply"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command3 = new QPushButton(QStringLiteral("&Close"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    // Enter in a box is no Apply: only the button confirms.
    for (QPushButton* b : {Command1, Command3}) {
        // Push buttons in a QDialog are auto-default from the start, and Enter in a text box would
        // press one of them. Both flags have to be off.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // One row of fields in the table's order, the buttons below.
    auto* fields = new QHBoxLayout;
    fields->addWidget(DTPicker1);
    for (QLineEdit* e : {Text2, Text3, Text4, Text5, Text6})
        fields->addWidget(e);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // open, high, low, close, volume, Apply, Close, date.
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Text5);
    setTabOrder(Text5, Text6);
    setTabOrder(Text6, Command1);
    setTabOrder(Command1, Command3);
    setTabOrder(Command3, DTPicker1);

    connect(Command1, &QPushButton::clicked, this, &frmChange::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &frmChange::Command3_Click);
}

frmChange& frmChange::shared()
{
    QPointer<frmChange>& dialog = sharedDialog();
    // Null at the first call, and again after the window that owned the dialog has gone.
    if (!dialog) {
        dialog = new frmChange;
        // One registration is enough however often the dialog is made anew: the routine looks up
        // the current dialog when it runs.
        static bool registered = false;
        if (!registered) {
            qAddPostRoutine(deleteSharedDialog);
            registered = true;
        }
    }
    return *dialog;
}

// Called by Form_Load at each showing, so the tips follow regional settings changed since the last
// one.
void frmChange::describeFields()
{
    // No labels: each box names its field, and its tip the form it takes
    // under the regional settings.
    const RegionalSettings& regional = Regional::current();
    const QString pattern = ShortDatePattern();
    DTPicker1->setToolTip(QStringLiteral("Date, as %1").arg(pattern));
    // With a comma as the decimal separator the example reads 1234,567.
    const QString example = QStringLiteral("1234") + regional.decimalSeparator + QStringLiteral("567");
    const QString price = QStringLiteral("%1 price, a number such as %2 (decimal separator \"%3\")");
    const char* const names[4] = {"Open", "High", "Low", "Close"};
    QLineEdit* const prices[4] = {Text2, Text3, Text4, Text5};
    for (int i = 0; i < 4; ++i) {
        prices[i]->setPlaceholderText(QLatin1String(names[i]));
        prices[i]->setToolTip(price.arg(QLatin1String(names[i]), example, QString(regional.decimalSeparator)));
    }
    Text6->setPlaceholderText(QStringLiteral("Volume"));
    Text6->setToolTip(QStringLiteral("Volume, a number such as 125000"));
}

void frmChange::Form_Load()
{
    // Cleared at every showing. Only a successful Apply sets it, so the Close button, Escape and
    // the window's own close button all count as no.
    OK = false;
    describeFields();
    DTPicker1->setDisplayFormat(ShortDatePattern());
    DTPicker1->setDate(Clock::today());
    for (QLineEdit* e : {Text2, Text3, Text4, Text5, Text6})
        e->clear();
    // Sized before it is centred, as the position depends on the size.
    adjustSize();
    CenterOnScreen(this);
    Text2->setFocus();
}

void frmChange::adopt(QWidget* owner)
{
    // Owned by the top window of whoever shows it, so that it stays above
    // that window; it goes with that window (shared() makes a new one then).
    QWidget* top = owner ? owner->window() : nullptr;
    // setParent without flags would turn the dialog into a plain child widget inside the window,
    // so the window flags are passed along. It also hides the dialog, which is why this comes
    // before exec. Without an owner the dialog keeps the parent it had.
    if (top && top != this && parentWidget() != top)
        setParent(top, windowFlags() | Qt::Dialog);
}

bool frmChange::showNew(QWidget* owner)
{
    adopt(owner);
    Form_Load();
    exec();
    return OK;
}

bool frmChange::showFilled(QWidget* owner, const QDate& date, const QString& open, const QString& high,
                           const QString& low, const QString& close, const QString& volume)
{
    adopt(owner);
    Form_Load();
    // Has to follow Form_Load, which sets today's date and empties the boxes.
    DTPicker1->setDate(date);
    Text2->setText(open);
    Text3->setText(high);
    Text4->setText(low);
    Text5->setText(close);
    Text6->setText(volume);
    exec();
    return OK;
}

bool frmChange::showRecord(QWidget* owner, const QDate& date, const metastock::Record& record)
{
    // The stored values in their shortest text: Apply without an edit
    // writes back what was stored.
    const QChar decimal = Regional::current().decimalSeparator;
    // Written with the separator of the current regional settings, under which Command1_Click
    // parses the texts again.
    return showFilled(owner, date, GeneralNumberText(record.open, decimal), GeneralNumberText(record.high, decimal),
                      GeneralNumberText(record.low, decimal), GeneralNumberText(record.close, decimal),
                      GeneralNumberText(record.volume, decimal));
}

void frmChange::Command1_Click()
{
    QLineEdit* const boxes[5] = {Text2, Text3, Text4, Text5, Text6};
    // All boxes are checked for text before any is parsed, so a form with both an empty box and a
    // bad number gets the message about completing it.
    for (QLineEdit* e : boxes) {
        if (e->text().trimmed().isEmpty()) {
            prompts().message(this, QStringLiteral("Please Complete All Fields."), MessageIcon::Information,
                              kCaption);
            return;
        }
    }
    static const char* const names[5] = {"Open", "High", "Low", "Close", "Volume"};
    double values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = Regional::parseNumber(boxes[i]->text().trimmed(), &ok);
        // The finite test turns away infinities and NaN even where the parser accepts them.
        if (!ok || !std::isfinite(values[i])) {
            prompts().message(this, QStringLiteral("%1 is not a number.").arg(QLatin1String(names[i])),
                              MessageIcon::Information, kCaption);
            boxes[i]->setFocus();
            boxes[i]->selectAll();
            return;
        }
    }
    // The result fields are written only after all five numbers have passed. A refused Apply
    // leaves them as they were and the dialog open for correction.
    Dat = DTPicker1->date();
    OpenPrice = values[0];
    High = values[1];
    Low = values[2];
    ClosePrice = values[3];
    Volume = values[4];
    OK = true;
    accept();
}

void frmChange::Command3_Click()
{
    reject();
}

} // namespace quillon
