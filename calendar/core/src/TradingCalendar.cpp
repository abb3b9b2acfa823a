#include "calendar/core/TradingCalendar.h"

#include <QFile>
#include <QStringView>

#include <algorithm>

namespace quillon::calendar {

namespace {

bool isWeekend(const QDate& date)
{
    return date.dayOfWeek() >= 6;
}

bool kindOf(QStringView text, EntryKind& kind)
{
    if (text == u"holiday")
        kind = EntryKind::Holiday;
    else if (text == u"late-holiday")
        kind = EntryKind::LateHoliday;
    else if (text == u"muhurat")
        kind = EntryKind::Muhurat;
    else if (text == u"session")
        kind = EntryKind::Session;
    else
        return false;
    return true;
}

// "yyyy-mm-dd" and nothing else; an invalid date otherwise.
QDate isoDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

// How far nextSession and previousSession look.
constexpr int kSearchDays = 3660;

} // namespace

QString entryKindText(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Holiday: return QStringLiteral("holiday");
    case EntryKind::LateHoliday: return QStringLiteral("late-holiday");
    case EntryKind::Muhurat: return QStringLiteral("muhurat");
    case EntryKind::Session: return QStringLiteral("session");
    }
    return QString();
}

QString dayText(const DayInfo& day)
{
    QString text;
    switch (day.kind) {
    case DayKind::Session:
        text = day.muhurat   ? QStringLiteral("Muhurat session")
               : day.special ? QStringLiteral("special session")
                             : QStringLiteral("session");
        break;
    case DayKind::Weekend: text = QStringLiteral("weekend"); break;
    case DayKind::Holiday: text = QStringLiteral("holiday"); break;
    }
    if (!day.name.isEmpty() && day.kind != DayKind::Weekend)
        text += QStringLiteral(" (") + day.name + u')';
    return text;
}

QList<DayToAsk> daysToAsk(const TradingCalendar& calendar, const QDate& from, const QDate& to,
                          const QDate& today, int recentDays)
{
    QList<DayToAsk> out;
    if (!from.isValid() || !to.isValid() || to < from)
        return out;
    const QDate recentFrom = today.isValid() ? today.addDays(-(recentDays - 1)) : QDate();
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (calendar.isSession(d))
            out.push_back({d, true});
        else if (isWeekend(d) && recentFrom.isValid() && d >= recentFrom && d <= today)
            out.push_back({d, false});
    }
    return out;
}

