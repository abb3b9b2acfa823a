#include "identity/core/InstrumentMap.h"

#include "common/Csv.h"
#include "common/FileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillon::identity {

namespace {

constexpr const char* kFileName = "instruments.txt";
constexpr const char* kHeader = "# quillon instrument map 1";

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// An ISO date, or an empty field; false for anything else.
bool readDate(QByteArrayView field, QDate& date)
{
    if (field.isEmpty()) {
        date = QDate();
        return true;
    }
    date = QDate::fromString(QString::fromUtf8(field), Qt::ISODate);
    return date.isValid();
}

QString fieldText(QByteArrayView field)
{
    return QString::fromUtf8(field);
}

} // namespace

QString InstrumentMap::fileIn(const QString& dataFolder)
{
    return QDir(dataFolder.trimmed()).filePath(QString::fromLatin1(kFileName));
}

Outcome<InstrumentMap> InstrumentMap::load(const QString& dataFolder)
{
    const QString path = fileIn(dataFolder);
    QFile file(path);
    if (!file.exists())
        return InstrumentMap();
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read the instrument map \"%1\": %2.")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return parse(file.readAll());
}

InstrumentMap InstrumentMap::parse(const QByteArray& bytes)
{
    InstrumentMap map;
    CsvFormat format;
    format.quotedLineEnds = false; // one broken line must not swallow the rest
    CsvReader reader(bytes, format);
    QList<QByteArrayView> f;
    auto damaged = [&map, &reader](const QString& why) {
        map.damage_ << QStringLiteral("line %1: %2").arg(reader.line()).arg(why);
    };
    while (reader.readRow(f)) {
        if (f.isEmpty() || f[0].startsWith('#'))
            continue;
        const QByteArrayView kind = f[0];
        if (kind == "listing") {
            Listing l;
            if (f.size() < 7) {
                damaged(QStringLiteral("a listing needs 7 fields"));
                continue;
            }
            if (!readDate(f[3], l.from) || !readDate(f[4], l.to)) {
                damaged(QStringLiteral("a listing's dates are yyyy-mm-dd"));
                continue;
            }
            l.isin = fieldText(f[1]);
            l.symbol = fieldText(f[2]);
            l.series = fieldText(f[5]);
            l.name = fieldText(f[6]);
            if (l.symbol.isEmpty()) {
                damaged(QStringLiteral("a listing without a symbol"));
                continue;
            }
            map.listings_.push_back(l);
        } else if (kind == "change") {
            SymbolChange c;
            if (f.size() < 5) {
                damaged(QStringLiteral("a change needs 5 fields"));
                continue;
            }
            if (!readDate(f[1], c.effective) || !c.effective.isValid()) {
                damaged(QStringLiteral("a change's date is yyyy-mm-dd"));
                continue;
            }
            c.oldSymbol = fieldText(f[2]);
            c.newSymbol = fieldText(f[3]);
            c.company = fieldText(f[4]);
            if (c.oldSymbol.isEmpty() || c.newSymbol.isEmpty()) {
                damaged(QStringLiteral("a change without its symbols"));
                continue;
            }
            map.changes_.push_back(c);
        } else if (kind == "name") {
            NameChange n;
            if (f.size() < 5) {
                damaged(QStringLiteral("a name change needs 5 fields"));
                continue;
            }
            if (!readDate(f[1], n.date) || !n.date.isValid()) {
                damaged(QStringLiteral("a name change's date is yyyy-mm-dd"));
                continue;
            }
            n.symbol = fieldText(f[2]);
            n.previousName = fieldText(f[3]);
            n.newName = fieldText(f[4]);
            map.nameChanges_.push_back(n);
        } else if (kind == "applied") {
            AppliedChange a;
            if (f.size() < 8) {
                damaged(QStringLiteral("an applied change needs 8 fields"));
                continue;
            }
            if (!readDate(f[1], a.applied) || !readDate(f[7], a.effective)) {
                damaged(QStringLiteral("an applied change's dates are yyyy-mm-dd"));
                continue;
            }
            a.what = fieldText(f[2]);
            a.oldSymbol = fieldText(f[3]);
            a.newSymbol = fieldText(f[4]);
            a.oldName = fieldText(f[5]);
            a.newName = fieldText(f[6]);
            map.history_.push_back(a);
        } else {
            damaged(QStringLiteral("\"%1\" is no kind of line of the map")
                        .arg(fieldText(kind.first(std::min<qsizetype>(kind.size(), 40)))));
        }
    }
    if (reader.flaw() == CsvReader::Flaw::UnclosedQuote)
        map.damage_ << QStringLiteral("line %1: a quote is not closed").arg(reader.flawLine());
    return map;
}

