#pragma once
// "New Symbol": one symbol typed for the create screen, handed back through
// NewSymbolText.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

class frmNewSymbol : public QDialog {
    Q_OBJECT
public:
    explicit frmNewSymbol(QWidget* parent = nullptr);

    // "OK": NewSymbolText = the typed text, trimmed; the dialog closes.
    void Command1_Click();

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace quillon
