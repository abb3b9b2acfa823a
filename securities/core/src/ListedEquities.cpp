#include "securities/core/ListedEquities.h"

#include "identity/core/NseLists.h"

namespace quillon {

Outcome<ListedEquities> listedEquities(const QByteArray& text, const QStringList& series, const QSet<QString>& skip)
{
    const Outcome<identity::EquityList> list = identity::readEquityList(text);
    if (!list)
        return Failure(list.error());
    ListedEquities out;
    out.listings = list->listings;
    QSet<QString> taken = skip;
    for (const identity::Listing& l : list->listings) {
        if (!series.contains(l.series))
            continue;
        if (taken.contains(l.symbol)) {
            ++out.held;
            continue;
        }
        if (!checkSymbol(l.symbol)) {
            ++out.refused;
            continue;
        }
        QString name = l.name.left(45).trimmed();
        if (!checkName(name))
            name = l.symbol;
        taken.insert(l.symbol);
        out.securities << NewSecurity{l.symbol, name};
    }
    return out;
}

} // namespace quillon
