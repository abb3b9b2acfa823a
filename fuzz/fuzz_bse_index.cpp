// Fuzz target: an answer of BSE's daily archive of all indices, read as the
// BSE index run reads it, as the answer of one day.
#include "FuzzSupport.h"

#include "download/core/BseIndexFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray body = fuzzsupport::bytes(data, size);
    const quillon::Outcome<quillon::BseIndexDay> day = quillon::readBseIndexAnswer(body, QDate(2026, 8, 11));
    if (day) {
        fuzzsupport::check(!day->rows.empty(), "a day without rows");
        int why = 0;
        for (auto it = day->passedOverWhy.cbegin(); it != day->passedOverWhy.cend(); ++it)
            why += it.value();
        fuzzsupport::check(why == day->passedOver, "rows passed over without a reason");
        for (const quillon::BseIndexRow& r : day->rows) {
            fuzzsupport::check(!r.name.isEmpty(), "a row without a name");
            fuzzsupport::check(std::isfinite(r.close), "a close that is no number");
            fuzzsupport::check(r.volume >= 0, "a negative volume");
        }
    } else {
        fuzzsupport::check(!day.error().isEmpty(), "a failure without a reason");
    }
    return 0;
}
