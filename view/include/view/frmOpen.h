#pragma once
// The open dialog: lists the securities of one data folder and opens the
// chosen one in a new datasheet window, or a new chart window when tChart
// is set. Both kinds of window go into the main window's area.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace metastock {
class SecurityReader;
}

namespace quillon {

class frmOpen : public QDialog {
    Q_OBJECT
public:
    // area: where the new windows go (none: they open as windows of their own).
    explicit frmOpen(QMdiArea* area = nullptr, QWidget* parent = nullptr);
    ~frmOpen() override;

    // False: Open makes a datasheet; True: a chart. Read at Open.
    bool tChart = false;

    // The chart window, set by whoever provides it: create makes the window
    // of a security (folder, name, symbol) with its members set; the dialog
    // captions it "Chart of " and the name and puts it into the main
    // window's area, then load (when given) reads its records before it is
    // shown, as a datasheet's are.
    struct ChartOpener {
        std::function<QWidget*(const QString& folder, const QString& name, const QString& symbol)> create;
        std::function<void(QWidget* chart)> load;
    };
    static ChartOpener setChartOpener(ChartOpener opener);

    // The opening steps: the remembered folder (or the program's own) in
    // the Directory box, its securities listed, the first one chosen.
    void Form_Load();

    // The window Open made last (tests).
    QWidget* lastOpened() const { return m_lastOpened; }

    void Command1_Click();  // Open
    void Command2_Click();  // Cancel
    void Command4_Click();  // Browse
    void ListView1_Click();
    void ListView1_DblClick();

    QFrame* Frame2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text2 = nullptr;   // Directory
    QToolButton* Command4 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;   // Security
    QGroupBox* Frame1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lists the securities of the trimmed Directory text; throws the
    // reader's error.
    void fillList();
    void directoryEnter();
    void showWindow(QWidget* window);
    metastock::SecurityReader& reader();

    QMdiArea* m_area = nullptr;
    std::unique_ptr<metastock::SecurityReader> m_reader;
    QWidget* m_lastOpened = nullptr;
};

} // namespace quillon
