/*
 * Two small helpers: a folder prompt that starts at the desktop and tidies the chosen path, and a
 * lookup of English month abbreviations.
 */
#include "common/Helpers.h"

#include "common/Prompts.h"

#include <QStandardPaths>

#include <array>

namespace quillon {

QString BrowseFolder(QWidget* owner, const QString& title)
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QString path = prompts().folder(owner, title, start);
    // No trailing separator, except for a root ("/", or "C:/" and "C:\").
    auto isRoot = [](const QString& p) {
        return p.size() == 1 || (p.size() == 3 && p.at(1) == u':');
    };
    while (!path.isEmpty() && !isRoot(path) && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

QString MonthAbbreviation(int16_t month)
{
    static const std::array<const char*, 12> names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Months count from 1; anything else gives an empty string instead of an index outside the
    // table.
    if (month < 1 || month > 12)
        return QString();
    return QString::fromLatin1(names[static_cast<size_t>(month - 1)]);
}

} // namespace quillon
