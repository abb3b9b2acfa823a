#include "support/FakePrompts.h"

#include <QWidget>

namespace quillon::test {

void FakePrompts::record(PromptCall call, QWidget* owner)
{
    call.ownerTitle = owner ? owner->window()->windowTitle() : QString();
    calls.append(call);
    if (onCall)
        onCall(calls.constLast());
}

MessageAnswer FakePrompts::message(QWidget* owner, const QString& text, MessageIcon icon,
                                   const QString& caption, MessageButtons buttons)
{
    PromptCall c;
    c.kind = PromptKind::Message;
    c.text = text;
    c.icon = icon;
    c.caption = caption;
    c.buttons = buttons;
    record(c, owner);
    return messageAnswers.isEmpty() ? MessageAnswer::Ok : messageAnswers.dequeue();
}

QString FakePrompts::input(QWidget* owner, const QString& prompt, const QString& caption,
                           const QString& defaultText, bool* ok)
{
    PromptCall c;
    c.kind = PromptKind::Input;
    c.text = prompt;
    c.caption = caption;
    c.defaultText = defaultText;
    record(c, owner);
    const InputAnswer a = inputAnswers.isEmpty() ? InputAnswer::cancel() : inputAnswers.dequeue();
    if (ok)
        *ok = a.ok;
    return a.ok ? a.text : QString();
}

QString FakePrompts::folder(QWidget* owner, const QString& title, const QString& startFolder)
{
    PromptCall c;
    c.kind = PromptKind::Folder;
    c.text = title;
    c.startFolder = startFolder;
    record(c, owner);
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QList<PromptCall> FakePrompts::callsOf(PromptKind kind) const
{
    QList<PromptCall> out;
    for (const PromptCall& c : calls)
        if (c.kind == kind)
            out.append(c);
    return out;
}

QStringList FakePrompts::messageTexts() const
{
    QStringList out;
    for (const PromptCall& c : calls)
        if (c.kind == PromptKind::Message)
            out.append(c.text);
    return out;
}

void FakePrompts::clear()
{
    calls.clear();
    messageAnswers.clear();
    inputAnswers.clear();
    folderAnswers.clear();
}

} // namespace quillon::test
