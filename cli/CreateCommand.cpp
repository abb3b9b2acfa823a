#include "CreateCommand.h"

#include "SecurityArgs.h"

#include "common/ValuesFile.h"
#include "identity/core/InstrumentMap.h"
#include "identity/core/NseLists.h"
#include "securities/core/ListedEquities.h"
#include "securities/core/SecurityCreation.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include <QFile>
#include <QSet>

namespace quillon::cli {

namespace {

// The symbols the folder holds; none when it has no MetaStock files yet.
QSet<QString> heldSymbols(const QString& folder)
{
    QSet<QString> held;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.trimmed().toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            held.insert(QString::fromStdString(s.symbol));
    } catch (const metastock::Error&) {
        // A folder without an index: nothing held.
    }
    return held;
}

// The listed equities of an equity list file (EQUITY_L.csv) of the series
// given, but the symbols in skip; the listings go into map.
Outcome<QList<NewSecurity>> listedSecurities(const QString& path, const QStringList& series, const QSet<QString>& skip,
                                             identity::InstrumentMap& map, int& held, int& refused)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read \"%1\": %2.").arg(path, file.errorString()));
    const Outcome<ListedEquities> listed = listedEquities(file.readAll(), series, skip);
    if (!listed)
        return Failure(path + QStringLiteral(": ") + listed.error());
    for (const identity::Listing& l : listed->listings)
        map.noteListing(l);
    held = listed->held;
    refused = listed->refused;
    return listed->securities;
}

} // namespace

int CreateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    // EQ stands unless --series replaces it; the text is used only together with --listed.
    std::string fromText, listedText, seriesText = "EQ";
    bool haveFrom = false, haveListed = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (optionsEnded) {
            positional.push_back(args[i]);
        } else if (args[i] == "--") {
            // What follows is taken as it is: a symbol may begin with "-".
            optionsEnded = true;
        } else if (OptionValue(args, i, "--from", fromText, missing)) {
            if (missing)
                return UsageFailure(err, "--from needs a date (yyyy-mm-dd)");
            haveFrom = true;
        } else if (OptionValue(args, i, "--listed", listedText, missing)) {
            if (missing)
                return UsageFailure(err, "--listed needs the equity list (EQUITY_L.csv)");
            haveListed = true;
        } else if (OptionValue(args, i, "--series", seriesText, missing)) {
            if (missing || seriesText.empty())
                return UsageFailure(err, "--series needs the series (EQ,BE)");
        } else if (IsOption(args[i])) {
            return UsageFailure(err, "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    // A folder and a date are enough: with no symbols the list of securities stays empty and
    // createSecurities is still called with the date.
    if (positional.empty() || !haveFrom)
        return UsageFailure(err, "create takes FOLDER --from DATE [--listed FILE [--series EQ,BE]] [--] SYMBOL[=NAME]...");
    const QDate from = IsoDate(fromText);
    if (!from.isValid() || from.year() < 1900 || from.year() > 2099)
        return UsageFailure(err, "\"" + fromText + "\" is not a date of the years 1900 to 2099 (yyyy-mm-dd)");

    if (const Outcome<void> folderThere = CheckFolder(positional[0]); !folderThere)
        return JobFailure(err, folderThere.error());

    // Every symbol and name is checked before the folder is touched.
    QList<NewSecurity> securities;
    for (size_t i = 1; i < positional.size(); ++i) {
        const QString arg = ArgText(positional[i]);
        // Only the first "=" divides: "ABC=X=Y" gives the symbol ABC and the name "X=Y". Without
        // one the symbol is its own name, while "ABC=" passes an empty name on to checkName.
        const qsizetype eq = arg.indexOf(u'=');
        const QString symbol = (eq < 0 ? arg : arg.left(eq)).trimmed();
        const QString name = eq < 0 ? symbol : arg.mid(eq + 1).trimmed();
        // The name is checked only when the symbol has passed, so the message tells of the first
        // problem found.
        Outcome<void> checked = checkSymbol(symbol);
        if (checked)
            checked = checkName(name);
        if (!checked)
            return JobFailure(err, checked.error() + QStringLiteral(" Nothing was created."));
        securities << NewSecurity{symbol, name};
    }
    // Declared outside the block below because the map and both counts are needed again after the
    // creation.
    identity::InstrumentMap map;
    int held = 0, refused = 0;
    if (haveListed) {
        const QString folder = ArgText(positional[0]);
        Outcome<identity::InstrumentMap> loaded = identity::InstrumentMap::load(folder);
        if (!loaded)
            return JobFailure(err, loaded.error() + QStringLiteral(" Nothing was created."));
        map = std::move(*loaded);
        // Symbols from the arguments are skipped too, so that the name typed there wins: with
        // "ABC=My name" and ABC in the list, one ABC is created, called "My name".
        QSet<QString> skip = heldSymbols(folder);
        for (const NewSecurity& n : securities)
            skip.insert(n.symbol);
        // "eq,,be" becomes EQ and BE: case does not matter and empty parts are dropped. Commas
        // alone give an empty list, which no listing matches.
        const QStringList series = ArgText(seriesText).toUpper().split(u',', Qt::SkipEmptyParts);
        const Outcome<QList<NewSecurity>> listed =
            listedSecurities(ArgText(listedText), series, skip, map, held, refused);
        if (!listed)
            return JobFailure(err, listed.error() + QStringLiteral(" Nothing was created."));
        securities << *listed;
    }

    metastock::SecurityWriter writer;
    // Creation can stop partway, so the result carries a count beside its status. The failure
    // message gives that count against the total, and returning here leaves the map unsaved.
    const CreationResult result = createSecurities(writer, ArgText(positional[0]), securities, from);
    if (!result.status)
        return JobFailure(err, result.status.error() + QStringLiteral(" %1 of %2 securities were created before it.")
                                                  .arg(result.created)
                                                  .arg(securities.size()));
    out << "Created " << result.created << " securities; values.dat holds "
        << StdText(ValuesFile::dateText(from)) << ".\n";
    if (haveListed) {
        if (held > 0)
            out << held << " listed equities the folder already holds were left as they are.\n";
        if (refused > 0)
            out << refused << " listed equities with a symbol longer than 14 characters were left out.\n";
        // Saving comes last, so a failure here is reported although the securities already exist.
        // A successful save may still return text, which goes to err as a message and leaves the
        // exit code at 0.
        const Outcome<QString> saved = map.save(ArgText(positional[0]));
        if (!saved)
            return JobFailure(err, saved.error());
        if (!saved->isEmpty())
            err << "quillon-cli: " << StdText(*saved) << '\n';
    }
    return kExitOk;
}

} // namespace quillon::cli