QString TradingCalendar::shippedTable(const QString& fileName)
{
    QFile file(QStringLiteral(":/calendar/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

Outcome<TradingCalendar> TradingCalendar::shipped(const QString& fileName, const QString& exchange)
{
    const QString text = shippedTable(fileName);
    if (text.isEmpty())
        return Failure(QStringLiteral("The program's %1 calendar table is missing from the program.").arg(exchange));
    return fromTable(text, fileName);
}

Outcome<TradingCalendar> TradingCalendar::fromTable(const QString& text, const QString& source)
{
    TradingCalendar calendar;
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') ||
            trimmed.compare(u"date,kind,description", Qt::CaseInsensitive) == 0)
            continue;
        const QString where = QStringLiteral("%1, line %2: ").arg(source).arg(n + 1);
        const qsizetype first = line.indexOf(u',');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
        if (second < 0)
            return Failure(where + QStringLiteral("the line is not DATE,KIND,DESCRIPTION."));
        const QStringView dateText = line.first(first).trimmed();
        const QStringView kindText = line.sliced(first + 1, second - first - 1).trimmed();
        CalendarEntry entry;
        entry.date = isoDate(dateText);
        if (!entry.date.isValid())
            return Failure(where + QStringLiteral("\"%1\" is not a date (yyyy-mm-dd).").arg(dateText));
        if (!kindOf(kindText, entry.kind))
            return Failure(where +
                           QStringLiteral("\"%1\" is no kind of day (holiday, late-holiday, muhurat, session).")
                               .arg(kindText));
        entry.description = line.sliced(second + 1).trimmed().toString();
        calendar.add(entry);
    }
    return calendar;
}

void TradingCalendar::add(const CalendarEntry& entry)
{
    if (!entry.date.isValid())
        return;
    Slot& slot = m_days[entry.date.toJulianDay()];
    switch (entry.kind) {
    case EntryKind::Holiday:
    case EntryKind::LateHoliday:
        slot.holiday = true;
        slot.late = slot.late || entry.kind == EntryKind::LateHoliday;
        if (!entry.description.isEmpty())
            slot.holidayName = entry.description;
        break;
    case EntryKind::Muhurat:
    case EntryKind::Session:
        slot.special = true;
        slot.muhurat = entry.kind == EntryKind::Muhurat;
        if (!entry.description.isEmpty())
            slot.specialName = entry.description;
        break;
    }
    const int year = entry.date.year();
    m_firstYear = m_firstYear == 0 ? year : std::min(m_firstYear, year);
    m_lastYear = std::max(m_lastYear, year);
}

void TradingCalendar::add(const QList<CalendarEntry>& entries)
{
    for (const CalendarEntry& entry : entries)
        add(entry);
}

DayInfo TradingCalendar::day(const QDate& date) const
{
    DayInfo info;
    info.date = date;
    const auto it = m_days.constFind(date.toJulianDay());
    const bool weekend = isWeekend(date);
    if (it == m_days.cend()) {
        info.kind = weekend ? DayKind::Weekend : DayKind::Session;
        return info;
    }
    const Slot& slot = *it;
    if (slot.special) {
        info.kind = DayKind::Session;
        info.special = weekend || slot.holiday || slot.muhurat;
        info.muhurat = slot.muhurat;
        info.name = slot.specialName.isEmpty() ? slot.holidayName : slot.specialName;
        return info;
    }
    info.name = slot.holidayName;
    info.lateHoliday = slot.holiday && slot.late;
    info.kind = weekend ? DayKind::Weekend : slot.holiday ? DayKind::Holiday : DayKind::Session;
    return info;
}

bool TradingCalendar::isSession(const QDate& date) const
{
    if (!date.isValid())
        return false;
    const auto it = m_days.constFind(date.toJulianDay());
    if (it == m_days.cend())
        return !isWeekend(date);
    return it->special || (!it->holiday && !isWeekend(date));
}

QList<QDate> TradingCalendar::sessions(const QDate& from, const QDate& to) const
{
    QList<QDate> out;
    if (!from.isValid() || !to.isValid() || to < from)
        return out;
    const qint64 first = from.toJulianDay();
    const qint64 last = to.toJulianDay();
    out.reserve(static_cast<qsizetype>((last - first + 1) * 5 / 7 + 8));
    // Julian day 0 is a Monday: (jd % 7) is 5 or 6 on a weekend.
    for (qint64 jd = first; jd <= last; ++jd) {
        const bool weekend = jd % 7 >= 5;
        bool session = !weekend;
        if (!m_days.isEmpty()) {
            const auto it = m_days.constFind(jd);
            if (it != m_days.cend())
                session = it->special || (!it->holiday && !weekend);
        }
        if (session)
            out.push_back(QDate::fromJulianDay(jd));
    }
    return out;
}

int TradingCalendar::sessionCount(const QDate& from, const QDate& to) const
{
    return static_cast<int>(sessions(from, to).size());
}

QDate TradingCalendar::nextSession(const QDate& after) const
{
    if (!after.isValid())
        return QDate();
    for (int i = 1; i <= kSearchDays; ++i) {
        const QDate d = after.addDays(i);
        if (isSession(d))
            return d;
    }
    return QDate();
}

QDate TradingCalendar::previousSession(const QDate& before) const
{
    if (!before.isValid())
        return QDate();
    for (int i = 1; i <= kSearchDays; ++i) {
        const QDate d = before.addDays(-i);
        if (isSession(d))
            return d;
    }
    return QDate();
}

QList<CalendarEntry> TradingCalendar::entries() const
{
    QList<qint64> days = m_days.keys();
    std::sort(days.begin(), days.end());
    QList<CalendarEntry> out;
    for (qint64 jd : days) {
        const Slot& slot = m_days[jd];
        const QDate date = QDate::fromJulianDay(jd);
        if (slot.holiday)
            out.push_back({date, slot.late ? EntryKind::LateHoliday : EntryKind::Holiday, slot.holidayName});
        if (slot.special)
            out.push_back({date, slot.muhurat ? EntryKind::Muhurat : EntryKind::Session, slot.specialName});
    }
    return out;
}

int TradingCalendar::firstYear() const { return m_firstYear; }
int TradingCalendar::lastYear() const { return m_lastYear; }

} // namespace quillon::calendar
