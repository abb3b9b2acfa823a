// Fuzz target: an NSE index closing file.
#include "FuzzSupport.h"

#include "common/Windows1252.h"
#include "download/core/NseDayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const quillon::NseIndexFile file = quillon::parseNseIndexFile(fuzzsupport::bytes(data, size));
    // Counted again from the rows' own flags, to be held against the total the parser gives.
    int replaced = 0;
    for (const quillon::NseIndexRow& r : file.rows) {
        fuzzsupport::check(r.date.isValid(), "a row without a date");
        fuzzsupport::check(r.volume >= 0, "a negative volume");
        // toWindows1252 reports through ok; the converted text itself is not needed.
        bool ok = true;
        (void)quillon::toWindows1252(r.name, &ok);
        fuzzsupport::check(ok, "a name the data files cannot store");
        // Windows-1252 has codes for control characters too, so they get a check of their own: a
        // space (0x20) passes, a tab (0x09) or DEL (0x7F) fails.
        for (const QChar c : r.name)
            fuzzsupport::check(c.unicode() >= 0x20 && c.unicode() != 0x7F, "a control character in a name");
        replaced += r.nameReplaced ? 1 : 0;
    }
    fuzzsupport::check(replaced == file.namesReplaced, "names replaced miscounted");
    return 0;
}
