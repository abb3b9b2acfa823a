#include "identity/core/FolderIdentity.h"

#include "identity/core/Renames.h"

#include "common/Clock.h"
#include "common/RecordImport.h"

#include <metastock/Error.h>
#include <metastock/SecurityWriter.h>

#include <QDir>

#include <algorithm>

namespace quillon::identity {

namespace {

constexpr qsizetype kLongestName = 45;
constexpr qsizetype kLongestSymbol = 14;

QString iso(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// The folder's securities; none for a folder without index files yet (the
// first new listing makes them).
Outcome<std::vector<StoredSecurity>> securitiesOf(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists(QStringLiteral("MASTER")) && !dir.exists(QStringLiteral("EMASTER"))
        && !dir.exists(QStringLiteral("XMASTER")))
        return std::vector<StoredSecurity>();
    return storedSecurities(folder);
}

} // namespace

Outcome<FolderIdentity> FolderIdentity::load(const QString& dataFolder, QStringList* notes)
{
    FolderIdentity id;
    id.folder_ = dataFolder.trimmed();
    Outcome<InstrumentMap> map = InstrumentMap::load(id.folder_);
    if (!map)
        return Failure(map.error());
    id.map_ = std::move(*map);
    if (notes)
        for (const QString& line : id.map_.damage())
            *notes << QStringLiteral("The instrument map %1 is damaged, %2; the line is passed over.")
                          .arg(QDir::toNativeSeparators(InstrumentMap::fileIn(id.folder_)), line);
    Outcome<std::vector<StoredSecurity>> stored = securitiesOf(id.folder_);
    if (!stored)
        return Failure(stored.error());
    id.stored_ = std::move(*stored);
    return id;
}

Outcome<FolderIdentity> FolderIdentity::over(const QString& dataFolder, InstrumentMap map)
{
    FolderIdentity id;
    id.folder_ = dataFolder.trimmed();
    id.map_ = std::move(map);
    Outcome<std::vector<StoredSecurity>> stored = securitiesOf(id.folder_);
    if (!stored)
        return Failure(stored.error());
    id.stored_ = std::move(*stored);
    return id;
}

QStringList FolderIdentity::applyChanges(WriterSession& session, const QDate& day, int* failed)
{
    QStringList lines;
    mergesAndRenames(session, day, lines, failed);
    return lines;
}

void FolderIdentity::onceOnly(const QString& line, QStringList& lines)
{
    if (!said_.contains(line)) {
        said_.insert(line);
        lines << line;
    }
}

StoredSecurity* FolderIdentity::security(const QString& symbol)
{
    for (StoredSecurity& s : stored_)
        if (s.symbol == symbol)
            return &s;
    return nullptr;
}

QString FolderIdentity::listedName(const QString& symbol, const QString& isin) const
{
    QString name;
    for (const Listing& l : map_.listings())
        if (l.symbol == symbol && !l.name.isEmpty() && (isin.isEmpty() || l.isin == isin || l.isin.isEmpty()))
            name = l.name;
    return name.size() <= kLongestName ? name : QString();
}

void FolderIdentity::mergesAndRenames(WriterSession& session, const QDate& day, QStringList& lines, int* failed)
{
    // Both symbols of a change held: merged into the older one (the
    // security of the old symbol), which takes the new symbol.
    // A merge a kill cut short is finished first.
    if (!pendingChecked_) {
        pendingChecked_ = true;
        const Outcome<MergeJournal> journal = MergeJournal::load(folder_);
        bool finished = false;
        if (journal)
            for (const MergeEntry& e : journal->entries())
                if (e.state == MergeState::Undone)
                    undone_.insert(e.kept + QLatin1Char(' ') + e.other);
        if (journal)
            for (const MergeEntry& e : journal->entries())
                if (e.state == MergeState::Pending) {
                    const Outcome<MergeDone> done = mergeSecurities(
                        session.writer(), folder_, {e.kept, e.other, e.result, e.resultName, e.source});
                    lines << (done ? done->line + QStringLiteral(" (finished; it was cut short)")
                                   : QStringLiteral("Merge %1 was cut short and could not be finished: %2")
                                         .arg(e.number)
                                         .arg(done.error()));
                    finished = finished || done;
                }
        if (finished)
            if (Outcome<std::vector<StoredSecurity>> now = securitiesOf(folder_); now)
                stored_ = std::move(*now);
    }
    QSet<QString> refused;
    for (bool again = true; again;) {
        again = false;
        for (const StoredSecurity& s : stored_) {
            if (!s.lastDate.isValid() || refused.contains(s.symbol))
                continue;
            std::vector<SymbolChange> path;
            const QString now = symbolOn(map_.changes(), s.symbol, s.lastDate, day, &path);
            StoredSecurity* other = now != s.symbol ? security(now) : nullptr;
            if (!other)
                continue;
            const QDate effective = path.back().effective;
            // A merge the user undid is not made again.
            if (undone_.contains(s.symbol + QLatin1Char(' ') + now)) {
                refused.insert(s.symbol);
                onceOnly(QStringLiteral("%1 and %2 are one instrument since %3; their merge was undone, so they "
                                        "are left apart")
                             .arg(s.symbol, now, iso(effective)),
                         lines);
                continue;
            }
            QString name = map_.nameOn(now, day);
            if (name.isEmpty() || name.size() > kLongestName)
                name = other->name;
            const StoredSecurity kept = s;
            const Outcome<MergeDone> merged = mergeSecurities(
                session.writer(), folder_,
                {kept.symbol, now, now, name, QStringLiteral("NSE run, symbol change of %1").arg(iso(effective))});
            if (!merged) {
                refused.insert(kept.symbol);
                if (failed)
                    ++*failed;
                onceOnly(QStringLiteral("%1 and %2 are one instrument since %3 but could not be merged: %4")
                             .arg(kept.symbol, now, iso(effective), merged.error()),
                         lines);
                continue;
            }
            lines << merged->line;
            map_.moveListings(kept.symbol, now, effective);
            map_.addApplied({Clock::today(), QStringLiteral("merged"), kept.symbol, now, kept.name, name, effective});
            dirty_ = true;
            const QDate last = std::max(kept.lastDate, other->lastDate);
            stored_.erase(std::remove_if(stored_.begin(), stored_.end(),
                                         [&](const StoredSecurity& x) { return x.symbol == now; }),
                          stored_.end());
            StoredSecurity* mine = security(kept.symbol);
            mine->symbol = now;
            mine->name = name;
            mine->lastDate = last;
            again = true;
            break;
        }
    }
    QStringList notes;
    for (const PlannedRename& r : plannedRenames(stored_, map_, day, &notes)) {
        const Outcome<QString> done = applyRename(session.writer(), map_, r, Clock::today());
        if (!done) {
            if (failed)
                ++*failed;
            onceOnly(QStringLiteral("%1 could not be renamed %2: %3").arg(r.symbol, r.newSymbol, done.error()), lines);
            continue;
        }
        lines << *done;
        dirty_ = true;
        if (StoredSecurity* s = security(r.symbol)) {
            s->symbol = r.newSymbol;
            s->name = r.newName;
        }
    }
    for (const QString& note : notes)
        if (!leftApart(note))
            onceOnly(note, lines);
}

bool FolderIdentity::leftApart(const QString& note) const
{
    for (const QString& pair : undone_)
        if (note.startsWith(QString(pair).replace(u' ', QStringLiteral(" and ")) + QStringLiteral(" are one instrument")))
            return true;
    return false;
}

bool FolderIdentity::renamesByIsin(WriterSession& session, const QDate& day, const std::vector<DayInstrument>& rows,
                                   const DayResolution& resolution, QStringList& lines)
{
    bool renamed = false;
    for (const RowOwner& o : resolution.owners) {
        if (o.by != MatchedBy::Isin)
            continue;
        const DayInstrument& row = rows[o.row];
        StoredSecurity* s = security(o.security);
        // A day before the security's last record (a fill) renames nothing:
        // the row is of the symbol it had then.
        if (!s || (s->lastDate.isValid() && day <= s->lastDate) || security(row.symbol)
            || row.symbol.size() > kLongestSymbol || isPlaceholderSymbol(row.symbol))
            continue;
        QString name = map_.nameOn(row.symbol, day);
        if (name.isEmpty() || name.size() > kLongestName)
            name = listedName(row.symbol, row.isin);
        if (name.isEmpty())
            name = s->name;
        const PlannedRename r{s->symbol, row.symbol, s->name, name, day};
        const Outcome<QString> done = applyRename(session.writer(), map_, r, Clock::today());
        if (!done) {
            onceOnly(QStringLiteral("%1 could not be renamed %2: %3").arg(r.symbol, r.newSymbol, done.error()), lines);
            continue;
        }
        map_.addChanges({{day, r.symbol, r.newSymbol, QStringLiteral("seen by ISIN %1").arg(row.isin)}});
        lines << QStringLiteral("%1 renamed %2 (%3): ISIN %4 traded as %2 on %5")
                     .arg(r.symbol, r.newSymbol, r.newName, row.isin, iso(day));
        s->symbol = r.newSymbol;
        s->name = r.newName;
        dirty_ = true;
        renamed = true;
    }
    return renamed;
}

DayPlan FolderIdentity::prepareDay(WriterSession& session, const QDate& day, const std::vector<DayInstrument>& rows)
{
    DayPlan plan;
    mergesAndRenames(session, day, plan.changes);
    plan.resolution = resolveDay(rows, day, stored_, map_);
    if (renamesByIsin(session, day, rows, plan.resolution, plan.changes))
        plan.resolution = resolveDay(rows, day, stored_, map_);
    plan.target.assign(rows.size(), QString());
    plan.isNew.assign(rows.size(), false);
    plan.newName.assign(rows.size(), QString());
    for (const RowOwner& o : plan.resolution.owners)
        if (o.row < rows.size())
            plan.target[o.row] = o.security;
    // A day before a security's rename (a fill): the rows of the symbol it
    // had then, when no security holds that symbol.
    QHash<QString, size_t> bySymbol; // each symbol's row by the series rule
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].series == QLatin1String("W1"))
            continue;
        const auto it = bySymbol.find(rows[i].symbol);
        if (it == bySymbol.end()) {
            bySymbol.insert(rows[i].symbol, i);
            continue;
        }
        const int had = seriesRank(rows[*it].series), rank = seriesRank(rows[i].series);
        if (rank >= 0 && (had < 0 || rank < had))
            *it = i;
    }
    for (const StoredSecurity& s : stored_) {
        if (plan.resolution.ownerOf(s.symbol))
            continue;
        QString then = s.symbol;
        QDate since;
        for (bool found = true; found;) {
            found = false;
            const SymbolChange* latest = nullptr;
            for (const SymbolChange& c : map_.changes())
                if (c.newSymbol == then && c.oldSymbol != then && c.effective > day
                    && (!since.isValid() || c.effective <= since) && (!latest || c.effective > latest->effective))
                    latest = &c;
            if (latest && latest->oldSymbol != s.symbol) {
                then = latest->oldSymbol;
                since = latest->effective;
                found = true;
            }
        }
        const auto it = bySymbol.constFind(then);
        if (then == s.symbol || it == bySymbol.constEnd() || security(then) || !plan.target[*it].isEmpty())
            continue;
        plan.target[*it] = s.symbol;
        plan.resolution.owners.push_back({s.symbol, *it, MatchedBy::SymbolChange});
        plan.notes << QStringLiteral("%1: taken from %2 (its symbol before %3)").arg(s.symbol, then, iso(since));
    }
    // A security's own symbol under a new ISIN (a face-value change brings
    // one): the same security, the map's old ISIN ends the day before.
    for (const RowOwner& o : plan.resolution.owners) {
        if (o.by != MatchedBy::Symbol || o.row >= rows.size() || rows[o.row].isin.isEmpty())
            continue;
        const QStringList known = map_.openIsinsOf(o.security);
        if (!known.isEmpty() && !known.contains(rows[o.row].isin))
            plan.notes << QStringLiteral("%1: ISIN %2 (%3 before)")
                              .arg(o.security, rows[o.row].isin, known.join(QStringLiteral(", ")));
    }
    for (const QString& note : plan.resolution.notes) {
        if (note.endsWith(QLatin1String(": merge them"))) {
            if (!leftApart(note))
                onceOnly(note, plan.changes);
        }
        else
            plan.notes << note;
    }
    if (newSeries_.isEmpty())
        return plan;
    // New listings come with the days after the folder's newest record
    // only: an older day's symbol may be one a security had then.
    QSet<QString> held, heldIsins;
    QDate newest;
    for (const StoredSecurity& s : stored_) {
        held.insert(s.symbol);
        for (const QString& former : formerSymbols(map_.changes(), s.symbol))
            held.insert(former);
        for (const QString& isin : map_.isinsOf(s.symbol))
            heldIsins.insert(isin);
        if (s.lastDate.isValid() && (!newest.isValid() || s.lastDate > newest))
            newest = s.lastDate;
    }
    if (newest.isValid() && day <= newest)
        return plan;
    for (size_t i = 0; i < rows.size(); ++i) {
        const DayInstrument& r = rows[i];
        if (!plan.target[i].isEmpty() || held.contains(r.symbol) || !newSeries_.contains(r.series)
            || (!r.isin.isEmpty() && heldIsins.contains(r.isin)) || isPlaceholderSymbol(r.symbol)
            || r.symbol.isEmpty() || r.symbol.size() > kLongestSymbol)
            continue;
        QString name = listedName(r.symbol, r.isin);
        if (name.isEmpty())
            name = r.symbol;
        plan.target[i] = r.symbol;
        plan.isNew[i] = true;
        plan.newName[i] = name;
        held.insert(r.symbol);
    }
    return plan;
}

