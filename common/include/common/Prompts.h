#pragma once
// Every message box, question, text input box and folder picker of the
// screens goes through Prompts. The program installs the Qt dialogs
// (QtPrompts of common_ui) in main(); tests install a FakePrompts
// (tests/support) that records what was shown and answers as told. With
// none installed, showing a prompt throws PromptsNotInstalled: a program
// without windows never shows a dialog by accident, and one that forgot the
// installation is told so at the first prompt.
#include "quillon/Version.h"

#include <QString>

#include <stdexcept>

class QWidget;

namespace quillon {

enum class MessageIcon { None, Information, Exclamation, Critical, Question };

// The button sets of the message boxes and the answers they give.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box and returns the button the user chose.
    virtual MessageAnswer message(QWidget* owner, const QString& text, MessageIcon icon,
                                  const QString& caption,
                                  MessageButtons buttons = MessageButtons::Ok) = 0;
    // A text input box; ok is false when the user cancelled (the text is then empty).
    virtual QString input(QWidget* owner, const QString& prompt, const QString& caption,
                          const QString& defaultText, bool* ok) = 0;
    // A folder picker; the chosen folder's path, or an empty text on cancel.
    virtual QString folder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
};

// Thrown by every prompt while none is installed; what() names the prompt
// and the missing installation.
class PromptsNotInstalled : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The Prompts every screen uses: the installed one, else one whose every
// prompt throws PromptsNotInstalled.
Prompts& prompts();
// Installs p (not owned) in place of the current one and returns the
// previous one; nullptr uninstalls.
Prompts* setPrompts(Prompts* p);

// The program's name (from project()): the default caption of message boxes.
inline QString appTitle() { return QString::fromLatin1(version::name); }

} // namespace quillon