QByteArray InstrumentMap::text() const
{
    CsvWriter w(',', QByteArrayLiteral("\n"));
    QByteArray out(kHeader);
    out += '\n';
    for (const Listing& l : listings_) {
        w.addField(QByteArrayView("listing"));
        w.addField(l.isin);
        w.addField(l.symbol);
        w.addField(dateText(l.from));
        w.addField(dateText(l.to));
        w.addField(l.series);
        w.addField(l.name);
        w.endRow();
    }
    for (const SymbolChange& c : changes_) {
        w.addField(QByteArrayView("change"));
        w.addField(dateText(c.effective));
        w.addField(c.oldSymbol);
        w.addField(c.newSymbol);
        w.addField(c.company);
        w.endRow();
    }
    for (const NameChange& n : nameChanges_) {
        w.addField(QByteArrayView("name"));
        w.addField(dateText(n.date));
        w.addField(n.symbol);
        w.addField(n.previousName);
        w.addField(n.newName);
        w.endRow();
    }
    for (const AppliedChange& a : history_) {
        w.addField(QByteArrayView("applied"));
        w.addField(dateText(a.applied));
        w.addField(a.what);
        w.addField(a.oldSymbol);
        w.addField(a.newSymbol);
        w.addField(a.oldName);
        w.addField(a.newName);
        w.addField(dateText(a.effective));
        w.endRow();
    }
    out += w.bytes();
    return out;
}

Outcome<QString> InstrumentMap::save(const QString& dataFolder) const
{
    const QString path = fileIn(dataFolder);
    QString note;
    if (!damage_.isEmpty() && QFileInfo::exists(path)) {
        const QDir dir(dataFolder.trimmed());
        QString kept = dir.filePath(QStringLiteral("instruments.damaged.txt"));
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = dir.filePath(QStringLiteral("instruments.damaged-%1.txt").arg(n));
        QFile old(path);
        if (!old.copy(kept))
            return Failure(QStringLiteral("Cannot keep the damaged instrument map \"%1\" as \"%2\": %3. "
                                          "It was left as it is.")
                               .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(kept),
                                    old.errorString()));
        note = QStringLiteral("The damaged instrument map was kept as %1.").arg(QDir::toNativeSeparators(kept));
    }
    if (Outcome<void> saved = saveWholeFile(path, text()); !saved)
        return Failure(saved.error());
    return note;
}

bool InstrumentMap::isEmpty() const
{
    return listings_.empty() && changes_.empty() && nameChanges_.empty() && history_.empty();
}

const std::vector<size_t>& InstrumentMap::indexOf(const QString& symbol) const
{
    // Listings are only ever added at the end: the index catches up.
    for (; indexed_ < listings_.size(); ++indexed_)
        bySymbol_[listings_[indexed_].symbol].push_back(indexed_);
    static const std::vector<size_t> none;
    const auto it = bySymbol_.constFind(symbol);
    return it == bySymbol_.constEnd() ? none : *it;
}

bool InstrumentMap::noteListing(const Listing& seen)
{
    Listing* found = nullptr;
    for (size_t i : indexOf(seen.symbol)) {
        Listing& l = listings_[i];
        if (l.isin == seen.isin) {
            // The open listing, else the one ending latest.
            if (!found || !l.to.isValid() || (found->to.isValid() && l.to > found->to))
                found = &l;
        }
    }
    if (!found) {
        listings_.push_back(seen);
        return true;
    }
    const Listing before = *found;
    if (seen.from.isValid() && (!found->from.isValid() || seen.from < found->from))
        found->from = seen.from;
    if (found->to.isValid()) {
        const QDate last = seen.to.isValid() ? seen.to : seen.from;
        if (last.isValid() && last > found->to)
            found->to = last;
    }
    if (!seen.series.isEmpty())
        found->series = seen.series;
    if (!seen.name.isEmpty())
        found->name = seen.name;
    return !(before == *found);
}

