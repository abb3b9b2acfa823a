#pragma once
// An exchange's trading calendar: which days have a session, which are
// weekends and which are holidays (with their names), and the sessions
// between two dates.
//
// The rule: a weekday is a session unless it is a holiday; a Saturday or
// Sunday is no session unless a special session is held on it. Special
// sessions (Muhurat trading, budget days, the exchange's weekend sessions)
// win over holidays: the Diwali Laxmi Pujan day is listed as a holiday and
// still trades. Years the calendar holds nothing for follow the weekday
// rule alone.
//
// The entries come from a table (the one shipped with the program for the
// NSE cash market, see NseCalendar.h) and from the exchange's own holiday
// list; adding both is the calendar the program uses. The class is plain
// data, cheap to copy, and knows nothing of files or the network.
//
// Table text, one entry a line:
//   DATE,KIND,DESCRIPTION      2023-01-26,holiday,Republic Day
// DATE is yyyy-mm-dd; KIND is holiday, late-holiday (a holiday declared
// after the year's list came out), muhurat or session; DESCRIPTION may be
// empty and may hold commas. Empty lines, lines starting with # and the
// header line "date,kind,description" are skipped.
#include "common/Outcome.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace quillon::calendar {

// What one day is.
enum class DayKind {
    Session,   // a trading day
    Weekend,   // a Saturday or Sunday without a session
    Holiday,   // a weekday without a session
};

// The kinds of a table row.
enum class EntryKind {
    Holiday,
    LateHoliday,
    Muhurat,
    Session,
};

struct CalendarEntry {
    QDate date;
    EntryKind kind = EntryKind::Holiday;
    QString description;   // "Republic Day"; may be empty
    friend bool operator==(const CalendarEntry&, const CalendarEntry&) = default;
};

// The answer for one day.
struct DayInfo {
    QDate date;
    DayKind kind = DayKind::Session;
    // The holiday's or the special session's name ("Republic Day", "Union
    // Budget", "Diwali Laxmi Pujan"); for a special session without a name
    // of its own, the listed holiday's. Empty for a plain weekday or
    // weekend, and for a holiday the lists give no name.
    QString name;
    // A session the weekday rule alone would not give: on a Saturday or
    // Sunday, or on a day listed as a holiday. Muhurat sessions always are
    // (their day, Laxmi Pujan, is on the exchange's holiday list), whether
    // that list is loaded or not.
    bool special = false;
    bool muhurat = false;        // the session is Muhurat trading
    bool lateHoliday = false;    // a holiday declared after the year's list

    bool isSession() const { return kind == DayKind::Session; }
};

class TradingCalendar {
public:
    // A calendar without entries: the weekday rule alone.
    TradingCalendar() = default;

    // The calendar of a table's text. Fails on the first line that is no
    // entry, naming source and the line number:
    //   nse_calendar.csv, line 12: "2023-02-30" is not a date (yyyy-mm-dd).
    static Outcome<TradingCalendar> fromTable(const QString& text, const QString& source);

    // The text of a table built into the program (the resource
    // ":/calendar/<fileName>"); empty only when the program lacks it.
    static QString shippedTable(const QString& fileName);
    // The calendar of a built-in table. Fails when the program lacks it
    // ("The program's <exchange> calendar table is missing from the
    // program.") or, as fromTable, when it is damaged.
    static Outcome<TradingCalendar> shipped(const QString& fileName, const QString& exchange);

    // Adds an entry. A date may carry one holiday and one special session;
    // a second holiday of a date replaces the first (its description kept
    // when the new one has none), likewise a second special session.
    void add(const CalendarEntry& entry);
    void add(const QList<CalendarEntry>& entries);

    DayInfo day(const QDate& date) const;
    bool isSession(const QDate& date) const;

    // The sessions from `from` to `to`, both included, in date order; empty
    // when to is before from or either is invalid.
    QList<QDate> sessions(const QDate& from, const QDate& to) const;
    int sessionCount(const QDate& from, const QDate& to) const;

    // The first session after (before) the date, the date itself excluded;
    // found within ten years, else an invalid date.
    QDate nextSession(const QDate& after) const;
    QDate previousSession(const QDate& before) const;

    // Every entry, in date order (a date with a holiday and a special
    // session gives both, the holiday first).
    QList<CalendarEntry> entries() const;
    // The first and last year an entry falls in; 0 when there is none.
    int firstYear() const;
    int lastYear() const;

private:
    struct Slot {
        bool holiday = false;
        bool late = false;
        QString holidayName;
        bool special = false;
        bool muhurat = false;
        QString specialName;
    };
    QHash<qint64, Slot> m_days;   // by Julian day
    int m_firstYear = 0;
    int m_lastYear = 0;
};

// "holiday", "late-holiday", "muhurat", "session".
QString entryKindText(EntryKind kind);

// A day as a log line names it: "session", "weekend", "holiday",
// "holiday (Republic Day)", "special session (Union Budget)".
QString dayText(const DayInfo& day);

// A day a download asks the exchange for.
struct DayToAsk {
    QDate date;
    // True for a session of the calendar; false for a Saturday or Sunday of
    // the recent days without one, asked in case a session was announced
    // after the calendar was made (its file then shows it).
    bool session = true;
    friend bool operator==(const DayToAsk&, const DayToAsk&) = default;
};

// The days from..to (both included) worth asking for: the calendar's
// sessions, and every Saturday and Sunday within recentDays days before
// today (today included). Holidays are never asked. In date order.
QList<DayToAsk> daysToAsk(const TradingCalendar& calendar, const QDate& from, const QDate& to,
                          const QDate& today, int recentDays = 60);

} // namespace quillon::calendar
