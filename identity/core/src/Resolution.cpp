#include "identity/core/Resolution.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace quillon::identity {

int seriesRank(QStringView series)
{
    static const char* const order[] = {"EQ", "BE", "BZ", "SM", "ST"};
    for (int i = 0; i < 5; ++i)
        if (series == QLatin1String(order[i]))
            return i;
    return -1;
}

bool takesEquities(QStringView series)
{
    return seriesRank(series) >= 0;
}

QString symbolOn(const std::vector<SymbolChange>& changes, const QString& symbol, const QDate& after,
                 const QDate& day, std::vector<SymbolChange>* path)
{
    std::vector<const SymbolChange*> sorted;
    for (const SymbolChange& c : changes)
        if ((!after.isValid() || c.effective > after) && (!day.isValid() || c.effective <= day)
            && c.oldSymbol != c.newSymbol)
            sorted.push_back(&c);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SymbolChange* a, const SymbolChange* b) { return a->effective < b->effective; });
    QString current = symbol;
    QSet<QString> visited{symbol};
    QDate since = after;
    for (const SymbolChange* c : sorted) {
        if (c->oldSymbol != current || (since.isValid() && c->effective < since))
            continue;
        if (visited.contains(c->newSymbol))
            break; // a loop in the list: stop where it would turn back
        current = c->newSymbol;
        visited.insert(current);
        since = c->effective;
        if (path)
            path->push_back(*c);
    }
    return current;
}

QStringList formerSymbols(const std::vector<SymbolChange>& changes, const QString& symbol)
{
    QStringList out;
    QString current = symbol;
    QDate before;
    for (;;) {
        const SymbolChange* latest = nullptr;
        for (const SymbolChange& c : changes)
            if (c.newSymbol == current && c.oldSymbol != current && (!before.isValid() || c.effective <= before)
                && !out.contains(c.oldSymbol) && c.oldSymbol != symbol
                && (!latest || c.effective > latest->effective))
                latest = &c;
        if (!latest)
            return out;
        out << latest->oldSymbol;
        current = latest->oldSymbol;
        before = latest->effective;
    }
}

const RowOwner* DayResolution::ownerOf(const QString& security) const
{
    for (const RowOwner& o : owners)
        if (o.security == security)
            return &o;
    return nullptr;
}

namespace {

// The row of the series rule among rows (indexes into all); -1 for none.
// anyFirst: without a ranked series, the first row that is not W1.
long pickRow(const std::vector<DayInstrument>& all, const std::vector<size_t>& rows, bool anyFirst)
{
    long best = -1;
    int bestRank = 99;
    for (size_t i : rows) {
        const int rank = seriesRank(all[i].series);
        if (rank >= 0 && rank < bestRank) {
            best = static_cast<long>(i);
            bestRank = rank;
        }
    }
    if (best >= 0 || !anyFirst)
        return best;
    for (size_t i : rows)
        if (all[i].series != QLatin1String("W1"))
            return static_cast<long>(i);
    return -1;
}

} // namespace

DayResolution resolveDay(const std::vector<DayInstrument>& rows, const QDate& day,
                         const std::vector<StoredSecurity>& stored, const InstrumentMap& map)
{
    QHash<QString, std::vector<size_t>> bySymbol, byIsin;
    for (size_t i = 0; i < rows.size(); ++i) {
        bySymbol[rows[i].symbol].push_back(i);
        if (!rows[i].isin.isEmpty())
            byIsin[rows[i].isin].push_back(i);
    }
    QSet<QString> held;
    for (const StoredSecurity& s : stored)
        held.insert(s.symbol);

    DayResolution out;
    QSet<size_t> taken;
    auto give = [&](const StoredSecurity& s, long row, MatchedBy by, const QString& why) {
        if (row < 0 || taken.contains(static_cast<size_t>(row)))
            return false;
        taken.insert(static_cast<size_t>(row));
        out.owners.push_back({s.symbol, static_cast<size_t>(row), by});
        const DayInstrument& r = rows[static_cast<size_t>(row)];
        if (!why.isEmpty())
            out.notes << QStringLiteral("%1: taken from %2 (%3)").arg(s.symbol, r.symbol, why);
        QString before = map.seriesOf(r.symbol);
        if (before.isEmpty())
            before = map.seriesOf(s.symbol);
        if (!before.isEmpty() && !r.series.isEmpty() && before != r.series)
            out.notes << QStringLiteral("%1: series %2 (%3 before)").arg(s.symbol, r.series, before);
        return true;
    };

    // The securities' own symbols first, so that a row is never taken from
    // the security of its own symbol by another one's change or ISIN.
    std::vector<const StoredSecurity*> later;
    // A security without records follows only a change of the day itself:
    // a symbol given up long ago and taken again is a new company's.
    auto since = [&day](const StoredSecurity& s) { return s.lastDate.isValid() ? s.lastDate : day.addDays(-1); };
    for (const StoredSecurity& s : stored) {
        std::vector<SymbolChange> path;
        const QString now = symbolOn(map.changes(), s.symbol, since(s), day, &path);
        if (now != s.symbol) {
            if (held.contains(now)) {
                out.notes << QStringLiteral("%1 and %2 are one instrument since %3: merge them")
                                 .arg(s.symbol, now, path.back().effective.toString(Qt::ISODate));
                continue;
            }
            later.push_back(&s);
            continue;
        }
        if (const auto it = bySymbol.constFind(s.symbol); it != bySymbol.constEnd()) {
            give(s, pickRow(rows, *it, true), MatchedBy::Symbol, QString());
            continue;
        }
        later.push_back(&s);
    }
    for (const StoredSecurity* s : later) {
        std::vector<SymbolChange> path;
        const QString now = symbolOn(map.changes(), s->symbol, since(*s), day, &path);
        if (now != s->symbol) {
            if (const auto it = bySymbol.constFind(now); it != bySymbol.constEnd())
                give(*s, pickRow(rows, *it, true), MatchedBy::SymbolChange,
                     QStringLiteral("symbol change of %1").arg(path.back().effective.toString(Qt::ISODate)));
            continue;
        }
        for (const QString& isin : map.isinsOf(s->symbol)) {
            const auto it = byIsin.constFind(isin);
            if (it == byIsin.constEnd())
                continue;
            std::vector<size_t> free;
            for (size_t i : *it)
                if (!held.contains(rows[i].symbol))
                    free.push_back(i);
            if (give(*s, pickRow(rows, free, false), MatchedBy::Isin, QStringLiteral("ISIN %1").arg(isin)))
                break;
        }
    }
    // In the order of the securities given.
    std::vector<RowOwner> ordered;
    for (const StoredSecurity& s : stored)
        if (const RowOwner* o = out.ownerOf(s.symbol))
            ordered.push_back(*o);
    out.owners = std::move(ordered);
    return out;
}

bool noteDay(InstrumentMap& map, const DayInstruments& day, const DayResolution& resolution)
{
    bool changed = false;
    for (const Listing& l : dayListings(day))
        changed = map.noteListing(l) || changed;
    for (const RowOwner& o : resolution.owners) {
        if (o.row >= day.rows.size())
            continue;
        const DayInstrument& r = day.rows[o.row];
        if (r.isin.isEmpty() && !r.series.isEmpty())
            changed = map.noteListing({QString(), r.symbol, day.day, QDate(), r.series, QString()}) || changed;
    }
    return changed;
}

} // namespace quillon::identity
