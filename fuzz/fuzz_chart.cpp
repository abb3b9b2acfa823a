// Fuzz target: a chart answer of the quote service (JSON).
#include "FuzzSupport.h"

#include "download/core/QuoteSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray body = fuzzsupport::bytes(data, size);
    // The check below takes the first and third dates as its bounds: 2026-12-18 falls before
    // 2030-12-31, so 20261218 is the latest day let through.
    const quillon::quotes::QuoteRange range{QDate(2000, 1, 1), QDate(2030, 12, 31), QDate(2026, 12, 18)};
    const quillon::Outcome<quillon::quotes::QuoteAnswer> answer = quillon::quotes::readChartAnswer(body, range);
    if (answer) {
        for (const quillon::ChartRecord& r : answer->rows) {
            fuzzsupport::check(r.DateNumber >= 20000101 && r.DateNumber <= 20261218, "a day outside the range");
            fuzzsupport::check(r.Volume >= 0, "a negative volume");
        }
    }
    // The call's result is ignored, so rows left behind by a refused answer must pass the check
    // too.
    QList<quillon::ChartRecord> rows;
    (void)quillon::quotes::ReadChartAnswer(body, QDate(2100, 1, 1), rows);
    for (const quillon::ChartRecord& r : rows)
        fuzzsupport::check(r.DateNumber >= 19000101 && r.DateNumber <= 20991231, "a day outside 1900-2099");
    return 0;
}
