#pragma once
// The gap report of a data folder: for each security, the calendar's
// sessions between its first stored day and its last (or the folder's
// values.dat date, when that is later) that it holds no record of.
//
// A session missing from every security whose span covers it is a folder
// gap: a day never imported. A session missing from some securities only
// (a suspension, a listing change, a delisting before values.dat) is a gap
// of those securities and is reported with them, apart from the folder
// gaps; the folder gaps are not repeated under each security.
//
// Daily and intraday securities are checked (an intraday security by the
// days it has records of); weekly, monthly and other securities and those
// without records are passed over and named in `skipped`. A security whose
// data file cannot be read is named in `unreadable`.
//
// Records of days the calendar has no session for are counted apart
// (`offCalendarDays`): a weekend session the calendar does not know shows
// up there.
#include "calendar/core/TradingCalendar.h"
#include "common/Outcome.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace quillon::calendar {

// Consecutive sessions (no session of the calendar between two of them).
struct SessionRange {
    QDate first;
    QDate last;
    int sessions = 0;
    friend bool operator==(const SessionRange&, const SessionRange&) = default;
};

// "2023-03-06…2023-03-08 (3 sessions)", "2023-03-06 (1 session)".
QString rangeText(const SessionRange& range);

struct SecurityGaps {
    QString symbol;
    QString name;
    QDate first;              // first and last stored day
    QDate last;
    int records = 0;          // days with records
    int sessions = 0;         // sessions of its span (within from..to)
    QList<SessionRange> gaps; // its own gaps: sessions others have
    int missing = 0;          // sessions in gaps
    int folderGapSessions = 0;// folder-gap sessions within its span

    bool complete() const { return missing == 0; }
};

// The dates one security holds, for the report on data already read.
struct SecurityDates {
    QString symbol;
    QString name;
    std::vector<int32_t> dates;   // yyyymmdd, ascending (repeats allowed)
};

struct GapOptions {
    QDate from;   // sessions before from (after to) are not looked at;
    QDate to;     // invalid: no limit
};

struct GapReport {
    QString folder;
    QDate valuesDate;                // of values.dat; invalid when none
    QDate from;                      // the sessions looked at: from..to
    QDate to;                        // (invalid when there were none)
    QList<SecurityGaps> securities;  // the checked ones, in listing order
    QList<SessionRange> folderGaps;
    QList<QDate> offCalendarDays;    // stored days that are no session
    QStringList skipped;             // "XYZ: weekly", "ABC: no records"
    QStringList unreadable;          // the reader's message, one a security

    int completeCount() const;
    int withGapsCount() const;
    int folderGapSessions() const;
    bool hasFolderGaps() const { return !folderGaps.isEmpty(); }
};

// The report on dates already read (securities in listing order). Pure
// computation: the folder is not touched.
GapReport computeGaps(const QList<SecurityDates>& securities, const TradingCalendar& calendar,
                      const QDate& valuesDate, const GapOptions& options = {});

// Reads the folder's securities (their dates only) and values.dat and
// makes the report. Fails when the folder cannot be opened.
Outcome<GapReport> buildGapReport(const QString& folder, const TradingCalendar& calendar,
                                  const GapOptions& options = {});

// The report as text lines: one line per gap of a security
// ("TATAMOTORS: 2023-03-06…2023-03-08 (3 sessions)"), one per folder gap
// ("Folder gap: ..."), the days off the calendar, then the summary:
//   Checked 3 securities, sessions 2023-01-02 to 2023-03-31: 1 complete,
//   2 with gaps of their own; 3 sessions missing folder-wide in 1 folder gap.
QStringList gapReportLines(const GapReport& report);

} // namespace quillon::calendar
