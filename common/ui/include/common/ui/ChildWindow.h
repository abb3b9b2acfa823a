#pragma once
// Child windows of the main window at a useful size. A kind of window (the
// datasheet, the chart) opens at the size its last window had when it was
// closed, kept in a setting of its own, or at the size the window asks for
// when none is stored yet; never larger than the main window's area. A
// window restored from maximised comes back at that size.
#include <QSize>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace quillon {

// Puts widget into area (not shown yet) at the remembered size of
// sizeSetting ("WIDTHxHEIGHT", outer size of the child window) or else at
// opening, and remembers the size when the window closes in its normal
// state.
QMdiSubWindow* addChildWindow(QMdiArea* area, QWidget* widget, const char* sizeSetting, QSize opening);

// The size text a setting holds ("800x600"), and back (invalid if none).
QString sizeText(QSize size);
QSize sizeFromText(const QString& text);

} // namespace quillon
