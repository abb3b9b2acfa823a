// Fuzz target: the date and number readers (ISO and regional dates, the
// quote answers' dates, regional numbers) and the number writer's round
// trip.
#include "FuzzSupport.h"

#include "common/NumberText.h"
#include "common/Regional.h"
#include "download/core/QuoteSources.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDate quoteDate = quillon::quotes::ReadQuoteDate(text);
    fuzzsupport::check(!quoteDate.isValid() || quoteDate.year() != 0, "a date of year 0");
    (void)quillon::Regional::parseDate(text);
    for (const char* pattern : {"dd/MM/yyyy", "M/d/yy", "yyyy-MM-dd", "d.M.yyyy"})
        (void)quillon::Regional::parseDate(text, QString::fromLatin1(pattern));
    bool ok = false;
    const double n = quillon::Regional::parseNumber(text, &ok);
    if (ok && std::isfinite(n)) {
        const QString shown = quillon::Regional::formatNumber(n, 2);
        fuzzsupport::check(!shown.isEmpty(), "a number shown as nothing");
    }
    // The shortest text of any double reads back as the same double.
    if (size >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v)) {
            const std::string written = quillon::NumberText(v);
            const double back = std::strtod(written.c_str(), nullptr);
            fuzzsupport::check(back == v || (v == 0 && back == 0), "NumberText does not read back");
        }
    }
    return 0;
}
