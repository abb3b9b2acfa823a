// Fuzz target: the instrument map's file and the exchange's lists that fill
// it, read from any text; a map read back from its own writing is the same.
#include "FuzzSupport.h"

#include "identity/core/InstrumentMap.h"
#include "identity/core/NseLists.h"
#include "identity/core/Resolution.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quillon::identity;
    fuzzsupport::application();
    const QByteArray text = fuzzsupport::bytes(data, size);

    const InstrumentMap map = InstrumentMap::parse(text);
    // The input may be damaged, so the round trip starts from what parse kept of it: that map,
    // written out and parsed again, must show no damage and hold the same four lists.
    const InstrumentMap again = InstrumentMap::parse(map.text());
    fuzzsupport::check(again.damage().isEmpty(), "the map's own writing read as damaged");
    fuzzsupport::check(again.listings() == map.listings() && again.changes() == map.changes()
                           && again.nameChanges() == map.nameChanges() && again.history() == map.history(),
                       "the map changed through its own writing");

    (void)listKind(text);
    (void)readEquityList(text);
    (void)readNameChanges(text);
    // Each change kept is looked up both ways, from its old symbol and from its new one; the
    // lookups' results are not checked.
    if (const auto changes = readSymbolChanges(text, 0)) {
        for (const SymbolChange& c : changes->changes) {
            fuzzsupport::check(c.oldSymbol != c.newSymbol, "a self-map kept");
            (void)symbolOn(changes->changes, c.oldSymbol, QDate(), QDate(2099, 12, 31));
            (void)formerSymbols(changes->changes, c.newSymbol);
        }
    }
    if (const auto day = readDayInstruments(text)) {
        std::vector<StoredSecurity> stored;
        // The first 20 symbols of the day, at most, double as stored securities, so resolveDay has
        // names to match. A day without rows leaves stored empty.
        for (size_t i = 0; i < day->rows.size() && i < 20; ++i)
            stored.push_back({day->rows[i].symbol, QString(), QDate(2020, 1, 1)});
        const DayResolution r = resolveDay(day->rows, day->day, stored, map);
        // Owners refer to rows by index, so with 3 rows only 0 to 2 pass.
        for (const RowOwner& o : r.owners)
            fuzzsupport::check(o.row < day->rows.size(), "a row past the rows");
    }
    return 0;
}
