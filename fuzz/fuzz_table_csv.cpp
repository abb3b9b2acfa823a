// Fuzz target: a table.csv answer of the quote service.
#include "FuzzSupport.h"

#include "download/core/QuoteSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray body = fuzzsupport::bytes(data, size);
    const quillon::quotes::QuoteRange range{QDate(1990, 1, 1), QDate(2030, 12, 31), QDate(2026, 12, 18)};
    const auto answer = quillon::quotes::readTableCsvAnswer(body, range);
    if (answer) {
        for (const quillon::ChartRecord& r : answer->rows) {
            fuzzsupport::check(r.DateNumber >= 19900101 && r.DateNumber <= 20261218, "a day outside the range");
            fuzzsupport::check(r.Volume >= 0, "a negative volume");
        }
    }
    QList<quillon::ChartRecord> rows;
    (void)quillon::quotes::ReadTableCsvAnswer(body, rows);
    return 0;
}
