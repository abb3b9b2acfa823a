#pragma once
// BSE India's index closes into an index folder: the site's daily archive of
// all indices (the setting "BseIndexUrl", a template with the fields of
// expandDateTemplate; by default the site's IndexArchDailyAll answer for one
// day), one security per index, as the NSE index run keeps its folder.
//
// The answer and its reader: BseIndexFile.h.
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
#include "download/core/BseIndexFile.h"
#include "download/core/BseUpdate.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>

#include <memory>

namespace quillon {

namespace dayrows {
class IndexSecurities;
}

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
    std::unique_ptr<dayrows::IndexSecurities> securities_;
};

} // namespace quillon
