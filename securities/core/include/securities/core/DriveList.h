#pragma once
// The drives the folder lists of the adjust screens offer: the file-system
// root (or every drive letter) and every mounted volume the system reports,
// each once, the roots first.
#include <QStringList>

namespace quillon {

QStringList driveRoots();

// The entry of roots that holds path (the longest root it starts with), or
// the first root when none does.
QString driveOf(const QString& path, const QStringList& roots);

} // namespace quillon
