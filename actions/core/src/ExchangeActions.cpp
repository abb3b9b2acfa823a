/*
 * Reads the exchange's corporate-action list, from CSV bytes or out of a zip archive, and carries
 * its price-changing rows over to a data folder. Each row gets its meaning from readPurpose while
 * it is parsed, so applyExchangeActions can go by the verdicts. That function sorts the rows by
 * ex-date, drops repeats, answers those that need no writing itself and hands the rest to
 * applyAdjustments as one batch. The outcomes then fill the report lines kept open for them.
 */
#include "actions/core/ExchangeActions.h"

#include "actions/core/Adjustment.h"
#include "actions/core/Journal.h"
#include "common/Csv.h"
#include "common/Dates.h"
#include "common/Settings.h"
#include "download/core/NseArchive.h"
#include "download/core/ZipReader.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDate>
#include <QLocale>
#include <QSet>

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
    // Filled in here, with the leading zero kept (2005 gives 05); the braces in the search text
    // keep {YYYY} from being hit. The rest of the pattern is left to expandDateTemplate.
    pattern.replace(QLatin1String("{YY}"), QStringLiteral("%1").arg(day.year() % 100, 2, 10, QLatin1Char('0')));
    return QUrl(expandDateTemplate(pattern, day));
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

QStringList applyExchangeActions(const QString& folder, const std::vector<ExchangeAction>& given, int* failures)
{
    QStringList lines;
    int failed = 0;
    QSet<QString> inFolder;
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities())
            inFolder.insert(QString::fromStdString(s.symbol));
    } catch (const metastock::Error& e) {
        // Nothing was tried, but the count is set to 1 so that a caller who looks only at the
        // number sees the failure.
        if (failures)
            *failures = 1;
        return {QString::fromStdString(e.what())};
    }

    std::vector<const ExchangeAction*> order;
    for (const ExchangeAction& a : given)
        order.push_back(&a);
    // Ex-date order matters because each adjustment works on what the earlier ones stored. The
    // stable sort keeps actions of one day in the order of the list.
    std::stable_sort(order.begin(), order.end(),
                     [](const ExchangeAction* a, const ExchangeAction* b) { return a->exDate < b->exDate; });
    std::set<std::tuple<QString, int32_t, QString>> seen;   // one row per series: once
    const Outcome<Journal> journal = Journal::load(folder);
    std::vector<AdjustRequest> requests;
    std::vector<std::pair<qsizetype, QString>> pending;   // the line each request completes, and its head
    for (const ExchangeAction* a : order) {
        // The series is left out of the comparison, so the EQ and BE rows of one bonus give a
        // single line. The purpose is compared in upper case, but otherwise as written.
        if (!seen.insert({a->symbol, a->exDate, a->purpose.toUpper()}).second)
            continue;
        const QString head = QStringLiteral("%1 of %2, ex %3: ")
                                 .arg(a->purpose, a->symbol, QString::fromStdString(IsoDateText(a->exDate)));
        if (a->reading.verdict != ActionVerdict::Apply) {
            lines << head + a->reading.what + QLatin1Char('.');
            continue;
        }
        if (!inFolder.contains(a->symbol)) {
            lines << head + QStringLiteral("not in the folder.");
            continue;
        }
        // If the journal could not be loaded this check is skipped, and applyAdjustments, which
        // loads it again, reports the trouble for each request.
        if (journal) {
            if (const JournalEntry* done = journal->applied(a->symbol, a->exDate, a->reading.factor)) {
                lines << head + QStringLiteral("applied already (entry %1).").arg(done->number);
                continue;
            }
        }
        requests.push_back({folder, a->symbol, a->exDate, a->reading.factor, a->source});
        // An empty line holds the place of each request, so the report stays in ex-date order
        // although the outcomes come only after the loop. requests and pending grow together and
        // share their index.
        pending.emplace_back(lines.size(), head);
        lines << QString();
    }
    // The whole batch runs under one lock. Even with no requests the call takes the lock and
    // settles what an interrupted adjustment left.
    const std::vector<Outcome<AdjustResult>> results = applyAdjustments(folder, requests);
    for (size_t i = 0; i < results.size(); ++i) {
        const Outcome<AdjustResult>& r = results[i];
        const auto& [at, head] = pending[i];
        if (!r) {
            // Only requests that were tried and failed are counted; actions left to the user, not
            // applied by their nature or missing from the folder are not.
            ++failed;
            lines[at] = head + QStringLiteral("failed: ") + r.error();
            continue;
        }
        QString line = head + QStringLiteral("applied (entry %1, %2 records).").arg(r->entry).arg(QLocale::c().toString(r->changed));
        // The warning is worded to stand inside a sentence, so it gets a capital and a full stop
        // to follow one here.
        if (!r->warning.isEmpty())
            line += QLatin1Char(' ') + r->warning.left(1).toUpper() + r->warning.mid(1) + QLatin1Char('.');
        lines[at] = line;
    }
    if (failures)
        *failures = failed;
    return lines;
}

} // namespace quillon::actions
