#pragma once
// Reading a folder's listing above the data library: its exception becomes
// an Outcome's message, and the reader is left with no folder open.
//
//   Outcome<std::vector<metastock::SecuritySummary>> listed = listSecurities(reader, folder);
//   if (!listed) show(listed.error());
#include "common/Outcome.h"

#include <metastock/SecurityReader.h>

#include <QString>

#include <vector>

namespace quillon {

// The securities of the folder (trimmed), in the reader's order.
Outcome<std::vector<metastock::SecuritySummary>> listSecurities(metastock::SecurityReader& reader,
                                                               const QString& folder);

// The same from the index files alone (no data file opened): dates and
// record counts are 0.
Outcome<std::vector<metastock::SecuritySummary>> listIndex(metastock::SecurityReader& reader, const QString& folder);

// Whether the folder's index lists any security (no data file opened); a
// folder that cannot be read lists none.
bool folderHasSecurities(const QString& folder);

// The symbol of the security of that name (compared as the reader's
// SelectSecurityByName compares) in the folder (trimmed).
Outcome<QString> symbolOfName(metastock::SecurityReader& reader, const QString& folder, const QString& name);

} // namespace quillon