void FolderIdentity::dayStored(const QDate& day, const DayInstruments& rows, const DayPlan& plan,
                               const QStringList& symbols, const QStringList& created)
{
    for (const QString& c : created)
        if (!security(c))
            stored_.push_back({c, QString(), QDate()});
    for (const QString& symbol : symbols)
        if (StoredSecurity* s = security(symbol); s && (!s->lastDate.isValid() || s->lastDate < day))
            s->lastDate = day;
    for (const RowOwner& o : plan.resolution.owners)
        if (o.by == MatchedBy::Symbol && o.row < rows.rows.size() && !rows.rows[o.row].isin.isEmpty()
            && takesEquities(rows.rows[o.row].series)
            && map_.endOtherIsins(o.security, rows.rows[o.row].isin, day.addDays(-1)))
            dirty_ = true;
    if (noteDay(map_, rows, plan.resolution))
        dirty_ = true;
    // A new listing's row belongs to it from now on.
    for (size_t i = 0; i < rows.rows.size() && i < plan.isNew.size(); ++i)
        if (plan.isNew[i] && created.contains(plan.target[i]) && !rows.rows[i].series.isEmpty())
            dirty_ = map_.noteListing({rows.rows[i].isin, rows.rows[i].symbol, day, QDate(), rows.rows[i].series,
                                       plan.newName[i]})
                  || dirty_;
}

Outcome<QString> FolderIdentity::save()
{
    Outcome<QString> saved = map_.save(folder_);
    if (saved)
        dirty_ = false;
    return saved;
}

} // namespace quillon::identity
