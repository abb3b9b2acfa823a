/*
 * Shows the application's prompts as modal Qt dialogs: a message box, a one-line text question and
 * a folder picker. Each call blocks until the user answers and then gives plain values back, so
 * callers deal in MessageAnswer and QString instead of Qt button codes. The message and text
 * prompts fall back on the application title when the caption is empty, while the folder picker
 * passes its title on as given.
 */
#include "common/ui/QtPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quillon {

MessageAnswer QtPrompts::message(QWidget* owner, const QString& text, MessageIcon icon,
                                 const QString& caption, MessageButtons buttons)
{
    QMessageBox box(owner);
    box.setWindowTitle(caption.isEmpty() ? appTitle() : caption);
    box.setText(text);
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // The answer when the box is closed without a button: Cancel where there
    // is one, else No for a question, else Ok.
    MessageAnswer closed = MessageAnswer::Ok;
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        closed = MessageAnswer::Cancel;
        break;
    case MessageButtons::YesNo:
        // No escape button is named here: Qt then takes the only button with the No role, so
        // Escape answers No, the same as `closed`.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        closed = MessageAnswer::No;
        break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        closed = MessageAnswer::Cancel;
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return closed;
    }
}

QString QtPrompts::input(QWidget* owner, const QString& prompt, const QString& caption,
                         const QString& defaultText, bool* ok)
{
    bool accepted = false;
    QString text = QInputDialog::getText(owner, caption.isEmpty() ? appTitle() : caption, prompt,
                                         QLineEdit::Normal, defaultText, &accepted);
    // Cleared so that a cancel gives an empty string even when defaultText was not empty; only
    // `ok` tells a cancel from an accepted empty line.
    if (!accepted)
        text.clear();
    if (ok)
        *ok = accepted;
    return text;
}

QString QtPrompts::folder(QWidget* owner, const QString& title, const QString& startFolder)
{
    // A cancel gives a null QString, so isEmpty() is the test for it.
    return QFileDialog::getExistingDirectory(owner, title, startFolder,
                                             QFileDialog::ShowDirsOnly);
}

} // namespace quillon
