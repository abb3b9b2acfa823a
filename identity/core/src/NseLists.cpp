#include "identity/core/NseLists.h"

#include "identity/core/Resolution.h"

#include "common/Csv.h"

#include <QList>

#include <algorithm>
#include <initializer_list>

namespace quillon::identity {

namespace {

// The rows of a list with the columns found by name.
class ListReader {
public:
    explicit ListReader(const QByteArray& text) : reader_(text, format()) {}

    // Reads the header; false for a text without one.
    bool header()
    {
        if (!reader_.readRow(header_))
            return false;
        return true;
    }
    // The column of the first of the names the header has; -1 for none.
    int column(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            for (qsizetype i = 0; i < header_.size(); ++i)
                if (QString::fromUtf8(header_[i]).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return static_cast<int>(i);
        return -1;
    }
    bool next() { return reader_.readRow(row_); }
    // The field of a column of the row read last, trimmed; empty when the
    // row is short of it or the column is missing.
    QString field(int column) const
    {
        if (column < 0 || column >= row_.size())
            return QString();
        return QString::fromUtf8(row_[column]).trimmed();
    }
    bool has(int column) const { return column >= 0 && column < row_.size(); }

private:
    static CsvFormat format()
    {
        CsvFormat f;
        f.quotedLineEnds = false;
        return f;
    }
    CsvReader reader_;
    QList<QByteArrayView> header_;
    QList<QByteArrayView> row_;
};

Failure missing(const char* what, const char* columns)
{
    return Failure(QStringLiteral("This is no %1: the columns %2 are missing.")
                       .arg(QLatin1String(what), QLatin1String(columns)));
}

} // namespace

QDate listDate(QStringView text)
{
    const QString t = text.trimmed().toString();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3 || parts[2].size() != 4)
        return QDate();
    bool okDay = false, okYear = false, okMonth = false;
    const int day = parts[0].toInt(&okDay);
    const int year = parts[2].toInt(&okYear);
    int month = parts[1].toInt(&okMonth);
    if (!okMonth) {
        static const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        for (int m = 0; m < 12; ++m)
            if (parts[1].compare(QLatin1String(names[m]), Qt::CaseInsensitive) == 0) {
                month = m + 1;
                okMonth = true;
            }
    }
    if (!okDay || !okYear || !okMonth)
        return QDate();
    return QDate(year, month, day);
}

bool isPlaceholderSymbol(QStringView symbol)
{
    if (symbol.size() <= 4 || !symbol.startsWith(QLatin1String("LIST")))
        return false;
    return std::all_of(symbol.begin() + 4, symbol.end(), [](QChar c) { return c.isDigit(); });
}

Outcome<EquityList> readEquityList(const QByteArray& text)
{
    ListReader r(text);
    if (!r.header())
        return Failure(QStringLiteral("The equity list is empty."));
    const int cSymbol = r.column({"SYMBOL"});
    const int cName = r.column({"NAME OF COMPANY"});
    const int cSeries = r.column({"SERIES"});
    const int cListed = r.column({"DATE OF LISTING"});
    const int cIsin = r.column({"ISIN NUMBER", "ISIN"});
    if (cSymbol < 0 || cIsin < 0)
        return missing("equity list", "SYMBOL and ISIN NUMBER");
    EquityList list;
    while (r.next()) {
        Listing l;
        l.symbol = r.field(cSymbol);
        l.isin = r.field(cIsin);
        if (l.symbol.isEmpty() || l.isin.isEmpty()) {
            ++list.passedOver;
            continue;
        }
        l.name = r.field(cName);
        l.series = r.field(cSeries);
        l.from = listDate(r.field(cListed));
        list.listings.push_back(l);
    }
    return list;
}

Outcome<SymbolChangeList> readSymbolChanges(const QByteArray& text, int least)
{
    ListReader r(text);
    if (!r.header())
        return Failure(QStringLiteral("The symbol-change list is empty; it is not used."));
    const int cName = r.column({"NAME OF THE COMPANY", "SM_NAME"});
    const int cOld = r.column({"OLD SYMBOL", "SM_KEY_SYMBOL"});
    const int cNew = r.column({"NEW SYMBOL", "SM_NEW_SYMBOL"});
    const int cDate = r.column({"EFFECTIVE DATE", "SM_APPLICABLE_FROM"});
    if (cOld < 0 || cNew < 0 || cDate < 0)
        return missing("symbol-change list", "OLD SYMBOL, NEW SYMBOL and EFFECTIVE DATE");
    SymbolChangeList list;
    while (r.next()) {
        SymbolChange c;
        c.oldSymbol = r.field(cOld);
        c.newSymbol = r.field(cNew);
        c.effective = listDate(r.field(cDate));
        c.company = r.field(cName);
        if (c.oldSymbol.isEmpty() || c.newSymbol.isEmpty() || !c.effective.isValid()) {
            ++list.passedOver;
        } else if (c.oldSymbol == c.newSymbol) {
            ++list.selfMaps;
        } else if (isPlaceholderSymbol(c.oldSymbol)) {
            ++list.placeholders;
        } else {
            list.changes.push_back(c);
        }
    }
    const int usable = static_cast<int>(list.changes.size()) + list.selfMaps + list.placeholders;
    if (usable < least)
        return Failure(QStringLiteral("The symbol-change list holds only %1 change%2 (at least %3 expected); "
                                      "it is not used.")
                           .arg(usable)
                           .arg(usable == 1 ? QString() : QStringLiteral("s"))
                           .arg(least));
    return list;
}

Outcome<NameChangeList> readNameChanges(const QByteArray& text)
{
    ListReader r(text);
    if (!r.header())
        return Failure(QStringLiteral("The name-change list is empty."));
    const int cSymbol = r.column({"NCH_SYMBOL"});
    const int cPrev = r.column({"NCH_PREV_NAME"});
    const int cNew = r.column({"NCH_NEW_NAME"});
    const int cDate = r.column({"NCH_DT"});
    if (cSymbol < 0 || cNew < 0 || cDate < 0)
        return missing("name-change list", "NCH_SYMBOL, NCH_NEW_NAME and NCH_DT");
    NameChangeList list;
    while (r.next()) {
        NameChange n;
        n.symbol = r.field(cSymbol);
        n.previousName = r.field(cPrev);
        n.newName = r.field(cNew);
        n.date = listDate(r.field(cDate));
        if (n.symbol.isEmpty() || n.newName.isEmpty() || !n.date.isValid()) {
            ++list.passedOver;
            continue;
        }
        if (std::find(list.changes.begin(), list.changes.end(), n) == list.changes.end())
            list.changes.push_back(n);
    }
    return list;
}

Outcome<DayInstruments> readDayInstruments(const QByteArray& text)
{
    ListReader r(text);
    if (!r.header())
        return Failure(QStringLiteral("The day file is empty."));
    const int cSymbol = r.column({"SYMBOL", "TckrSymb"});
    const int cSeries = r.column({"SERIES", "SctySrs"});
    const int cIsin = r.column({"ISIN"});
    const int cDate = r.column({"TIMESTAMP", "TradDt"});
    if (cSymbol < 0)
        return missing("day file", "SYMBOL (TckrSymb)");
    DayInstruments day;
    day.hasIsin = cIsin >= 0;
    while (r.next()) {
        DayInstrument row{r.field(cSymbol), r.field(cSeries), r.field(cIsin)};
        if (row.symbol.isEmpty() || (cIsin >= 0 && !r.has(cIsin))) {
            ++day.passedOver;
            continue;
        }
        if (!day.day.isValid())
            day.day = listDate(r.field(cDate));
        day.rows.push_back(row);
    }
    return day;
}

std::vector<Listing> dayListings(const DayInstruments& day)
{
    std::vector<Listing> out;
    for (const DayInstrument& row : day.rows) {
        if (row.isin.isEmpty() || !takesEquities(row.series))
            continue;
        Listing l;
        l.isin = row.isin;
        l.symbol = row.symbol;
        l.from = day.day;
        l.series = row.series;
        out.push_back(l);
    }
    return out;
}

ListKind listKind(const QByteArray& text)
{
    ListReader r(text);
    if (!r.header())
        return ListKind::Unknown;
    if (r.column({"ISIN NUMBER"}) >= 0 && r.column({"SYMBOL"}) >= 0)
        return ListKind::EquityList;
    if (r.column({"OLD SYMBOL", "SM_KEY_SYMBOL"}) >= 0)
        return ListKind::SymbolChanges;
    if (r.column({"NCH_SYMBOL"}) >= 0)
        return ListKind::NameChanges;
    if (r.column({"SYMBOL", "TckrSymb"}) >= 0 && r.column({"SERIES", "SctySrs"}) >= 0)
        return ListKind::DayFile;
    return ListKind::Unknown;
}

} // namespace quillon::identity
