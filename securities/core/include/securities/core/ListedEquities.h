#pragma once
// The exchange's listed equities (EQUITY_L.csv) as securities to make: the
// create screen's "NSE Listed Equities" and quillon-cli create --listed
// prepare a folder with every listed equity of the chosen series.
#include "identity/core/InstrumentMap.h"
#include "securities/core/SecurityCreation.h"

#include "common/Outcome.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <vector>

namespace quillon {

struct ListedEquities {
    QList<NewSecurity> securities;           // of the series asked for, in the list's order
    std::vector<identity::Listing> listings; // every row of the list (for the instrument map)
    int held = 0;    // of the series, left out as in skip (the folder holds them)
    int refused = 0; // of the series, left out: a symbol the files cannot hold
};

// The rows of series (EQ, BE ...) but the symbols in skip, named from the
// list (cut to 45 characters; the symbol when the name cannot be stored).
// Fails as readEquityList does ("... missing the columns ...").
Outcome<ListedEquities> listedEquities(const QByteArray& text, const QStringList& series, const QSet<QString>& skip);

} // namespace quillon
