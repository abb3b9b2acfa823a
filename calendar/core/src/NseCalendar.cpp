#include "calendar/core/NseCalendar.h"

#include "common/FileSave.h"
#include "common/SideFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace quillon::calendar {

namespace {

const QString kTableFile = QStringLiteral("nse_calendar.csv");

// "26-Jan-2023" (day with one or two digits, English month, any case).
QDate listDate(const QString& text)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QStringList parts = text.trimmed().split(u'-');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].size() > 2 || parts[2].size() != 4)
        return QDate();
    bool dayOk = false, yearOk = false;
    const int day = parts[0].toInt(&dayOk);
    const int year = parts[2].toInt(&yearOk);
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (parts[1].compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0)
            month = m + 1;
    if (!dayOk || !yearOk || month == 0)
        return QDate();
    return QDate(year, month, day);
}

// The form listDate reads back, with the day padded to two digits: 2024-03-05 becomes
// "05-Mar-2024". The date must be valid, as its month is used as an index.
QString listDateText(const QDate& date)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year());
}

QString weekDayText(const QDate& date)
{
    static const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the -1. An invalid date gives 0
    // and must not get here.
    return QLatin1String(days[date.dayOfWeek() - 1]);
}

} // namespace

QString shippedNseTable()
{
    return TradingCalendar::shippedTable(kTableFile);
}

Outcome<TradingCalendar> shippedNseCalendar()
{
    return TradingCalendar::shipped(kTableFile, QStringLiteral("NSE"));
}

Outcome<QList<ExchangeHoliday>> parseHolidayList(const QByteArray& json, const QString& segment)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top level is an array is refused as well, because the segments are looked
    // up by key.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(QStringLiteral("The holiday list is not the exchange's list (no JSON object)."));
    const QJsonValue rowsValue = doc.object().value(segment);
    // A missing segment gives an undefined value, which is no array and fails here. An empty array
    // passes and gives an empty list.
    if (!rowsValue.isArray())
        return Failure(QStringLiteral("The holiday list has no rows for the segment %1.").arg(segment));
    const QJsonArray rows = rowsValue.toArray();
    QList<ExchangeHoliday> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row that is no object becomes an empty one, so its date text is empty and it fails the
        // date check below.
        const QJsonObject row = rows[i].toObject();
        const QString dateText = row.value(QLatin1String("tradingDate")).toString();
        const QDate date = listDate(dateText);
        // One bad row fails the whole list, so a caller never gets part of one. Rows are counted
        // from 1 in the message.
        if (!date.isValid())
            return Failure(QStringLiteral("The holiday list's %1 row %2 has no date (\"%3\").")
                               .arg(segment)
                               .arg(i + 1)
                               .arg(dateText));
        // A row without a description is kept with an empty name; only the date is required.
        out.push_back({date, row.value(QLatin1String("description")).toString().trimmed()});
    }
    return out;
}

QList<CalendarEntry> holidayEntries(const QList<ExchangeHoliday>& holidays)
{
    QList<CalendarEntry> out;
    out.reserve(holidays.size());
    for (const ExchangeHoliday& h : holidays)
        out.push_back({h.date, EntryKind::Holiday, h.description});
    return out;
}

// ---- the cache ----------------------------------------------------------

HolidayCache::HolidayCache() : HolidayCache(QString()) {}

HolidayCache::HolidayCache(QString folder) : m_folder(std::move(folder)) {}

QString HolidayCache::folder() const
{
    // An unset folder is worked out on each call, not in the constructor, so the cache follows
    // SideFiles::userFolder() if its answer changes.
    return m_folder.isEmpty() ? QDir(SideFiles::userFolder()).filePath(QStringLiteral("calendar")) : m_folder;
}

QString HolidayCache::fileOf(int year) const
{
    return QDir(folder()).filePath(QStringLiteral("nse-holidays-%1.json").arg(year));
}

