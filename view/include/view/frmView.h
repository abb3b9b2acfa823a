#pragma once
// The datasheet: the records of one security as a table, with its header
// fields, and Insert, Delete and Change of single records. A child window
// of the main window; the open dialog makes a new one for every security it
// opens, sets path, Sec and Symbol, runs Load and shows it at once: the
// records are read on a worker thread and fill the table when read.
#include "view/core/SecurityLoad.h"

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
class SecurityLoader;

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

    // Starts reading the security into the table and the header boxes,
    // with the progress window, and returns at once; loaded() follows when
    // the table is filled. "No Data Found." when the read fails or there
    // are no records. Insert, Delete and Change wait (disabled) meanwhile.
    // Refused while a load of this window runs. Closing the window stops
    // the load.
    void Load();
    bool isLoading() const;

    // The outer size at which the window shows every column and about 25
    // rows (the main window opens it at that size).
    QSize openingSize() const;

    void Command1_Click();  // Close
    void Command4_Click();  // Insert
    void Command5_Click();  // Delete
    void Command6_Click();  // Change (also a double-click on a row)

    // A progress the loads report to on their worker thread, in place of
    // the progress window (tests cancel at a chosen record with it).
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

signals:
    // A load has ended and its records are shown (or its failure told).
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadEnded(const SecurityLoadResult& result);
    void showResult(const SecurityLoadResult& result);
    int selectedRow() const;
    void selectRow(int row);
    void applyLayout();

    RecordTableModel* m_model = nullptr;
    SecurityLoader* m_loader = nullptr;
    int m_frameWidth = 0;   // the frame's width when the window has room
};

} // namespace quillon
