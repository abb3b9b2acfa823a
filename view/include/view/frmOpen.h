#pragma once
// The open dialog: lists the securities of one data folder and opens the
// chosen one in a new datasheet window, or a new chart window when tChart
// is set. Both kinds of window go into the main window's area.
#include "common/Outcome.h"

#include <QDialog>
#include <QString>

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

// What Open makes of the chosen security.
enum class OpenAs { Datasheet, Chart };

class frmOpen : public QDialog {
    Q_OBJECT
public:
    // area: where the new windows go (none: they open as windows of their own).
    explicit frmOpen(QMdiArea* area = nullptr, QWidget* parent = nullptr);
    // The same opening `as` a datasheet or a chart (sets tChart).
    frmOpen(OpenAs as, QMdiArea* area, QWidget* parent = nullptr);
    ~frmOpen() override;

    // False: Open makes a datasheet ("DataSheet of " and the name); True: a
    // chart ("Chart of " and the name). Read at Open. The window goes into
    // the main window's area at once, at the size its kind was last closed
    // with (the DatasheetSize / ChartSize settings) or else at a useful one
    // (the datasheet's columns and about 25 rows; two thirds of the area),
    // and fills as its records are read.
    bool tChart = false;

    // The opening steps: the remembered folder (or the program's own) in
    // the Directory box, its securities listed, the first one chosen.
    // Enter in the Directory box lists that folder the same way (its first
    // row fills the Security box) and leaves the session's data folder alone.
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
    // Lists the securities of the trimmed Directory text; the list stays
    // as it was when the folder cannot be read.
    Outcome<void> fillList();
    void directoryEnter();
    metastock::SecurityReader& reader();

    QMdiArea* m_area = nullptr;
    std::unique_ptr<metastock::SecurityReader> m_reader;
    QWidget* m_lastOpened = nullptr;
};

} // namespace quillon
