#pragma once
// A Prompts for tests: records every message box, input box and folder
// picker a screen shows and answers from queues the test fills.
//
//   quillon::test::FakePrompts fake;
//   quillon::test::PromptsInstaller use(fake);
//   fake.answerMessages({MessageAnswer::Yes});
//   ... drive the screen ...
//   QCOMPARE(fake.calls.size(), 1);
//   QCOMPARE(fake.calls[0].text, "Done.");
//
// Unanswered prompts: a message box answers Ok, an input box is cancelled,
// the folder picker is cancelled ("").
#include "common/Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon::test {

enum class PromptKind { Message, Input, Folder };

struct PromptCall {
    PromptKind kind = PromptKind::Message;
    QString text;           // message text, input prompt, or folder picker title
    MessageIcon icon = MessageIcon::None;        // messages
    QString caption;        // messages and input boxes
    MessageButtons buttons = MessageButtons::Ok; // messages
    QString defaultText;    // input boxes
    QString startFolder;    // folder picker
    QString ownerTitle;     // the title of the owner's window, "" without owner
};

// An input box answer: the text typed, or a cancel.
struct InputAnswer {
    QString text;
    bool ok = true;
    static InputAnswer cancel() { return {QString(), false}; }
};

class FakePrompts : public Prompts {
public:
    MessageAnswer message(QWidget* owner, const QString& text, MessageIcon icon,
                          const QString& caption, MessageButtons buttons) override;
    QString input(QWidget* owner, const QString& prompt, const QString& caption,
                  const QString& defaultText, bool* ok) override;
    QString folder(QWidget* owner, const QString& title, const QString& startFolder) override;

    // Queue answers, used in order.
    void answerMessages(const QList<MessageAnswer>& answers) { messageAnswers.append(answers); }
    void answerInput(const QString& text) { inputAnswers.enqueue({text, true}); }
    void cancelInput() { inputAnswers.enqueue(InputAnswer::cancel()); }
    void answerFolder(const QString& path) { folderAnswers.enqueue(path); }

    // Called with each call as it is recorded, before it is answered (to
    // look at a screen while its prompt is up).
    std::function<void(const PromptCall&)> onCall;

    QList<PromptCall> calls;
    QQueue<MessageAnswer> messageAnswers;
    QQueue<InputAnswer> inputAnswers;
    QQueue<QString> folderAnswers;

    // The recorded calls of one kind, and their texts.
    QList<PromptCall> callsOf(PromptKind kind) const;
    QStringList messageTexts() const;
    void clear();

private:
    void record(PromptCall call, QWidget* owner);
};

// Installs a Prompts for the scope and puts the previous one back.
class PromptsInstaller {
public:
    explicit PromptsInstaller(Prompts& p) : previous_(setPrompts(&p)) {}
    ~PromptsInstaller() { setPrompts(previous_); }
    PromptsInstaller(const PromptsInstaller&) = delete;
    PromptsInstaller& operator=(const PromptsInstaller&) = delete;

private:
    Prompts* previous_;
};

} // namespace quillon::test
