// Fuzz target: an NSE day file, read as the day downloads read it, with and
// without the day it must be the file of.
#include "FuzzSupport.h"

#include "download/core/NseDayFile.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray text = fuzzsupport::bytes(data, size);
    const quillon::NseDayFile any = quillon::parseNseDayFile(text);
    fuzzsupport::check(any.valid || any.rows.empty(), "rows from a file that is not valid");
    const QDate day(2021, 3, 23);
    const quillon::Outcome<quillon::NseDay> ofDay = quillon::readNseDayFile(text, day);
    if (ofDay) {
        std::set<std::string> symbols;
        for (const quillon::NseDayRow& r : ofDay->rows) {
            fuzzsupport::check(symbols.insert(r.symbol).second, "a symbol twice");
            fuzzsupport::check(!r.symbol.empty(), "an empty symbol");
            fuzzsupport::check(r.volume >= 0, "a negative volume");
        }
        fuzzsupport::check(ofDay->rows.size() <= any.rows.size(), "more rows of the day than rows");
        (void)ofDay->passedOver.text();
    } else {
        fuzzsupport::check(!ofDay.error().isEmpty(), "a failure without a reason");
    }
    (void)quillon::looksLikeHtml(text);
    return 0;
}
