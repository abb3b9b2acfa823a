#include "actions/core/ExchangeActions.h"

#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Csv.h"
#include "common/Dates.h"
#include "common/FileSave.h"
#include "common/Settings.h"
#include "download/core/NseArchive.h"
#include "download/core/ZipReader.h"
#include "identity/core/InstrumentMap.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <set>
#include <tuple>

namespace quillon::actions {

namespace {

// Tries the formats in turn and takes the first that gives a valid date. A blank, a "-" and a text
// that fits none all give 0, which readCorporateActions treats as no ex-date.
int32_t exchangeDate(QString text)
{
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("-"))
        return 0;
    static const QStringList formats = {QStringLiteral("dd-MMM-yyyy"), QStringLiteral("d-MMM-yyyy"),
                                        QStringLiteral("dd-MMM-yy"),   QStringLiteral("dd/MM/yyyy"),
                                        QStringLiteral("yyyy-MM-dd"),  QStringLiteral("dd-MM-yyyy")};
    const QLocale c = QLocale::c();
    // Month names in any case ("17-OCT-2023").
    QString fixed = text;
    // Rewrites only the three letters after a two-digit day and a dash: "17-OCT-23" becomes
    // "17-Oct-23", the spelling of the C locale.
    if (fixed.size() >= 6 && fixed[2] == QLatin1Char('-') && fixed[3].isLetter())
        fixed = fixed.left(3) + fixed.mid(3, 1).toUpper() + fixed.mid(4, 2).toLower() + fixed.mid(6);
    for (const QString& f : formats) {
        QDate d = c.toDate(fixed, f);
        if (d.isValid()) {
            // Qt puts a two-digit year in the 1900s, so "23" arrives as 1923 and becomes 2023,
            // while "75" stays 1975.
            if (f.endsWith(QLatin1String("yy")) && !f.endsWith(QLatin1String("yyyy")) && d.year() < 1950)
                d = d.addYears(100);
            return dateNumber(d);
        }
    }
    return 0;
}

// Brings a column heading to one spelling for comparing: "Ex Date" and "EXDATE" both give EXDATE.
QString key(QByteArrayView field)
{
    return QString::fromLatin1(field).trimmed().toUpper().remove(QLatin1Char(' '));
}

} // namespace

QUrl nseActionsArchiveUrl(const QDate& day)
{
    QString pattern = Settings::value(SettingKey::NseActionsArchiveUrl).trimmed();
    if (pattern.isEmpty())
        return QUrl();
    pattern.replace(QLatin1String("{YY}"), QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0')));
    return QUrl(expandDateTemplate(pattern, day));
}

QUrl nseActionsApiUrl(const QDate& from, const QDate& to)
{
    QString pattern = Settings::value(SettingKey::NseActionsApiUrl).trimmed();
    if (pattern.isEmpty())
        return QUrl();
    pattern.replace(QLatin1String("{FROM}"), from.toString(QStringLiteral("dd-MM-yyyy")));
    pattern.replace(QLatin1String("{TO}"), to.toString(QStringLiteral("dd-MM-yyyy")));
    return QUrl(pattern);
}

Outcome<std::vector<ExchangeAction>> readCorporateActionsJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull())
        return Failure(QStringLiteral("The site's corporate-action list is not JSON (%1): %2")
                           .arg(error.errorString(), QString::fromUtf8(json.left(60)).simplified()));
    QJsonArray rows;
    if (doc.isArray())
        rows = doc.array();
    else if (doc.isObject() && doc.object().value(QLatin1String("data")).isArray())
        rows = doc.object().value(QLatin1String("data")).toArray();
    else
        return Failure(QStringLiteral("The site's corporate-action list holds no list of actions."));
    const auto field = [](const QJsonObject& o, const char* name) {
        const QString v = o.value(QLatin1String(name)).toString().trimmed();
        return v == QLatin1String("-") ? QString() : v;
    };
    std::vector<ExchangeAction> actions;
    int row = 0;
    for (const QJsonValue& v : rows) {
        ++row;
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        ExchangeAction a;
        a.symbol = field(o, "symbol");
        if (a.symbol.isEmpty())
            continue;
        a.series = field(o, "series");
        a.isin = field(o, "isin");
        a.purpose = field(o, "subject");
        a.exDate = exchangeDate(field(o, "exDate"));
        a.source = QStringLiteral("NSE corporate actions list (site) row %1").arg(row);
        a.reading = readPurpose(a.purpose);
        if (a.exDate == 0 && a.reading.verdict == ActionVerdict::Apply)
            a.reading = {ActionVerdict::ByHand, 1.0, QStringLiteral("no ex-date given: decide by hand")};
        actions.push_back(std::move(a));
    }
    return actions;
}

