#include "common/Prompts.h"

namespace quillon {

namespace {

// Stands in while no Prompts is installed: every prompt is refused loudly.
class MissingPrompts final : public Prompts {
public:
    MessageAnswer message(QWidget*, const QString& text, MessageIcon, const QString&,
                          MessageButtons) override
    {
        refuse("message box", text);
    }
    QString input(QWidget*, const QString& prompt, const QString&, const QString&, bool*) override
    {
        refuse("input box", prompt);
    }
    QString folder(QWidget*, const QString& title, const QString&) override
    {
        refuse("folder picker", title);
    }

private:
    // Being [[noreturn]] lets the overrides above end without a return value.
    [[noreturn]] static void refuse(const char* kind, const QString& text)
    {
        throw PromptsNotInstalled(
            QStringLiteral("No prompts installed: cannot show the %1 \"%2\". The program installs "
                           "the Qt dialogs (QtPrompts, common_ui) with setPrompts() before any "
                           "window opens; tests install FakePrompts.")
                .arg(QLatin1String(kind), text)
                .toStdString());
    }
};

MissingPrompts& missing()
{
    static MissingPrompts instance;
    return instance;
}

Prompts*& installed()
{
    static Prompts* p = nullptr;
    return p;
}

} // namespace

Prompts& prompts()
{
    Prompts* p = installed();
    return p ? *p : missing();
}

Prompts* setPrompts(Prompts* p)
{
    Prompts* previous = &prompts();
    installed() = (p == &missing()) ? nullptr : p;
    return previous;
}

} // namespace quillon
