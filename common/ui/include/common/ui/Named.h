#pragma once
// Names a widget as it is made, for the screens that build their controls
// in one expression each: `Text1 = Named(new QLineEdit, "Text1");`. The
// object name is how tests and style sheets find a control.
#include <QLatin1String>

namespace quillon {

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace quillon