Outcome<std::vector<ExchangeAction>> readCorporateActions(const QByteArray& csv, const QString& sourceName)
{
    CsvReader reader(csv);
    QList<QByteArrayView> row;
    if (!reader.readRow(row))
        return Failure(QStringLiteral("The corporate-action list %1 is empty.").arg(sourceName));
    // -1 means not found. SERIES may be missing, as it only fills a field; the other three are
    // required below.
    int series = -1, symbol = -1, exDate = -1, purpose = -1;
    for (int i = 0; i < row.size(); ++i) {
        const QString k = key(row[i]);
        if (k == QLatin1String("SERIES")) series = i;
        else if (k == QLatin1String("SYMBOL")) symbol = i;
        else if (k == QLatin1String("EX_DT") || k == QLatin1String("EXDATE") || k == QLatin1String("EX-DATE")) exDate = i;
        else if (k == QLatin1String("PURPOSE") || k == QLatin1String("SUBJECT")) purpose = i;
    }
    if (symbol < 0 || exDate < 0 || purpose < 0)
        return Failure(QStringLiteral("The corporate-action list %1 has no SYMBOL, EX_DT and PURPOSE columns.").arg(sourceName));
    std::vector<ExchangeAction> actions;
    // A row that does not reach the last required column is passed over, which keeps the look-ups
    // of those three columns within the row.
    const int needed = std::max({symbol, exDate, purpose});
    while (reader.readRow(row)) {
        const qsizetype line = reader.line();
        if (row.size() <= needed)
            continue;
        ExchangeAction a;
        a.symbol = QString::fromLatin1(row[symbol]).trimmed();
        if (a.symbol.isEmpty())
            continue;
        if (series >= 0)
            a.series = QString::fromLatin1(row[series]).trimmed();
        a.exDate = exchangeDate(QString::fromLatin1(row[exDate]));
        a.purpose = QString::fromLatin1(row[purpose]).trimmed();
        a.source = QStringLiteral("NSE corporate actions %1 row %2").arg(sourceName).arg(line);
        a.reading = readPurpose(a.purpose);
        // Without an ex-date there is no telling which records come before the action, so a factor
        // that was read is withdrawn. Other verdicts keep their own wording.
        if (a.exDate == 0 && a.reading.verdict == ActionVerdict::Apply)
            a.reading = {ActionVerdict::ByHand, 1.0, QStringLiteral("no ex-date given: decide by hand")};
        actions.push_back(std::move(a));
    }
    return actions;
}

