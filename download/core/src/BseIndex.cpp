#include "download/core/BseIndex.h"

#include "common/Dates.h"
#include "common/Settings.h"
#include "download/core/HttpClient.h"
#include "download/core/NseArchive.h"
#include "download/core/NseIndex.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace quillon {

QUrl bseIndexUrl(const QDate& day)
{
    return QUrl(expandDateTemplate(Settings::value(SettingKey::BseIndexUrl).trimmed(), day));
}

BseIndexRun::BseIndexRun(QObject* parent) : BseUpdateRun(parent) {}
BseIndexRun::~BseIndexRun() = default;

void BseIndexRun::start(const QString& folder, const QDate& first)
{
    first_ = first;
    launch(folder, false, {});
}

void BseIndexRun::fill(const QString& folder, const QList<QDate>& days)
{
    first_ = QDate();
    launch(folder, true, days);
}

Outcome<QDate> BseIndexRun::firstDay(QDate* upTo)
{
    const QDate newest = NseIndexRun::newestRecord(folder_);
    *upTo = newest;
    if (!QDir().mkpath(folder_))
        return Failure(QStringLiteral("The folder %1 could not be created.").arg(folder_));
    byName_.clear();
    symbols_.clear();
    try {
        metastock::SecurityReader reader;
        reader.OpenFolder(folder_.toStdString());
        for (const metastock::SecuritySummary& s : reader.ListSecurities()) {
            byName_.emplace(QString::fromStdString(s.name), s.symbol);
            symbols_.insert(s.symbol);
        }
    } catch (const metastock::Error&) {
        // No MetaStock files yet: the writer makes them.
    }
    if (newest.isValid())
        return newest.addDays(1);
    if (filling_)
        return QDate(); // the fill's days alone
    if (!first_.isValid())
        return Failure(QStringLiteral("The index folder %1 holds no index data yet: give the first day.").arg(folder_));
    if (first_.year() < 1900 || first_.year() > 2099)
        return Failure(QStringLiteral("The first day %1 is not a day of the years 1900 to 2099.")
                           .arg(first_.toString(Qt::ISODate)));
    return first_;
}

QList<QUrl> BseIndexRun::addressesOf(const QDate& day) const
{
    return {bseIndexUrl(day)};
}

BseUpdateRun::DayAnswer BseIndexRun::store(const QDate& day, const HttpResult& answer)
{
    const Outcome<BseIndexDay> file = readBseIndexAnswer(answer.body, day);
    if (!file)
        return std::optional<BseDayReport>();
    BseDayReport report;
    report.day = day;
    for (const BseIndexRow& row : file->rows) {
        ++report.rows;
        const QString name = row.name.left(45).trimmed(); // names are stored up to 45 characters
        auto known = byName_.find(name);
        const bool isNew = known == byName_.end();
        const std::string symbol = isNew ? NseIndexRun::indexSymbol(row.name, symbols_) : known->second;
        PriceRecord r;
        r.date = dateNumber(day);
        r.open = row.open;
        r.high = row.high;
        r.low = row.low;
        r.close = row.close;
        r.volume = row.volume;
        auto imported = importRecords(*session_, QString::fromStdString(symbol), {r},
                                      isNew ? CreateIfMissing::Yes : CreateIfMissing::No, {}, name);
        if (!imported)
            return Failure(QStringLiteral("%1 could not be stored: %2").arg(name, imported.error()));
        if (isNew) {
            symbols_.insert(symbol);
            byName_.emplace(name, symbol);
        }
        report.stored += imported->stored;
        report.passed.passedOver += imported->passedOver;
        for (auto it = imported->passedOverWhy.cbegin(); it != imported->passedOverWhy.cend(); ++it)
            report.passed.passedOverWhy[it.key()] += it.value();
    }
    report.passed.passedOver += file->passedOver;
    for (auto it = file->passedOverWhy.cbegin(); it != file->passedOverWhy.cend(); ++it)
        report.passed.passedOverWhy[it.key()] += it.value();
    return std::optional<BseDayReport>(report);
}

} // namespace quillon
