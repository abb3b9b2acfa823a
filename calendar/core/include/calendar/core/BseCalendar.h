#pragma once
// The BSE equity segment's calendar as the program uses it: the table
// shipped with the program (calendar/core/data/bse_calendar.csv, built into
// the program), BSE's own holidays and special sessions, apart from NSE's.
//
// The table holds the weekday holidays of 1997 to 2026, the Muhurat
// sessions and the weekend sessions; its head says where the facts come
// from and which years are less certain. Years it holds nothing for follow
// the weekday rule. No list is fetched from the exchange: a holiday the
// table lacks is asked for and answers no file.
#include "calendar/core/TradingCalendar.h"
#include "common/Outcome.h"

#include <QString>

namespace quillon::calendar {

// The shipped table's text; empty only when the program lacks it.
QString shippedBseTable();

// The calendar of the shipped table. Fails only when the table is missing
// or damaged, naming the line.
Outcome<TradingCalendar> loadBseCalendar();

} // namespace quillon::calendar
