/*
 * Serves price records to a Qt table view, one row a record, with the cell texts made on request.
 * The flags in changed_ run parallel to records_ and choose the price format of a row, so whatever
 * adds or removes rows must treat both alike. Loading replaces everything at once, while edits and
 * removals touch a single row and tell the views about just that.
 */
#include "view/core/RecordTableModel.h"

#include "common/Regional.h"
#include "view/core/RecordText.h"

#include <algorithm>

namespace quillon {

RecordTableModel::RecordTableModel(QObject* parent)
    : QAbstractTableModel(parent), decimal_(Regional::current().decimalSeparator)
{
}

void RecordTableModel::setRecords(std::vector<metastock::Record> records)
{
    beginResetModel();
    records_ = std::move(records);
    changed_.assign(records_.size(), false);
    // The date formatter and the decimal separator are renewed with each load, so changed regional
    // settings take effect then, and not halfway through a table.
    dates_ = DateFormatter();
    decimal_ = Regional::current().decimalSeparator;
    endResetModel();
}

void RecordTableModel::clear()
{
    setRecords({});
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // Records have no children, so a valid parent has no rows; the same holds for columns.
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString RecordTableModel::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const metastock::Record& r = records_[static_cast<size_t>(row)];
    const bool general = changed_[static_cast<size_t>(row)];
    // Prices of a row edited through changeValues() are written in the general form, loaded ones
    // in the stored price form. Volume uses the general form either way.
    auto price = [&](double v) { return general ? GeneralNumberText(v, decimal_) : StoredPriceText(v, decimal_); };
    switch (column) {
    case DateColumn:
        return dates_.text(r.date);
    case OpenColumn:
        return price(r.open);
    case HighColumn:
        return price(r.high);
    case LowColumn:
        return price(r.low);
    case CloseColumn:
        return price(r.close);
    case VolumeColumn:
        return GeneralNumberText(r.volume, decimal_);
    default:
        return QString();
    }
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (index.column() == DateColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (section == DateColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    static const char* const headings[ColumnCount] = {"Date", "Open", "High", "Low", "Close", "Volume"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(headings[section]);
}

// Searches from the end, so the last of several records with one date is found; -1 means none.
// Testing before the decrement keeps the unsigned index from wrapping in an empty table.
int RecordTableModel::rowOfDate(int32_t yyyymmdd) const
{
    for (size_t i = records_.size(); i-- > 0;)
        if (records_[i].date == yyyymmdd)
            return static_cast<int>(i);
    return -1;
}

void RecordTableModel::changeValues(int row, double open, double high, double low, double close,
                                    double volume)
{
    if (row < 0 || row >= rowCount())
        return;
    metastock::Record& r = records_[static_cast<size_t>(row)];
    r.open = open;
    r.high = high;
    r.low = low;
    r.close = close;
    r.volume = volume;
    // Set before the signal, since a view may ask for the new texts while it is handled. The date
    // can't change here, so its column is left out.
    changed_[static_cast<size_t>(row)] = true;
    emit dataChanged(index(row, OpenColumn), index(row, VolumeColumn));
}

void RecordTableModel::removeRecord(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Both erasures lie between the begin and end calls, as Qt requires for views to keep their
    // indexes right.
    records_.erase(records_.begin() + row);
    changed_.erase(changed_.begin() + row);
    endRemoveRows();
}

} // namespace quillon