// Rows keep the order given and are numbered from 1 within the year. A year without rows still
// gets a file with an empty "CM" array, which read() returns as an empty list, unlike a year that
// has no file.
Outcome<void> HolidayCache::write(int year, const QList<ExchangeHoliday>& holidays) const
{
    QJsonArray rows;
    int number = 0;
    for (const ExchangeHoliday& h : holidays) {
        if (h.date.year() != year)
            continue;
        QJsonObject row;
        row.insert(QLatin1String("tradingDate"), listDateText(h.date));
        row.insert(QLatin1String("weekDay"), weekDayText(h.date));
        row.insert(QLatin1String("description"), h.description);
        row.insert(QLatin1String("Sr_no"), ++number);
        rows.push_back(row);
    }
    QJsonObject root;
    // The key must stay the default segment of parseHolidayList, which read() relies on.
    root.insert(QLatin1String("CM"), rows);
    const QString path = fileOf(year);
    if (!QDir().mkpath(folder()))
        return Failure(QStringLiteral("Cannot make the folder \"%1\" for the holiday list.").arg(folder()));
    return saveWholeFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
}

Outcome<QList<int>> HolidayCache::writeAll(const QList<ExchangeHoliday>& holidays) const
{
    QList<int> years;
    // Rows with an invalid date belong to no year and are left out.
    for (const ExchangeHoliday& h : holidays)
        if (h.date.isValid() && !years.contains(h.date.year()))
            years.push_back(h.date.year());
    std::sort(years.begin(), years.end());
    // Stops at the first year that fails. The files of earlier years stay written, and the failure
    // does not say which they are.
    for (int year : years) {
        Outcome<void> written = write(year, holidays);
        if (!written)
            return Failure(written.error());
    }
    return years;
}

// Has three outcomes: a failure for a file that cannot be used, a success without a value for no
// file, and a success with the rows, which may be none.
Outcome<std::optional<QList<ExchangeHoliday>>> HolidayCache::read(int year) const
{
    const QString path = fileOf(year);
    if (!QFileInfo::exists(path))
        return std::optional<QList<ExchangeHoliday>>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(QStringLiteral("Cannot read the holiday list \"%1\": %2.").arg(path, file.errorString()));
    Outcome<QList<ExchangeHoliday>> parsed = parseHolidayList(file.readAll());
    if (!parsed)
        return Failure(QStringLiteral("The file \"%1\" is damaged: %2").arg(path, parsed.error()));
    return std::optional<QList<ExchangeHoliday>>(std::move(*parsed));
}

QList<int> HolidayCache::years() const
{
    // The file pattern below also lets through names such as nse-holidays-2023-old.json. This
    // expression keeps only those with exactly four digits and captures the year.
    static const QRegularExpression name(QStringLiteral("^nse-holidays-(\\d{4})\\.json$"));
    QList<int> out;
    const QStringList files = QDir(folder()).entryList({QStringLiteral("nse-holidays-*.json")}, QDir::Files);
    for (const QString& f : files) {
        const QRegularExpressionMatch m = name.match(f);
        if (m.hasMatch())
            out.push_back(m.captured(1).toInt());
    }
    std::sort(out.begin(), out.end());
    return out;
}

Outcome<TradingCalendar> loadNseCalendar(const HolidayCache& cache, QStringList* notes)
{
    Outcome<TradingCalendar> calendar = shippedNseCalendar();
    if (!calendar)
        return calendar;
    // The table is loaded before the cache because a later holiday replaces an earlier one of the
    // same date. Special sessions of the table are held apart from holidays and still win: a Laxmi
    // Pujan row from the cache does not remove the Muhurat session.
    for (int year : cache.years()) {
        Outcome<std::optional<QList<ExchangeHoliday>>> cached = cache.read(year);
        if (!cached) {
            if (notes)
                notes->push_back(cached.error() + QStringLiteral(" The shipped table stands for %1.").arg(year));
            continue;
        }
        // The value is checked again because the file can disappear between years() and read().
        // The first star opens the Outcome, the second the optional.
        if (cached->has_value())
            calendar->add(holidayEntries(**cached));
    }
    return calendar;
}

} // namespace quillon::calendar
