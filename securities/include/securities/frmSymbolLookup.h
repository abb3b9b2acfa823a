#pragma once
// "Symbol Lookup": browse the shipped symbol list by group and hand the
// symbols of the chosen names to the caller through selectedSymbols().
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillon {

class frmSymbolLookup : public QDialog {
    Q_OBJECT
public:
    explicit frmSymbolLookup(QWidget* parent = nullptr);

    // Lists the names of the group (from every run of it) and shows the
    // first one's symbol.
    void LoadSymbols(QString& strGroup);

    void cmbGroups_Click();
    void lstSymbolNames_Click();
    // "Select": selectedSymbols() = the symbols of the selected names, in
    // list order; the screen closes.
    void Command1_Click();

    // What "Select" took; empty until then (and after a cancel).
    const QStringList& selectedSymbols() const { return m_selectedSymbols; }

    // The notice's text with the support address of the settings.
    static QString noticeText();

    QLabel* Label1 = nullptr;
    QComboBox* cmbGroups = nullptr;
    QListWidget* lstSymbolNames = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtSymbol = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label3 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();

    // The symbols of the names listed, row for row.
    QStringList GroupSymbols;
    QStringList m_selectedSymbols;
};

} // namespace quillon
