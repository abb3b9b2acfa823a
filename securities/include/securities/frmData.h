#pragma once
// "Delete Data": pick a data folder and one of its securities, enter a date,
// and delete the security's records before it ("Delete Before": from the
// first date up to the date) or after it ("Delete After": from the date to
// the last date), both ends included.
#include "securities/core/SecurityEditing.h"

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace metastock {
class SecurityWriter;
} // namespace metastock

namespace quillon {

class DriveFolderLists;
class SecurityPicker;

class frmData : public QDialog {
    Q_OBJECT
public:
    explicit frmData(QWidget* parent = nullptr);
    ~frmData() override;

    // The folder list's current path: the folder every call works on.
    QString folder() const;

    void FillList();
    void List2_Click();
    // "&Delete"; the line under the buttons then says what it deleted
    // ("Deleted 5,575 records before 01/01/2012 from ARH.").
    void Command3_Click();
    // That line's text for a trim of the security with the symbol.
    static QString deletedText(int32_t records, TrimSide side, const QDate& date, const QString& symbol);

    QFrame* Frame1 = nullptr;
    QComboBox* Drive2 = nullptr;
    QTreeView* Dir2 = nullptr;
    QListWidget* List2 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Text4 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* dtDelete = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command1 = nullptr;
    DriveFolderLists* folders = nullptr;
    // The drive, folder and security lists above (Drive2, Dir2, List2).
    SecurityPicker* picker = nullptr;
    QLabel* lblDone = nullptr;

private:
    void showSecurity(const SecurityInfo& info);

    std::unique_ptr<metastock::SecurityWriter> m_writer;
};

} // namespace quillon
