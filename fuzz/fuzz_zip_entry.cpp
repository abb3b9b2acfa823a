// Fuzz target: the file of a zipped download held in memory, and every
// entry of it through the archive reader, each within the size limit.
#include "FuzzSupport.h"

#include "download/core/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const QByteArray archive = fuzzsupport::bytes(data, size);
    constexpr qint64 kLimit = qint64(1) << 20; // smaller than the program's, to keep runs fast
    const quillon::Outcome<QByteArray> file = quillon::readArchivedFile(archive, kLimit);
    if (file)
        fuzzsupport::check(file->size() <= kLimit, "an entry beyond the limit");
    (void)quillon::readArchivedFile(archive.left(4096));
    quillon::ZipReader zip;
    if (!zip.openBytes(archive))
        return 0;
    (void)zip.comment();
    for (qint64 i = 0; i < zip.count() && i < 64; ++i) {
        if (!zip.entry(i))
            continue;
        const quillon::Outcome<QByteArray> bytes = zip.readAll(i, kLimit);
        if (bytes)
            fuzzsupport::check(bytes->size() <= kLimit, "an entry beyond the limit");
    }
    return 0;
}
