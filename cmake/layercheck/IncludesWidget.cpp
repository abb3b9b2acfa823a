// Compiled with a Core-only target's usage requirements, this must not
// compile: the target may not see the widget headers.
#include <QWidget>

void quillonLayerCheck(QWidget* window)
{
    window->show();
}
