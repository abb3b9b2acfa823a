#pragma once
// The convert window: writes the ticked securities of a data folder as CSV
// files into a destination folder, one file per security or one merged
// "data.csv" (export/CsvExport.h). A child window of the main window.
#include <Qt>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace metastock {
class SecurityReader;
}

namespace quillon {

class ProgressWindow;

class frmConvert : public QWidget {
    Q_OBJECT
public:
    explicit frmConvert(QWidget* parent = nullptr);
    ~frmConvert() override;

    void cmdFolder_Click();
    void cmdDestination_Click();
    void cmdConvert_Click();
    // Closes the window (with its frame in the main window).
    void cmdClose_Click();

    QLabel* Label1 = nullptr;
    QLineEdit* txtDataFolder = nullptr;
    QPushButton* cmdFolder = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtDestination = nullptr;
    QPushButton* cmdDestination = nullptr;
    QListWidget* List1 = nullptr;
    QCheckBox* chkMerge = nullptr;
    QPushButton* cmdConvert = nullptr;
    QPushButton* cmdClose = nullptr;
    // Tick and untick every symbol of the list (its order stays).
    QPushButton* cmdSelectAll = nullptr;
    QPushButton* cmdSelectNone = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillList(const QString& folder);
    metastock::SecurityReader& reader();
    ProgressWindow& progress();
    void tickAll(Qt::CheckState state);

    std::unique_ptr<metastock::SecurityReader> m_reader;
    std::unique_ptr<ProgressWindow> m_progress;
};

} // namespace quillon
