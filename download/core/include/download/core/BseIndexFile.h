#pragma once
// BSE India's daily archive of all indices, one day's answer, as the BSE
// index run (BseIndex.h) reads it.
//
// The answer is JSON. As far as public sources show it is an object with
// the rows under "Table":
//   {"Table":[{"I_name":"BSE SENSEX","date":"2026-08-11T00:00:00",
//              "I_open":"80,604.65","I_high":"80,800.10","I_low":"80,330.19",
//              "I_close":"80,604.08","Chg":"-",...}, ...]}
// and {"Table":[]} for a day without a session. The reader does not rely on
// that: the rows are the first array of objects under a top-level key (a
// bare array too), keys are matched without regard to case (the name
// I_name, IndexName, IndxName, Index_Name, Name, Index; the values I_open,
// Open, ...; the day date, TradeDate, Tdate, Dt), and a value may be a
// number or a string with thousands commas. A row without a closing value
// is passed over with that reason; a row without open, high or low takes
// the close for it. A row whose date is another day is passed over
// ("of another day"); an answer whose rows are all of another day, or
// without rows, is no file of the day.
#include "common/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

#include <vector>

namespace quillon {

struct BseIndexRow {
    QString name;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

struct BseIndexDay {
    std::vector<BseIndexRow> rows;       // of the day asked for, in the answer's order
    int passedOver = 0;
    QMap<QString, int> passedOverWhy;    // "no closing value", "of another day", "no name"
};

// The rows of day from an answer's body; fails saying why it is no file of
// the day ("not JSON", "no rows", "its rows are of another day").
Outcome<BseIndexDay> readBseIndexAnswer(const QByteArray& body, const QDate& day);

} // namespace quillon
