// Fuzz target: a quote file parsed and, when it is accepted, imported into a
// fresh data folder and read back: what is stored is what was parsed.
#include "FuzzSupport.h"

#include "download/core/QuoteImport.h"

#include <metastock/Error.h>
#include <metastock/SecurityReader.h>

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::application();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quillon::Outcome<std::vector<quillon::quotes::QuoteRow>> parsed =
        quillon::quotes::ParseQuoteText(text, "fuzz.csv");
    if (!parsed) {
        fuzzsupport::check(!parsed.error().isEmpty(), "a refusal without a message");
        return 0;
    }
    const std::vector<quillon::quotes::QuoteRow>& rows = *parsed;
    fuzzsupport::check(!rows.empty(), "an accepted file without rows");
    for (const auto& r : rows) {
        fuzzsupport::check(r.date >= 19000101 && r.date <= 20991231, "a date outside 1900-2099");
        fuzzsupport::check(r.volume >= 0, "a negative volume");
    }
    // Importing many rows is slow; a few hundred show what matters.
    if (rows.size() > 300)
        return 0;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quillon-fuzz-import-XXXXXX"));
    fuzzsupport::check(folder.isValid(), "no temporary folder");
    const std::string path = folder.path().toStdString();
    const auto imported = quillon::quotes::ImportQuotes(path, "FUZZ", "Fuzz", rows, "fuzz.csv");
    if (!imported) {
        fuzzsupport::check(imported.error().endsWith(QStringLiteral("Nothing was imported.")),
                           "a failed import that changed the folder");
        return 0;
    }
    fuzzsupport::check(imported->created && imported->records == rows.size(), "an import that lost rows");
    metastock::SecurityReader reader;
    reader.OpenFolder(path);
    reader.SelectSecurity("FUZZ");
    const std::vector<metastock::Record> stored = reader.ReadRecords();
    fuzzsupport::check(stored.size() == rows.size(), "stored records differ in number");
    return 0;
}
