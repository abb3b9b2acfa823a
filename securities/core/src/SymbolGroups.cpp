/*
 * Works on the list in file order: groupRuns compares an entry only with the run before it, while
 * groupMembers scans the whole list, so a name listed for two runs gives the same members either
 * time.
 */
#include "securities/core/SymbolGroups.h"

namespace quillon {

QStringList groupRuns(const QList<SymbolEntry>& entries)
{
    QStringList groups;
    if (entries.isEmpty())
        return groups;
    groups << entries.first().Group;
    // Trimmed for comparing only: "A " followed by "A" is one run, listed as "A ".
    QString last = entries.first().Group.trimmed();
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const QString group = entries[i].Group.trimmed();
        if (group != last) {
            groups << group;
            last = group;
        }
    }
    return groups;
}

QList<SymbolEntry> groupMembers(const QList<SymbolEntry>& entries, const QString& group)
{
    const QString wanted = group.trimmed();
    QList<SymbolEntry> members;
    for (const SymbolEntry& e : entries)
        if (e.Group.trimmed() == wanted)
            members << SymbolEntry{e.Group, e.Symbol.trimmed(), e.Name};
    return members;
}

} // namespace quillon
