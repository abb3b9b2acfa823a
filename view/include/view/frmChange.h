#pragma once
// The record dialog: one date and the five values of a price record. It
// writes nothing itself; the caller reads the public members after it has
// closed. One dialog object serves the whole application (shared()).
#include "metastock/Record.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace quillon {

class frmChange : public QDialog {
    Q_OBJECT
public:
    explicit frmChange(QWidget* parent = nullptr);

    // The application's dialog, made on first use and deleted when the
    // application ends.
    static frmChange& shared();

    // Results of the last showing: OK only after Apply; the others keep
    // their values until the next Apply.
    bool OK = false;
    QDate Dat;
    double OpenPrice = 0;
    double High = 0;
    double Low = 0;
    double ClosePrice = 0;
    double Volume = 0;

    // The opening steps of every showing: OK = False, centred on the
    // screen, the date at today, the five boxes empty (each with a
    // placeholder and a tooltip naming its field and the regional form).
    void Form_Load();
    // Shows the dialog modally for a new record, over owner's window;
    // returns OK.
    bool showNew(QWidget* owner = nullptr);
    // Shows it modally filled with a record: the date and the five texts
    // (open, high, low, close, volume) replace the opening defaults.
    bool showFilled(QWidget* owner, const QDate& date, const QString& open, const QString& high,
                    const QString& low, const QString& close, const QString& volume);

    // The same filled with a stored record's values, each as its shortest
    // decimal under the regional decimal separator.
    bool showRecord(QWidget* owner, const QDate& date, const metastock::Record& record);

    void Command1_Click();  // Apply
    void Command3_Click();  // Close

    QDateEdit* DTPicker1 = nullptr;
    QLineEdit* Text2 = nullptr;  // open
    QLineEdit* Text3 = nullptr;  // high
    QLineEdit* Text4 = nullptr;  // low
    QLineEdit* Text5 = nullptr;  // close
    QLineEdit* Text6 = nullptr;  // volume
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;

private:
    void adopt(QWidget* owner);
    void describeFields();
};

} // namespace quillon
