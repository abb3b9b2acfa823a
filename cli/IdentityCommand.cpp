#include "IdentityCommand.h"

#include "SecurityArgs.h"

#include "common/Clock.h"
#include "identity/core/InstrumentMap.h"
#include "identity/core/NseLists.h"
#include "identity/core/Renames.h"
#include "identity/core/Resolution.h"

#include <metastock/Error.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <ostream>

namespace quillon::cli {

using namespace quillon::identity;

std::string IdentityUsageText()
{
    return R"(  identity FOLDER [SYMBOL] [--read FILE]... [--least-changes N]
        [--apply [--on DATE]]
      The folder's instrument map (instruments.txt): which symbol each
      instrument (ISIN) had when, the exchange's symbol changes and the
      changes applied to the folder. --read adds a file to it, whichever of
      these it is (found by its header): the equity list EQUITY_L.csv, the
      symbol-change list symbolchange.csv (refused with fewer than N rows,
      500 unless --least-changes says otherwise), the name-change list
      namechange.csv, or a day file with its ISIN column. --apply renames
      each security whose symbol the exchange has changed since its last
      record (up to DATE, yyyy-mm-dd, or today), to the new symbol and the
      name the name-change list gives, one line each
        TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): symbol change of 2025-10-24
      and journals it in the map; a security whose new symbol the folder
      holds too is left for a merge, with a line saying so. Then, or
      without --read and --apply, the map: listings (symbol, ISIN, first
      day, last day, series, name), changes and the journal, tab-separated;
      with SYMBOL only its instrument's lines (its ISINs, earlier and later
      symbols).
)";
}

namespace {

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The symbols of one instrument: the symbol, the symbols it was and
// became, the symbols that share an ISIN with any of them.
QSet<QString> relatedSymbols(const InstrumentMap& map, const QString& symbol)
{
    QSet<QString> out{symbol};
    for (bool grew = true; grew;) {
        grew = false;
        const QSet<QString> now = out;
        for (const QString& s : now) {
            QStringList more = formerSymbols(map.changes(), s);
            more << symbolOn(map.changes(), s, QDate(), QDate());
            for (const QString& isin : map.isinsOf(s))
                for (const Listing& l : map.listingsOf(isin))
                    more << l.symbol;
            for (const QString& m : more)
                if (!out.contains(m)) {
                    out.insert(m);
                    grew = true;
                }
        }
    }
    return out;
}

void show(const InstrumentMap& map, const QString& symbol, std::ostream& out)
{
    const bool all = symbol.isEmpty();
    const QSet<QString> related = all ? QSet<QString>() : relatedSymbols(map, symbol);
    auto wanted = [&](const QString& s) { return all || related.contains(s); };
    out << "Listings:\n";
    for (const Listing& l : map.listings())
        if (wanted(l.symbol))
            out << StdText(l.symbol) << '\t' << StdText(l.isin) << '\t' << StdText(dateText(l.from)) << '\t'
                << StdText(dateText(l.to)) << '\t' << StdText(l.series) << '\t' << StdText(l.name) << '\n';
    out << "Changes:\n";
    for (const SymbolChange& c : map.changes())
        if (wanted(c.oldSymbol) || wanted(c.newSymbol))
            out << StdText(dateText(c.effective)) << '\t' << StdText(c.oldSymbol) << " -> " << StdText(c.newSymbol)
                << '\t' << StdText(c.company) << '\n';
    out << "Applied:\n";
    for (const AppliedChange& a : map.history())
        if (wanted(a.oldSymbol) || wanted(a.newSymbol))
            out << StdText(dateText(a.applied)) << '\t' << StdText(a.what) << ' ' << StdText(a.oldSymbol) << " -> "
                << StdText(a.newSymbol) << '\t' << StdText(a.oldName) << " -> " << StdText(a.newName) << '\t'
                << StdText(dateText(a.effective)) << '\n';
}

// Reads one file into the map; the line saying what it gave.
Outcome<QString> readInto(InstrumentMap& map, const QString& path, int leastChanges)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read \"%1\": %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray text = file.readAll();
    const QString name = QDir::toNativeSeparators(path);
    auto listings = [&map](const std::vector<Listing>& list) {
        int changed = 0;
        for (const Listing& l : list)
            changed += map.noteListing(l) ? 1 : 0;
        return changed;
    };
    switch (listKind(text)) {
    case ListKind::EquityList: {
        const Outcome<EquityList> list = readEquityList(text);
        if (!list)
            return Failure(name + QStringLiteral(": ") + list.error());
        return QStringLiteral("%1: %2 listed equities, %3 listings new or changed")
            .arg(name).arg(list->listings.size()).arg(listings(list->listings));
    }
    case ListKind::SymbolChanges: {
        const Outcome<SymbolChangeList> list = readSymbolChanges(text, leastChanges);
        if (!list)
            return Failure(name + QStringLiteral(": ") + list.error());
        return QStringLiteral("%1: %2 symbol changes, %3 new (%4 to itself and %5 placeholders left out)")
            .arg(name).arg(list->changes.size()).arg(map.addChanges(list->changes))
            .arg(list->selfMaps).arg(list->placeholders);
    }
    case ListKind::NameChanges: {
        const Outcome<NameChangeList> list = readNameChanges(text);
        if (!list)
            return Failure(name + QStringLiteral(": ") + list.error());
        return QStringLiteral("%1: %2 name changes, %3 new")
            .arg(name).arg(list->changes.size()).arg(map.addNameChanges(list->changes));
    }
    case ListKind::DayFile: {
        const Outcome<DayInstruments> day = readDayInstruments(text);
        if (!day)
            return Failure(name + QStringLiteral(": ") + day.error());
        if (!day->hasIsin)
            return QStringLiteral("%1: a day file without ISINs, nothing to add").arg(name);
        const std::vector<Listing> seen = dayListings(*day);
        return QStringLiteral("%1: the day file of %2, %3 equities, %4 listings new or changed")
            .arg(name, dateText(day->day)).arg(seen.size()).arg(listings(seen));
    }
    case ListKind::Unknown:
        break;
    }
    return Failure(QStringLiteral("%1 is none of the lists the map is read from (EQUITY_L.csv, symbolchange.csv, "
                                  "namechange.csv, a day file).")
                       .arg(name));
}

} // namespace

int IdentityCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional, reads;
    bool apply = false;
    QDate on = Clock::today();
    int leastChanges = kLeastSymbolChanges;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        std::string value;
        if (OptionValue(args, i, "--read", value, missing)) {
            if (missing)
                return UsageFailure(err, "--read needs a file");
            reads.push_back(value);
        } else if (OptionValue(args, i, "--on", value, missing)) {
            on = missing ? QDate() : IsoDate(value);
            if (!on.isValid())
                return UsageFailure(err, "--on needs a date (yyyy-mm-dd)");
        } else if (OptionValue(args, i, "--least-changes", value, missing)) {
            bool ok = false;
            leastChanges = missing ? -1 : ArgText(value).toInt(&ok);
            if (!ok || leastChanges < 0)
                return UsageFailure(err, "--least-changes needs a count");
        } else if (args[i] == "--apply") {
            apply = true;
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return UsageFailure(err, "identity takes FOLDER [SYMBOL] [--read FILE]... [--apply [--on DATE]]");
    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    const QString folder = ArgText(positional[0]);
    const QString symbol = positional.size() == 2 ? ArgText(positional[1]).trimmed() : QString();

    Outcome<InstrumentMap> map = InstrumentMap::load(folder);
    if (!map)
        return JobFailure(err, map.error());
    for (const QString& line : map->damage())
        err << "quillon-cli: warning: the instrument map " << StdText(InstrumentMap::fileIn(folder))
            << " is damaged, " << StdText(line) << "; the line is passed over.\n";

    bool changed = false;
    for (const std::string& path : reads) {
        const Outcome<QString> read = readInto(*map, ArgText(path), leastChanges);
        if (!read)
            return JobFailure(err, read.error() + QStringLiteral(" The map is left as it was."));
        out << StdText(*read) << '\n';
        changed = true;
    }
    int failures = 0;
    if (apply) {
        const Outcome<std::vector<StoredSecurity>> stored = storedSecurities(folder);
        if (!stored)
            return JobFailure(err, stored.error());
        QStringList notes;
        const std::vector<PlannedRename> plan = plannedRenames(*stored, *map, on, &notes);
        if (!plan.empty()) {
            try {
                metastock::SecurityWriter writer;
                writer.OpenFolder(folder.trimmed().toStdString());
                for (const PlannedRename& r : plan) {
                    const Outcome<QString> done = applyRename(writer, *map, r, Clock::today());
                    if (done) {
                        out << StdText(*done) << '\n';
                        changed = true;
                    } else {
                        err << "quillon-cli: " << StdText(done.error()) << '\n';
                        ++failures;
                    }
                }
                writer.CloseFolder();
            } catch (const metastock::Error& e) {
                err << "quillon-cli: " << e.what() << '\n';
                ++failures;
            }
        }
        for (const QString& note : notes)
            out << StdText(note) << '\n';
    }
    if (changed) {
        const Outcome<QString> saved = map->save(folder);
        if (!saved)
            return JobFailure(err, saved.error());
        if (!saved->isEmpty())
            err << "quillon-cli: " << StdText(*saved) << '\n';
    }
    if ((reads.empty() && !apply) || !symbol.isEmpty())
        show(*map, symbol, out);
    return failures == 0 ? kExitOk : kExitFailed;
}

} // namespace quillon::cli
