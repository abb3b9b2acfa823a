#pragma once
// The placement rule of the dialogs: centred on the primary screen's
// available area.
class QWidget;

namespace quillon {

// Moves window so that left = (screen width - window width) / 2 and
// top = (screen height - window height) / 2, computed in single precision
// from the primary screen's available geometry. A top-level window is placed
// relative to that area's corner; a window inside the main window (an MDI
// child) gets the same values relative to its parent, as the rule is always
// taken from the screen size.
void CenterOnScreen(QWidget* window);

} // namespace quillon
