#include "IdentityCommand.h"

#include "SecurityArgs.h"

#include "common/Clock.h"
#include "common/Settings.h"
#include "download/core/HttpClient.h"
#include "download/core/NseDayFile.h"
#include "common/RecordImport.h"
#include "identity/core/FolderIdentity.h"
#include "identity/core/InstrumentMap.h"
#include "identity/core/Merge.h"
#include "identity/core/NseLists.h"
#include "identity/core/Renames.h"
#include "identity/core/Resolution.h"

#include <metastock/Error.h>
#include <metastock/SecurityWriter.h>

#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSet>

#include <ostream>

namespace quillon::cli {

using namespace quillon::identity;


namespace {

// An invalid date stands for an open or unknown one and prints as an empty column.
QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// The symbols of one instrument: the symbol, the symbols it was and
// became, the symbols that share an ISIN with any of them.
QSet<QString> relatedSymbols(const InstrumentMap& map, const QString& symbol)
{
    QSet<QString> out{symbol};
    // Repeats until a full pass adds nothing, because a symbol found in one pass can lead to
    // further ones. If A became B and B shares an ISIN with C, the first pass from A finds B, the
    // second finds C, and the third adds nothing and ends the loop.
    for (bool grew = true; grew;) {
        grew = false;
        // The pass walks a copy, since inserting into the set being iterated would invalidate the
        // iterators. Symbols added now are followed up in the next pass.
        const QSet<QString> now = out;
        for (const QString& s : now) {
            QStringList more = formerSymbols(map.changes(), s);
            more << symbolOn(map.changes(), s, QDate(), QDate());
            for (const QString& isin : map.isinsOf(s))
                for (const Listing& l : map.listingsOf(isin))
                    more << l.symbol;
            // Inserting only unseen symbols is what ends the outer loop: changes that lead in a
            // circle, A to B and back to A, add nothing the second time.
            for (const QString& m : more)
                if (!out.contains(m)) {
                    out.insert(m);
                    grew = true;
                }
        }
    }
    return out;
}

// Prints three tab-separated sections. An empty symbol selects the whole map; otherwise a row is
// shown when its symbol belongs to the same instrument.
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
    // Either side of a change is enough to show it, so a rename appears whether the old or the new
    // symbol was asked for.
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

// Reads one list (named name in the messages) into the map; the line
// saying what it gave.
Outcome<QString> readInto(InstrumentMap& map, const QByteArray& text, const QString& name, int leastChanges)
{
    // Adds the listings to the map and counts those for which noteListing reports a change. The
    // calls below sit inside the building of the message, so making that text is also what updates
    // the map.
    auto listings = [&map](const std::vector<Listing>& list) {
        int changed = 0;
        for (const Listing& l : list)
            changed += map.noteListing(l) ? 1 : 0;
        return changed;
    };
    // The kind is judged from the content, not from the name, so a renamed file is still read as
    // what it holds.
    switch (listKind(text)) {
    case ListKind::EquityList: {
        const Outcome<EquityList> list = readEquityList(text);
        if (!list)
            return Failure(name + QStringLiteral(": ") + list.error());
        return QStringLiteral("%1: %2 listed equities, %3 listings new or changed")
            .arg(name).arg(list->listings.size()).arg(listings(list->listings));
    }
    case ListKind::SymbolChanges: {
        // The least count applies to this list alone; the other readers are not given it.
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
        // A day file without ISINs is a success that adds nothing, so it does not end a run that
        // has more files to read.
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

Outcome<QString> readFileInto(InstrumentMap& map, const QString& path, int leastChanges)
{
    // The file is read whole into memory, and the path serves as the list's name in the messages.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read \"%1\": %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
    return readInto(map, file.readAll(), QDir::toNativeSeparators(path), leastChanges);
}

// Applies the merges and renames the map brings by day (FolderIdentity,
// as the NSE run does); the count that failed.
int applyRenames(const QString& folder, InstrumentMap& map, const QDate& day, bool& changed, std::ostream& out,
                 std::ostream& err)
{
    Outcome<FolderIdentity> id = FolderIdentity::over(folder, map);
    if (!id) {
        err << "quillon-cli: " << StdText(id.error()) << '\n';
        return 1;
    }
    WriterSession session;
    if (const Outcome<void> opened = session.open(folder); !opened) {
        err << "quillon-cli: " << StdText(opened.error()) << '\n';
        return 1;
    }
    int failures = 0;
    for (const QString& line : id->applyChanges(session, day, &failures))
        out << StdText(line) << '\n';
    if (const Outcome<void> closed = session.close(); !closed) {
        err << "quillon-cli: " << StdText(closed.error()) << '\n';
        ++failures;
    }
    if (id->isDirty()) {
        map = id->map();
        changed = true;
    }
    return failures;
}

// Damaged lines only give warnings; the caller still gets a usable map. An error comes back only
// when the load itself fails.
Outcome<InstrumentMap> loadMap(const QString& folder, std::ostream& err)
{
    Outcome<InstrumentMap> map = InstrumentMap::load(folder);
    if (map)
        for (const QString& line : map->damage())
            err << "quillon-cli: warning: the instrument map " << StdText(InstrumentMap::fileIn(folder))
                << " is damaged, " << StdText(line) << "; the line is passed over.\n";
    return map;
}

// A save can succeed and still return a text; that goes to the error stream without making the
// command fail.
Outcome<void> saveMap(const InstrumentMap& map, const QString& folder, std::ostream& err)
{
    const Outcome<QString> saved = map.save(folder);
    if (!saved)
        return Failure(saved.error());
    if (!saved->isEmpty())
        err << "quillon-cli: " << StdText(*saved) << '\n';
    return Success();
}

// The body of one list; a failure names the address and why.
Outcome<QByteArray> fetch(HttpClient& client, const char* key)
{
    const QUrl url(Settings::value(key));
    HttpDownload* download = client.get(HttpRequest(url));
    HttpResult result;
    // A local event loop turns the asynchronous download into a plain call: exec() returns once
    // the finished handler has stored the result and called quit(). It needs an application
    // object, which the caller creates first.
    QEventLoop loop;
    QObject::connect(download, &HttpDownload::finished, &loop, [&](const HttpResult& r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    if (!result.success) {
        // The reason is made to end in a full stop because a caller puts another sentence after
        // it: "timed out" becomes "timed out." before "Nothing was changed."
        QString why = result.errorText;
        if (!why.endsWith(u'.'))
            why += u'.';
        return Failure(why);
    }
    // A site may answer a request with an HTML page and a success status, so the body is checked
    // before it is taken for a list.
    if (looksLikeHtml(result.body))
        return Failure(QStringLiteral("%1 answered with a web page, not the list.").arg(url.toDisplayString()));
    return result.body;
}

} // namespace

// Bad usage is reported before the folder is touched, and the work on the map starts only once all
// options are known, so their order on the command line does not matter.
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
            // A missing value is turned into an invalid date, so one test covers both it and a
            // malformed date.
            on = missing ? QDate() : IsoDate(value);
            if (!on.isValid())
                return UsageFailure(err, "--on needs a date (yyyy-mm-dd)");
        } else if (OptionValue(args, i, "--least-changes", value, missing)) {
            bool ok = false;
            // A missing value leaves ok false, and text that is no number does the same; 0 is
            // accepted, -5 is not.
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

    Outcome<InstrumentMap> map = loadMap(folder, err);
    if (!map)
        return JobFailure(err, map.error());

    bool changed = false;
    // Files are read in the order given. A failure returns before the save, so with two files and
    // the second unreadable, what the first one added is dropped as well.
    for (const std::string& path : reads) {
        const Outcome<QString> read = readFileInto(*map, ArgText(path), leastChanges);
        if (!read)
            return JobFailure(err, read.error() + QStringLiteral(" The map is left as it was."));
        out << StdText(*read) << '\n';
        // Set even if the list brought nothing new, so a successful --read leads to a save.
        changed = true;
    }
    // Runs after the reads, so symbol changes just read can be applied in the same call.
    const int failures = apply ? applyRenames(folder, *map, on, changed, out, err) : 0;
    // Failed renames do not hold back the save: the map must record those that did succeed in the
    // folder.
    if (changed)
        if (const Outcome<void> saved = saveMap(*map, folder, err); !saved)
            return JobFailure(err, saved.error());
    // The map is shown when there was nothing else to do, or when a symbol was named. FOLDER alone
    // prints everything, FOLDER --apply prints only what was done, and FOLDER SYMBOL --apply
    // prints both, with the map as it stands after the renames.
    if ((reads.empty() && !apply) || !symbol.isEmpty())
        show(*map, symbol, out);
    return failures == 0 ? kExitOk : kExitFailed;
}

// Unlike IdentityCommand it applies the renames without being asked to, and it takes no symbol and
// no files.
int IdentityUpdateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    QDate on = Clock::today();
    int leastChanges = kLeastSymbolChanges;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        std::string value;
        if (OptionValue(args, i, "--on", value, missing)) {
            on = missing ? QDate() : IsoDate(value);
            if (!on.isValid())
                return UsageFailure(err, "--on needs a date (yyyy-mm-dd)");
        } else if (OptionValue(args, i, "--least-changes", value, missing)) {
            bool ok = false;
            leastChanges = missing ? -1 : ArgText(value).toInt(&ok);
            if (!ok || leastChanges < 0)
                return UsageFailure(err, "--least-changes needs a count");
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 1)
        return UsageFailure(err, "identity-update takes FOLDER [--on DATE] [--least-changes N]");
    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    const QString folder = ArgText(positional[0]);
    Outcome<InstrumentMap> map = loadMap(folder, err);
    if (!map)
        return JobFailure(err, map.error());

    // Created before the HTTP client and kept until the function returns, since fetch runs an
    // event loop on it.
    const auto app = EnsureApplication();
    HttpClient client(HttpClientOptions::fromSettings());
    // The symbol changes are what the update is for: without them nothing
    // is changed. The names and the equity list only add to the map.
    const Outcome<QByteArray> changes = fetch(client, SettingKey::NseSymbolChangeUrl);
    if (!changes)
        return JobFailure(err, QStringLiteral("The symbol-change list could not be fetched: %1 Nothing was changed.")
                                   .arg(changes.error()));
    // The file name here only labels the messages; readInto still tells the kind from the body.
    // The fetched text passes the same checks as a file given with --read.
    const Outcome<QString> readChanges =
        readInto(*map, *changes, QStringLiteral("symbolchange.csv"), leastChanges);
    if (!readChanges)
        return JobFailure(err, readChanges.error() + QStringLiteral(" Nothing was changed."));
    out << StdText(*readChanges) << '\n';
    bool changed = true;
    int failures = 0;
    const std::pair<const char*, const char*> others[] = {{SettingKey::NseNameChangeUrl, "namechange.csv"},
                                                          {SettingKey::NseEquityListUrl, "EQUITY_L.csv"}};
    for (const auto& [key, name] : others) {
        const Outcome<QByteArray> body = fetch(client, key);
        // A failed fetch is put into the same Outcome as a failed read, so the branch below
        // reports both.
        const Outcome<QString> read =
            body ? readInto(*map, *body, QString::fromLatin1(name), leastChanges) : Outcome<QString>(Failure(body.error()));
        if (read) {
            out << StdText(*read) << '\n';
        } else {
            err << "quillon-cli: " << name << " was not read: " << StdText(read.error()) << '\n';
            // The failure shows in the exit status, but the run goes on with the symbol changes it
            // already has.
            ++failures;
        }
    }
    // Comes after all three lists, so the renames are planned from the fullest map this run can
    // give.
    failures += applyRenames(folder, *map, on, changed, out, err);
    // Saved even when an extra list or a rename failed, which keeps the symbol changes read and
    // the renames made; the exit status still reports the failure.
    if (const Outcome<void> saved = saveMap(*map, folder, err); !saved)
        return JobFailure(err, saved.error());
    return failures == 0 ? kExitOk : kExitFailed;
}

int MergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    bool keepSymbol = false;
    for (const std::string& a : args) {
        if (a == "--keep-symbol")
            keepSymbol = true;
        else if (IsOption(a))
            return UsageFailure(err, "unknown option " + a);
        else
            positional.push_back(a);
    }
    if (positional.size() != 3)
        return UsageFailure(err, "merge takes FOLDER OLD NEW [--keep-symbol]");
    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    const QString folder = ArgText(positional[0]);
    const QString kept = ArgText(positional[1]).trimmed(), other = ArgText(positional[2]).trimmed();
    MergeRequest request{kept, other, QString(), QString(), QStringLiteral("by hand")};
    if (!keepSymbol) {
        request.result = other;
        const Outcome<std::vector<StoredSecurity>> stored = storedSecurities(folder);
        if (!stored)
            return JobFailure(err, stored.error());
        for (const StoredSecurity& s : *stored)
            if (s.symbol == other)
                request.resultName = s.name;
    }
    const Outcome<MergeDone> done = mergeSecurities(folder, request);
    if (!done)
        return JobFailure(err, done.error());
    out << StdText(done->line) << '\n';
    // The map follows: the kept security's listings go on under its symbol.
    if (request.result == other) {
        Outcome<InstrumentMap> map = loadMap(folder, err);
        if (map && !map->isEmpty()) {
            map->moveListings(kept, other, Clock::today());
            map->addApplied({Clock::today(), QStringLiteral("merged"), kept, other, QString(), request.resultName,
                             Clock::today()});
            if (const Outcome<void> saved = saveMap(*map, folder, err); !saved)
                err << "quillon-cli: " << StdText(saved.error()) << '\n';
        }
    }
    return kExitOk;
}

int MergeUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2 || IsOption(args[0]) || IsOption(args[1]))
        return UsageFailure(err, "merge-undo takes FOLDER ENTRY");
    bool ok = false;
    const int entry = ArgText(args[1]).toInt(&ok);
    if (!ok || entry <= 0)
        return UsageFailure(err, "merge-undo: ENTRY is the number of a merge (merge prints it)");
    if (const Outcome<void> folderThere = CheckFolder(args[0]); !folderThere)
        return JobFailure(err, folderThere.error());
    const Outcome<QString> done = undoMerge(ArgText(args[0]), entry);
    if (!done)
        return JobFailure(err, done.error());
    out << StdText(*done) << '\n';
    return kExitOk;
}

} // namespace quillon::cli
