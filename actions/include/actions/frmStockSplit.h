#pragma once
// "Adjust for Stock Split": pick a data folder and one of its securities,
// an ex-date and a ratio as the exchange writes it ("1:1 bonus", "split 10
// to 2", "consolidation 1 to 10") or a factor; the table shows the records
// of the days around the ex-date as stored and as they would be stored,
// before anything is written; Apply adjusts the security (journaled). The
// folder's journal is listed below, with Undo for the chosen entry.
// Failures and the jump warning go through the prompts.
#include <QDialog>
#include <QString>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quillon {

class SecurityPicker;
struct SecurityInfo;

class frmStockSplit : public QDialog {
    Q_OBJECT
public:
    // startFolder empty: the session's data folder (else the current one).
    explicit frmStockSplit(QWidget* parent = nullptr, const QString& startFolder = QString());

    QString folder() const;
    QString symbol() const { return m_symbol; }

    // Refreshes the before/after table from the controls.
    void updatePreview();
    // Applies what the controls say; true when the folder was adjusted.
    bool apply();
    // Undoes the journal entry of the journal table's current row.
    bool undoCurrent();
    // Lists the folder's journal again.
    void fillJournal();

private:
    void chosen(const SecurityInfo& info);

    SecurityPicker* m_picker;
    QLabel* m_security;
    QDateEdit* m_exDate;
    QLineEdit* m_ratio;
    QLabel* m_reading;
    QTableWidget* m_preview;
    QPushButton* m_apply;
    QTableWidget* m_journal;
    QPushButton* m_undo;
    QString m_symbol;
};

} // namespace quillon