int InstrumentMap::addChanges(const std::vector<SymbolChange>& changes)
{
    int added = 0;
    for (const SymbolChange& c : changes)
        if (std::find(changes_.begin(), changes_.end(), c) == changes_.end()) {
            changes_.push_back(c);
            ++added;
        }
    return added;
}

int InstrumentMap::addNameChanges(const std::vector<NameChange>& changes)
{
    int added = 0;
    for (const NameChange& c : changes)
        if (std::find(nameChanges_.begin(), nameChanges_.end(), c) == nameChanges_.end()) {
            nameChanges_.push_back(c);
            ++added;
        }
    return added;
}

void InstrumentMap::addApplied(const AppliedChange& change)
{
    history_.push_back(change);
}

void InstrumentMap::moveListings(const QString& symbol, const QString& newSymbol, const QDate& effective)
{
    const std::vector<Listing> before = listings_;
    for (const Listing& l : before) {
        if (l.symbol != symbol || l.to.isValid())
            continue;
        for (Listing& mine : listings_)
            if (mine == l)
                mine.to = effective.addDays(-1);
        Listing moved = l;
        moved.symbol = newSymbol;
        moved.from = effective;
        moved.to = QDate();
        noteListing(moved);
    }
}

bool InstrumentMap::endOtherIsins(const QString& symbol, const QString& isin, const QDate& lastDay)
{
    bool ended = false;
    for (size_t i : indexOf(symbol))
        if (Listing& l = listings_[i]; !l.isin.isEmpty() && l.isin != isin && !l.to.isValid()) {
            l.to = (l.from.isValid() && lastDay < l.from) ? l.from : lastDay;
            ended = true;
        }
    return ended;
}

QStringList InstrumentMap::isinsOf(const QString& symbol) const
{
    QStringList out;
    for (size_t i : indexOf(symbol))
        if (const Listing& l = listings_[i]; !l.isin.isEmpty() && !out.contains(l.isin))
            out << l.isin;
    return out;
}

QStringList InstrumentMap::openIsinsOf(const QString& symbol) const
{
    QStringList out;
    for (size_t i : indexOf(symbol))
        if (const Listing& l = listings_[i]; !l.isin.isEmpty() && !l.to.isValid() && !out.contains(l.isin))
            out << l.isin;
    return out;
}

std::vector<Listing> InstrumentMap::listingsOf(const QString& isin) const
{
    std::vector<Listing> out;
    for (const Listing& l : listings_)
        if (l.isin == isin)
            out.push_back(l);
    std::stable_sort(out.begin(), out.end(), [](const Listing& a, const Listing& b) {
        if (a.from.isValid() != b.from.isValid())
            return !a.from.isValid();
        return a.from < b.from;
    });
    return out;
}

QString InstrumentMap::seriesOf(const QString& symbol) const
{
    const Listing* latest = nullptr;
    for (size_t i : indexOf(symbol))
        if (const Listing& l = listings_[i];
            !l.series.isEmpty() && (!latest || !l.to.isValid() || (latest->to.isValid() && l.to > latest->to)))
            latest = &l;
    return latest ? latest->series : QString();
}

bool InstrumentMap::setSeries(const QString& symbol, const QString& series)
{
    bool changed = false;
    for (size_t i : indexOf(symbol))
        if (Listing& l = listings_[i]; !l.to.isValid() && l.series != series) {
            l.series = series;
            changed = true;
        }
    return changed;
}

QString InstrumentMap::nameOn(const QString& symbol, const QDate& day) const
{
    const NameChange* best = nullptr;
    for (const NameChange& n : nameChanges_)
        if (n.symbol == symbol && !n.newName.isEmpty() && (!day.isValid() || n.date <= day)
            && (!best || n.date >= best->date))
            best = &n;
    return best ? best->newName : QString();
}

} // namespace quillon::identity
