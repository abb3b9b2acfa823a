#include "download/core/BseIndex.h"

#include "DayRows.h"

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

BseIndexRun::BseIndexRun(QObject* parent)
    : BseUpdateRun(parent), securities_(std::make_unique<dayrows::IndexSecurities>())
{
}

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
    securities_->read(folder_);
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
        auto imported = securities_->store(*session_, row.name, dayrows::recordOf(row, dateNumber(day)));
        if (!imported)
            return Failure(imported.error());
        dayrows::addImport(report.stored, report.passed, *imported);
    }
    dayrows::addPassedOver(report.passed, file->passedOver, file->passedOverWhy);
    return std::optional<BseDayReport>(report);
}

} // namespace quillon
