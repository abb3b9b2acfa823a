// Fuzz target: a BSE day answer (plain CSV or a ZIP archive of one), read as
// the BSE update reads it, as the file of one day.
#include "FuzzSupport.h"

#include "download/core/BseDayFile.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray body = fuzzsupport::bytes(data, size);
    const QDate day(2025, 7, 17);
    const quillon::Outcome<quillon::BseDay> ofDay = quillon::readBseDayAnswer(body, day);
    if (ofDay) {
        fuzzsupport::check(ofDay->day == day, "a file of another day");
        std::set<std::string> codes;
        for (const quillon::BseDayRow& r : ofDay->rows) {
            fuzzsupport::check(codes.insert(r.scripCode).second, "a scrip code twice");
            fuzzsupport::check(!r.scripCode.empty(), "an empty scrip code");
            fuzzsupport::check(r.volume >= 0, "a negative volume");
        }
        (void)ofDay->passedOver.text();
    } else {
        fuzzsupport::check(!ofDay.error().isEmpty(), "a failure without a reason");
    }
    (void)quillon::bseArchivedNameDay(QString::fromLatin1(body.left(64)));
    return 0;
}
