#pragma once
// The datasheet: the records of one security as a table, with its header
// fields, and Insert, Delete and Change of single records. A child window
// of the main window; the open dialog makes a new one for every security it
// opens, sets path, Sec and Symbol and runs Load before showing it.
#include "view/SecurityLoad.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quillon {

class RecordTableModel;

class frmView : public QWidget {
    Q_OBJECT
public:
    explicit frmView(QWidget* parent = nullptr);
    ~frmView() override;

    // Set by the creator before Load: the data folder, the security's name
    // and its symbol.
    QString path;
    QString Sec;
    QString Symbol;

    // Reads the security into the table and the header boxes, with the
    // progress window; "No Data Found." when that fails or there are no
    // records. Refused while a load of this window runs.
    void Load();

    void Command1_Click();  // Close
    void Command4_Click();  // Insert
    void Command5_Click();  // Delete
    void Command6_Click();  // Change (also a double-click on a row)

    // The progress display of every load: the data library's progress
    // window unless replaced (tests).
    using ProgressFactory = std::function<std::unique_ptr<LoadProgress>(QWidget* owner)>;
    static ProgressFactory setProgressFactory(ProgressFactory factory);

    RecordTableModel* model() const { return m_model; }

    QFrame* Frame1 = nullptr;
    QLineEdit* Text1 = nullptr;  // Folder
    QLineEdit* Text2 = nullptr;  // Name
    QLineEdit* Text3 = nullptr;  // Symbol
    QLineEdit* Text6 = nullptr;  // First Date
    QLineEdit* Text4 = nullptr;  // Last Date
    QLineEdit* Text5 = nullptr;  // Periodicity
    QPushButton* Command1 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command4 = nullptr;
    QTableView* ListView1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int selectedRow() const;
    void selectRow(int row);
    void applyLayout();

    RecordTableModel* m_model = nullptr;
};

} // namespace quillon
