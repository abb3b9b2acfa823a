#pragma once
// BSE India's index closes into an index folder: the site's daily archive of
// all indices (the setting "BseIndexUrl", a template with the fields of
// expandDateTemplate; by default the site's IndexArchDailyAll answer for one
// day), one security per index, as the NSE index run keeps its folder.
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
//
// The run (BseIndexRun) asks for the BSE calendar's sessions from the day
// after the folder's newest record (or a first day given for a folder
// without records) to today, with the BSE run's rules: holidays get a line
// without a request, the three outcomes of a day, a 403 ends the run, the
// pending list (bsePendingDays.txt in the index folder), fills. A security
// is made for each index on first sight (symbol and name as the NSE index
// run makes them: NseIndexRun::indexSymbol) and found again by its name.
// values.dat is not touched.
#include "common/Outcome.h"
#include "download/core/BseUpdate.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

#include <map>
#include <set>
#include <string>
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

// The address of a day's answer (BseIndexUrl expanded).
QUrl bseIndexUrl(const QDate& day);

class BseIndexRun : public BseUpdateRun {
    Q_OBJECT
public:
    explicit BseIndexRun(QObject* parent = nullptr);
    ~BseIndexRun() override;

    // Starts filling folder (made when missing) from the day after its
    // newest record, or from first for a folder without records, to today
    // in India; returns at once, `finished` comes after. NotPrepared when
    // the folder has no records and no first day was given.
    void start(const QString& folder, const QDate& first = QDate());
    // Asks for the given days (the pending list's first).
    void fill(const QString& folder, const QList<QDate>& days);

private:
    Outcome<QDate> firstDay(QDate* upTo) override;
    QList<QUrl> addressesOf(const QDate& day) const override;
    DayAnswer store(const QDate& day, const HttpResult& answer) override;
    bool keepsValuesFile() const override { return false; }
    bool needsSecurities() const override { return false; }

    QDate first_;
    std::map<QString, std::string> byName_;
    std::set<std::string> symbols_;
};

} // namespace quillon
