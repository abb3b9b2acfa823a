#pragma once
// Whole-file saves: the side files (values.dat, folders.txt) and the
// exports. The new content goes to a temporary file beside the old one,
// which is renamed over it once complete (QSaveFile), so a crash or a full
// disk leaves the old file or the new one, never a part of either. A file
// that exists keeps its permissions.
#include "common/Outcome.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quillon {

enum class TextEncoding { Utf8, Windows1252 };

// Replaces (or creates) the file at path with bytes. A failure names the
// file and the reason:
//   Cannot save the file "/home/me/folders.txt": Permission denied.
// The folder must exist.
Outcome<void> saveWholeFile(const QString& path, QByteArrayView bytes);

// The same for text, in the given encoding (no byte-order mark; line ends
// as the text has them). Text with a character Windows-1252 lacks is
// refused and nothing is written.
Outcome<void> saveWholeTextFile(const QString& path, QStringView text, TextEncoding encoding);

} // namespace quillon
