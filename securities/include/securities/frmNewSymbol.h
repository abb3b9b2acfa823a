#pragma once
// "New Symbol": one symbol typed for the create screen, handed back through
// symbolText().
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

class frmNewSymbol : public QDialog {
    Q_OBJECT
public:
    explicit frmNewSymbol(QWidget* parent = nullptr);

    // "OK": symbolText() = the typed text, trimmed; the dialog closes.
    void Command1_Click();

    // What "OK" took; an empty text until then (and after a cancel).
    const QString& symbolText() const { return m_symbolText; }

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_symbolText;
};

} // namespace quillon
