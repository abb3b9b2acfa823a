#pragma once
// The ready-made index archive of a download site (index.zip): checked as a
// whole before anything of it is written, then unpacked into the index
// folder with a CGUnzipFiles at its defaults.
//
// Refused before a file is written: an archive that is no ZIP archive,
// holds no entry, names an entry twice (names compared without regard to
// case, as the folder's files are), or holds no index file (MASTER, EMASTER
// or XMASTER at its top). Refused after unpacking: any entry the class
// refused or could not write (a link out of the folder, an entry beyond the
// size limit ...). Either way the message says why and what was extracted
// ("it names F1.DAT twice; nothing was extracted.").
#include "common/Outcome.h"

#include <QString>
#include <QStringList>

namespace quillon {

struct IndexArchiveReport {
    QStringList extracted; // the files written, as named in the archive
    // "Extracted 12 files: EMASTER, MASTER, F1.DAT, ..."
    QString summary() const;
};

Outcome<IndexArchiveReport> unpackIndexArchive(const QString& archivePath, const QString& folder);

} // namespace quillon
