#include "identity/core/Renames.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QSet>

namespace quillon::identity {

namespace {

// The most a security's name holds.
constexpr qsizetype kLongestName = 45;

QDate dateOf(int32_t yyyymmdd)
{
    if (yyyymmdd <= 0)
        return QDate();
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

} // namespace

Outcome<std::vector<StoredSecurity>> storedSecurities(const QString& dataFolder)
{
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(dataFolder.trimmed().toStdString());
        std::vector<StoredSecurity> out;
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            if (s.periodicity == 1)
                out.push_back({QString::fromStdString(s.symbol), QString::fromStdString(s.name), dateOf(s.lastDate)});
        return out;
    } catch (const metastock::Error& e) {
        return Failure(QString::fromStdString(e.what()));
    }
}

std::vector<PlannedRename> plannedRenames(const std::vector<StoredSecurity>& stored, const InstrumentMap& map,
                                          const QDate& day, QStringList* notes)
{
    QSet<QString> held;
    for (const StoredSecurity& s : stored)
        held.insert(s.symbol);
    std::vector<PlannedRename> out;
    for (const StoredSecurity& s : stored) {
        if (!s.lastDate.isValid())
            continue; // no history to carry; its symbol may be a new company's
        std::vector<SymbolChange> path;
        const QString now = symbolOn(map.changes(), s.symbol, s.lastDate, day, &path);
        if (now == s.symbol)
            continue;
        const QDate effective = path.back().effective;
        if (held.contains(now)) {
            if (notes)
                *notes << QStringLiteral("%1 and %2 are one instrument since %3: merge them")
                              .arg(s.symbol, now, effective.toString(Qt::ISODate));
            continue;
        }
        held.insert(now); // two securities never take one symbol
        QString newName = map.nameOn(now, day);
        if (newName.isEmpty() || newName.size() > kLongestName)
            newName = s.name;
        out.push_back({s.symbol, now, s.name, newName, effective});
    }
    return out;
}

Outcome<QString> applyRename(metastock::SecurityWriter& writer, InstrumentMap& map, const PlannedRename& rename,
                             const QDate& applied)
{
    try {
        writer.ChangeSecurity(rename.symbol.toStdString(), rename.newName.toStdString(),
                              rename.newSymbol.toStdString());
    } catch (const metastock::Error& e) {
        return Failure(QString::fromStdString(e.what()));
    }
    map.moveListings(rename.symbol, rename.newSymbol, rename.effective);
    map.addApplied({applied, QStringLiteral("renamed"), rename.symbol, rename.newSymbol, rename.name,
                    rename.newName, rename.effective});
    return QStringLiteral("%1 renamed %2 (%3): symbol change of %4")
        .arg(rename.symbol, rename.newSymbol, rename.newName, rename.effective.toString(Qt::ISODate));
}

} // namespace quillon::identity
