#pragma once
// The datasheet's record table: one row per price record in the order read,
// columns Date, Open, High, Low, Close, Volume. The records are kept as the
// reader gives them and written as text only when a cell is shown: the date
// by DateFormatter (DateText's text), prices with as many decimals as the
// stored value needs (StoredPriceText: two to six), the volume in the
// general number form. A row whose values were changed shows all five
// values in the general form.
#include "common/DateFormatter.h"
#include "metastock/Record.h"

#include <QAbstractTableModel>
#include <QChar>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillon {

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateColumn, OpenColumn, HighColumn, LowColumn, CloseColumn, VolumeColumn, ColumnCount };

    explicit RecordTableModel(QObject* parent = nullptr);

    // Replaces every row. The regional settings in force now decide the
    // texts from here on.
    void setRecords(std::vector<metastock::Record> records);
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a cell shows.
    QString cellText(int row, int column) const;
    const metastock::Record& record(int row) const { return records_[static_cast<size_t>(row)]; }
    // The row of the record of that date, -1 when there is none.
    int rowOfDate(int32_t yyyymmdd) const;

    // Sets the row's five values; its value cells show them in the general form.
    void changeValues(int row, double open, double high, double low, double close, double volume);
    void removeRecord(int row);

private:
    std::vector<metastock::Record> records_;
    std::vector<bool> changed_;
    DateFormatter dates_;
    QChar decimal_ = u'.';
};

} // namespace quillon
