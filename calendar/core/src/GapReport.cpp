/*
 * Compares the dates stored for each security of a folder with the trading calendar and reports
 * the sessions that have no record. buildGapReport reads the dates through the metastock library
 * and hands them to computeGaps, which works on yyyymmdd integers and on indexes into one sorted
 * session list shared by all securities. A session that no security covering it has becomes a
 * folder gap and is kept out of the securities' own gaps. gapReportLines then turns the finished
 * report into text. The comparison walks dates and sessions side by side, so each security's dates
 * must be ascending.
 */
#include "calendar/core/GapReport.h"

#include "common/ValuesFile.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <QHash>

#include <algorithm>
#include <climits>
#include <iterator>

namespace quillon::calendar {

namespace {

// Packs the date so that integer order is date order: 2023-01-26 becomes 20230126. An invalid date
// gives 0, below every real date, so a missing values date drops out of the max() in computeGaps.
int32_t number(const QDate& date)
{
    return date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
}

// Undoes number(): 20230126 / 10000 is 2023, 20230126 / 100 % 100 is 1 and 20230126 % 100 is 26.
QDate dateOf(int32_t yyyymmdd)
{
    return QDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

QString isoText(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// Runs of consecutive session indexes as ranges.
template <typename Pick>
QList<SessionRange> rangesOf(const std::vector<int>& indexes, const std::vector<int32_t>& sessions, Pick pick)
{
    QList<SessionRange> out;
    // previous starts at -2 because with -1 the index 0 would look like the continuation of a run
    // that never began. start stays -1 until a run opens, which makes the first flush do nothing.
    int start = -1, previous = -2, count = 0;
    auto flush = [&] {
        if (start >= 0)
            out.push_back({dateOf(sessions[size_t(start)]), dateOf(sessions[size_t(previous)]), count});
    };
    for (int k : indexes) {
        if (!pick(k))
            continue;
        // Neighbouring indexes are compared, not days, so a missing Friday and the missing Monday
        // after it form one range when no session lies between. An index refused by pick breaks
        // the run: 3, 4, 5 with 4 refused gives two ranges of one session each.
        if (k != previous + 1) {
            flush();
            start = k;
            count = 0;
        }
        previous = k;
        ++count;
    }
    // The last run has no later index to close it.
    flush();
    return out;
}

QString periodicityName(int32_t periodicity)
{
    // The daily values 1 and 4 are filtered out by buildGapReport and do not reach this switch.
    switch (periodicity) {
    case 2: return QStringLiteral("weekly, not checked");
    case 3: return QStringLiteral("monthly, not checked");
    case 5: return QStringLiteral("quarterly, not checked");
    case 6: return QStringLiteral("yearly, not checked");
    default: return QStringLiteral("of no known periodicity, not checked");
    }
}

} // namespace

QString rangeText(const SessionRange& range)
{
    const QString count = range.sessions == 1 ? QStringLiteral("(1 session)")
                                              : QStringLiteral("(%1 sessions)").arg(range.sessions);
    if (range.first == range.last)
        return isoText(range.first) + u' ' + count;
    return isoText(range.first) + QChar(0x2026) + isoText(range.last) + u' ' + count;
}

int GapReport::completeCount() const
{
    return static_cast<int>(std::count_if(securities.begin(), securities.end(),
                                          [](const SecurityGaps& s) { return s.complete(); }));
}

// Derived from completeCount, so the two numbers add up to the securities checked.
int GapReport::withGapsCount() const
{
    return static_cast<int>(securities.size()) - completeCount();
}

int GapReport::folderGapSessions() const
{
    int n = 0;
    for (const SessionRange& r : folderGaps)
        n += r.sessions;
    return n;
}

// Works in three passes: find each security's span and the sessions of all spans together, walk
// each security's dates against those sessions, then split what is missing into folder gaps and
// own gaps. The split has to wait for the end, because whether anyone has a session is known only
// after every security was walked.
GapReport computeGaps(const QList<SecurityDates>& securities, const TradingCalendar& calendar,
                      const QDate& valuesDate, const GapOptions& options)
{
    GapReport report;
    report.valuesDate = valuesDate;
    const int32_t values = number(valuesDate);
    // An unset limit becomes the widest value, so the clamping below needs no special case for it.
    const int32_t from = options.from.isValid() ? number(options.from) : 0;
    const int32_t to = options.to.isValid() ? number(options.to) : INT32_MAX;

    // The span of every security, and the sessions of all spans together.
    struct Span {
        int32_t start = 0, end = 0;
    };
    std::vector<Span> spans(size_t(securities.size()));
    int32_t first = INT32_MAX, last = 0;
    for (qsizetype i = 0; i < securities.size(); ++i) {
        const std::vector<int32_t>& d = securities[i].dates;
        if (d.empty())
            continue;
        Span& s = spans[size_t(i)];
        s.start = std::max(d.front(), from);
        // A security that stops before the values date is expected to reach it: with a last record
        // of 20230120 and a values date of 20230125 the span ends on 20230125, and the sessions
        // after the 20th count as missing. The option's end date still caps this.
        s.end = std::min(std::max(d.back(), values), to);
        // The chosen dates lie wholly outside this security's span. It must not widen the common
        // range, but it keeps its place in spans, which is indexed like securities.
        if (s.start > s.end)
            continue;
        first = std::min(first, s.start);
        last = std::max(last, s.end);
    }
    std::vector<int32_t> sessions;
    if (first <= last) {
        for (const QDate& d : calendar.sessions(dateOf(first), dateOf(last)))
            sessions.push_back(number(d));
        report.from = dateOf(first);
        report.to = dateOf(last);
    }
    const size_t n = sessions.size();
    std::vector<int> present(n, 0);
    // Holds changes, not counts: +1 where a span starts and -1 just past its end, summed up later.
    // Spans over the indexes 0 to 2 and 1 to 4 give the sums 1, 2, 2, 1, 1. The extra element
    // takes the -1 of a span that ends with the last session.
    std::vector<int> coveredDiff(n + 1, 0);
    std::vector<std::vector<int>> missing(size_t(securities.size()));
    // Days off the calendar, ascending and each once: every security's own
    // (ascending already) merged in.
    std::vector<int32_t> offDays, ownOffDays, merged;

    for (qsizetype i = 0; i < securities.size(); ++i) {
        const SecurityDates& sec = securities[i];
        SecurityGaps gaps;
        gaps.symbol = sec.symbol;
        gaps.name = sec.name;
        if (!sec.dates.empty()) {
            gaps.first = dateOf(sec.dates.front());
            gaps.last = dateOf(sec.dates.back());
        }
        const Span s = spans[size_t(i)];
        // k and end bound the span's sessions as a half-open range, so end - k is their number.
        // For an empty or reversed span both are equal, and the +1 and -1 below cancel out.
        size_t k = size_t(std::lower_bound(sessions.begin(), sessions.end(), s.start) - sessions.begin());
        const size_t end =
            s.start > s.end ? k
                            : size_t(std::upper_bound(sessions.begin(), sessions.end(), s.end) - sessions.begin());
        if (s.start > s.end)
            k = end;
        coveredDiff[k] += 1;
        coveredDiff[end] -= 1;
        gaps.sessions = int(end - k);
        int32_t previous = 0;
        ownOffDays.clear();
        for (int32_t d : sec.dates) {
            // A date stored more than once counts as one record. Without this the repeat would
            // find k already moved on and be taken for a day off the calendar.
            if (d == previous)
                continue;
            previous = d;
            ++gaps.records;
            // Records outside the span still count in records, but are neither present, missing
            // nor off the calendar.
            if (d < s.start || d > s.end)
                continue;
            // Sessions before this record were passed without one. With k at the session of the
            // 2nd, the next record on the 4th and a session on each day, the 2nd and 3rd are noted
            // as missing.
            while (k < end && sessions[k] < d)
                missing[size_t(i)].push_back(int(k++));
            if (k < end && sessions[k] == d) {
                ++present[k];
                ++k;
            } else {
                ownOffDays.push_back(d);
            }
        }
        // The records have run out before the span has, so the remaining sessions are missing too.
        while (k < end)
            missing[size_t(i)].push_back(int(k++));
        if (!ownOffDays.empty()) {
            merged.clear();
            // set_union needs both inputs sorted and keeps a day found in both once. The result
            // goes to a third vector because it may not overlap its inputs; the swap then lets the
            // buffers be reused.
            std::set_union(offDays.begin(), offDays.end(), ownOffDays.begin(), ownOffDays.end(),
                           std::back_inserter(merged));
            offDays.swap(merged);
        }
        report.securities.push_back(std::move(gaps));
    }

    // A folder gap: covered by some span, present in none.
    std::vector<char> folderGap(n, 0);
    std::vector<int> folderIndexes;
    int covered = 0;
    for (size_t k = 0; k < n; ++k) {
        covered += coveredDiff[k];
        // Sessions outside every span are passed over, since no security was expected to have
        // them.
        if (covered > 0 && present[k] == 0) {
            folderGap[k] = 1;
            folderIndexes.push_back(int(k));
        }
    }
    report.folderGaps = rangesOf(folderIndexes, sessions, [](int) { return true; });
    for (qsizetype i = 0; i < report.securities.size(); ++i) {
        SecurityGaps& gaps = report.securities[i];
        const std::vector<int>& m = missing[size_t(i)];
        // Folder gaps are refused here, so one in the middle of a security's own gap splits that
        // gap in two.
        gaps.gaps = rangesOf(m, sessions, [&](int k) { return !folderGap[size_t(k)]; });
        for (int k : m)
            (folderGap[size_t(k)] ? gaps.folderGapSessions : gaps.missing) += 1;
    }

    for (int32_t d : offDays)
        report.offCalendarDays.push_back(dateOf(d));
    return report;
}

Outcome<GapReport> buildGapReport(const QString& folder, const TradingCalendar& calendar, const GapOptions& options)
{
    metastock::SecurityReader reader;
    std::vector<metastock::SecuritySummary> listing;
    try {
        reader.OpenFolder(folder.toStdString());
        listing = reader.ListSecurities();
    } catch (const metastock::Error& e) {
        return Failure(QString::fromStdString(e.what()));
    }

    // A symbol held once is selected by name and its dates alone decoded;
    // a repeated one is read whole, from its place in the listing.
    QHash<QString, int> symbolCount;
    for (const metastock::SecuritySummary& s : listing)
        ++symbolCount[QString::fromStdString(s.symbol)];

    QList<SecurityDates> read;
    QStringList skipped, unreadable;
    std::vector<metastock::Record> records;
    for (const metastock::SecuritySummary& s : listing) {
        const QString symbol = QString::fromStdString(s.symbol);
        // The try block is inside the loop so that one damaged security ends up in unreadable and
        // the others are still checked.
        try {
            // Moves on before the periodicity test, so that the reader keeps step with the listing
            // when a security is skipped.
            reader.MoveNextSecurity();
            if (s.periodicity != 1 && s.periodicity != 4) {
                skipped.push_back(symbol + QStringLiteral(": ") + periodicityName(s.periodicity));
                continue;
            }
            SecurityDates dates;
            dates.symbol = symbol;
            dates.name = QString::fromStdString(s.name);
            if (symbolCount.value(symbol) == 1) {
                reader.SelectSecurity(s.symbol);
                dates.dates.reserve(size_t(reader.RecordsLeft()));
                while (reader.RecordsLeft() > 0) {
                    reader.MoveNextRecord();
                    dates.dates.push_back(reader.GetDate());
                }
            } else {
                reader.ReadRecords(records);
                dates.dates.reserve(records.size());
                for (const metastock::Record& r : records)
                    dates.dates.push_back(r.date);
            }
            reader.CloseSecurity();
            // Without a first date there is no span to check, so the security is named as skipped
            // and does not count as checked.
            if (dates.dates.empty()) {
                skipped.push_back(symbol + QStringLiteral(": no records"));
                continue;
            }
            read.push_back(std::move(dates));
        } catch (const metastock::Error& e) {
            unreadable.push_back(QString::fromStdString(e.what()));
        }
    }
    reader.CloseFolder();

    GapReport report = computeGaps(read, calendar, ValuesFile::read(folder), options);
    report.folder = folder;
    report.skipped = skipped;
    report.unreadable = unreadable;
    return report;
}

QStringList gapReportLines(const GapReport& report)
{
    QStringList lines;
    for (const SecurityGaps& s : report.securities)
        for (const SessionRange& r : s.gaps)
            lines.push_back(s.symbol + QStringLiteral(": ") + rangeText(r));
    for (const SessionRange& r : report.folderGaps)
        lines.push_back(QStringLiteral("Folder gap: ") + rangeText(r));
    if (!report.offCalendarDays.isEmpty()) {
        QStringList days;
        for (const QDate& d : report.offCalendarDays)
            days.push_back(isoText(d));
        lines.push_back(QStringLiteral("Records of days the calendar has no session for: ") +
                        days.join(QStringLiteral(", ")));
    }
    for (const QString& s : report.skipped)
        lines.push_back(QStringLiteral("Passed over: ") + s);

    const int checked = static_cast<int>(report.securities.size());
    QString summary = checked == 1 ? QStringLiteral("Checked 1 security")
                                   : QStringLiteral("Checked %1 securities").arg(checked);
    // The report has no dates when no security had a span within the options, and the clause is
    // then left out.
    if (report.from.isValid())
        summary += QStringLiteral(", sessions %1 to %2").arg(isoText(report.from), isoText(report.to));
    summary += QStringLiteral(": %1 complete, %2 with gaps of their own; ")
                   .arg(report.completeCount())
                   .arg(report.withGapsCount());
    // Counts sessions, while gaps counts ranges: gaps of two sessions and one session read "3
    // sessions missing folder-wide in 2 folder gaps."
    const int missing = report.folderGapSessions();
    const qsizetype gaps = report.folderGaps.size();
    if (missing == 0)
        summary += QStringLiteral("no session missing folder-wide.");
    else
        summary += QStringLiteral("%1 %2 missing folder-wide in %3 folder %4.")
                       .arg(missing)
                       .arg(missing == 1 ? QStringLiteral("session") : QStringLiteral("sessions"))
                       .arg(gaps)
                       .arg(gaps == 1 ? QStringLiteral("gap") : QStringLiteral("gaps"));
    lines.push_back(summary);
    return lines;
}

} // namespace quillon::calendar
