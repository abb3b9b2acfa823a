#include "DayRows.h"

#include "common/Numbers.h"
#include "download/core/NseIndex.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QLocale>
#include <QStringList>

#include <utility>

namespace quillon::dayrows {

void addImport(int& stored, ImportSummary& passed, const ImportSummary& imported)
{
    stored += imported.stored;
    addPassedOver(passed, imported.passedOver, imported.passedOverWhy);
}

void addPassedOver(ImportSummary& passed, int count, const QMap<QString, int>& why)
{
    passed.passedOver += count;
    for (auto it = why.cbegin(); it != why.cend(); ++it)
        passed.passedOverWhy[it.key()] += it.value();
}

void addReaderPassedOver(ImportSummary& passed, const NsePassedOver& skipped)
{
    passed.passedOver += skipped.total();
    const std::pair<int, const char*> whys[] = {{skipped.notANumber, "not a number"},
                                                {skipped.outOfRange, "out of range"},
                                                {skipped.otherDay, "of another day"},
                                                {skipped.cutShort, "cut short"}};
    for (const auto& [n, what] : whys)
        if (n > 0)
            passed.passedOverWhy[QLatin1String(what)] += n;
}

QString storedDayLine(const QString& dateText, int stored, int kept, const ImportSummary& passed, qint64 rows,
                      const char* one, const char* many)
{
    QStringList parts;
    if (kept > 0)
        parts << QStringLiteral("%1 kept from NSE").arg(QLocale().toString(kept));
    if (passed.passedOver > 0)
        parts << passed.passedOverText();
    if (stored > 0)
        return dateText + QStringLiteral(" Updated: ") + CountText(stored, "record", "records")
            + (parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", ")));
    if (!parts.isEmpty())
        return dateText + QStringLiteral(" No record stored: ") + parts.join(QStringLiteral(", "));
    return dateText + QStringLiteral(" No record stored: none of the file's %1 is in the folder")
                          .arg(CountText(rows, one, many));
}

void IndexSecurities::read(const QString& folder)
{
    byName_.clear();
    symbols_.clear();
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities()) {
            byName_.emplace(QString::fromStdString(s.name), s.symbol);
            symbols_.insert(s.symbol);
        }
    } catch (const metastock::Error&) {
        // No MetaStock files yet: the writer makes them.
    }
}

Outcome<ImportSummary> IndexSecurities::store(WriterSession& session, const QString& name, const PriceRecord& record)
{
    const QString stored = name.left(45).trimmed(); // names are stored up to 45 characters
    auto known = byName_.find(stored);
    const bool isNew = known == byName_.end();
    const std::string symbol = isNew ? NseIndexRun::indexSymbol(name, symbols_) : known->second;
    auto imported = importRecords(session, QString::fromStdString(symbol), {record},
                                  isNew ? CreateIfMissing::Yes : CreateIfMissing::No, {}, stored);
    if (!imported)
        return Failure(QStringLiteral("%1 could not be stored: %2").arg(stored, imported.error()));
    if (isNew) {
        symbols_.insert(symbol);
        byName_.emplace(stored, symbol);
    }
    return imported;
}

} // namespace quillon::dayrows
