#pragma once
// "Adjust Security": pick a data folder and one of its securities by name,
// then give it a new name and symbol or delete it with its records.
#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

namespace metastock {
class SecurityWriter;
} // namespace metastock

namespace quillon {

class DriveFolderLists;
class SecurityPicker;
struct SecurityInfo;

class frmAdjust : public QDialog {
    Q_OBJECT
public:
    explicit frmAdjust(QWidget* parent = nullptr);
    ~frmAdjust() override;

    // The folder list's current path: the folder every call works on.
    QString folder() const;
    // The symbol the last list click loaded; what "&Change" renames.
    QString loadedSymbol() const { return LoadedSymbol; }

    // Lists the folder's securities again. Choosing another folder also
    // clears the Name and Symbol boxes.
    void FillList();
    void List1_Click();
    void Command1_Click();   // "&Change"
    void Command5_Click();   // "&Delete Security"

    QFrame* Frame1 = nullptr;
    QComboBox* Drive1 = nullptr;
    QTreeView* Dir1 = nullptr;
    QListWidget* List1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* dtAdjust = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command4 = nullptr;
    DriveFolderLists* folders = nullptr;
    // The drive, folder and security lists above (Drive1, Dir1, List1).
    SecurityPicker* picker = nullptr;

private:
    void listRefilled(int count);
    void showSecurity(const SecurityInfo& info);

    QString LoadedSymbol;
    std::unique_ptr<metastock::SecurityWriter> m_writer;
};

} // namespace quillon