Outcome<std::vector<ExchangeAction>> readCorporateActionsArchive(const QByteArray& zipBytes)
{
    ZipReader zip;
    if (Outcome<void> opened = zip.openBytes(zipBytes); !opened)
        return Failure(opened.error());
    for (qint64 i = 0; i < zip.count(); ++i) {
        const Outcome<ZipEntryInfo> e = zip.entry(i);
        if (!e)
            return Failure(e.error());
        // Compared without its folders, so the list is found at any depth in the archive. The
        // first file that fits is read and its outcome returned; later ones are not looked at.
        const QString name = e->name.section(QLatin1Char('/'), -1);
        if (e->directory || !name.startsWith(QLatin1String("bc"), Qt::CaseInsensitive) ||
            !name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            continue;
        const Outcome<QByteArray> bytes = zip.readAll(i);
        if (!bytes)
            return Failure(bytes.error());
        return readCorporateActions(*bytes, name);
    }
    return Failure(QStringLiteral("The archive holds no corporate-action list (bc….csv)."));
}

namespace {

QString isoText(int32_t date)
{
    return QString::fromStdString(IsoDateText(date));
}

// The folder's security an action is for: its symbol's, else through the
// instrument map the folder's security that carried its ISIN (or an ISIN
// the map knows for the symbol), newest listing first. Empty when none.
QString folderSymbol(const ExchangeAction& a, const QHash<QString, int32_t>& inFolder, const identity::InstrumentMap* map)
{
    if (inFolder.contains(a.symbol))
        return a.symbol;
    if (!map)
        return QString();
    QStringList isins;
    if (!a.isin.isEmpty())
        isins << a.isin;
    for (const QString& i : map->isinsOf(a.symbol))
        if (!isins.contains(i))
            isins << i;
    for (const QString& isin : isins) {
        const std::vector<identity::Listing> listings = map->listingsOf(isin);
        for (auto it = listings.rbegin(); it != listings.rend(); ++it)
            if (inFolder.contains(it->symbol))
                return it->symbol;
    }
    return QString();
}

} // namespace

QString heldActionsPath(const QString& folder)
{
    return QDir(folder.trimmed()).filePath(QStringLiteral("heldActions.txt"));
}

HeldActions readHeldActions(const QString& folder)
{
    HeldActions held;
    QFile file(heldActionsPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return held;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QStringList f = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (f.size() == 2 && f[0] == QLatin1String("day")) {
            const QDate d = QDate::fromString(f[1].trimmed(), Qt::ISODate);
            if (d.isValid() && !held.days.contains(d))
                held.days << d;
        } else if (f.size() == 7 && f[0] == QLatin1String("action")) {
            ExchangeAction a;
            a.exDate = exchangeDate(f[1]);
            a.symbol = f[2].trimmed();
            a.series = f[3];
            a.isin = f[4];
            a.purpose = f[5];
            a.source = f[6];
            a.reading = readPurpose(a.purpose);
            if (a.exDate != 0 && !a.symbol.isEmpty())
                held.actions.push_back(std::move(a));
        }
    }
    std::sort(held.days.begin(), held.days.end());
    return held;
}

Outcome<void> writeHeldActions(const QString& folder, const HeldActions& held)
{
    const QString path = heldActionsPath(folder);
    if (held.actions.empty() && held.days.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return Failure(QStringLiteral("Cannot remove the file \"%1\".").arg(path));
        return Success();
    }
    const auto clean = [](QString t) { return t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')); };
    QByteArray text;
    for (const ExchangeAction& a : held.actions)
        text += QStringLiteral("action\t%1\t%2\t%3\t%4\t%5\t%6\n")
                    .arg(isoText(a.exDate), clean(a.symbol), clean(a.series), clean(a.isin), clean(a.purpose), clean(a.source))
                    .toUtf8();
    for (const QDate& d : held.days)
        text += "day\t" + d.toString(Qt::ISODate).toLatin1() + '\n';
    return saveWholeFile(path, text);
}

QStringList applyExchangeActions(const QString& folder, const std::vector<ExchangeAction>& given, int* failures,
                                 const ApplyOptions& options)
{
    QStringList lines;
    int failed = 0;
    QHash<QString, int32_t> inFolder;   // symbol -> its newest record's date
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            inFolder.insert(QString::fromStdString(s.symbol), s.recordCount > 0 ? s.lastDate : 0);
    } catch (const metastock::Error& e) {
        if (failures)
            *failures = 1;
        return {QString::fromStdString(e.what())};
    }
    const Outcome<identity::InstrumentMap> map = identity::InstrumentMap::load(folder);
    const identity::InstrumentMap* known = map && !map->isEmpty() ? &*map : nullptr;

    // The actions held by earlier calls first, then the ones given.
    HeldActions held = readHeldActions(folder);
    std::vector<const ExchangeAction*> order;
    for (const ExchangeAction& a : held.actions)
        order.push_back(&a);
    for (const ExchangeAction& a : given)
        order.push_back(&a);
    std::stable_sort(order.begin(), order.end(),
                     [](const ExchangeAction* a, const ExchangeAction* b) { return a->exDate < b->exDate; });
    // One row per series, one action from either list: once.
    std::set<std::tuple<QString, int32_t, QString>> seen;
    const Outcome<Journal> journal = Journal::load(folder);
    std::vector<AdjustRequest> requests;
    std::vector<std::pair<qsizetype, QString>> pending;   // the line each request completes, and its head
    std::vector<ExchangeAction> stillHeld;
    for (const ExchangeAction* a : order) {
        const QString symbol = folderSymbol(*a, inFolder, known);
        const QString who = symbol.isEmpty() ? a->symbol : symbol;
        const QString what = a->reading.verdict == ActionVerdict::Apply ? factorText(a->reading.factor) : a->purpose.toUpper();
        if (!seen.insert({who, a->exDate, what}).second)
            continue;
        QString head = QStringLiteral("%1 of %2, ex %3: ").arg(a->purpose, a->symbol, isoText(a->exDate));
        if (!symbol.isEmpty() && symbol != a->symbol)
            head = QStringLiteral("%1 of %2 (%3 in the folder), ex %4: ").arg(a->purpose, a->symbol, symbol, isoText(a->exDate));
        if (symbol.isEmpty()) {
            if (!options.folderOnly)
                lines << head + (a->reading.verdict == ActionVerdict::Apply ? QStringLiteral("not in the folder.")
                                                                             : a->reading.what + QLatin1Char('.'));
            continue;
        }
        if (a->reading.verdict != ActionVerdict::Apply) {
            lines << head + a->reading.what + QLatin1Char('.');
            continue;
        }
        if (journal) {
            if (const JournalEntry* done = journal->applied(symbol, a->exDate, a->reading.factor)) {
                lines << head + QStringLiteral("applied already (entry %1).").arg(done->number);
                continue;
            }
            // An adjustment the user undid is not brought back by the lists.
            const auto undone = std::find_if(journal->entries().rbegin(), journal->entries().rend(), [&](const JournalEntry& e) {
                return e.state == EntryState::Undone && e.symbol == symbol && e.exDate == a->exDate &&
                       factorText(e.factor) == factorText(a->reading.factor);
            });
            if (undone != journal->entries().rend()) {
                lines << head + QStringLiteral("undone (entry %1): not applied again.").arg(undone->number);
                continue;
            }
        }
        if (inFolder.value(symbol) < a->exDate) {
            lines << head + QStringLiteral("held until %1 has a day on or after the ex-date.").arg(symbol);
            stillHeld.push_back(*a);
            continue;
        }
        requests.push_back({folder, symbol, a->exDate, a->reading.factor, a->source});
        pending.emplace_back(lines.size(), head);
        lines << QString();
    }
    const std::vector<Outcome<AdjustResult>> results = applyAdjustments(folder, requests, options.session);
    for (size_t i = 0; i < results.size(); ++i) {
        const Outcome<AdjustResult>& r = results[i];
        const auto& [at, head] = pending[i];
        if (!r) {
            ++failed;
            lines[at] = head + QStringLiteral("failed: ") + r.error();
            continue;
        }
        QString line = head + QStringLiteral("applied (entry %1, %2 records).").arg(r->entry).arg(QLocale::c().toString(r->changed));
        if (!r->warning.isEmpty())
            line += QLatin1Char(' ') + r->warning.left(1).toUpper() + r->warning.mid(1) + QLatin1Char('.');
        lines[at] = line;
    }
    // What is not due yet stays held; an action applied (or failed: the
    // journal or the next list brings it again) leaves the list.
    if (held.actions.size() != stillHeld.size() || !stillHeld.empty()) {
        held.actions = std::move(stillHeld);
        if (const Outcome<void> written = writeHeldActions(folder, held); !written) {
            ++failed;
            lines << written.error();
        }
    }
    if (failures)
        *failures = failed;
    return lines;
}

} // namespace quillon::actions
