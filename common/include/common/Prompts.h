#pragma once
// Every message box, question, text input box and folder picker of the
// screens goes through Prompts. The application installs QtPrompts; tests
// install a FakePrompts (tests/support) that records what was shown and
// answers as told.
#include <QString>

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

// The Prompts every screen uses; QtPrompts until another is installed.
Prompts& prompts();
// Installs p (not owned) in place of the current one and returns the
// previous one; nullptr restores the Qt dialogs.
Prompts* setPrompts(Prompts* p);

// Convenience: the application's title, the default caption of message boxes.
inline QString appTitle() { return QStringLiteral("Quillon"); }

} // namespace quillon
