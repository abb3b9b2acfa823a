#pragma once
// Where the datasheet's frame and table go when the window is resized, in
// twips (1/1440 inch) from the window's outer size: the table fills the
// width less 130 and the height below the frame less 400, the frame is
// centred (50 to the left of centre) at the top, the table right below it.
#include <QRect>
#include <QSize>

namespace quillon {

struct DatasheetLayout {
    QRect frame;
    QRect table;
};

inline DatasheetLayout datasheetLayout(QSize window, QSize frame)
{
    DatasheetLayout out;
    out.frame = QRect((window.width() - frame.width()) / 2 - 50, 0, frame.width(), frame.height());
    out.table = QRect(0, frame.height(), window.width() - 130, window.height() - (frame.height() + 400));
    return out;
}

} // namespace quillon
