#include "common/Prompts.h"

#include "common/QtPrompts.h"

namespace quillon {

namespace {

Prompts& qtPrompts()
{
    static QtPrompts instance;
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
    return p ? *p : qtPrompts();
}

Prompts* setPrompts(Prompts* p)
{
    Prompts* previous = &prompts();
    installed() = p;
    return previous;
}

} // namespace quillon
