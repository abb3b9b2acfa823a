#pragma once
// Where an archive's entries may land: the rules that keep an extraction
// inside its target folder. Nothing here writes.
//
// An entry is written only under the target folder: its name must be
// relative (no leading '/' or '\', no drive "C:"), must not climb with "..",
// and no folder on its way may be a link leading out of the target. A link
// entry is made only when it leads, resolved on the disk with every link
// already there (those the archive made so far included), to a file that
// exists inside the target (not the one it replaces): never to a folder (a link to a folder could
// later lead a path out), never dangling (a later entry could give it a
// meaning), never by an absolute path or one that climbs out as written.
#include "common/Outcome.h"

#include <QString>

#include <optional>

namespace quillon {

// The entry name as a relative path ('\' taken as '/', "." parts dropped);
// empty for the folder itself; nothing when it is absolute, has a drive or
// a NUL, or climbs out with "..".
std::optional<QString> safeEntryPath(QString name);

// Whether canonicalPath (resolved, as QFileInfo::canonicalFilePath gives)
// lies in canonicalRoot or is it. An empty path lies nowhere.
bool liesInside(const QString& canonicalPath, const QString& canonicalRoot);

// Whether a link at canonicalRoot/relative with the text linkTo may be
// made (see above); the failure says why not.
Outcome<void> checkLinkTarget(const QString& canonicalRoot, const QString& relative, const QString& linkTo);

} // namespace quillon
