#pragma once
// The pictures of the toolbar and the About box, drawn by the program.
#include <QIcon>

namespace quillon {

// The picture of toolbar button index (1 to 7).
QIcon toolbarPicture(int index);
// The About box's and the main window's icon.
QIcon applicationPicture();

} // namespace quillon
