#pragma once
// The prompts of the running program: Qt's message box, input dialog and
// folder dialog (the dialog side of BrowseFolder). main() installs one with
// setPrompts().
#include "common/Prompts.h"

namespace quillon {

class QtPrompts final : public Prompts {
public:
    MessageAnswer message(QWidget* owner, const QString& text, MessageIcon icon,
                          const QString& caption, MessageButtons buttons) override;
    QString input(QWidget* owner, const QString& prompt, const QString& caption,
                  const QString& defaultText, bool* ok) override;
    QString folder(QWidget* owner, const QString& title, const QString& startFolder) override;
};

} // namespace quillon
