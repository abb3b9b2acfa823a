#pragma once
// The groups of the shipped symbol list as the lookup shows them.
#include "common/SymbolList.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillon {

// One group name per run of consecutive entries of that group: the groups
// A, A, B, A give A, B, A. Compared trimmed; the first entry's group is
// listed as stored.
QStringList groupRuns(const QList<SymbolEntry>& entries);

// The entries of the group (compared trimmed) from every run, in file order.
QList<SymbolEntry> groupMembers(const QList<SymbolEntry>& entries, const QString& group);

} // namespace quillon
