#pragma once
// The NSE cash market's calendar as the program uses it: the table shipped
// with the program, and the exchange's holiday list, cached per year in the
// user folder.
//
// The shipped table (calendar/core/data/nse_calendar.csv, built into the
// program) holds the weekday holidays of 1996 to 2026, the Muhurat sessions,
// the weekend sessions and the holidays declared late; its head says where
// the facts come from and which years are less certain.
//
// The exchange's holiday list is the answer of the setting NseHolidayUrl
// (the site's holiday-master with type=trading; it needs a browser session
// like the site's other pages): a JSON object with one array per segment,
//   {"CM":[{"tradingDate":"26-Jan-2023","weekDay":"Thursday",
//           "description":"Republic Day","Sr_no":1}, ...], "FO":[...], ...}
// Only the cash market's rows ("CM") count. Its Laxmi Pujan row is a
// holiday like the others; the table's Muhurat session wins over it.
//
// The cache: one file a year, <user folder>/calendar/nse-holidays-YYYY.json
// (SideFiles::userFolder), in the list's own layout holding the CM rows of
// that year, so one parser reads the answer and the cache.
#include "calendar/core/TradingCalendar.h"
#include "common/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillon::calendar {

// One row of the exchange's holiday list.
struct ExchangeHoliday {
    QDate date;
    QString description;   // "Republic Day", "Diwali Laxmi Pujan*"
    friend bool operator==(const ExchangeHoliday&, const ExchangeHoliday&) = default;
};

// The shipped table's text, and the calendar of it alone.
QString shippedNseTable();
Outcome<TradingCalendar> shippedNseCalendar();

// Parses the holiday list's answer: the rows of the segment, in the order
// given. Fails when the text is no JSON object, has no array for the
// segment, or a row's tradingDate is no dd-MMM-yyyy date ("26-Jan-2023",
// month names in English, any case), naming the row:
//   The holiday list's CM row 3 has no date ("31-Feb-2023").
Outcome<QList<ExchangeHoliday>> parseHolidayList(const QByteArray& json,
                                                 const QString& segment = QStringLiteral("CM"));

// The list's rows as calendar entries (all holidays).
QList<CalendarEntry> holidayEntries(const QList<ExchangeHoliday>& holidays);

// The per-year cache of the exchange's list, in a folder (by default
// <user folder>/calendar, made when written).
class HolidayCache {
public:
    HolidayCache();
    explicit HolidayCache(QString folder);

    QString folder() const;
    QString fileOf(int year) const;

    // Writes the rows of the year (others are left out), replacing the
    // year's file whole. Fails naming the file and the reason.
    Outcome<void> write(int year, const QList<ExchangeHoliday>& holidays) const;
    // Writes every year the rows hold; the years written.
    Outcome<QList<int>> writeAll(const QList<ExchangeHoliday>& holidays) const;

    // The year's rows; no value when the year has no file. Fails when the
    // file cannot be read or is no holiday list, naming it.
    Outcome<std::optional<QList<ExchangeHoliday>>> read(int year) const;

    // The years that have a file, in order.
    QList<int> years() const;

private:
    QString m_folder;
};

// The calendar the program uses: the shipped table plus every year of the
// cache. A cache file that cannot be read is passed over and named in
// notes (when given); only a damaged shipped table fails.
Outcome<TradingCalendar> loadNseCalendar(const HolidayCache& cache = HolidayCache(),
                                         QStringList* notes = nullptr);

} // namespace quillon::calendar
